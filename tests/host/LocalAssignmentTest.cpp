// The example assignment served from its folder: the list and each item's problem file come
// through host events, and no item name reaches outside the folder.
#include "AssignmentSupport.h"

#include "host/LocalAssignment.h"
#include "problem/RIRProblem.h"

#include <QDir>
#include <QUrl>

#include <sys/stat.h>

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
    // itself and the picture showcase, which asks nothing, are not items.
    const QDir examples(QStringLiteral(RIR_SOURCE_DIR "/examples"));
    QStringList files = examples.entryList({QStringLiteral("*.xml")}, QDir::Files);
    files.removeAll(QStringLiteral("assignment.xml"));
    files.removeAll(QStringLiteral("metafile-pictures.xml"));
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
    struct Row {
        const char* alias;
        const char* served; // the file name served, or nothing
    };
    const Row rows[] = {
        {"ok.xml", "ok.xml"},
        {"50%.xml", "50%.xml"},
        {"in.xml", "in.xml"},
        {"../secret.xml", nullptr},
        {"/etc/passwd", nullptr},
        {"%2e%2e%2fsecret.xml", nullptr},
        {"..%2fsecret.xml", nullptr},
        {"%252e%252e%252fsecret.xml", nullptr},
        {"%2E%2E%5Csecret.xml", nullptr},
        {"%2e%2e", nullptr},
        {"%2F..%2F..%2F..%2F..%2F..%2F..%2F..%2Fetc%2Fpasswd", nullptr},
        {"ok.xml%00", nullptr},
        {"out.xml", nullptr},
        {"pipe.xml", nullptr},
        {"sub.xml", nullptr},
        {"missing.xml", nullptr},
        {"", nullptr},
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
        EXPECT_EQ(TLocalAssignment::ItemFile(list, int(i) + 1), expected) << rows[i].alias;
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
        panel.ShowListItemAt(int(i));
        EXPECT_EQ(panel.Problem() != nullptr, rows[i].served != nullptr) << rows[i].alias;
    }

    EXPECT_THROW(TLocalAssignment::Serve(form, folder.filePath(QStringLiteral("missing.xml"))), Exception);
    // A pipe given as the list is refused at once instead of blocking its reader.
    EXPECT_THROW(TLocalAssignment::Serve(form, folder.filePath(QStringLiteral("pipe.xml"))), Exception);
}
