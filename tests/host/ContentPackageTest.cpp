// Content packages: ZIP archives checked before anything is read (names that leave the
// package, symbolic links, bombs), the manifest with its members, media groups and book
// reference, and the panel opening, re-opening and replacing the exercise from a package.
#include "AssignmentSupport.h"
#include "ZipMaker.h"
#include "common/RealWindow.h"

#include "host/FormSideStrip.h"
#include "host/PackageManifest.h"
#include "host/RIRProblemPanel.h"
#include "problem/RIRObjectManager.h"
#include "platform/zip/ZipArchive.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace rir;
using namespace rirtest;

namespace {

QString refusal(const QString& path, const zip::ZipLimits& limits = {})
{
    try {
        zip::ZipArchive::openFile(path, limits);
    } catch (const zip::EZipError& e) {
        return e.message();
    }
    return QStringLiteral("<opened>");
}

QStringList tempRirFiles()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("rir*")}, QDir::Files);
}

// Points the temporary folder at a fresh folder of the test's own for as long as it lives, so
// that other test programs running at the same time cannot add or remove files it counts.
class PrivateTempFolder {
public:
    PrivateTempFolder() : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", m_dir.path().toLocal8Bit()); }
    ~PrivateTempFolder()
    {
        if (m_old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

const QByteArray fullManifest = manifest(
    R"(<file type="TDXEX" name="ex.xml"/><file type="tdxex" name="other.xml"/><file type="tdxgs" name="gs.xml"/>
       <file type="tdxsp" name="sp.xml"/><file type="zzz" name="z.xml"/>
       <media content_type="video" server_name="s1" url="u1" title="t"/>
       <media content_type=" Vid eo " server_name="s2" url="u2"/>
       <media content_type="text" server_name="s3" url="u3"/>
       <bookref correlation="C" bookId="1" chapterId="2" sectionId="3" objectiveId="4" exerciseId="5"/>)");

} // namespace

TEST(ZipArchive, NamesThatLeaveThePackageAndLinksAreRefusedWithTheirReason)
{
    QTemporaryDir dir;
    struct Row {
        ZipMember member;
        const char* reason;
    };
    const Row rows[] = {
        {{"/etc/passwd", "x"}, "has an absolute path"},
        {{"\\abs.xml", "x"}, "has an absolute path"},
        {{"a/../../evil.xml", "x"}, "leads out of the package"},
        {{"..\\evil.xml", "x"}, "leads out of the package"},
        {{"C:/evil.xml", "x"}, "names a drive"},
        {{"c:evil.xml", "x"}, "names a drive"},
        {{"link.xml", "/etc/passwd", true}, "is a symbolic link"},
    };
    for (const Row& row : rows) {
        const QString path = makeZip(dir, QStringLiteral("p.zip"), {{"_manifest.xml", manifest("")}, row.member});
        const QString message = refusal(path);
        EXPECT_TRUE(message.startsWith(QStringLiteral("The ZIP package is refused: "))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(row.reason))) << message.toStdString();
    }
    // Dots inside names are harmless.
    EXPECT_EQ(refusal(makeZip(dir, QStringLiteral("ok.zip"), {{"a/..b/c..d.xml", "x"}, {"./e.xml", "y"}})),
              QStringLiteral("<opened>"));
}

TEST(ZipArchive, BombsAreRefusedByCountSizeTotalAndRatio)
{
    QTemporaryDir dir;
    const QByteArray zeros(2 * 1024 * 1024, '\0'); // deflates about a thousand to one
    zip::ZipLimits small;
    small.MaxEntries = 2;
    small.MaxEntrySize = 100;
    small.MaxTotalSize = 150;
    EXPECT_TRUE(refusal(makeZip(dir, QStringLiteral("n.zip"), {{"a", "1"}, {"b", "2"}, {"c", "3"}}), small)
                    .contains(QStringLiteral("has 3 entries; at most 2")));
    EXPECT_TRUE(refusal(makeZip(dir, QStringLiteral("s.zip"), {{"a", QByteArray(101, 'x')}}), small)
                    .contains(QStringLiteral("unpacks to 101 bytes; at most 100")));
    EXPECT_TRUE(refusal(makeZip(dir, QStringLiteral("t.zip"), {{"a", QByteArray(80, 'x')}, {"b", QByteArray(80, 'y')}}),
                        small)
                    .contains(QStringLiteral("unpack to more than 150 bytes")));
    const QString bomb = makeZip(dir, QStringLiteral("r.zip"), {{"zeros", zeros}});
    EXPECT_TRUE(refusal(bomb).contains(QStringLiteral("more than the 200 to 1 accepted"))) << refusal(bomb).toStdString();
    zip::ZipLimits lenient;
    lenient.MaxRatio = 100000;
    EXPECT_EQ(refusal(bomb, lenient), QStringLiteral("<opened>"));
}

namespace {

QByteArray littleEndian(quint64 v, int width)
{
    QByteArray out;
    for (int i = 0; i < width; ++i, v >>= 8)
        out += char(v & 0xFF);
    return out;
}

// An archive that is only an end record (a ZIP64 one with its locator, or a plain one)
// declaring a directory of `entries` entries in `bytes` bytes, the bytes before it.
QByteArray declaredDirectory(quint64 entries, quint64 bytes, bool zip64)
{
    QByteArray zip = "PK\x03\x04" + QByteArray(std::max<qsizetype>(60, qsizetype(bytes)), 'j');
    if (!zip64)
        return zip + "PK\x05\x06" + littleEndian(0, 4) + littleEndian(entries, 2) + littleEndian(entries, 2)
            + littleEndian(bytes, 4) + littleEndian(0, 4) + littleEndian(0, 2);
    const quint64 at = quint64(zip.size());
    zip += "PK\x06\x06" + littleEndian(44, 8) + littleEndian(45, 2) + littleEndian(45, 2) + littleEndian(0, 8)
        + littleEndian(entries, 8) + littleEndian(entries, 8) + littleEndian(bytes, 8) + littleEndian(0, 8);
    zip += "PK\x06\x07" + littleEndian(0, 4) + littleEndian(at, 8) + littleEndian(1, 4);
    return zip + "PK\x05\x06" + littleEndian(0, 4) + littleEndian(0xFFFF, 2) + littleEndian(0xFFFF, 2)
        + littleEndian(0xFFFFFFFF, 4) + littleEndian(0xFFFFFFFF, 4) + littleEndian(0, 2);
}

// An end record of no comment declaring a directory of one entry of 46 bytes at the start.
QByteArray oneEntryEndRecord()
{
    return "PK\x05\x06" + littleEndian(0, 4) + littleEndian(1, 2) + littleEndian(1, 2) + littleEndian(46, 4)
        + littleEndian(0, 4) + littleEndian(0, 2);
}

} // namespace

TEST(ZipArchive, AHugeDirectoryIsRefusedByWhatTheEndRecordDeclares)
{
    QTemporaryDir dir;
    struct Row {
        QByteArray archive;
        const char* reason;
    };
    const Row rows[] = {
        {declaredDirectory(1000000, 5100, true), "has 1000000 entries; at most 10000"},
        {declaredDirectory(60000, 3000, false), "has 60000 entries; at most 10000"},
        {declaredDirectory(100, 17000000, true), "its list of entries takes 17000000 bytes"},
        {declaredDirectory(100, 17000000, false), "its list of entries takes 17000000 bytes"},
        // A comment that holds a false end record does not hide the true one.
        {declaredDirectory(65000, 100, false).chopped(2) + littleEndian(22, 2) + "PK\x05\x06" + QByteArray(16, '\0') + littleEndian(5, 2),
         "has 65000 entries"},
        // Nor does a second end record after it that declares one entry: the ZIP library reads
        // the directory of each.
        {declaredDirectory(65000, 100, false) + oneEntryEndRecord(), "has 65000 entries"},
        {declaredDirectory(1000000, 100, true) + oneEntryEndRecord(), "has 1000000 entries"},
        {declaredDirectory(100, 17000000, true) + oneEntryEndRecord(), "its list of entries takes 17000000 bytes"},
    };
    for (const Row& row : rows) {
        QString fromBytes;
        try {
            zip::ZipArchive::openBytes(row.archive);
        } catch (const zip::EZipError& e) {
            fromBytes = e.message();
        }
        EXPECT_TRUE(fromBytes.contains(QString::fromUtf8(row.reason))) << fromBytes.toStdString();
        QFile f(dir.filePath(QStringLiteral("big.zip")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(row.archive);
        f.close();
        EXPECT_EQ(refusal(f.fileName()), fromBytes);
    }
    // A package of three entries behind such a record is refused by what its true record
    // declares, before its directory is read.
    zip::ZipLimits two;
    two.MaxEntries = 2;
    QFile three(makeZip(dir, QStringLiteral("three.zip"), {{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    ASSERT_TRUE(three.open(QIODevice::ReadOnly));
    const QByteArray hidden = three.readAll() + oneEntryEndRecord();
    try {
        zip::ZipArchive::checkDeclaredDirectory(
            hidden.size(), [&hidden](qint64 at, qint64 n) { return hidden.mid(at, n); }, two);
        ADD_FAILURE() << "not refused before its directory was read";
    } catch (const zip::EZipError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The ZIP package has 3 entries; at most 2 are accepted."));
    }
    // A pipe is refused before it is opened (opening it would wait for a writer for good).
    const QString pipe = dir.filePath(QStringLiteral("pipe.zip"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_TRUE(refusal(pipe).contains(QStringLiteral("is a pipe"))) << refusal(pipe).toStdString();
    EXPECT_FALSE(zip::ZipArchive::looksLikeZip(pipe));
}

// The signature of an end record met where the ZIP library finds no record (its directory
// would not lie before it): in a stored entry's data, or opening the archive's comment,
// followed by fields that claim 65535 entries. The package opens and reads as the library
// reads it; a record in a comment whose directory does lie before it still counts.
TEST(ZipArchive, AnEndRecordWhoseDirectoryDoesNotLieBeforeItIsNone)
{
    QTemporaryDir dir;
    const QByteArray falseRecord = "PK\x05\x06" + QByteArray(4, '\0') + QByteArray(14, '\xFF');
    QFile stored(makeZip(dir, QStringLiteral("stored.zip"),
                         {{"_manifest.xml", manifest("")}, {"picture.bmp", "BM" + falseRecord + QByteArray(40, 'x'), false, true}}));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray inData = stored.readAll();
    ASSERT_TRUE(inData.contains(falseRecord));
    QFile plain(makeZip(dir, QStringLiteral("plain.zip"), {{"_manifest.xml", manifest("")}, {"picture.bmp", "BM"}}));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QByteArray comment = falseRecord + "a comment";
    const QByteArray inComment = plain.readAll().chopped(2) + littleEndian(quint64(comment.size()), 2) + comment;
    // Fields that claim a directory at the start of a few bytes: a record the library reads.
    const QByteArray countedComment =
        "PK\x05\x06" + littleEndian(0, 4) + littleEndian(65535, 2) + littleEndian(65535, 2) + littleEndian(10, 4)
        + littleEndian(0, 4) + littleEndian(0, 2);
    QFile other(makeZip(dir, QStringLiteral("other.zip"), {{"_manifest.xml", manifest("")}}));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    const QByteArray counted = other.readAll().chopped(2) + littleEndian(quint64(countedComment.size()), 2) + countedComment;
    struct Row {
        QByteArray archive;
        QString outcome;
    };
    const Row rows[] = {
        {inData, QStringLiteral("<opened>")},
        {inComment, QStringLiteral("<opened>")},
        {counted, QStringLiteral("The ZIP package has 65535 entries; at most 10000 are accepted.")},
    };
    for (const Row& row : rows) {
        QFile f(dir.filePath(QStringLiteral("p.zip")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(row.archive);
        f.close();
        EXPECT_EQ(refusal(f.fileName()), row.outcome);
        QString fromBytes = QStringLiteral("<opened>");
        try {
            const auto zip = zip::ZipArchive::openBytes(row.archive);
            EXPECT_EQ(zip->entryCount(), 2);
            EXPECT_EQ(zip->read(QStringLiteral("picture.bmp")).left(2), QByteArray("BM"));
        } catch (const zip::EZipError& e) {
            fromBytes = e.message();
        }
        EXPECT_EQ(fromBytes, row.outcome);
    }
}

TEST(ZipArchive, MembersAreReadIntoMemoryOrFreshTemporaryFilesOnly)
{
    QTemporaryDir dir;
    const QString path = makeZip(dir, QStringLiteral("p.zip"), {{"sub/ex.xml", "hello"}, {"b.xml", ""}});
    const auto zip = zip::ZipArchive::openFile(path);
    EXPECT_EQ(zip->entryCount(), 2);
    EXPECT_EQ(zip->read(QStringLiteral("sub\\ex.xml")), QByteArray("hello"));
    EXPECT_EQ(zip->read(QStringLiteral("b.xml")), QByteArray());
    const QString file = zip->extractToTempFile(QStringLiteral("sub/ex.xml"), QStringLiteral("rir"));
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("rir")));
    EXPECT_EQ(QFileInfo(file).dir(), QDir(QDir::tempPath()));
    QFile::remove(file);
    try {
        zip->read(QStringLiteral("missing.xml"));
        ADD_FAILURE();
    } catch (const zip::EZipError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The package has no member \"missing.xml\"."));
    }
    EXPECT_TRUE(refusal(writeFile(dir, QStringLiteral("x.zip"), "PK\x03\x04 not really"))
                    .startsWith(QStringLiteral("The file is not a readable ZIP package")));
}

TEST(PackageManifest, MembersMediaAndBookReferenceAreRead)
{
    TPackageManifest m;
    ASSERT_TRUE(TPackageManifestReader::Read(fullManifest, m));
    EXPECT_EQ(m.ExerciseMember, QStringLiteral("ex.xml")); // the first of its type
    EXPECT_EQ(m.GuidedMember, QStringLiteral("gs.xml"));
    EXPECT_EQ(m.SampleMember, QStringLiteral("sp.xml"));
    EXPECT_EQ(m.Correlation, QStringLiteral("C"));
    EXPECT_EQ(m.BookRef, QStringLiteral("1.2.3.4.5"));
    const TTDXMediaGroup* video = m.FindGroup(QStringLiteral("VIDEO "));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Entries, QStringList({QStringLiteral("s1@u1"), QStringLiteral("s2@u2")}));
    EXPECT_EQ(m.FindGroup(QStringLiteral("animation")), nullptr);

    ASSERT_TRUE(TPackageManifestReader::Read(manifest(R"(<bookref bookId="1" chapterId="2" sectionId="3"
        exerciseId="5"/>)"), m));
    EXPECT_EQ(m.BookRef, QStringLiteral("1.2.3.5"));

    for (const QByteArray& bad : {manifest("", "korvpackage", "other"), manifest("", "package"), QByteArray("<korv"),
                                  QByteArray(TPackageManifestReader::MaxBytes + 1, ' ')})
        EXPECT_FALSE(TPackageManifestReader::Read(bad, m)) << bad.left(40).constData();
}

TEST(PackagePanel, APackageOpensItsExerciseAndOffersItsMedia)
{
    FieldKind fields;
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QTemporaryDir dir;
    PrivateTempFolder privateTemp;
    ASSERT_EQ(QDir::tempPath(), QDir(qEnvironmentVariable("TMPDIR")).path());
    const QStringList before = tempRirFiles();
    const QString path = makeZip(dir, QStringLiteral("p.zip"),
                                 {{"_manifest.xml", fullManifest}, {"ex.xml", fieldProblemXml(QStringLiteral("Ex"))},
                                  {"gs.xml", problemXml("Guided")}, {"sp.xml", problemXml("Sample")}});
    TTDXProblemPanelBase panel;
    panel.OpenFile(path, false, false);
    ASSERT_NE(panel.Problem(), nullptr);
    EXPECT_EQ(panel.TryAgainButton(), nullptr);
    EXPECT_EQ(panel.Problem()->SourceId, QStringLiteral("ex.xml"));
    EXPECT_EQ(panel.Problem()->BookRef, QStringLiteral("1.2.3.4.5"));
    EXPECT_EQ(panel.Problem()->Correlation, QStringLiteral("C"));
    EXPECT_EQ(panel.GetMediaCount(QStringLiteral("v i d e o")), 2);
    EXPECT_EQ(panel.GetMediaCount(QStringLiteral("numbrook")), 0);
    EXPECT_EQ(panel.GetMedia(QStringLiteral("Video"), 1), QStringLiteral("s2@u2"));
    EXPECT_EQ(panel.GetMedia(QStringLiteral("numbrook"), 0), QString());
    EXPECT_THROW(panel.GetMedia(QStringLiteral("video"), 2), EListError);
    EXPECT_TRUE(panel.CanOpenGuidedSolution());
    EXPECT_TRUE(panel.CanOpenSampleProblem());
    // Every temporary file made for a member is gone again.
    EXPECT_EQ(tempRirFiles(), before);

    // The guided solution takes the exercise's place; Back to Exercise brings it back.
    panel.RequestLearningAide(QStringLiteral("guidedsolution"));
    ASSERT_NE(panel.Problem(), nullptr);
    EXPECT_TRUE(panel.GuidedSolutionActive);
    EXPECT_EQ(panel.Problem()->ProblemType, rirGuidedSolution);
    EXPECT_EQ(panel.Problem()->SourceId, QStringLiteral("gs.xml"));
    EXPECT_EQ(panel.Problem()->Correlation, QStringLiteral("C")) << "shown like any loaded problem";
    panel.StartNewVersion();
    EXPECT_FALSE(panel.GuidedSolutionActive);
    ASSERT_NE(panel.Problem(), nullptr);
    EXPECT_EQ(panel.Problem()->SourceId, QStringLiteral("ex.xml"));
    EXPECT_EQ(panel.Problem()->ProblemType, rirExercise);
    EXPECT_EQ(tempRirFiles(), before);

    // Other learning aides go to the host.
    QStringList asked;
    panel.OnLearningAideCallback = [&](TTDXProblemPanelBase*, const QString& name) { asked << name; };
    panel.RequestLearningAide(QStringLiteral("video"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("video")});

    // A bare problem file clears the package's members and media.
    panel.OpenFile(writeFile(dir, QStringLiteral("bare.xml"), problemXml("Bare")), false, false);
    EXPECT_FALSE(panel.CanOpenGuidedSolution());
    EXPECT_EQ(panel.GetMediaCount(QStringLiteral("video")), 0);
}

TEST(PackagePanel, RefusedOrInvalidPackagesEndInTheErrorPageWithTheirReasonKept)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QTemporaryDir dir;
    struct Row {
        std::vector<ZipMember> members;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {{{"_manifest.xml", fullManifest}, {"ex.xml", problemXml()}, {"../x.xml", "x"}}, "leads out of the package"},
        {{{"_manifest.xml", manifest("", "korvpackage", "other")}, {"ex.xml", problemXml()}}, "no valid manifest"},
        {{{"ex.xml", problemXml()}}, "no valid manifest"},
        {{{"_manifest.xml", manifest(R"(<file type="tdxgs" name="ex.xml"/>)")}, {"ex.xml", problemXml()}},
         "names no exercise"},
        {{{"_manifest.xml", manifest(R"(<file type="tdxex" name="gone.xml"/>)")}}, "no member \"gone.xml\""},
        {{{"_manifest.xml", "<korvpackage type=\"kvx\"><file"}, {"ex.xml", problemXml()}},
         "no valid manifest: the manifest cannot be read"},
        {{{"_manifest.xml", "<other/>"}, {"ex.xml", problemXml()}}, "not a korvpackage of type kvx"},
        {{{"ex.xml", problemXml()}}, "holds no _manifest.xml"},
    };
    // A refused package is not read again as a problem document: its own reason is the load
    // error (which the host logs), never the XML parser's complaint about a ZIP.
    const auto check = [](TTDXProblemPanelBase& panel, const QString& reason) {
        EXPECT_EQ(panel.Problem(), nullptr) << reason.toStdString();
        EXPECT_NE(panel.TryAgainButton(), nullptr) << reason.toStdString();
        EXPECT_TRUE(panel.LastPackageError.contains(reason)) << panel.LastPackageError.toStdString();
        EXPECT_TRUE(panel.LoadError.contains(reason)) << panel.LoadError.toStdString();
        EXPECT_FALSE(panel.LoadError.contains(QStringLiteral("Start tag expected"))) << panel.LoadError.toStdString();
    };
    for (const Row& row : rows) {
        TTDXProblemPanelBase panel;
        panel.OpenFile(makeZip(dir, QStringLiteral("p.zip"), row.members), false, false);
        check(panel, QString::fromUtf8(row.reason));
    }
    QFile big(dir.filePath(QStringLiteral("big.zip")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(declaredDirectory(1000000, 51000000, true));
    big.close();
    TTDXProblemPanelBase panel;
    panel.OpenFile(big.fileName(), false, false);
    check(panel, QStringLiteral("has 1000000 entries; at most 10000"));
}

// At a scale of 2 on a 1024 x 768 screen (512 x 384 to the windows) the sample window stands
// whole on the screen, frame and all, and scrolls the problem in its area; it shows no learning
// aides, and Escape closes it, the keyboard going back to the exercise's answer box.
TEST(PackagePanel, AtScaleTwoTheSampleWindowFitsTheScreenAndEscapeClosesIt)
{
    RIR_IN_REAL_WINDOW_AT_SCALE("1024x768", "2");
    QTemporaryDir dir;
    QFile garden(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"));
    ASSERT_TRUE(garden.open(QIODevice::ReadOnly));
    const QByteArray sample = garden.readAll();
    const QString path = makeZip(dir, QStringLiteral("p.zip"),
                                 {{"_manifest.xml", fullManifest}, {"ex.xml", sample}, {"sp.xml", sample}});
    TTDXProblemPanel panel;
    panel.ShowAskInstructor = true;
    panel.ShowPrint = true;
    panel.OpenFile(path, false, false);
    ASSERT_NE(panel.Problem(), nullptr);
    panel.resize(500, 360);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    ASSERT_NE(panel.LearningAides(), nullptr) << "the exercise has its aides";
    panel.OpenSampleProblem(QStringLiteral("Sample: a garden"));
    QPointer<TfrmRIRSample> window = panel.SampleWindow();
    ASSERT_FALSE(window.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
    QTest::qWait(300); // the window manager's frame round it
    const QRect work = window->screen()->availableGeometry();
    EXPECT_TRUE(work.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " at "
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " on " << work.width() << "x"
        << work.height();
    auto* area = window->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the problem scrolls in the window";
    EXPECT_EQ(window->Panel()->LearningAides(), nullptr);
    EXPECT_FALSE(window->Panel()->findChild<QWidget*>(QStringLiteral("btnAskMyInstructor")));
    const XInput x;
    x.key(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }, 5000));
    EXPECT_EQ(panel.SampleWindow(), nullptr);
}

TEST(PackagePanel, TheSampleProblemShowsInOneWindowThatTheNextDisplayCloses)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QTemporaryDir dir;
    PrivateTempFolder privateTemp;
    QFile garden(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"));
    ASSERT_TRUE(garden.open(QIODevice::ReadOnly));
    const QString path = makeZip(dir, QStringLiteral("p.zip"),
                                 {{"_manifest.xml", fullManifest}, {"ex.xml", garden.readAll()},
                                  {"sp.xml", problemXml("Sample")}});
    TTDXProblemPanel panel;
    panel.SetSICommaFormatting(true);
    panel.SetEnableDiag(true);
    panel.OpenFile(path, false, false);
    ASSERT_NE(panel.Problem(), nullptr);
    panel.show();

    panel.OpenSampleProblem(QStringLiteral("Sample: a greeting"));
    QPointer<TfrmRIRSample> sample = panel.SampleWindow();
    ASSERT_FALSE(sample.isNull());
    EXPECT_TRUE(sample->isVisible());
    TTDXProblemPanel* inner = sample->Panel();
    ASSERT_NE(inner->Problem(), nullptr);
    EXPECT_EQ(inner->Problem()->SourceId, QStringLiteral("sp.xml"));
    EXPECT_EQ(inner->Problem()->BookRef, QStringLiteral("1.2.3.4.5"));
    EXPECT_TRUE(inner->UseSI);
    EXPECT_TRUE(inner->Problem()->SICommaFormatting);
    EXPECT_TRUE(inner->EnableDiag);
    EXPECT_TRUE(inner->mniShowVariables->isVisible());
    sample->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sample-window.png")));

    // A second request shows the sample in the window that is open.
    panel.OpenSampleProblem(QStringLiteral("Once more"));
    EXPECT_EQ(panel.SampleWindow(), sample.data());
    EXPECT_EQ(panel.findChildren<TfrmRIRSample*>().size(), 1);
    EXPECT_EQ(sample->lblTitle->text(), QStringLiteral("Once more"));

    // The next problem shown in the main panel closes it.
    panel.OpenExercise();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sample.isNull());
    EXPECT_EQ(panel.SampleWindow(), nullptr);

    // Closing the window gives the main problem's first answer box the focus back.
    panel.RequestLearningAide(QStringLiteral("sampleproblem"));
    ASSERT_NE(panel.SampleWindow(), nullptr);
    panel.setFocusPolicy(Qt::StrongFocus);
    panel.setFocus();
    ASSERT_EQ(panel.focusWidget(), &panel);
    TTDXObjectManager* om = panel.Problem()->ObjectManager();
    TTDXControlInfo* first = nullptr;
    for (int i = 0; i < om->ControlCount() && !first; ++i)
        if (om->GetControlInfo(i)->NamedObject && om->GetControlInfo(i)->NamedObject->Name() == QStringLiteral("perim"))
            first = om->GetControlInfo(i);
    ASSERT_TRUE(first && first->Control);
    panel.SampleWindow()->close();
    EXPECT_EQ(panel.SampleWindow(), nullptr);
    QWidget* focus = panel.focusWidget();
    EXPECT_TRUE(focus == first->Control || first->Control->isAncestorOf(focus))
        << (focus ? focus->metaObject()->className() : "no focus");
}
