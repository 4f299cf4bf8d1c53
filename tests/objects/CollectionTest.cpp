// Collections: which object a collection chooses (by an enumeration variable or by the first
// true condition, else the default), the reasons it refuses, and how it installs the chosen
// object's control or the error display inside its panel.
#include "objects/DisplayObjectsSupport.h"

#include "objects/RIRCollection.h"
#include "objects/RIRFormula.h"
#include "objects/RIRTimeline.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"

using namespace rir;
using namespace objtest;

namespace {

const QString kObjects = fixedVar(QStringLiteral("e0"), 0) + fixedVar(QStringLiteral("e1"), 1)
    + fixedVar(QStringLiteral("e2"), 2) + fixedVar(QStringLiteral("e3"), 3) + fixedVar(QStringLiteral("e9"), 9)
    + QStringLiteral("<formula name=\"f1\"><expr>x = 1</expr></formula>"
                     "<formula name=\"f2\"><expr>y = 2</expr></formula>"
                     "<formula name=\"word\"><expr>abc</expr></formula>"
                     "<Timeline name=\"tl\" datarows=\"1\" datacols=\"3\"><periods label=\"t\"><data value=\"0\"/>"
                     "<data value=\"1\"/></periods></Timeline>"
                     "<field name=\"fd\"/>"
                     "<collection name=\"inner\" defobj=\"f1\" enumvar=\"e0\"/>");

TTDXCollection* collection(Shown& s, const QString& name)
{
    return qobject_cast<TTDXCollection*>(s.p.FindObject(name));
}

} // namespace

TEST(Collection, ReadsAndWritesItsReferences)
{
    TTDXCollection c(nullptr);
    auto doc = xml::XmlParser::parseBytes(
        "<collection defobj=\"d\" conditional=\"1\"><object name=\"a\" cond=\"~x &gt; 1\"/><OBJECT name=\"b\"/>"
        "<other name=\"z\"/></collection>");
    c.ReadXML(*doc->documentElement());
    ASSERT_EQ(c.Items.size(), 2u);
    EXPECT_EQ(c.Items[0]->Name, QStringLiteral("a"));
    EXPECT_EQ(c.Items[0]->Cond.Text(), QStringLiteral("~x > 1"));
    EXPECT_EQ(c.Items[1]->Name, QStringLiteral("b"));
    EXPECT_TRUE(c.Conditional);
    EXPECT_EQ(c.DefObj, QStringLiteral("d"));
    auto e = xml::XmlNode::createElement(QStringLiteral("collection"));
    c.WriteXML(*e);
    EXPECT_EQ(e->toXml(), QStringLiteral("<collection defobj=\"d\" enumvar=\"\" conditional=\"yes\">"
                                         "<object name=\"a\" cond=\"~x &gt; 1\"/><object name=\"b\" cond=\"\"/></collection>"));
    c.Clear();
    EXPECT_TRUE(c.Items.empty());
    auto plain = xml::XmlNode::createElement(QStringLiteral("collection"));
    TTDXCollection(nullptr).WriteXML(*plain);
    EXPECT_EQ(plain->toXml(), QStringLiteral("<collection defobj=\"\" enumvar=\"\"/>"));
}

TEST(Collection, ChoosesByTheEnumerationVariableOrTheFirstTrueCondition)
{
    EditorFieldKind fields;
    Shown s;
    s.show(kObjects + QStringLiteral("<collection name=\"c\"><object name=\"f1\"/><object name=\"f2\"/>"
                                     "<object name=\"nosuch\"/></collection>"),
           QStringLiteral("<text>x</text>"));
    TTDXCollection* c = collection(s, QStringLiteral("c"));
    ASSERT_TRUE(c);
    struct Row {
        bool conditional;
        const char* enumvar;
        const char* defobj;
        std::vector<std::pair<const char*, const char*>> items; // empty: the document's
        const char* chosen;  // empty: none
        const char* message;
    };
    const Row rows[] = {
        {false, "e1", "tl", {}, "f1", ""},
        {false, "e2", "tl", {}, "f2", ""},
        {false, "e0", "tl", {}, "tl", ""},          // 0: the default
        {false, "e9", "tl", {}, "tl", ""},          // above the count: the default
        {false, "e3", "tl", {}, "", "No object named nosuch."},
        {false, "e0", "gone", {}, "", "No default object named gone."},
        {false, "word", "tl", {}, "", "Error obtaining integer value of enumeration variable."},
        {false, "", "tl", {}, "", "Error obtaining integer value of enumeration variable."},
        {false, "e1", "tl", {{"inner", ""}}, "", "Reference can not be another collection."},
        {false, "e1", "tl", {{"fd", ""}}, "", "Reference can only be an output object."},
        // The second condition holds: its object, though the default was looked up after the first.
        {true, "", "tl", {{"f1", "1 = 0"}, {"f2", "~e2 = 2"}, {"word", "1 = 1"}}, "f2", ""},
        {true, "", "tl", {{"f1", "1 = 0"}, {"f2", ""}}, "tl", ""},  // none true (a blank one is not): the default
        {true, "", "gone", {{"f1", "1 = 0"}, {"f2", "1 = 1"}}, "f2", ""},
        {true, "", "gone", {{"f1", "1 = 0"}}, "", "No default object named gone."},
        {true, "", "tl", {{"f1", "nonsense((("}, {"nosuch", "1 = 1"}}, "", "No object named nosuch."},
        {true, "", "tl", {}, "", ""},  // no items: nothing, and no reason
    };
    for (const Row& row : rows) {
        c->Conditional = row.conditional;
        c->EnumVar = QString::fromUtf8(row.enumvar);
        c->DefObj = QString::fromUtf8(row.defobj);
        if (!row.items.empty() || row.conditional) {
            c->Items.clear();
            for (const auto& [name, cond] : row.items)
                c->AddItem(QString::fromUtf8(name), QString::fromUtf8(cond));
        }
        QString message = QStringLiteral("stale");
        TTDXNamedObject* chosen = c->ResolveObject(message);
        const QString want = QString::fromUtf8(row.chosen);
        EXPECT_EQ(chosen ? chosen->Name() : QString(), want) << row.enumvar << " " << row.defobj;
        EXPECT_EQ(message, QString::fromUtf8(row.message)) << row.enumvar << " " << row.defobj;
        if (!row.conditional && row.items.empty())
            continue;
        c->Items.clear();
        c->AddItem(QStringLiteral("f1"), QString());
        c->AddItem(QStringLiteral("f2"), QString());
        c->AddItem(QStringLiteral("nosuch"), QString());
    }
    // Properties come from the chosen object; none without one.
    c->Conditional = false;
    c->EnumVar = QStringLiteral("e2");
    Value v;
    c->GetPropertyValue(QString(), v);
    EXPECT_EQ(v.toText(), QStringLiteral("y = 2"));
    c->EnumVar = QStringLiteral("e3");
    c->GetPropertyValue(QString(), v);
    EXPECT_TRUE(v.isEmpty());
}

TEST(Collection, InstallsTheChosenControlAndKeepsItWhileTheChoiceStays)
{
    EditorFieldKind fields;
    Shown s;
    s.show(kObjects + QStringLiteral("<collection name=\"c\" enumvar=\"e2\" defobj=\"tl\"><object name=\"f1\"/>"
                                     "<object name=\"f2\"/></collection>"
                                     "<collection name=\"err\" enumvar=\"e3\" defobj=\"tl\"><object name=\"fd\"/>"
                                     "<object name=\"f1\"/><object name=\"nosuch\"/></collection>"),
           QStringLiteral("<text>Shown: </text><control br=\"0\">c</control><text>Error: </text><control br=\"0\">err</control>"));
    auto* panel = qobject_cast<TTDXCollectionControl*>(s.control(QStringLiteral("c")));
    ASSERT_TRUE(panel);
    auto* label = qobject_cast<TTDXEqLabel*>(panel->InnerControl());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Text(), QStringLiteral("y = 2"));
    EXPECT_EQ(panel->ShownObject(), s.p.FindObject(QStringLiteral("f2")));
    EXPECT_EQ(label->parentWidget(), panel);
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(panel->isEnabled());
    // The panel takes the inner control's size and answers the descent query for it.
    EXPECT_EQ(panel->size(), label->size());
    EXPECT_EQ(panel->descent(), label->descent());
    TRVControlItemInfo* item = s.itemOf(panel);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->control(), panel);

    // Placed again with the same result: the same inner control.
    s.p.ObjectManager()->PlaceControls(s.view(), nullptr);
    EXPECT_EQ(panel->InnerControl(), label);
    EXPECT_EQ(item->control(), panel);

    // Another result: the old inner control is freed and the new object's control set up.
    QPointer<QWidget> old = label;
    collection(s, QStringLiteral("c"))->EnumVar = QStringLiteral("e0");
    s.p.ObjectManager()->PlaceControls(s.view(), nullptr);
    EXPECT_TRUE(old.isNull());
    auto* timeline = qobject_cast<TTDXTimelineControl*>(panel->InnerControl());
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->ColCount(), 3);
    EXPECT_EQ(panel->size(), timeline->size());
    EXPECT_EQ(item->control(), panel);

    // A failure shows "!ERROR" with the reason as its hint.
    auto* errPanel = qobject_cast<TTDXCollectionControl*>(s.control(QStringLiteral("err")));
    ASSERT_TRUE(errPanel);
    auto* error = qobject_cast<TTDXEqLabel*>(errPanel->InnerControl());
    ASSERT_TRUE(error);
    EXPECT_EQ(errPanel->ShownObject(), s.p.FindObject(QStringLiteral("err")));
    EXPECT_EQ(error->toolTip(), QStringLiteral("No object named nosuch."));
    EXPECT_EQ(error->Text(), QStringLiteral("!ERROR"));
    EXPECT_GT(errPanel->width(), 1);
    // A variable shows its value in the label the object manager makes for it.
    collection(s, QStringLiteral("err"))->EnumVar = QStringLiteral("e0");
    collection(s, QStringLiteral("err"))->DefObj = QStringLiteral("e9");
    s.p.ObjectManager()->PlaceControls(s.view(), nullptr);
    auto* value = qobject_cast<TTDXEqLabel*>(errPanel->InnerControl());
    ASSERT_TRUE(value);
    EXPECT_EQ(errPanel->ShownObject(), s.p.FindObject(QStringLiteral("e9")));
    EXPECT_EQ(value->Text(), QStringLiteral("9"));
    EXPECT_TRUE(value->toolTip().isEmpty());
    // The input object is refused with its reason.
    collection(s, QStringLiteral("err"))->EnumVar = QStringLiteral("e1");
    s.p.ObjectManager()->PlaceControls(s.view(), nullptr);
    error = qobject_cast<TTDXEqLabel*>(errPanel->InnerControl());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->toolTip(), QStringLiteral("Reference can only be an output object."));
}
