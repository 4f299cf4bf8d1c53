// The example assignment served from its folder: the list and each item's problem file come
// through host events, and no item name reaches outside the folder.
#include "AssignmentSupport.h"

#include "host/LocalAssignment.h"
#include "platform/LocalFiles.h"
#include "platform/richview/CustomRichView.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRProblem.h"

#include <QDir>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

using namespace rir;
using namespace rirtest;

TEST(LocalAssignment, TheExamplesOpenAsANavigationListOfTheirProblems)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanelBase(); });
    form.resize(800, 600);
    TLocalAssignment::Serve(form, QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml"));
    form.StartLoading();
    TTDXProblemPanelBase& panel = *form.Panel();
    // Every example problem is on the list and opens in the player without a message; the list
    // itself, the sample test, the picture showcase, which asks nothing, and the socratic
    // example, opened on its own, are not items.
    const QDir examples(QStringLiteral(RIR_SOURCE_DIR "/examples"));
    QStringList files = examples.entryList({QStringLiteral("*.xml")}, QDir::Files);
    files.removeAll(QStringLiteral("assignment.xml"));
    files.removeAll(QStringLiteral("test.xml"));
    files.removeAll(QStringLiteral("metafile-pictures.xml"));
    files.removeAll(QStringLiteral("socratic-sale.xml"));
    const int problems = int(files.size());
    ASSERT_EQ(panel.ItemCount(), problems);
    EXPECT_EQ(panel.Items[0].Title, QStringLiteral("A rectangular garden"));
    for (int i = 0; i < problems; ++i) {
        panel.ShowListItemAt(i);
        EXPECT_EQ(panel.CurrentIndex, i);
        EXPECT_NE(panel.Problem(), nullptr) << i;
        EXPECT_EQ(panel.TryAgainButton(), nullptr) << i;
    }
    EXPECT_TRUE(boxes.messages().empty());
}

TEST(LocalAssignment, OnlyBareNamesOfRegularFilesInTheFolderAreServed)
{
    QTemporaryDir outer;
    writeFile(outer, QStringLiteral("secret.xml"), fieldProblemXml(QStringLiteral("Secret")));
    ASSERT_TRUE(QDir(outer.path()).mkdir(QStringLiteral("a")));
    const QDir folder(outer.filePath(QStringLiteral("a")));
    auto put = [&](const QString& name) {
        QFile f(folder.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fieldProblemXml(name));
    };
    put(QStringLiteral("ok.xml"));
    put(QStringLiteral("50%.xml"));
    ASSERT_TRUE(QFile::link(outer.filePath(QStringLiteral("secret.xml")), folder.filePath(QStringLiteral("out.xml"))));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("ok.xml")), folder.filePath(QStringLiteral("in.xml"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.xml"))).constData(), 0600), 0);
    ASSERT_TRUE(folder.mkdir(QStringLiteral("sub.xml")));
    // Served, but past what a problem document may be, or what a host's file may be (a sparse
    // file: its size on record refuses it).
    put(QStringLiteral("big.xml"));
    {
        QFile big(folder.filePath(QStringLiteral("big.xml")));
        ASSERT_TRUE(big.open(QIODevice::Append));
        big.write(QByteArray(int(TTDXProblem::MaxDocumentBytes), ' '));
        QFile huge(folder.filePath(QStringLiteral("huge.xml")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(TPlayerActiveForm::MaxEventFileBytes + 1));
    }
    struct Row {
        const char* alias;
        const char* served; // the file name served, or nothing
        const char* why;    // words of the refusal (of the name, or of the file served)
    };
    const char* const leaves = "is a path that may leave the folder";
    const Row rows[] = {
        {"ok.xml", "ok.xml", nullptr},
        {"50%.xml", "50%.xml", nullptr},
        {"in.xml", "in.xml", nullptr},
        {"../secret.xml", nullptr, leaves},
        {"/etc/passwd", nullptr, leaves},
        {"%2e%2e%2fsecret.xml", nullptr, leaves},
        {"..%2fsecret.xml", nullptr, leaves},
        {"%252e%252e%252fsecret.xml", nullptr, leaves},
        {"%2E%2E%5Csecret.xml", nullptr, leaves},
        {"%2e%2e", nullptr, leaves},
        {"%2F..%2F..%2F..%2F..%2F..%2F..%2F..%2Fetc%2Fpasswd", nullptr, leaves},
        {"ok.xml%00", nullptr, "holds a control character"},
        {"http://example.com/x.xml", nullptr, "is an address"},
        {"out.xml", nullptr, "is a link that leads out of the folder"},
        {"pipe.xml", nullptr, "is a pipe"},
        {"sub.xml", nullptr, "is a folder"},
        {"missing.xml", nullptr, "does not exist"},
        {"", nullptr, "the name is empty"},
        {"big.xml", "big.xml", "The problem document is larger than 4194304 bytes."},
        {"huge.xml", "huge.xml", "is larger than 67108864 bytes"},
    };
    QByteArray xml = "<navigation>";
    for (size_t i = 0; i < std::size(rows); ++i)
        xml += QStringLiteral("<ex id=\"%1\" idalias=\"%2\"/>").arg(i + 1).arg(QString::fromUtf8(rows[i].alias)).toUtf8();
    const QString list = folder.filePath(QStringLiteral("list.xml"));
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml + "</navigation>");
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
        const QString expected = rows[i].served
            ? QUrl::fromLocalFile(folder.filePath(QString::fromUtf8(rows[i].served))).toString(QUrl::FullyEncoded)
            : QString();
        if (rows[i].served) {
            EXPECT_EQ(TLocalAssignment::ItemFile(list, int(i) + 1), expected) << rows[i].alias;
            continue;
        }
        try {
            TLocalAssignment::ItemFile(list, int(i) + 1);
            ADD_FAILURE() << rows[i].alias << " was served";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("is refused: ")) && e.message().contains(QLatin1String(rows[i].why)))
                << rows[i].alias << ": " << e.message().toStdString();
        }
    }
    EXPECT_EQ(TLocalAssignment::ItemFile(list, 99), QString());

    // Through the form: the served names open, the others never load the file outside.
    FieldKind fields;
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanelBase(); });
    form.resize(800, 600);
    TLocalAssignment::Serve(form, list);
    form.StartLoading();
    TTDXProblemPanelBase& panel = *form.Panel();
    ASSERT_EQ(panel.ItemCount(), int(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        // A refused item shows the error page with the reason, the item named first by its
        // number and its file, for the host and on the page.
        panel.ShowListItemAt(int(i));
        EXPECT_EQ(panel.Problem() != nullptr, rows[i].why == nullptr) << rows[i].alias;
        if (!rows[i].why)
            continue;
        const QString reason = panel.LoadError;
        const QString item = QStringLiteral("Item %1").arg(i + 1) +
            (*rows[i].alias ? QStringLiteral(" (%1): ").arg(QString::fromUtf8(rows[i].alias)) : QStringLiteral(": "));
        EXPECT_TRUE(reason.startsWith(item)) << rows[i].alias << ": " << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1String(rows[i].why))) << rows[i].alias << ": " << reason.toStdString();
        const QWidget* page = panel.findChild<QWidget*>(QStringLiteral("errorPage"));
        ASSERT_NE(page, nullptr) << rows[i].alias;
        EXPECT_EQ(page->property("loadError").toString(), reason) << rows[i].alias;
    }

    EXPECT_THROW(TLocalAssignment::Serve(form, folder.filePath(QStringLiteral("missing.xml"))), Exception);
    // A pipe given as the list is refused at once instead of blocking its reader.
    EXPECT_THROW(TLocalAssignment::Serve(form, folder.filePath(QStringLiteral("pipe.xml"))), Exception);
}

// An item's file swapped for a link out of the folder while it is served: after the item's
// name was checked and before its file is opened, or after it is opened and before it is read.
// The item served is the file that was checked, or none with the reason; never the file
// outside.
TEST(LocalAssignment, AnItemSwappedForALinkOutIsNeverReadOutside)
{
    FieldKind fields;
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    const struct {
        const char* what;
        files::testing::Step step;
        int call;              // the swap comes at this call of the step for the item's file
        const char* shown;     // the item's text shown, or nothing: refused
    } rows[] = {
        {"before the check's open", files::testing::Step::BeforeOpen, 1, nullptr},
        {"after the check, before the read's open", files::testing::Step::BeforeOpen, 2, nullptr},
        {"after the read's open, before its read", files::testing::Step::BeforeRead, 2, "Inside"},
    };
    struct Hooks {
        ~Hooks() { files::testing::setSwapHook(nullptr); }
    } hooks;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir outer;
        writeFile(outer, QStringLiteral("secret.xml"), fieldProblemXml(QStringLiteral("Secret")));
        ASSERT_TRUE(QDir(outer.path()).mkdir(QStringLiteral("a")));
        const QDir folder(outer.filePath(QStringLiteral("a")));
        {
            QFile f(folder.filePath(QStringLiteral("item.xml")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(fieldProblemXml(QStringLiteral("Inside")));
            QFile l(folder.filePath(QStringLiteral("list.xml")));
            ASSERT_TRUE(l.open(QIODevice::WriteOnly));
            l.write("<navigation><ex id=\"1\" idalias=\"item.xml\"/></navigation>");
        }
        int calls = 0;
        files::testing::setSwapHook([&](files::testing::Step step, const QString& path) {
            if (step != row.step || QFileInfo(path).fileName() != QStringLiteral("item.xml") || ++calls != row.call)
                return;
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_EQ(::symlink("../secret.xml", QFile::encodeName(path).constData()), 0);
        });
        TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanelBase(); });
        form.resize(800, 600);
        TLocalAssignment::Serve(form, folder.filePath(QStringLiteral("list.xml")));
        form.StartLoading();
        TTDXProblemPanelBase& panel = *form.Panel();
        ASSERT_EQ(panel.ItemCount(), 1);
        QString reason;
        try {
            panel.ShowListItemAt(0);
            reason = panel.LoadError;
        } catch (const Exception& e) {
            reason = e.message();
        }
        EXPECT_GE(calls, row.call);
        TTDXProblem* p = panel.Problem();
        ASSERT_EQ(p != nullptr, row.shown != nullptr) << reason.toStdString();
        if (p) {
            const QString text = p->LayoutManager()->GetFrame(0)->Panel()->View()->RVData().plainText();
            EXPECT_TRUE(text.contains(QString::fromUtf8(row.shown))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Secret"))) << text.toStdString();
        } else {
            EXPECT_TRUE(reason.contains(QStringLiteral("\"item.xml\" is a link that leads out of the folder")))
                << reason.toStdString();
        }
    }
}
