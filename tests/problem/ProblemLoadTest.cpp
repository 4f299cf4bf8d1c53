// Loading a problem document: sections, meta entries, the load log, bad documents, and the
// DTD served only from the configured folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ProblemTestSupport.h"
#include "common/TestSupport.h"
#include "platform/NumberText.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRController.h"
#include "problem/RIRStep.h"
#include "problem/RIRWindowManager.h"

using namespace rir;
using rirtest::loadText;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs a load that must fail and returns the exception text.
QString failingLoad(TTDXProblem& p, const QByteArray& bytes)
{
    try {
        p.LoadFromBytes(bytes);
    } catch (const Exception& e) {
        return e.message();
    }
    ADD_FAILURE() << "the load did not fail";
    return {};
}

// A problem that holds nothing of an earlier document.
void expectEmpty(TTDXProblem& p)
{
    EXPECT_EQ(p.ElementNameCount(), 0);
    EXPECT_EQ(p.ObjectManager()->ObjectCount(), 0);
    EXPECT_EQ(p.WindowManager()->WindowCount(), 0);
    EXPECT_EQ(p.Controller()->ActionCount(), 0);
    EXPECT_TRUE(p.MetaData().isEmpty());
    EXPECT_EQ(p.ToolButtonList(), TTDXProblem::DefaultToolButtons());
}

class DtdFolder {
public:
    explicit DtdFolder(const QString& folder) : m_old(TTDXProblem::DTDFolder()) { TTDXProblem::SetDTDFolder(folder); }
    ~DtdFolder() { TTDXProblem::SetDTDFolder(m_old); }

private:
    QString m_old;
};

} // namespace

TEST(ProblemLoad, SectionsInAnyOrderAndCase)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    p.LoadFromFile(rirtest::dataPath(QStringLiteral("problem/sections.xml")));
    EXPECT_EQ(p.DocumentVersion(), QStringLiteral("2.1"));
    EXPECT_EQ(p.CurrencyType, currEuro);
    EXPECT_TRUE(p.Unroll());
    EXPECT_EQ(p.Controller()->ActionCount(), 2);
    EXPECT_EQ(p.ObjectManager()->ObjectCount(), 2);
    ASSERT_EQ(p.WindowManager()->WindowCount(), 1);
    TTDXStep* ask = p.FindStep(QStringLiteral("ASK"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->NewLine, nlSameLine);
    TTDXStep* intro = p.FindStep(QStringLiteral("intro"));
    EXPECT_TRUE(intro->Pause);
    EXPECT_EQ(intro->Text(), QStringLiteral("<rvxml><document><text>Hello</text></document></rvxml>"));

    EXPECT_EQ(p.MetaValue(QStringLiteral("qtype")), QStringLiteral("symbolic"));
    EXPECT_EQ(p.MetaData().size(), 2); // qtype once, atversion; the empty entry is ignored
    EXPECT_TRUE(p.AtVersion4());
    EXPECT_EQ(p.ToolButtonList(), (QStringList{QStringLiteral("over"), QStringLiteral("sqrt"), QStringLiteral("pair")}));

    // Exactly these lines: the unknown controller child, the unknown object element, the
    // unknown section and the processing instruction; comments and texts leave none. The step
    // "ask" has no text, which is said once the document is read.
    EXPECT_EQ(p.LoadLog(), (QStringList{QStringLiteral("[Unknown Element]"), QStringLiteral("pause"),
                                        QStringLiteral("[Unknown Element]"), QStringLiteral("text"),
                                        QStringLiteral("[Unknown Element]"), QStringLiteral("extras"),
                                        QStringLiteral("[Unknown Node] note"),
                                        QStringLiteral("[Warning] Step <ask>: no text (no <rvxml> element); the step shows "
                                                       "nothing")}));
}

TEST(ProblemLoad, WrongRootAndMissingRoot)
{
    TTDXProblem p;
    for (const char* doc : {"<problem/>", "<rirx><windows/></rirx>"}) {
        EXPECT_EQ(failingLoad(p, doc), QStringLiteral("RIR is not a valid format"));
        EXPECT_EQ(p.LoadLog(), QStringList{QStringLiteral("[Error] RIR is not a valid format")});
        expectEmpty(p);
    }
    try {
        p.LoadFromBytes("<problem/>");
    } catch (const TTDXParseException&) {
        SUCCEED();
    }
    loadText(p, QStringLiteral("<RIR/>"));
    EXPECT_TRUE(p.LoadLog().isEmpty());
}

TEST(ProblemLoad, MetaEntries)
{
    struct Row {
        const char* meta;
        TTDXProblemType type;
    };
    const Row types[] = {
        {R"(<meta name="problemtype" value="Socratic"/>)", rirSocraticEx},
        {R"(<meta name="problemtype" value="guided"/>)", rirGuidedSolution},
        {R"(<meta name="problemtype" value="test"/>)", rirExercise},
        {R"(<meta name="ProblemType" value="SAMPLE"/>)", rirSampleProblem},
    };
    for (const Row& r : types) {
        TTDXProblem p;
        p.ProblemType = rirGuidedSolution;
        loadText(p, QStringLiteral("<rir>%1</rir>").arg(QString::fromUtf8(r.meta)));
        EXPECT_EQ(p.ProblemType, r.type) << r.meta;
        EXPECT_TRUE(p.MetaData().isEmpty()); // problemtype is not kept
    }

    struct Version {
        const char* value;
        bool atLeast4;
    };
    const Version versions[] = {{"3.9", false}, {"4", true}, {"4.0.0.0", true}, {"10.2", true},
                                {"x.y", false}, {"3.99.1.7", false}, {"4.0.0.0.9", true}};
    for (const Version& v : versions) {
        TTDXProblem p;
        loadText(p, QStringLiteral(R"(<rir><meta name="atversion" value="%1"/></rir>)").arg(QString::fromUtf8(v.value)));
        EXPECT_EQ(p.AtVersion4(), v.atLeast4) << v.value;
    }

    TTDXProblem p;
    EXPECT_TRUE(p.AtVersion4()); // no entry: current
    loadText(p, QStringLiteral(R"(<rir><meta name="useiv" value="2"/></rir>)"));
    EXPECT_EQ(p.StaticInitialValueIndex(), 2);
    EXPECT_EQ(p.InitialValueIndex, 2);
    EXPECT_EQ(p.UsingInitialValues, rirCustomInitialValues);
    EXPECT_EQ(p.GetRandomChoice(5), 2);

    // A negative index means random values and leaves no entry behind.
    loadText(p, QStringLiteral(R"(<rir><meta name="useiv" value="-1"/></rir>)"));
    EXPECT_EQ(p.UsingInitialValues, rirRandomValues);
    EXPECT_EQ(p.MetaValue(QStringLiteral("useiv")), QString());

    for (const char* bad : {"x", "1.5", "2 ", ""}) {
        const QString doc = QStringLiteral(R"(<rir><windows><window name="w"/></windows><meta name="useiv" value="%1"/></rir>)")
                                .arg(QString::fromUtf8(bad));
        if (*bad == 0) {
            loadText(p, doc); // empty value: entry ignored
            continue;
        }
        EXPECT_EQ(failingLoad(p, doc.toUtf8()), QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(bad)));
        expectEmpty(p);
        EXPECT_EQ(p.UsingInitialValues, rirRandomValues);
    }
}

TEST(ProblemLoad, ToolButtons)
{
    TTDXProblem p;
    EXPECT_EQ(p.ToolButtonList().join(u','), QStringLiteral("over,mnum,super,abs,sqrt,nroot,sub,pair"));
    loadText(p, QStringLiteral("<rir><toolbuttons/></rir>"));
    EXPECT_TRUE(p.ToolButtonList().isEmpty());
    loadText(p, QStringLiteral("<rir/>"));
    EXPECT_EQ(p.ToolButtonList(), TTDXProblem::DefaultToolButtons());
}

TEST(ProblemLoad, SecondLoadStartsClean)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    p.ProblemType = rirExercise;
    loadText(p, QStringLiteral(R"(<rir><meta name="problemtype" value="guided"/><meta name="qtype" value="x"/>
        <objects><var name="a"/></objects><windows><window name="w"><step name="s"/></window></windows></rir>)"));
    p.Log() << QStringLiteral("old error");
    ASSERT_EQ(p.ProblemType, rirGuidedSolution);
    loadText(p, QStringLiteral(R"(<rir><objects><var name="b"/></objects></rir>)"));
    EXPECT_EQ(p.ProblemType, rirGuidedSolution); // kept: no problemtype entry
    EXPECT_EQ(p.ObjectManager()->ObjectCount(), 1);
    EXPECT_EQ(p.FindObject(QStringLiteral("a")), nullptr);
    EXPECT_NE(p.FindObject(QStringLiteral("b")), nullptr);
    EXPECT_EQ(p.FindElement(QStringLiteral("s")), nullptr);
    EXPECT_TRUE(p.MetaData().isEmpty());
    EXPECT_TRUE(p.Log().isEmpty());
}

TEST(ProblemLoad, BadDocumentsLeaveAnEmptyReusableProblem)
{
    rirtest::FakeKinds kinds;
    const QByteArray good = R"(<rir><objects><var name="a"/></objects>
        <windows><window name="w"><step name="s"/></window></windows>
        <controller><display step="s"/></controller></rir>)";
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    QByteArray crowded = "<rir><meta";
    for (int i = 0; i < 100000; ++i)
        crowded += " a" + QByteArray::number(i) + "=\"\"";
    crowded += "/></rir>";
    const QByteArray bad[] = {
        "",                                                                    // nothing
        "<rir><windows></rir>",                                                // not well-formed
        "\xff\xfe<\x00r\x00",                                                  // broken encoding
        R"(<rir><windows><window name="w"><step name="s"/><step name="S"/></window></windows></rir>)",
        R"(<rir><windows><window name="x"/><window name="X"/></windows></rir>)",
        R"(<rir><windows><window name="w"><step name="w"/></window></windows></rir>)",
        "<rir>" + deep,
        crowded,
        "<!DOCTYPE rir [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><rir>&e;</rir>",
    };
    for (const QByteArray& doc : bad) {
        TTDXProblem p;
        p.LoadFromBytes(good);
        ASSERT_EQ(p.ElementNameCount(), 2);
        EXPECT_FALSE(failingLoad(p, doc).isEmpty()) << doc.left(80).constData();
        expectEmpty(p);
        p.LoadFromBytes(good); // usable for the next load
        EXPECT_EQ(p.ObjectManager()->ObjectCount(), 1);
        EXPECT_NE(p.FindStep(QStringLiteral("s")), nullptr);
    }
}

TEST(ProblemLoad, DuplicateStepNameMessage)
{
    TTDXProblem p;
    EXPECT_EQ(failingLoad(p, R"(<rir><windows><window name="w"><step name="s"/><step name="S"/></window></windows></rir>)"),
              QStringLiteral("Element with name S already exists."));
}

TEST(ProblemLoad, ManyObjects)
{
    rirtest::FakeKinds kinds;
    // As many variables as a document may hold, the last one a duplicate.
    const int count = TTDXObjectManager::MaxVariables - 1;
    QByteArray doc = "<rir><objects>";
    for (int i = 0; i < count; ++i)
        doc += "<var name=\"v" + QByteArray::number(i) + "\" value=\"1\"/>";
    doc += "<var name=\"V17\"/></objects></rir>"; // a duplicate at the end fails alone
    TTDXProblem p;
    p.LoadFromBytes(doc);
    EXPECT_EQ(p.ObjectManager()->ObjectCount(), count);
    EXPECT_EQ(p.LoadLog(), QStringList{QStringLiteral("[Warning] A component named V17 already exists; object <V17> (var) is left out")});
    EXPECT_EQ(p.ObjectManager()->UniqueName(QStringLiteral("v")), QStringLiteral("v%1").arg(count));
}

TEST(ProblemLoad, OversizedStreamIsRefused)
{
    // The size check happens before parsing; a short fake stream stands in for a big one.
    TTDXProblem p;
    QByteArray big(int(TTDXProblem::MaxDocumentBytes) + 1, ' ');
    QBuffer buffer(&big);
    buffer.open(QIODevice::ReadOnly);
    try {
        p.LoadFromStream(buffer);
        FAIL();
    } catch (const TTDXParseException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("The problem document is larger than")));
    }
}

// A document past a limit of the document (variables, objects, characters of text) is refused
// with the reason, in the load log too, before it costs more; one at the limit loads.
TEST(ProblemLoad, DocumentsPastTheLimitsAreRefusedWithTheReason)
{
    rirtest::FakeKinds kinds;
    const auto repeated = [](const QByteArray& piece, qint64 times) {
        QByteArray out;
        out.reserve(piece.size() * times);
        for (qint64 i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    const int fields = TTDXObjectManager::MaxObjects - TTDXObjectManager::MaxVariables;
    const QByteArray text = repeated("words ", TTDXProblem::MaxTextCharacters / 6);
    struct Row {
        QByteArray doc;
        QString reason; // empty: loads
    };
    const Row rows[] = {
        {"<rir><objects>" + repeated("<var/>", TTDXObjectManager::MaxVariables) + repeated("<field/>", fields)
             + "</objects></rir>",
         QString()},
        {"<rir><objects>" + repeated("<var/>", TTDXObjectManager::MaxVariables + 1) + "</objects></rir>",
         QStringLiteral("The problem has %1 variables; at most %2 are accepted.")
             .arg(TTDXObjectManager::MaxVariables + 1)
             .arg(TTDXObjectManager::MaxVariables)},
        {"<rir><objects>" + repeated("<field/>", fields + 1) + repeated("<var/>", TTDXObjectManager::MaxVariables)
             + "</objects></rir>",
         QStringLiteral("The problem has %1 objects; at most %2 are accepted.")
             .arg(TTDXObjectManager::MaxObjects + 1)
             .arg(TTDXObjectManager::MaxObjects)},
        {"<rir><meta name=\"a\" value=\"" + text + "\"/><x>" + text.left(text.size() / 2) + "</x><y><![CDATA["
             + text.left(text.size() / 2) + "]]></y></rir>",
         QString()},
        {"<rir><x>" + text + "</x><y><![CDATA[" + repeated("c", TTDXProblem::MaxTextCharacters - text.size() + 1)
             + "]]></y></rir>",
         QStringLiteral("The problem document holds %1 characters of text; at most %2 are accepted.")
             .arg(numtext::formatInt(TTDXProblem::MaxTextCharacters + 1), numtext::formatInt(TTDXProblem::MaxTextCharacters))},
    };
    for (const Row& row : rows) {
        TTDXProblem p;
        if (row.reason.isEmpty()) {
            EXPECT_NO_THROW(p.LoadFromBytes(row.doc));
            continue;
        }
        EXPECT_EQ(failingLoad(p, row.doc), row.reason);
        EXPECT_EQ(p.LoadLog(), QStringList{QStringLiteral("[Error] ") + row.reason});
        expectEmpty(p);
    }
}

// A load frees each object's and step's element of the tree it parsed as soon as it is read;
// the problem read from that tree is the one read from a tree the caller keeps, and the
// caller's tree is left whole.
TEST(ProblemLoad, ATreeTheCallerKeepsReadsAsTheLoadedDocumentAndStaysWhole)
{
    const QByteArray doc = R"(<rir version="4.0"><meta name="problemtype" value="exercise"/>
        <objects><var name="a" type="int"><constraint><limits><min><expr>1</expr></min><max><expr>9</expr></max></limits>
        <excl><expr>5</expr></excl></constraint></var>
        <var name="b" type="real" format="#.##"><constraint><limits><min><expr>~a</expr></min>
        <max><expr>~a+3</expr></max></limits></constraint></var>
        <field name="f" rule="numeric"><solution><expr>~a+~b</expr></solution></field></objects>
        <windows><window name="w"><step name="s1"><rvxml><document><text textstyle="Bold">1.</text>
        <control br="0">a</control><text br="0"> and </text><control br="0">f</control></document></rvxml>
        <msgwrong><rvxml><document><text>Not yet</text></document></rvxml></msgwrong></step>
        <step name="s2" pause="1"><rvxml><document><text>Done</text></document></rvxml></step></window></windows>
        <layout type="full"><frame window="w"/></layout><controller><display step="s1"/><display step="s2"/></controller></rir>)";
    auto written = [](TTDXProblem& p) {
        xml::XmlDocument out(QStringLiteral("rir"));
        p.WriteXML(*out.documentElement());
        return out.toBytes();
    };
    TTDXProblem loaded;
    loaded.LoadFromBytes(doc);
    ASSERT_EQ(loaded.ObjectManager()->ObjectCount(), 3);
    ASSERT_NE(loaded.FindStep(QStringLiteral("s2")), nullptr);

    const std::unique_ptr<xml::XmlDocument> tree = xml::XmlParser::parseBytes(doc);
    const QByteArray before = tree->toBytes();
    TTDXProblem read;
    read.ReadXML(*tree->documentElement());
    EXPECT_EQ(tree->toBytes(), before);
    EXPECT_EQ(written(read), written(loaded));
    EXPECT_TRUE(loaded.FindStep(QStringLiteral("s1"))->Text().contains(QStringLiteral("<control br=\"0\">f</control>")));
}

TEST(ProblemLoad, DtdFolderIsTheFolderOfTheCodeByDefault)
{
    // The library is linked into this program, so its folder is the program's.
    EXPECT_EQ(QDir(TTDXProblem::DTDFolder()).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

TEST(ProblemLoad, DocumentsAreValidatedWhenTheDtdFolderHoldsADtd)
{
    // Validating a document without a document type says so in the load log; whether the load
    // validates depends on what the folder holds.
    struct Case {
        const char* what;
        QStringList files;   // made in the folder
        QStringList folders; // made in the folder
        QStringList links;   // name, target (in the folder): symbolic links
        bool validates;
    };
    const Case cases[] = {
        {"no file", {}, {}, {}, false},
        {"other files only", {"notes.txt", "rir.dtd.bak", "dtd", "xdtd"}, {}, {}, false},
        {"a folder named like a DTD", {}, {"old.dtd"}, {}, false},
        {"a hidden DTD", {".rir.dtd", ".dtd"}, {}, {}, false},
        {"a DTD among other files", {"a.txt", "rir.dtd", "z.txt"}, {}, {}, true},
        {"a DTD named in capitals", {"RIR.DTD"}, {}, {}, true},
        {"a DTD named in mixed case", {"r.Dtd"}, {}, {}, true},
        {"a link to a DTD", {"real.txt"}, {}, {"rir.dtd", "real.txt"}, true},
        {"a link to nothing", {}, {}, {"rir.dtd", "missing.txt"}, false},
        {"a link to a folder", {}, {"sub"}, {"rir.dtd", "sub"}, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString& f : c.files)
            writeFile(dir.filePath(f), "<!ELEMENT rir ANY>");
        for (const QString& f : c.folders)
            QDir().mkpath(dir.filePath(f));
        for (qsizetype i = 0; i + 1 < c.links.size(); i += 2)
            ASSERT_TRUE(QFile::link(dir.filePath(c.links[i + 1]), dir.filePath(c.links[i])));
        DtdFolder folder(dir.path());
        TTDXProblem p;
        loadText(p, QStringLiteral("<rir/>"));
        EXPECT_EQ(p.LoadLog().join(u'|').contains(QStringLiteral("no DTD found")), c.validates) << c.what;
    }
}

TEST(ProblemLoad, DtdServedOnlyByBaseNameFromItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dtdDir = dir.filePath(QStringLiteral("dtd"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(dtdDir);
    QDir().mkpath(outside);
    // The folder's DTD: validation errors against it are logged and the load goes on.
    writeFile(dtdDir + QStringLiteral("/rir.dtd"), "<!ELEMENT rir (windows)*><!ELEMENT windows EMPTY>");
    // A DTD elsewhere that must never be read (it would declare an entity the document uses).
    writeFile(outside + QStringLiteral("/rir.dtd"), "<!ENTITY secret \"leaked\"><!ELEMENT rir ANY>");
    DtdFolder folder(dtdDir);

    TTDXProblem p;
    const QString byPath = QStringLiteral(R"(<!DOCTYPE rir SYSTEM "%1/rir.dtd"><rir><windows/><meta name="a" value="b"/></rir>)")
                               .arg(outside);
    loadText(p, byPath);
    // The folder's DTD was used (meta is not declared there): each error is a pair of lines.
    const QStringList& log = p.LoadLog();
    ASSERT_GE(log.size(), 2);
    ASSERT_EQ(log.size() % 2, 0);
    for (qsizetype i = 0; i < log.size(); i += 2)
        EXPECT_TRUE(log[i].startsWith(QStringLiteral("[Validate Error] "))) << log[i].toStdString();
    EXPECT_TRUE(log.join(u'|').contains(QStringLiteral("meta")));
    EXPECT_EQ(p.MetaValue(QStringLiteral("a")), QStringLiteral("b"));

    // An entity that only the outside DTD declares cannot be used.
    const QString usesSecret =
        QStringLiteral(R"(<!DOCTYPE rir SYSTEM "../outside/rir.dtd"><rir><meta name="a" value="&secret;"/></rir>)");
    try {
        loadText(p, usesSecret);
    } catch (const Exception&) {
    }
    EXPECT_FALSE(p.MetaValue(QStringLiteral("a")).contains(QStringLiteral("leaked")));

    // A DTD the folder does not hold is not used and is not an error.
    ui::ScriptedUiService service;
    ui::ScopedUiService scope(service);
    TTDXProblem q;
    DtdFolder empty(outside + QStringLiteral("/none"));
    loadText(q, QStringLiteral(R"(<!DOCTYPE rir SYSTEM "other.dtd"><rir><windows/></rir>)"));
    EXPECT_TRUE(q.LoadLog().isEmpty());
    EXPECT_TRUE(service.messages().empty());
}
