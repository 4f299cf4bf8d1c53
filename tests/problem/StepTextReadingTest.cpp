// A step's text read from its document is shown from the element kept with it; a text changed
// since, or one that never came from a document, is parsed. Both give the same view, and the
// step's XML text is the element's as the document gave it.
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRWindowManager.h"
#include "richtext/XMLTree.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>
#include <vector>

using namespace rir;

namespace {

QString describeView(const TCustomRichView& view)
{
    QString out;
    for (int i = 0; i < view.itemCount(); ++i) {
        const TCustomRVItemInfo* item = view.RVData().item(i);
        out += QStringLiteral("%1 style=%2 para=%3 [%4] tag=[%5]/%6 hint=[%7] %8%9%10%11")
                   .arg(QString::fromLatin1(typeid(*item).name()))
                   .arg(item->styleNo)
                   .arg(item->paraNo)
                   .arg(item->text, item->tag)
                   .arg(item->tagNumber)
                   .arg(item->hint)
                   .arg(int(item->continuesLine))
                   .arg(int(item->lineBreakInPara))
                   .arg(int(item->pageBreakBefore))
                   .arg(int(item->unicode));
        if (const auto* control = dynamic_cast<const TRVControlItemInfo*>(item); control && control->control())
            out += QStringLiteral(" control=%1:%2").arg(QString::fromLatin1(control->control()->metaObject()->className()),
                                                        control->control()->objectName());
        out += u'\n';
    }
    return out;
}

// The text shown in a new view of the problem's style, as the view then holds it.
template <class Source> QString shown(TTDXProblem& problem, const Source& source)
{
    TCustomRichView view;
    view.setStyle(problem.StyleSheet());
    view.resize(640, 480);
    problem.LoadStepText(&view, source, true, nlNextLine);
    return describeView(view);
}

// As shown, or the message of what the text raised.
template <class Source> QString shownOrError(TTDXProblem& problem, const Source& source)
{
    try {
        return shown(problem, source);
    } catch (const std::exception& e) {
        return QStringLiteral("raised: ") + QString::fromUtf8(e.what());
    }
}

std::vector<TTDXStep*> stepsOf(TTDXProblem& problem)
{
    std::vector<TTDXStep*> steps;
    TTDXWindowManager* windows = problem.WindowManager();
    for (int w = 0; w < windows->WindowCount(); ++w)
        for (int s = 0; s < windows->GetWindow(w)->StepCount(); ++s)
            steps.push_back(windows->GetWindow(w)->GetStep(s));
    return steps;
}

// The XML text of each step's last text element, by step name, from a parse of its own.
std::map<QString, QString> stepTextsOf(const QByteArray& bytes)
{
    std::map<QString, QString> texts;
    const std::unique_ptr<xml::XmlDocument> doc = xml::XmlParser::parseBytes(bytes);
    std::vector<const xml::XmlNode*> pending{doc->documentElement()};
    while (!pending.empty()) {
        const xml::XmlNode* node = pending.back();
        pending.pop_back();
        for (const auto& child : node->children())
            if (child->isElement())
                pending.push_back(child.get());
        if (!node->nameIs(u"step"))
            continue;
        for (const xml::XmlNode* text : node->childElementsIgnoreCase(u"rvxml"))
            texts[node->getAttribute(u"name")] = text->toXml();
    }
    return texts;
}

// Every step's view from its kept element equals the view its XML text gives, and that text is
// the one the document's element writes.
int expectStepsAsTheirText(const QByteArray& bytes, const std::string& what)
{
    int steps = 0;
    TTDXProblem problem;
    problem.LoadFromBytes(bytes);
    const std::map<QString, QString> texts = stepTextsOf(bytes);
    for (TTDXStep* step : stepsOf(problem)) {
        const auto it = texts.find(step->Name());
        if (it == texts.end()) {
            EXPECT_TRUE(step->Text().isEmpty()) << what;
            continue;
        }
        EXPECT_NE(step->TextElement(), nullptr) << what;
        const QString fromElement = shownOrError(problem, *step);
        EXPECT_EQ(step->Text(), it->second) << what << " " << step->Name().toStdString();
        EXPECT_EQ(fromElement, shownOrError(problem, step->Text())) << what << " " << step->Name().toStdString();
        ++steps;
    }
    return steps;
}

QByteArray problemWithStep(const QByteArray& stepContent)
{
    return "<rir><windows><window name=\"w\"><step name=\"s\">" + stepContent + "</step></window></windows></rir>";
}

} // namespace

TEST(StepTextReading, EveryStepOfTheExamplesShowsAsItsParsedText)
{
    int steps = 0;
    for (const QString& folder : {QStringLiteral(RIR_SOURCE_DIR "/examples"), QStringLiteral(RIR_SOURCE_DIR "/tests/data/problem")}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = file.readAll();
            if (!bytes.contains("<rir"))
                continue; // an assignment, not a problem
            steps += expectStepsAsTheirText(bytes, name.toStdString());
        }
    }
    EXPECT_GT(steps, 20);
}

// Shapes of text the element is read in pieces for: markup that is not an item, character data
// split by comments, sections and references, items with content of their own, and defaults
// given before, between and after the items.
TEST(StepTextReading, StepShapesShowAsTheirParsedText)
{
    const char* const shapes[] = {
        "<rvxml><document><text>plain</text><text br=\"0\" textstyle=\"Bold\"> bold</text></document></rvxml>",
        "<rvxml/>",
        "<rvxml><document/></rvxml>",
        "<RVXML><Document><TEXT>cases</TEXT></Document></RVXML>",
        "<rvxml><!-- a --><?pi data?><document><!--c--><text>a<!--x-->b</text><?pi?><text>c&amp;d&#x263A;</text>"
        "</document></rvxml>",
        "<rvxml><document><text><![CDATA[one]]>two</text><text>x<![CDATA[a]]]]><![CDATA[>b]]></text></document></rvxml>",
        "<rvxml><document><utext>&#x1D11E; wide</utext><text>line&#13;&#10;break\tand tab</text></document></rvxml>",
        "<rvxml><document><text>first</text><default textstyleno=\"1\" parastyleno=\"1\"/><text>after</text>"
        "<default textstyleno=\"0\"/><text>last</text></document></rvxml>",
        "<rvxml><document><pagebreak/><text>a</text><pagebreak/><text>b</text><break/><tab/><unknown>u</unknown>"
        "</document></rvxml>",
        "<rvxml><style><textstyles><font name=\"Big\" size=\"20\"/></textstyles></style><document>"
        "<text textstyleno=\"0\">styled</text></document><document><text>second document</text></document></rvxml>",
        "<rvxml><document><table rows=\"1\" cols=\"2\"><row><cell><text>c1</text></cell><cell><text>c2</text></cell>"
        "</row></table><text>after table</text></document></rvxml>",
        "<rvxml><document>loose text<text>item</text>more loose</document><meta><x a=\"1\"/></meta></rvxml>",
    };
    for (const char* shape : shapes)
        EXPECT_EQ(expectStepsAsTheirText(problemWithStep(shape), shape), 1) << shape;
}

// Nested deeper than the text reader takes (only a tree made in code holds that): the element
// is not read, the text is, and both refuse it the same way.
TEST(StepTextReading, ATextTooDeepForTheElementIsParsed)
{
    const std::unique_ptr<xml::XmlDocument> doc
        = xml::XmlParser::parseBytes(problemWithStep("<rvxml><document><text>top</text></document></rvxml>"));
    xml::XmlNode* node = doc->documentElement()->firstChildElement(u"windows")->firstChildElement(u"window");
    node = node->firstChildElement(u"step")->firstChildElement(u"rvxml")->firstChildElement(u"document");
    for (int i = 0; i < TXMLTree::MaxDepth; ++i)
        node = node->appendElement(QStringLiteral("table"))->appendElement(QStringLiteral("row"))->appendElement(QStringLiteral("cell"));
    node->appendElement(QStringLiteral("text"))->appendText(QStringLiteral("deep"));
    TTDXProblem problem;
    problem.ReadXML(*doc->documentElement());
    TTDXStep* step = problem.FindStep(QStringLiteral("s"));
    ASSERT_NE(step, nullptr);
    const QString fromElement = shownOrError(problem, *step);
    EXPECT_TRUE(fromElement.startsWith(QStringLiteral("raised: "))) << fromElement.toStdString();
    EXPECT_EQ(fromElement, shownOrError(problem, step->Text()));
}

TEST(StepTextReading, ATextChangedAfterTheLoadShowsAsChanged)
{
    TTDXProblem problem;
    problem.LoadFromBytes(problemWithStep("<rvxml><document><text>first</text></document></rvxml>"));
    TTDXStep* step = problem.FindStep(QStringLiteral("s"));
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(shown(problem, *step).contains(QStringLiteral("[first]")));
    // Edited, replaced, and read again from another document.
    step->SetText(QString(step->Text()).replace(QStringLiteral("first"), QStringLiteral("fixed")));
    EXPECT_EQ(step->TextElement(), nullptr);
    EXPECT_TRUE(shown(problem, *step).contains(QStringLiteral("[fixed]")));
    step->SetText(QStringLiteral("<rvxml><document><text>second</text></document></rvxml>"));
    EXPECT_TRUE(shown(problem, *step).contains(QStringLiteral("[second]")));
    step->SetText(QString());
    EXPECT_EQ(shown(problem, *step), QString());
    problem.LoadFromBytes(problemWithStep("<rvxml><document><text>third</text></document></rvxml>"));
    step = problem.FindStep(QStringLiteral("s"));
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(shown(problem, *step).contains(QStringLiteral("[third]")));
}

// A document the problem did not parse itself stays whole: the step keeps a copy of its text.
TEST(StepTextReading, AnOutsideDocumentKeepsItsStepText)
{
    const QByteArray bytes = problemWithStep("<rvxml><document><text>kept</text></document></rvxml>");
    TTDXProblem problem;
    {
        const std::unique_ptr<xml::XmlDocument> doc = xml::XmlParser::parseBytes(bytes);
        const QString before = doc->documentElement()->toXml();
        problem.ReadXML(*doc->documentElement());
        EXPECT_EQ(doc->documentElement()->toXml(), before);
    }
    TTDXStep* step = problem.FindStep(QStringLiteral("s"));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->Text(), QStringLiteral("<rvxml><document><text>kept</text></document></rvxml>"));
    EXPECT_TRUE(shown(problem, *step).contains(QStringLiteral("[kept]")));
}
