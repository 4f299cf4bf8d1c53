// The object base and the object manager: the factory, names, run-time objects, imports,
// references, review data and fan-outs.
#include <gtest/gtest.h>

#include <QBuffer>

#include "ProblemTestSupport.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "problem/RIRObjectManager.h"

using namespace rir;
using rirtest::FakeObject;
using rirtest::loadText;

namespace {
FakeObject* fake(TTDXProblem& p, const char* name)
{
    return dynamic_cast<FakeObject*>(p.FindObject(QString::fromUtf8(name)));
}
} // namespace

TEST(ObjectManager, FactoryByElementNameAnyCase)
{
    rirtest::FakeKinds kinds;
    rirtest::UnbuiltKind unbuilt(QStringLiteral("sdgrapher"));
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects>
        <VAR name="a" value="1"/>
        <text name="t"/>
        <field name="f"/>
        <var name="A"/>
        <var name="2x"/>
        <var/>
        <var name="bad" fail="read"/>
        <sdgrapher name="notBuilt"/>
        <var name="b" points="4" common="yes" comments="note"/>
        <!-- c -->
    </objects></rir>)"));
    TTDXObjectManager* m = p.ObjectManager();
    ASSERT_EQ(m->ObjectCount(), 3);
    EXPECT_EQ(m->GetObject(0)->Name(), QStringLiteral("a"));
    EXPECT_EQ(m->GetObject(1)->Name(), QStringLiteral("f"));
    EXPECT_EQ(m->GetObject(2)->Name(), QStringLiteral("b"));
    EXPECT_EQ(fake(p, "a")->value, QStringLiteral("1"));
    EXPECT_EQ(fake(p, "a")->Problem(), &p);
    FakeObject* b = fake(p, "b");
    EXPECT_EQ(b->Points, 4);
    EXPECT_TRUE(b->Common);
    EXPECT_EQ(b->Comments, QStringLiteral("note"));
    // An element that names no kind is skipped and named in the load log, for its author; an
    // object that fails to read is left out, and its line says which.
    EXPECT_EQ(p.LoadLog(), (QStringList{QStringLiteral("[Unknown Element]"), QStringLiteral("text"),
                                        QStringLiteral("[Warning] A component named A already exists; object <A> (var) is left out"),
                                        QStringLiteral("[Warning] '2x' is not a valid component name; object <2x> (var) is left out"),
                                        QStringLiteral("[Warning] '' is not a valid component name; object <> (var) is left out"),
                                        QStringLiteral("[Warning] cannot read bad; object <bad> (var) is left out")}));
    EXPECT_EQ(p.FindObject(QStringLiteral("bad")), nullptr); // dropped, not half-read
}

TEST(ObjectManager, FindObjectAndUniqueName)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><var name="M1"/><field name="M2"/><var name="a"/></objects></rir>)"));
    TTDXObjectManager* m = p.ObjectManager();
    EXPECT_EQ(m->UniqueName(QStringLiteral("M")), QStringLiteral("M3"));
    EXPECT_EQ(m->UniqueName(QStringLiteral("V")), QStringLiteral("V1"));
    EXPECT_EQ(m->FindObject(QStringLiteral("a.value")), p.FindObject(QStringLiteral("A")));
    EXPECT_EQ(m->FindObject(QStringLiteral(".a")), nullptr);

    TTDXNamedObject* v = m->NewObject(QStringLiteral("var"), QString(), nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Name(), QStringLiteral("V1"));
    TTDXNamedObject* first = m->NewObject(QStringLiteral("var"), QStringLiteral("early"), m->GetObject(0));
    EXPECT_EQ(m->GetObject(0), first);
    EXPECT_EQ(m->ObjectCount(), 5);
    EXPECT_THROW(m->NewObject(QStringLiteral("var"), QStringLiteral("EARLY"), nullptr), Exception);
    EXPECT_EQ(m->ObjectCount(), 5);
    EXPECT_EQ(m->NewObject(QStringLiteral("timeline"), QString(), nullptr), nullptr); // no run-time constructor
}

// A kind of object is one row, registered by the layer that builds it: its element, the prefix
// of the names made at run time, its class.
TEST(ObjectManager, ANewKindIsOneRow)
{
    class Gadget : public TTDXNamedObject {
    public:
        explicit Gadget(TTDXObjectHolder* owner) : TTDXNamedObject(owner) {}
    };
    TTDXObjectKinds::instance().registerKind<Gadget>(QStringLiteral("testgadget"), QStringLiteral("GD"));
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><TestGadget name="g"/></objects></rir>)"));
    TTDXObjectManager* m = p.ObjectManager();
    EXPECT_NE(dynamic_cast<Gadget*>(m->FindObject(QStringLiteral("g"))), nullptr);
    TTDXNamedObject* made = m->NewObject(QStringLiteral("testgadget"), QString(), nullptr);
    ASSERT_NE(dynamic_cast<Gadget*>(made), nullptr);
    EXPECT_EQ(made->Name(), QStringLiteral("GD1"));
    EXPECT_TRUE(m->HasObjectOfElement(QStringLiteral("testgadget")));
}

TEST(ObjectManager, ImportFromExerciseClonesThroughXml)
{
    rirtest::FakeKinds kinds;
    TTDXProblem exercise;
    loadText(exercise, QStringLiteral(R"(<rir><objects><var name="x" value="42" points="3"/></objects></rir>)"));
    TTDXProblem guided;
    TTDXObjectManager* m = guided.ObjectManager();
    TTDXNamedObject* c1 = m->ImportFromExercise(exercise.FindObject(QStringLiteral("x")));
    TTDXNamedObject* c2 = m->ImportFromExercise(exercise.FindObject(QStringLiteral("x")));
    ASSERT_TRUE(c1 && c2);
    EXPECT_EQ(c1->Name(), QStringLiteral("x_EX_1"));
    EXPECT_EQ(c2->Name(), QStringLiteral("x_EX_2"));
    EXPECT_TRUE(c1->Common && c2->Common);
    EXPECT_EQ(c1->SourceName, QStringLiteral("x"));
    EXPECT_EQ(dynamic_cast<FakeObject*>(c1)->value, QStringLiteral("42"));
    EXPECT_EQ(c1->Points, 3);
    EXPECT_EQ(c1->Problem(), &guided);
    EXPECT_EQ(m->ImportFromExercise(nullptr), nullptr);
}

TEST(ObjectManager, AssignOnlyFromTheSameKind)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><var name="a" value="1"/><field name="f" points="9"/>
        <var name="b" value="2"/></objects></rir>)"));
    FakeObject* a = fake(p, "a");
    a->Assign(p.FindObject(QStringLiteral("f")));
    EXPECT_EQ(a->value, QStringLiteral("1"));
    EXPECT_EQ(a->Points, 0);
    a->Assign(fake(p, "b"));
    EXPECT_EQ(a->value, QStringLiteral("2"));
    EXPECT_EQ(a->Name(), QStringLiteral("a"));
}

TEST(ObjectManager, StandAloneFormChecksItsRoot)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><var name="a" value="1"/></objects></rir>)"));
    FakeObject* a = fake(p, "a");
    QByteArray bytes = "<field value=\"9\"/>";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        a->ReadFromStream(buffer);
        FAIL();
    } catch (const TTDXParseException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Root element is not a var"));
    }
    EXPECT_EQ(a->Log(), QStringList{QStringLiteral("[Error] Root element is not a var")});

    QByteArray ok = "<VAR value=\"7\" points=\"-2\"/>";
    QBuffer okBuffer(&ok);
    okBuffer.open(QIODevice::ReadOnly);
    a->ReadFromStream(okBuffer);
    EXPECT_EQ(a->value, QStringLiteral("7"));
    EXPECT_TRUE(a->Log().isEmpty());
    EXPECT_EQ(a->GetPoints(), 1); // not positive: the default
}

TEST(ObjectManager, CommonAttributesWrittenOnlyWhenSet)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><var name="a" comments="&#13;&#10;  &#10;" points="x"/>
        <var name="b" comments=" keep&#13;&#10;this " points="5" common="1"/></objects></rir>)"));
    const auto written = [&](const char* name) {
        auto e = xml::XmlNode::createElement(QStringLiteral("var"));
        p.FindObject(QString::fromUtf8(name))->WriteXML(*e);
        return e->toXml();
    };
    EXPECT_EQ(written("a"), QStringLiteral("<var/>"));
    EXPECT_EQ(written("b"), QStringLiteral(R"(<var comments="keep&#10;this" common="1" points="5"/>)"));
    EXPECT_EQ(p.FindObject(QStringLiteral("a"))->GetPoints(), 1);
}

TEST(ObjectManager, PropertiesTriesAndValues)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><var name="A"/></objects></rir>)"));
    TTDXObjectManager* m = p.ObjectManager();
    Value v;
    m->GetValue(QStringLiteral("a"), false, v);
    EXPECT_EQ(v.toText(), QStringLiteral("~A"));
    QString text;
    m->GetText(QStringLiteral("A."), text);
    EXPECT_EQ(text, QStringLiteral("~A"));
    try {
        m->GetText(QStringLiteral("a.x"), text);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("x is not a property of object A."));
    }
    try {
        m->GetTextVariant(QStringLiteral("nope.value"), v);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Variable <nope> does not exist."));
    }
    TTDXNamedObject* a = p.FindObject(QStringLiteral("a"));
    const std::pair<TTDXProblemType, int> tries[] = {
        {rirExercise, 3}, {rirGuidedSolution, 2}, {rirSampleProblem, 3}, {rirSocraticEx, 2}};
    for (auto [type, n] : tries) {
        p.ProblemType = type;
        EXPECT_EQ(a->GetMaxTries(), n);
    }
}

TEST(ObjectManager, RenameFansOutAndFirstNamingDoesNot)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><var name="a"/><var name="b"/></objects></rir>)"));
    FakeObject* a = fake(p, "a");
    FakeObject* b = fake(p, "b");
    EXPECT_TRUE(b->renames.isEmpty()); // naming at load is a first naming
    a->SetName(QStringLiteral("c"));
    EXPECT_EQ(b->renames, QStringList{QStringLiteral("a>c")});
    EXPECT_EQ(a->renames, QStringList{QStringLiteral("a>c")});
    EXPECT_TRUE(p.ObjectManager()->RenameFrom.isEmpty());
    EXPECT_EQ(p.FindObject(QStringLiteral("a")), nullptr);
    EXPECT_EQ(p.FindObject(QStringLiteral("C")), a);
    a->SetName(QStringLiteral("C")); // letter case only
    EXPECT_EQ(a->Name(), QStringLiteral("C"));
    EXPECT_THROW(a->SetName(QStringLiteral("B")), Exception);
    // A refused name changes nothing: each object keeps its name and is found by it.
    EXPECT_EQ(a->Name(), QStringLiteral("C"));
    EXPECT_EQ(p.FindObject(QStringLiteral("c")), a);
    EXPECT_EQ(p.FindObject(QStringLiteral("B")), b);
    EXPECT_EQ(b->Name(), QStringLiteral("b"));
}

TEST(ObjectManager, ReviewDataAndScores)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><var name="a" value="1"/><var name="x" value="broken"/>
        <field name="f"/><var name="b" value="2"/></objects></rir>)"));
    auto root = xml::XmlNode::createElement(QStringLiteral("kvxreviewdata"));
    p.ObjectManager()->WriteReviewData(*root);
    EXPECT_EQ(root->toXml(), QStringLiteral(R"(<kvxreviewdata><data value="1" name="a"/><data value="2" name="b"/></kvxreviewdata>)"));

    auto stored = rirtest::parseXml(QStringLiteral(
        R"(<kvxreviewdata><data name="B" value="20"/><data name="zz" value="9"/><data value="3"/>text</kvxreviewdata>)"));
    fake(p, "a")->computed = true;
    p.ObjectManager()->ReadReviewData(*stored->documentElement());
    EXPECT_EQ(fake(p, "b")->value, QStringLiteral("20"));
    EXPECT_EQ(fake(p, "a")->value, QStringLiteral("1"));
    EXPECT_FALSE(fake(p, "a")->computed); // computed values are cleared first

    fake(p, "a")->Score = 1.5;
    fake(p, "b")->Score = 2;
    EXPECT_DOUBLE_EQ(p.ObjectManager()->GetTotalScore(), 3.5);
}

TEST(ObjectManager, BasePaintsAPlaceholderWithoutControl)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><var name="a"/></objects></rir>)"));
    TTDXControlInfo info(nullptr, p.FindObject(QStringLiteral("a")), nullptr, QString(), 21, 21);
    QImage image;
    info.NamedObject->PaintControl(info, image);
    ASSERT_EQ(image.size(), QSize(21, 21));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red)); // the diagonals cross in the middle
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(17, 3), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(10, 3), QColor(Qt::white));

    QWidget control;
    control.resize(30, 12);
    info.Control = &control;
    info.ErrorText = QStringLiteral("oops");
    info.PropName = QStringLiteral("value");
    info.UpdateHint();
    EXPECT_EQ(control.toolTip(), QStringLiteral("var: a.value - oops"));
    info.NamedObject->PaintControl(info, image);
    EXPECT_EQ(image.size(), QSize(30, 12));
}

TEST(ObjectManager, PlacingAControlSetsAnAbsoluteShift)
{
    rirtest::FakeKinds kinds;
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><var name="a"/></objects></rir>)"));
    FakeObject* a = fake(p, "a");
    TCustomRichView view;
    auto* control = new QWidget(view.viewport());
    TRVControlItemInfo item(rvkind::Control, control);
    item.vShift = 50;
    a->PlaceControl(&view, item);
    EXPECT_EQ(a->initialised, control);
    EXPECT_EQ(item.vShift, -4);
    EXPECT_TRUE(item.vShiftAbs);
    EXPECT_EQ(TTDXNamedObject::FindRichView(control), &view);
    QWidget loose;
    EXPECT_EQ(TTDXNamedObject::FindRichView(&loose), nullptr);
}
