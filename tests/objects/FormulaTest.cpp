// Formulas: an equation with references shown as a typeset label, or as a read-only editor
// whose @INPUT places host the answer editors of other objects on the formula's baseline.
#include "objects/DisplayObjectsSupport.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqObject.h"
#include "objects/RIRFormula.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "platform/richview/RVLayout.h"

#include <QTest>

using namespace rir;
using namespace objtest;

namespace {

std::unique_ptr<TTDXFormula> readFormula(const QString& xml)
{
    auto f = std::make_unique<TTDXFormula>(nullptr);
    auto doc = xml::XmlParser::parseBytes(xml.toUtf8());
    f->ReadXML(*doc->documentElement());
    return f;
}

QString written(TTDXFormula& f)
{
    auto e = xml::XmlNode::createElement(QStringLiteral("formula"));
    f.WriteXML(*e);
    return e->toXml();
}

} // namespace

TEST(Formula, ReadsAndWritesItsTextAndSwitches)
{
    struct Row {
        const char* in;
        bool doFunc, commaNumbers;
        const char* expr;
        const char* out;
    };
    const Row rows[] = {
        {"<formula><expr>x=~a</expr></formula>", false, false, "x=~a", "<formula><expr>x=~a</expr></formula>"},
        {"<formula dofunc=\"1\" commanumbers=\"1\"><EXPR>old</EXPR><expr>sin(x)</expr></formula>", true, true, "sin(x)",
         "<formula dofunc=\"1\" commanumbers=\"1\"><expr>sin(x)</expr></formula>"},
        {"<formula dofunc=\"yes\"><expr>a&lt;b</expr></formula>", true, false, "a<b",
         "<formula dofunc=\"1\"><expr>a&lt;b</expr></formula>"},
    };
    for (const Row& row : rows) {
        auto f = readFormula(QString::fromUtf8(row.in));
        EXPECT_EQ(f->DoFunc, row.doFunc) << row.in;
        EXPECT_EQ(f->CommaNumbers, row.commaNumbers) << row.in;
        EXPECT_EQ(f->Expr, QString::fromUtf8(row.expr));
        EXPECT_EQ(written(*f), QString::fromUtf8(row.out));
    }
    // Made in code, a formula interprets function names.
    TTDXFormula made(nullptr);
    EXPECT_TRUE(made.DoFunc);
    EXPECT_FALSE(made.CommaNumbers);
    EXPECT_TRUE(made.IsOutputObject());
    TTDXFormula copy(nullptr);
    auto src = readFormula(QStringLiteral("<formula commanumbers=\"1\"><expr>y</expr></formula>"));
    copy.Assign(src.get());
    EXPECT_EQ(copy.Expr, QStringLiteral("y"));
    EXPECT_FALSE(copy.DoFunc);
    EXPECT_TRUE(copy.CommaNumbers);
}

TEST(Formula, ShowsItsExpandedTextAndErrorsInPlace)
{
    Shown s;
    s.show(fixedVar(QStringLiteral("a"), 3)
               + QStringLiteral("<formula name=\"f\"><expr>x = ~a</expr></formula>"
                                "<formula name=\"g\" dofunc=\"1\"><expr>sin(x)</expr></formula>"
                                "<formula name=\"h\"><expr>sin(x)</expr></formula>"
                                "<formula name=\"bad\"><expr>@DIV{1;</expr></formula>"),
           QStringLiteral("<control>f</control><control br=\"0\">g</control><control br=\"0\">h</control>"
                          "<control br=\"0\">bad</control>"));
    auto* f = dynamic_cast<TTDXEqLabel*>(s.control(QStringLiteral("f")));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Text(), QStringLiteral("x = 3"));
    EXPECT_GT(f->width(), 1);
    EXPECT_FALSE(f->isEnabled());
    EXPECT_TRUE(f->toolTip().isEmpty());

    // The property without a name is the text as written.
    Value v;
    s.p.FindObject(QStringLiteral("f"))->GetPropertyValue(QString(), v);
    EXPECT_EQ(v.toText(), QStringLiteral("x = ~a"));

    auto* g = dynamic_cast<TTDXEqLabel*>(s.control(QStringLiteral("g")));
    auto* h = dynamic_cast<TTDXEqLabel*>(s.control(QStringLiteral("h")));
    ASSERT_TRUE(g && h);
    EXPECT_TRUE(g->EqDocument()->InterpretFunctions());
    EXPECT_FALSE(h->EqDocument()->InterpretFunctions());
    // sin as a function name is set upright and narrower than the letters s, i, n in italics.
    EXPECT_NE(g->width(), h->width());

    auto* bad = dynamic_cast<TTDXEqLabel*>(s.control(QStringLiteral("bad")));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->toolTip().isEmpty());
    EXPECT_GT(bad->width(), 1);
    // The label sits on the text baseline through its descent.
    TRVControlItemInfo* item = s.itemOf(f);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->contentDescent(*s.view()->style()), f->Descent());
}

TEST(Formula, HostsAnswerEditorsAtItsInputPlacesOnTheBaseline)
{
    EditorFieldKind fields;
    Shown s;
    s.show(QStringLiteral("<field name=\"f1\"/><field name=\"f2\"/>") + fixedVar(QStringLiteral("n"), 4)
                          + QStringLiteral("<formula name=\"eq\"><expr>@INPUT{f1} + @DIV{@INPUT{f2};~n} = 10</expr></formula>"
                                           "<formula name=\"other\"><expr>y = @INPUT{n} + @INPUT{self} + @INPUT{eq}</expr></formula>"
                                           "<formula name=\"self\"><expr>@INPUT{self}</expr></formula>"),
           QStringLiteral("<text>Fill in: </text><control br=\"0\">eq</control><text>and </text><control br=\"0\">other</control>"
                          "<control br=\"0\">self</control>"));
    auto* eq = dynamic_cast<TTDXEqEditor*>(s.control(QStringLiteral("eq")));
    ASSERT_TRUE(eq);
    EXPECT_TRUE(eq->ReadOnly());
    TKvEqDocument* doc = eq->EqDocument();
    ASSERT_EQ(doc->GetControlCount(), 2);
    eq->grab(); // drawn once, the equation puts the hosted editors in place
    for (int i = 0; i < 2; ++i) {
        auto* place = dynamic_cast<TKvEqObject*>(doc->ControlNodes()[std::size_t(i)]);
        ASSERT_TRUE(place);
        auto* hosted = dynamic_cast<TTDXEqEditor*>(place->Control());
        ASSERT_TRUE(hosted) << "place " << i;
        // Each editor belongs to its field, which set it up, and stands on the baseline.
        TTDXControlInfo* info = s.p.ObjectManager()->FindControlInfo(hosted);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->NamedObject->Name(), i == 0 ? QStringLiteral("f1") : QStringLiteral("f2"));
        EXPECT_EQ(place->BaselineOffset(), -*hosted->descent());
        EXPECT_TRUE(eq->isAncestorOf(hosted));
    }
    EXPECT_GE(static_cast<EditorField*>(s.p.FindObject(QStringLiteral("f1")))->inits, 1);
    EXPECT_GE(static_cast<EditorField*>(s.p.FindObject(QStringLiteral("f2")))->inits, 1);
    // The formula grew around the hosted editors.
    EXPECT_GT(eq->height(), 20);
    EXPECT_GT(eq->width(), 60);

    // Typing into a hosted editor widens the formula, and the text is laid out around it.
    auto* first = dynamic_cast<TTDXEqEditor*>(dynamic_cast<TKvEqObject*>(doc->ControlNodes()[0])->Control());
    const int before = eq->width();
    QTest::keyClicks(first, QStringLiteral("12345"));
    EXPECT_EQ(first->Text(), QStringLiteral("12345"));
    EXPECT_GT(eq->width(), before);
    TRVControlItemInfo* item = s.itemOf(eq);
    ASSERT_TRUE(item && s.view()->layout());
    const RVDocLayout& laid = *s.view()->layout();
    const int itemNo = s.view()->RVData().indexOf(item);
    bool found = false;
    for (const RVBox& b : laid.boxes)
        if (b.itemNo == itemNo) {
            EXPECT_EQ(b.contentWidth, eq->width());
            found = true;
        }
    EXPECT_TRUE(found);

    // A name that is not an object with an answer editor shows the name box.
    auto* other = dynamic_cast<TTDXEqEditor*>(s.control(QStringLiteral("other")));
    ASSERT_TRUE(other);
    // So does a formula, also the formula itself: its places are not hosted again and again.
    ASSERT_EQ(other->EqDocument()->GetControlCount(), 3);
    for (TKvEqNode* node : other->EqDocument()->ControlNodes()) {
        auto* place = dynamic_cast<TKvEqObject*>(node);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->Control(), nullptr);
        EXPECT_TRUE(place->CreateFailed());
    }
    auto* self = dynamic_cast<TTDXEqEditor*>(s.control(QStringLiteral("self")));
    ASSERT_TRUE(self);
    EXPECT_EQ(self->EqDocument()->GetControlCount(), 1);
    EXPECT_EQ(s.control(QStringLiteral("n")), nullptr); // the refused control is gone with its record
}
