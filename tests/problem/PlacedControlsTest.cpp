// Controls of problem objects placed in rich text: what a control item asks for, the error
// labels, the records and their parameters, the placement walk (tables included) and the
// queries over the placed controls.
#include "DisplayTestSupport.h"
#include "ProblemTestSupport.h"
#include "equation/KvEqParser.h"
#include "equation/RIREqLabel.h"

#include "problem/ErrLabel.h"
#include "problem/RIRVariable.h"
#include "richtext/RichViewXML.h"

#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <functional>
#include <map>

using namespace rir;
using namespace rirtest;

namespace {

// A problem with the given objects and a view that loads rich text through it.
struct Loaded {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    FakeInputKind fields;
    TTDXProblem p;
    QWidget host;
    TCustomRichView view{&host};

    explicit Loaded(const QString& objects)
    {
        p.LoadFromBytes((QStringLiteral("<rir><objects>") + objects + QStringLiteral("</objects></rir>")).toUtf8());
        view.setStyle(p.StyleSheet());
        host.resize(400, 300);
        view.resize(400, 300);
    }
    // Loads the body of a document into the view.
    void load(const QString& body)
    {
        p.XMLToRichView(&view, QStringLiteral("<rvxml><document>") + body + QStringLiteral("</document></rvxml>"));
    }
    TTDXObjectManager* om() { return p.ObjectManager(); }
    FakeDisplayInput* field(const char* name) { return dynamic_cast<FakeDisplayInput*>(p.FindObject(QString::fromUtf8(name))); }
    QWidget* controlAt(int item) { return static_cast<TRVControlItemInfo*>(view.RVData().item(item))->control(); }
};

} // namespace

TEST(PlacedControls, ItemsAskTheirObjectsForControls)
{
    Loaded l(QStringLiteral("<field name=\"x\"/><field name=\"y\"/><field name=\"b\"/>"));
    l.load(QStringLiteral("<control>x.response</control>"
                          "<control data=\"&#13;&#10;name='y'&#13;&#10;width=200\"></control>"
                          "<control>missing</control><text>after</text>"));
    TTDXObjectManager* om = l.om();
    ASSERT_EQ(om->ControlCount(), 2); // a missing object gets no control and no record
    EXPECT_EQ(l.view.itemCount(), 3);
    EXPECT_EQ(l.field("x")->lastProp, QStringLiteral("response"));
    EXPECT_EQ(om->GetControlInfo(0)->PropName, QStringLiteral("response"));
    EXPECT_EQ(om->GetControlInfo(0)->NamedObject, l.field("x"));
    EXPECT_EQ(om->GetControlInfo(1)->NamedObject, l.field("y"));
    EXPECT_EQ(om->GetControlInfo(1)->Width, 200);
    EXPECT_EQ(l.controlAt(1)->width(), 200);
    EXPECT_EQ(om->GetItemParams(l.controlAt(1)), QStringLiteral("\r\nwidth=200"));
    EXPECT_EQ(om->GetItemParams(l.controlAt(0)), QString());
    EXPECT_EQ(om->GetControlInfo(1)->RichView, &l.view);
    // Every control of the view was placed by its object.
    EXPECT_EQ(l.field("x")->placed, 1);
    EXPECT_EQ(l.field("y")->placed, 1);

    // While the manager renames a to b, an item naming a gets b's control.
    om->RenameFrom = QStringLiteral("a");
    om->RenameTo = QStringLiteral("b");
    l.load(QStringLiteral("<control>A</control>"));
    EXPECT_EQ(om->GetControlInfo(2)->NamedObject, l.field("b"));
    om->RenameFrom.clear();

    // A bad size parameter is reported and counts as 0.
    l.load(QStringLiteral("<control data=\"height=tall\">x</control>"));
    ASSERT_EQ(l.boxes.messages().size(), 1u);
    EXPECT_EQ(l.boxes.messages()[0].text, QStringLiteral("Error reading attribute height: value is not an integer."));
    EXPECT_EQ(om->GetControlInfo(3)->Height, 0);

    // A freed control leaves the records.
    delete l.controlAt(0);
    EXPECT_EQ(om->ControlCount(), 3);
    EXPECT_FALSE(om->FindControlInfo(nullptr));
}

TEST(PlacedControls, ErrorLabelsStandForControlsThatCannotBeMade)
{
    struct Row {
        const char* item;
        bool preview;
        const char* caption;  // empty: no control
        const char* errorText;
        bool red;
    };
    const Row rows[] = {
        {"bad", false, "!ERROR: bad", "no control for bad", false},
        {"bad.response", false, "!ERROR: bad.response", "no control for bad", false},
        {"gone", false, "", "", false},
        {"gone", true, "gone not found", "Object gone does not exist in this problem", true},
        {"chart", false, "!ERROR: chart", "Objects of the kind <sdgrapher> cannot be shown by this version.", false},
    };
    rirtest::UnbuiltKind unbuilt(QStringLiteral("sdgrapher"));
    for (const Row& r : rows) {
        Loaded l(QStringLiteral("<field name=\"bad\" mode=\"fail\"/><sdgrapher name=\"chart\"/>"));
        l.p.PreviewTestItem = r.preview;
        // The label's text takes the colour of the first text style, whatever it is.
        TRVStyle sheet = *l.p.StyleSheet();
        sheet.textStyles[0].color = clNavy;
        l.p.SetStyleSheet(sheet);
        l.view.setStyle(l.p.StyleSheet());
        l.load(QStringLiteral("<text>before</text><control br=\"0\">%1</control><text br=\"0\">after</text>")
                   .arg(QString::fromUtf8(r.item)));
        if (!*r.caption) {
            EXPECT_EQ(l.view.itemCount(), 2) << r.item;
            EXPECT_EQ(l.om()->ControlCount(), 0) << r.item;
            continue;
        }
        ASSERT_EQ(l.view.itemCount(), 3) << r.item; // the rest of the text loads
        auto* label = qobject_cast<TErrLabel*>(l.controlAt(1));
        ASSERT_TRUE(label) << r.item;
        EXPECT_EQ(label->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(label->styleSheet().contains(QStringLiteral("red")), r.red) << r.item;
        EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("color: #000080"))) << r.item;
        EXPECT_FALSE(label->styleSheet().contains(QStringLiteral("black"))) << r.item;
        EXPECT_EQ(label->cursor().shape(), r.preview ? Qt::ArrowCursor : Qt::PointingHandCursor);
        ASSERT_EQ(l.om()->ControlCount(), 1);
        EXPECT_EQ(l.om()->GetControlInfo(0)->ErrorText, QString::fromUtf8(r.errorText));
        EXPECT_EQ(label->font().family(), l.p.StyleSheet()->textStyle(0).font().family());
    }
}

TEST(PlacedControls, ErrorLabelsGiveWayOnceTheObjectExists)
{
    Loaded l(QStringLiteral("<field name=\"x\"/>"));
    l.p.PreviewTestItem = true;
    l.load(QStringLiteral("<text>a</text><control>later</control>"));
    ASSERT_TRUE(qobject_cast<TErrLabel*>(l.controlAt(1)));
    QPointer<QWidget> label = l.controlAt(1);
    l.om()->NewObject(QStringLiteral("field"), QStringLiteral("later"), nullptr);
    l.p.PrepareViewControls(&l.view);
    EXPECT_TRUE(label.isNull());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(l.controlAt(1)));
    ASSERT_EQ(l.om()->ControlCount(), 1);
    EXPECT_EQ(l.om()->GetControlInfo(0)->NamedObject->Name(), QStringLiteral("later"));
}

TEST(PlacedControls, TheWalkReachesControlsInTableCells)
{
    Loaded l(QStringLiteral("<field name=\"x\"/><field name=\"y\"/>"));
    l.load(QStringLiteral("<table rows=\"2\" cols=\"2\"><row><cell><control>x</control></cell><cell/></row>"
                          "<row><cell/><cell><table rows=\"1\" cols=\"1\"><row><cell><control>y</control></cell></row></table>"
                          "</cell></row></table>"));
    EXPECT_EQ(l.field("x")->placed, 1);
    EXPECT_EQ(l.field("y")->placed, 1);
    // One control given: only its item is placed.
    l.om()->PlaceControls(&l.view, l.om()->GetControlInfo(1)->Control);
    EXPECT_EQ(l.field("x")->placed, 1);
    EXPECT_EQ(l.field("y")->placed, 2);
    // A control given that no item shows is initialised by its object.
    QString name = QStringLiteral("x");
    QWidget* made = l.om()->CreateItemControl(&l.view, name, {});
    const int inits = l.field("x")->inits;
    l.om()->PlaceControls(&l.view, made);
    EXPECT_EQ(l.field("x")->inits, inits + 1);
    delete made;
}

TEST(PlacedControls, QueriesOverTheInputs)
{
    Loaded l(QStringLiteral("<field name=\"a\"/><field name=\"b\"/><field name=\"o\" mode=\"output\"/>"));
    TTDXObjectManager* om = l.om();
    EXPECT_TRUE(om->AllInputsAnswered()); // no inputs at all
    EXPECT_FALSE(om->AnyInputAnswered());
    l.load(QStringLiteral("<control>a</control><control>o</control>"));
    // One input: no other to go to.
    EXPECT_FALSE(om->NextInputControl(om->GetControlInfo(0)));
    l.load(QStringLiteral("<control>b</control>"));
    TTDXControlInfo* a = om->GetControlInfo(0);
    TTDXControlInfo* b = om->GetControlInfo(2);
    EXPECT_EQ(om->NextInputControl(a), b);
    EXPECT_EQ(om->NextInputControl(b), a);
    // An output object without a control of its own shows its text.
    auto* value = qobject_cast<TObjectValueLabel*>(om->GetControlInfo(1)->Control.data());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), QStringLiteral("answer of o"));

    EXPECT_FALSE(om->AllInputsAnswered());
    qobject_cast<QLineEdit*>(a->Control.data())->setText(QStringLiteral("4"));
    EXPECT_TRUE(om->AnyInputAnswered());
    EXPECT_FALSE(om->AllInputsAnswered());
    qobject_cast<QLineEdit*>(b->Control.data())->setText(QStringLiteral("5"));
    EXPECT_TRUE(om->AllInputsAnswered());
}

TEST(PlacedControls, VariablesShowTheirValueAsEquationsOnTheBaseline)
{
    const QString zeroToZero = QStringLiteral("<constraint><limits><limit type=\"ge\">0</limit><limit type=\"le\">0</limit></limits></constraint>");
    Loaded l(QStringLiteral("<var name=\"hidden\" type=\"int\" emptyexpr=\"0\">") + zeroToZero
             + QStringLiteral("</var><var name=\"shown\" type=\"int\">") + zeroToZero + QStringLiteral("</var>"));
    l.load(QStringLiteral("<control>hidden</control><control>shown</control>"));
    ASSERT_EQ(l.om()->ControlCount(), 2);
    auto* hidden = qobject_cast<TTDXEqLabel*>(l.om()->GetControlInfo(0)->Control.data());
    auto* shown = qobject_cast<TTDXEqLabel*>(l.om()->GetControlInfo(1)->Control.data());
    ASSERT_TRUE(hidden && shown);
    // A variable that shows nothing takes no room, whatever its font.
    EXPECT_EQ(hidden->Text(), QString());
    EXPECT_EQ(hidden->size(), QSize(0, 0));
    hidden->SetEqFont(Font(QStringLiteral("Arial"), 30));
    EXPECT_EQ(hidden->size(), QSize(0, 0));
    EXPECT_EQ(shown->Text(), QStringLiteral("0"));
    EXPECT_FALSE(shown->isEnabled());
    EXPECT_TRUE(shown->Transparent());
    EXPECT_EQ(shown->size(), QSize(shown->EqDocument()->GetWidth(), shown->EqDocument()->GetHeight()));
    // The view puts the equation's baseline on the line's baseline.
    EXPECT_EQ(queryControlDescent(shown), std::optional<int>(shown->EqDocument()->GetDescent()));

    // A symbolic value is typeset as the formula it stands for, not as its expression text.
    Loaded sym(QStringLiteral("<var name=\"s\" type=\"symbolic\"><constraint><incl><expr>sqrt(x)/2</expr></incl></constraint></var>"));
    sym.load(QStringLiteral("<control>s</control>"));
    auto* formula = qobject_cast<TTDXEqLabel*>(sym.om()->GetControlInfo(0)->Control.data());
    ASSERT_TRUE(formula);
    EXPECT_FALSE(formula->EqError());
    EXPECT_EQ(formula->Text(), QStringLiteral("@DIV{@RT{x};2}"));
}

// A number shows as its variable's format writes it (grouped, with the currency sign, a negative
// in parentheses): the label typesets the markup of the value text, not the bare number. An
// array without a property shows its elements joined by ","; a value that cannot be worked out
// gives the item's error label, with the reason as its tool tip.
TEST(PlacedControls, ValuesShowAsTheirFormatWritesThem)
{
    const struct {
        const char* objects;
        const char* control;
        const char* markup; // the label's text in its written form
    } rows[] = {
        {R"x(<var name="v" type="int" format="#,###"><constraint><incl><expr>1234567</expr></incl></constraint></var>)x", "v",
            "@CNUM{1234567}"},
        {R"x(<var name="v" type="real" format="$#,###.##"><constraint><incl><expr>24500</expr></incl></constraint></var>)x",
            "v", "$@CNUM{24500.00}"},
        {R"x(<var name="v" type="int" format="$#,###"><constraint><incl><expr>5000</expr></incl></constraint></var>)x", "v",
            "$@CNUM{5000}"},
        {R"x(<var name="v" type="int" format="(#,###)"><constraint><incl><expr>-1234</expr></incl></constraint></var>)x",
            "v", "(@CNUM{1234})"},
        {R"x(<var name="v" type="real" format="$#.##"><constraint><incl><expr>500</expr></incl></constraint></var>)x", "v",
            "$500.00"},
        {R"x(<var name="v" type="int" format="(#)"><constraint><incl><expr>-3</expr></incl></constraint></var>)x", "v",
            "(3)"},
        {R"x(<array name="a"><data expr="1"/><data expr="2"/><data expr="3"/></array>)x", "a", "1,2,3"},
        {R"x(<array name="a"><data expr="1"/><data expr="2"/><data expr="3"/></array>)x", "a.2", "2"},
    };
    // The labels one under the other, saved as value-labels.png for a person to look at.
    QImage sheet(200, 24 * int(std::size(rows)), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.objects);
        Loaded l(QString::fromUtf8(r.objects));
        l.load(QStringLiteral("<control>%1</control>").arg(QString::fromUtf8(r.control)));
        ASSERT_EQ(l.om()->ControlCount(), 1);
        auto* label = qobject_cast<TTDXEqLabel*>(l.om()->GetControlInfo(0)->Control.data());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->Text(), QString::fromUtf8(r.markup));
        EXPECT_TRUE(label->toolTip().isEmpty());
        EXPECT_FALSE(label->EqError());
        EXPECT_FALSE(label->isEnabled());
        EXPECT_TRUE(label->Transparent());
        EXPECT_FALSE(label->size().isEmpty());
        QPainter painter(&sheet);
        label->render(&painter, QPoint(4, 4 + 24 * int(&r - rows)), QRegion(), QWidget::DrawChildren);
    }
    sheet.scaled(sheet.size() * 3).save(QCoreApplication::applicationDirPath() + QStringLiteral("/value-labels.png"));

    Loaded l(QStringLiteral(R"(<array name="a"><data expr="1"/></array>)"));
    l.load(QStringLiteral("<control>a.5</control>"));
    ASSERT_EQ(l.om()->ControlCount(), 1);
    auto* error = qobject_cast<TErrLabel*>(l.om()->GetControlInfo(0)->Control.data());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("!ERROR: a.5"));
    EXPECT_EQ(error->toolTip(), QStringLiteral("Array index is out of bounds"));
}

// A value label is measured once, font and text known: it ends as a label sized after each
// setting ends, and stays disabled whatever its host goes through.
TEST(PlacedControls, ValueLabelsAreMadeInTheStateTheyKeep)
{
    Loaded l(QStringLiteral("<var name=\"i\" type=\"int\"><constraint><incl><expr>12345</expr></incl></constraint></var>"
                            "<var name=\"r\" type=\"real\"><constraint><incl><expr>-0.25</expr></incl></constraint></var>"
                            "<var name=\"s\" type=\"symbolic\"><constraint><incl><expr>x^2/3</expr></incl></constraint></var>"
                            "<var name=\"t\" type=\"text\"><constraint><incl><expr>\"gy\"</expr></incl></constraint></var>"
                            "<array name=\"a\"><data expr=\"7\"/></array>"));
    l.load(QStringLiteral("<control>i</control><control>r</control><control>s</control><control>t</control><control>a.1</control>"));
    ASSERT_EQ(l.om()->ControlCount(), 5);
    // Those out of sight are made when asked for, and join their records.
    for (int k = 0; k < l.om()->ControlCount(); ++k) {
        QWidget* made = l.controlAt(k);
        EXPECT_EQ(made, l.om()->GetControlInfo(k)->Control.data()) << k;
    }
    l.host.setEnabled(false);
    l.host.setEnabled(true);
    for (int k = 0; k < l.om()->ControlCount(); ++k) {
        auto* shown = qobject_cast<TTDXEqLabel*>(l.om()->GetControlInfo(k)->Control.data());
        ASSERT_TRUE(shown) << k;
        SCOPED_TRACE(shown->Text().toStdString());
        EXPECT_FALSE(shown->Text().isEmpty());
        EXPECT_FALSE(shown->isEnabled());
        EXPECT_TRUE(shown->Transparent());
        EXPECT_TRUE(shown->AutoSize());
        // Made step by step, each step sizing the label.
        std::unique_ptr<TTDXEqLabel> made(NewPropertyEquationLabel(&l.view, &l.p, QString(), true));
        made->SetText(shown->Text());
        EXPECT_EQ(shown->size(), made->size());
        EXPECT_EQ(queryControlDescent(shown), queryControlDescent(made.get()));
        EXPECT_EQ(shown->EqFont(), made->EqFont());
        EXPECT_FALSE(made->isEnabled());
        made->setParent(&l.host);
        l.host.setEnabled(false);
        l.host.setEnabled(true);
        EXPECT_FALSE(made->isEnabled());
        // Enabled again only when asked.
        shown->setEnabled(true);
        EXPECT_TRUE(shown->isEnabled());
    }
}

TEST(PlacedControls, ShownStepsHaveInputsAndRenamesReachTheirItems)
{
    Shown s;
    s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), QStringLiteral("<control>o</control>"))
                                                 + step(QStringLiteral("b"), QStringLiteral("<control>f.response</control>"))}},
                      {QStringLiteral("w")}, {QStringLiteral("a"), QStringLiteral("b")},
                      QStringLiteral("<field name=\"o\" mode=\"output\"/><field name=\"f\"/>")));
    s.display();
    EXPECT_FALSE(s.p.FindStep(QStringLiteral("a"))->HasInputs);
    EXPECT_TRUE(s.p.FindStep(QStringLiteral("b"))->HasInputs);
    EXPECT_EQ(s.p.ObjectManager()->GetControlInfo(1)->Step, s.p.FindStep(QStringLiteral("b")));

    s.p.FindObject(QStringLiteral("f"))->SetName(QStringLiteral("g"));
    const TCustomRVData& d = s.view(0)->RVData();
    EXPECT_EQ(d.item(d.itemCount() - 1)->text, QStringLiteral("g.response"));
    EXPECT_EQ(d.item(0)->text, QStringLiteral("o"));
}

TEST(PlacedControls, RecordsAndMakersAreFoundWhateverTheListWentThrough)
{
    Loaded l(QStringLiteral("<field name=\"x\"/><field name=\"y\"/><field name=\"z\"/>"));
    l.load(QStringLiteral("<control>x</control><control>y</control><control>z</control>"));
    TTDXObjectManager* om = l.om();
    QWidget* x = l.controlAt(0);
    QWidget* z = l.controlAt(2);
    ASSERT_EQ(om->ControlCount(), 3);
    EXPECT_EQ(om->FindControlInfo(z), om->GetControlInfo(2));

    // A freed control's record goes; the records after it are still found.
    delete l.controlAt(1);
    ASSERT_EQ(om->ControlCount(), 2);
    EXPECT_EQ(om->FindControlInfo(x), om->GetControlInfo(0));
    EXPECT_EQ(om->FindControlInfo(z), om->GetControlInfo(1));

    // Records moved out and back through the list itself, as socratic runs do.
    std::vector<std::unique_ptr<TTDXControlInfo>> kept;
    std::swap(kept, om->Controls());
    EXPECT_EQ(om->FindControlInfo(z), nullptr);
    std::swap(kept, om->Controls());
    EXPECT_EQ(om->FindControlInfo(z), om->GetControlInfo(1));

    // Without records, each control is still placed by the object that made it.
    om->ClearControls();
    EXPECT_EQ(om->FindControlInfo(z), nullptr);
    EXPECT_EQ(om->Holder().ControlOwner(z), l.field("z"));
    EXPECT_EQ(om->Holder().ControlOwner(&l.host), nullptr);
    const int placed = l.field("z")->placed;
    l.p.PrepareViewControls(&l.view);
    EXPECT_EQ(l.field("z")->placed, placed + 1);
}

TEST(PlacedControls, LabelsStandOnTheBaselineOfTheirPresentFont)
{
    TObjectValueLabel value;
    TErrLabel error;
    for (QLabel* label : {static_cast<QLabel*>(&value), static_cast<QLabel*>(&error)}) {
        auto* descent = dynamic_cast<ControlDescent*>(label);
        ASSERT_TRUE(descent);
        const int margin = label == &error ? error.margin() : 0;
        label->setText(QStringLiteral("gy"));
        EXPECT_EQ(descent->descent(), label->fontMetrics().descent() + margin);
        const int small = *descent->descent();
        label->setFont(QFont(label->font().family(), 48));
        EXPECT_EQ(descent->descent(), label->fontMetrics().descent() + margin);
        EXPECT_GT(*descent->descent(), small);
    }
}

// Text shown piece by piece, as steps are: the walk after each piece leaves every control
// where a walk over all of them puts it, and objects whose placing reads state are placed
// again on every walk.
TEST(PlacedControls, PlacingPieceByPieceGivesWhatAFullWalkGives)
{
    const QString three = QStringLiteral("<constraint><limits><limit type=\"ge\">3</limit><limit type=\"le\">3</limit></limits></constraint>");
    Loaded l(QStringLiteral("<var name=\"a\" type=\"int\">") + three + QStringLiteral("</var><var name=\"b\" type=\"int\">") + three
             + QStringLiteral("</var><field name=\"f\"/>"));
    l.om()->EvaluateAll();
    const QStringList pieces = {QStringLiteral("<text>Given </text><control>a</control><text> and </text><control>b</control>"),
                                QStringLiteral("<text>Sum: </text><control>f</control>"),
                                QStringLiteral("<control>b</control><text textstyle=\"Bold\">big</text><control>a</control>")};
    int walks = 0;
    for (const QString& piece : pieces) {
        l.p.LoadStepText(&l.view, QStringLiteral("<rvxml><document>") + piece + QStringLiteral("</document></rvxml>"), true, nlNextLine);
        EXPECT_EQ(l.field("f")->placed, walks++);
    }
    struct Placed {
        QWidget* control;
        QRect where;
        int vShift;
        bool vShiftAbs;
        bool operator==(const Placed&) const = default;
    };
    const auto placedNow = [&l] {
        std::vector<Placed> all;
        for (int i = 0; i < l.view.itemCount(); ++i)
            if (auto* item = dynamic_cast<TRVControlItemInfo*>(l.view.RVData().item(i)))
                all.push_back({item->control(), item->control()->geometry(), item->vShift, item->vShiftAbs});
        return all;
    };
    const std::vector<Placed> pieceByPiece = placedNow();
    ASSERT_EQ(pieceByPiece.size(), 5u);
    EXPECT_NE(pieceByPiece[0].where, pieceByPiece[4].where);

    // Looking the records up again makes the next walk visit every control.
    const int placed = l.field("f")->placed;
    l.om()->Controls();
    l.p.PrepareViewControls(&l.view);
    l.view.format();
    EXPECT_EQ(placedNow(), pieceByPiece);
    EXPECT_EQ(l.field("f")->placed, placed + 1);

    // A control moved off its place by someone else is put back by the next walk.
    auto* first = static_cast<TRVControlItemInfo*>(l.view.RVData().item(1));
    first->vShift = 7;
    l.view.contentChangedFrom(0);
    l.view.format();
    EXPECT_NE(placedNow(), pieceByPiece);
    l.p.PrepareViewControls(&l.view);
    l.view.format();
    EXPECT_EQ(placedNow(), pieceByPiece);
    EXPECT_EQ(l.field("f")->placed, placed + 2);

    // The same when the change is reported from the moved control's own item, below the
    // others, through the view or through the list; the field above it is placed at every walk.
    int last = -1;
    for (int i = 0; i < l.view.itemCount(); ++i)
        if (dynamic_cast<TRVControlItemInfo*>(l.view.RVData().item(i)))
            last = i;
    ASSERT_GT(last, 5);
    auto* lastItem = static_cast<TRVControlItemInfo*>(l.view.RVData().item(last));
    for (const bool throughView : {true, false}) {
        lastItem->vShift = 9;
        if (throughView)
            l.view.contentChangedFrom(last);
        else
            l.view.RVData().itemChanged(lastItem);
        l.view.format();
        EXPECT_NE(placedNow(), pieceByPiece);
        l.p.PrepareViewControls(&l.view);
        l.view.format();
        EXPECT_EQ(placedNow(), pieceByPiece) << throughView;
    }
    EXPECT_EQ(l.field("f")->placed, placed + 4);
}

// The placing of every control visits what the view's list holds now, however the list
// changed between two placings: items added at its end, items taken from before the others,
// items put in front of them, a new list.
TEST(PlacedControls, PlacingFollowsTheListThroughAnyChange)
{
    Loaded l(QStringLiteral("<field name=\"f\"/><field name=\"g\"/><field name=\"h\"/>"));
    const QStringList all = {QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h")};
    const auto controlItems = [&l] {
        QStringList names;
        for (int i = 0; i < l.view.itemCount(); ++i)
            if (auto* item = dynamic_cast<TRVControlItemInfo*>(l.view.RVData().item(i)))
                names << l.om()->FindControlInfo(item->control())->NamedObject->Name();
        return names;
    };
    // Runs `change` and checks that each field was placed once per control item of it in the
    // view's list (that is what a walk over the whole list does).
    const auto placesWhatTheListHolds = [&](const std::function<void()>& change) {
        std::map<QString, int> before;
        for (const QString& n : all)
            before[n] = l.field(n.toUtf8().constData())->placed;
        change();
        const QStringList shown = controlItems();
        for (const QString& n : all)
            EXPECT_EQ(l.field(n.toUtf8().constData())->placed - before[n], shown.count(n)) << n.toStdString();
    };
    const auto piece = [&l](const char* name) {
        l.p.LoadStepText(&l.view,
                         QStringLiteral("<rvxml><document><text>x</text><control>") + QString::fromUtf8(name)
                             + QStringLiteral("</control></document></rvxml>"),
                         true, nlNextLine);
    };
    const auto placeAll = [&l] { l.p.PrepareViewControls(&l.view); };
    placesWhatTheListHolds([&] { piece("f"); });
    placesWhatTheListHolds([&] { piece("g"); });
    placesWhatTheListHolds(placeAll);

    // The first step's items go.
    l.view.RVData().deleteItems(0, 2);
    ASSERT_EQ(controlItems(), QStringList{QStringLiteral("g")});
    placesWhatTheListHolds(placeAll);

    // A control put in front of the others.
    QString name = QStringLiteral("h");
    auto item = std::make_unique<TRVControlItemInfo>();
    item->setControl(l.om()->CreateItemControl(&l.view, name, {}));
    l.view.RVData().insertItem(0, std::move(item));
    placesWhatTheListHolds(placeAll);

    // Added at the end: the earlier controls are still visited, in the list's order.
    placesWhatTheListHolds([&] { piece("f"); });
    EXPECT_EQ(controlItems(), (QStringList{QStringLiteral("h"), QStringLiteral("g"), QStringLiteral("f")}));
    placesWhatTheListHolds(placeAll);

    // A new list.
    l.view.clear();
    placesWhatTheListHolds([&] { piece("g"); });
    EXPECT_EQ(controlItems(), QStringList{QStringLiteral("g")});
    placesWhatTheListHolds(placeAll);
}

TEST(PlacedControls, ParametersAreTheNonEmptyLinesOfTheirText)
{
    const std::pair<QString, QStringList> cases[] = {
        {QString(), {}},
        {QStringLiteral("width=40"), {QStringLiteral("width=40")}},
        {QStringLiteral("width=40\nheight=20"), {QStringLiteral("width=40"), QStringLiteral("height=20")}},
        {QStringLiteral("width=40\r\nheight=20\r\n"), {QStringLiteral("width=40"), QStringLiteral("height=20")}},
        {QStringLiteral("\n\r\n\nname=a\n\n"), {QStringLiteral("name=a")}},
        // A lone carriage return ends no line and stays in the text.
        {QStringLiteral("a\rb\r"), {QStringLiteral("a\rb\r")}},
        {QStringLiteral("a\r\r\nb\n\rc"), {QStringLiteral("a\r"), QStringLiteral("b"), QStringLiteral("\rc")}},
        {QStringLiteral("\r\n"), {}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(TTDXObjectManager::ParamLines(text), lines) << text.toStdString();
}

// A value whose work passes a bound (the draw's time, the length a label reads) shows "!ERROR"
// with the bound's reason, short, and the reason reaches the error list; a draw stops inside
// one long expression once it is out of time, whichever road the expression came by.
TEST(PlacedControls, AValuePastABoundShowsTheBoundsReason)
{
    // A sum of n terms: long to evaluate as texts joined one by one.
    const auto sum = [](const QString& term, int n) {
        QStringList terms;
        for (int i = 0; i < n; ++i)
            terms << term;
        return terms.join(u'+');
    };
    const auto symbolic = [](const QString& name, const QString& inclusion, const QString& more = QString()) {
        return QStringLiteral(R"(<var name="%1" type="symbolic"><constraint><incl><expr>%2</expr></incl></constraint>%3</var>)")
            .arg(name, inclusion, more);
    };
    QString doubled = symbolic(QStringLiteral("v1"), QStringLiteral("x"));
    for (int k = 2; k <= 19; ++k)
        doubled += symbolic(QStringLiteral("v%1").arg(k), QStringLiteral("~v%1+~v%1").arg(k - 1));
    const QString longSum = sum(QStringLiteral("x"), 1 << 18);
    // Past the label's reader (20,000 nodes), quick to draw.
    const QString unreadable = sum(QStringLiteral("x"), TKvEqParser::kMaxNodes);
    const QString outOfTime = QStringLiteral(R"(^Variable <(v\d+|long|t)>: drawing the values took longer than the limit of 1 ms$)");
    const QString tooLong = QStringLiteral("^Error in expression: x\\+x\\+.{0,60}\\r\\nExpression too long near column \\d+$");
    struct Road {
        const char* name;
        QString objects;
        const char* item;
        int budgetMs;
        QString held;       // a value given from outside (review data) before the item shows
        const char* caption; // of the label: "!ERROR: item" for a value that cannot be worked out
        QString reason;      // the label's hint, a pattern
        bool logged;         // the reason is in the error list
    };
    const Road roads[] = {
        {"symbolic doubling", doubled, "v19", 1, {}, "!ERROR: v19", outOfTime, true},
        {"a long expression", symbolic(QStringLiteral("long"), longSum), "long", 1, {}, "!ERROR: long", outOfTime, true},
        {"a long initial value",
         symbolic(QStringLiteral("long"), QStringLiteral("x"), QStringLiteral("<initvalues><expr>%1</expr></initvalues>").arg(longSum)),
         "long", 1, {}, "!ERROR: long", outOfTime, true},
        {"texts joined", QStringLiteral(R"(<var name="t" type="text"><constraint><incl><expr>%1</expr></incl></constraint></var>)")
                             .arg(sum(QStringLiteral("&quot;a&quot;"), 1 << 17)),
         "t", 1, {}, "!ERROR: t", outOfTime, true},
        {"a value too long to show", symbolic(QStringLiteral("long"), unreadable), "long", 0, {}, "!ERROR", tooLong, false},
        {"its eq text", symbolic(QStringLiteral("long"), unreadable), "long.eq", 0, {}, "!ERROR", tooLong, false},
        {"a value from review data", symbolic(QStringLiteral("long"), QStringLiteral("x")), "long", 0, unreadable, "!ERROR", tooLong, false},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        Loaded l(r.objects);
        l.p.UsingInitialValues = QString::fromUtf8(r.name).contains(u"initial") ? rirDefaultInitialValues : rirRandomValues;
        l.om()->ValuePassBudgetMs = r.budgetMs;
        l.om()->EvaluateAll();
        if (!r.held.isEmpty())
            qobject_cast<TTDXVariable*>(l.p.FindObject(QStringLiteral("long")))->SetValueText(r.held);
        l.load(QStringLiteral("<control>%1</control>").arg(QString::fromUtf8(r.item)));
        ASSERT_EQ(l.om()->ControlCount(), 1);
        QWidget* control = l.controlAt(0);
        QString caption;
        if (auto* error = qobject_cast<TErrLabel*>(control))
            caption = error->text();
        else if (auto* label = qobject_cast<TTDXEqLabel*>(control))
            caption = label->Text();
        EXPECT_EQ(caption, QString::fromUtf8(r.caption));
        const QString hint = control->toolTip();
        EXPECT_TRUE(QRegularExpression(r.reason).match(hint).hasMatch()) << hint.left(300).toStdString();
        const QString log = l.p.Log().join(u'\n');
        EXPECT_EQ(log.contains(QStringLiteral("Error in variable")), r.logged) << log.left(300).toStdString();
        if (r.logged) {
            EXPECT_TRUE(log.contains(hint)) << log.left(300).toStdString();
            EXPECT_TRUE(l.p.LoadLog().join(u'\n').contains(hint));
        }
    }
}
