// The fill-in: its element, its order and review data, its checks and messages, and the
// drop-down box's keys, mouse, wheel, placement and look.
#include <gtest/gtest.h>

#include "equation/FormResponseHint.h"
#include "objects/RIRFillIn.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "AnswerObjectTestSupport.h"
#include "problem/CheckingTestSupport.h"

#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <set>

using namespace rir;

namespace {

class FillIn : public rirtest::CheckingFixture {
protected:
    QWidget host;

    void SetUp() override
    {
        problem.LoadFromBytes(QByteArrayLiteral(
            "<rir><objects><var name=\"n\" type=\"int\"><constraint><limits><limit type=\"ge\">4</limit>"
            "<limit type=\"le\">4</limit></limits></constraint></var></objects>"
            "<windows><window name=\"w\">"
            "<step name=\"s1\"><rvxml><document><text>one</text></document></rvxml></step>"
            "<step name=\"s2\"><rvxml><document><text>two</text></document></rvxml></step>"
            "</window></windows></rir>"));
        problem.Display(nullptr);
        host.resize(400, 200);
        host.show();
    }
    TTDXFillIn* make(const QString& xml) { return rirtest::makeAnswerObject<TTDXFillIn>(problem, QStringLiteral("fl"), xml); }
    static QString written(TTDXFillIn& o) { return rirtest::writtenElement(o, QStringLiteral("fillin")); }
    TTDXFillInControl* box(TTDXFillIn* f)
    {
        auto* b = qobject_cast<TTDXFillInControl*>(f->CreateControlFor(nullptr, {}, QString()));
        b->setParent(&host);
        int shift = 0;
        f->InitControl(nullptr, b, shift);
        b->show();
        return b;
    }
    TTDXControlInfo info(TTDXFillIn* f, QWidget* control, const QString& prop = QString())
    {
        return TTDXControlInfo(control, f, problem.CurrentStep(), prop, 0, 0);
    }
    static void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w, Qt::Key(k), m); }
    static const char* three() { return R"(<choice value="red"/><choice value="green"/><choice value="blue"/>)"; }

};

} // namespace

TEST_F(FillIn, TheCorrectIndexIsAlwaysAChoice)
{
    struct Case {
        const char* correct;
        int choices;
        int expected;
    };
    const Case cases[] = {{nullptr, 3, 0}, {"7", 3, 0}, {"2", 3, 2}, {"-4", 3, 0}, {nullptr, 0, -1}, {"1", 0, -1}};
    for (const Case& c : cases) {
        QString xml = QStringLiteral("<fillin");
        if (c.correct)
            xml += QStringLiteral(" correct=\"%1\"").arg(QString::fromLatin1(c.correct));
        xml += u'>';
        for (int i = 0; i < c.choices; ++i)
            xml += QStringLiteral("<choice value=\"c%1\"/>").arg(i);
        xml += QStringLiteral("</fillin>");
        EXPECT_EQ(make(xml)->CorrectIndex, c.expected) << xml.toStdString();
    }
}

TEST_F(FillIn, ReadsAndWritesItsElement)
{
    TTDXFillIn* f = make(QStringLiteral(R"(<fillin maxtries="2" correct="1" shuffle="yes" useformulas="1" align="center"
        interpretfunctions="on"><choice value="a"><msg><display step="s1"/></msg></choice><choice value="b&lt;c"/></fillin>)"));
    EXPECT_EQ(written(*f), QStringLiteral(R"(<fillin maxtries="2" correct="1" shuffle="1" useformulas="1" )"
                                          R"(interpretfunctions="1" align="Center"><choice value="a">)"
                                          R"(<msg cw="70" ch="0"><display step="s1"/></msg></choice>)"
                                          R"(<choice value="b&lt;c"/></fillin>)"));
    // A choice source copies the texts of an earlier fill-in; an unknown one is ignored.
    TTDXFillIn* copy = make(QStringLiteral("<fillin choicesource=\"%1\"/>").arg(f->Name()));
    ASSERT_EQ(copy->ChoiceCount(), 2);
    EXPECT_EQ(copy->Choice(1)->Value, QStringLiteral("b<c"));
    EXPECT_EQ(copy->Choice(0)->Msg->StepCount(), 0);
    EXPECT_EQ(make(QStringLiteral("<fillin choicesource=\"nothere\"/>"))->ChoiceCount(), 0);
}

TEST_F(FillIn, TriesAreBoundByTheChoices)
{
    struct Case {
        const char* xml;
        int tries;
    };
    const Case cases[] = {
        {R"(<fillin><choice value="a"/><choice value="b"/></fillin>)", 1},
        {R"(<fillin><choice value="a"/><choice value="b"/><choice value="c"/></fillin>)", 2},
        {R"(<fillin><choice value="a"/><choice value="b"/><choice value="c"/><choice value="d"/><choice value="e"/></fillin>)", 3},
        {R"(<fillin/>)", 1},
        {R"(<fillin maxtries="4"><choice value="a"/></fillin>)", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make(QString::fromUtf8(c.xml))->GetMaxTries(), c.tries) << c.xml;
}

TEST_F(FillIn, ChecksThePickedChoice)
{
    TTDXFillIn* f = make(QStringLiteral("<fillin correct=\"1\">%1</fillin>").arg(QString::fromLatin1(three())));
    f->Points = 2;
    TTDXFillInControl* b = box(f);
    TTDXControlInfo i = info(f, b);
    EXPECT_TRUE(f->IsInputControl(i));
    EXPECT_TRUE(f->IsEmpty(i));
    EXPECT_EQ(f->CheckAnswer(i), csNoAnswer);

    // The closed box's keys, each a real key press: Up and Down step one row and take it (Down
    // from no choice onto the blank row, which stays highlighted so that the next Down takes
    // the first choice; Up from the first choice back to the blank row); a letter does nothing;
    // a list closed with Escape leaves the steps going from the choice shown.
    struct Step {
        int key;
        const char* shown; // "" for the blank row
        int listIndex;
        TTDXCheckStatus status;
    };
    const Step steps[] = {
        {Qt::Key_Down, "", 0, csNoAnswer},   {Qt::Key_Down, "red", 1, csWrong},   {Qt::Key_Down, "green", 2, csCorrect},
        {Qt::Key_B, "green", 2, csCorrect},  {Qt::Key_R, "green", 2, csCorrect},  {Qt::Key_Up, "red", 1, csWrong},
        {Qt::Key_Up, "", 0, csNoAnswer},     {Qt::Key_Up, "", 0, csNoAnswer},     {Qt::Key_G, "", 0, csNoAnswer},
        {Qt::Key_Down, "red", 1, csWrong},   {Qt::Key_Down, "green", 2, csCorrect}, {Qt::Key_Down, "blue", 3, csWrong},
        {Qt::Key_Down, "blue", 3, csWrong},  {Qt::Key_Up, "green", 2, csCorrect},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "press " << ++n);
        key(b, s.key);
        EXPECT_FALSE(b->Dropped());
        EXPECT_EQ(b->SelectedIndex() < 0 ? QString() : b->Text(), QString::fromLatin1(s.shown));
        EXPECT_EQ(b->List()->ItemIndex(), s.listIndex);
        EXPECT_EQ(f->IsEmpty(i), !*s.shown);
        EXPECT_EQ(f->CheckAnswer(i), s.status);
        EXPECT_EQ(f->Score, s.status == csCorrect ? 2 : 0);
    }
    EXPECT_EQ(f->Chosen, 1);
    // Browsed in the open list and closed with Escape: Down steps on from the choice shown.
    key(b, Qt::Key_F4);
    ASSERT_TRUE(b->Dropped());
    key(b, Qt::Key_Down);
    key(b, Qt::Key_Down);
    key(b, Qt::Key_Escape);
    EXPECT_EQ(b->Text(), QStringLiteral("green"));
    key(b, Qt::Key_Down);
    EXPECT_EQ(b->Text(), QStringLiteral("blue"));

    // A fill-in without choices checks as right.
    TTDXFillIn* none = make(QStringLiteral("<fillin/>"));
    TTDXFillInControl* nb = box(none);
    TTDXControlInfo ni = info(none, nb);
    EXPECT_EQ(none->CheckAnswer(ni), csCorrect);

    // Labels of the properties are not inputs.
    QWidget* label = f->CreateControlFor(nullptr, {}, QStringLiteral("output"));
    TTDXControlInfo li = info(f, label, QStringLiteral("output"));
    EXPECT_FALSE(f->IsInputControl(li));
    EXPECT_TRUE(f->IsEmpty(li));
}

TEST_F(FillIn, TheListOpensClosesAndAccepts)
{
    TTDXFillIn* f = make(QStringLiteral("<fillin>%1</fillin>").arg(QString::fromLatin1(three())));
    TTDXFillInControl* b = box(f);
    ASSERT_EQ(b->Items.size(), 4);
    EXPECT_TRUE(b->Items[0].isEmpty());
    int changes = 0;
    auto previous = b->OnSelectionChange;
    b->OnSelectionChange = [&](TTDXFillInControl* s) {
        ++changes;
        previous(s);
    };

    key(b, Qt::Key_F4);
    EXPECT_TRUE(b->Dropped());
    EXPECT_TRUE(b->List()->isVisible());
    EXPECT_EQ(b->List()->width(), b->width());
    EXPECT_EQ(b->List()->pos(), b->mapToGlobal(QPoint(0, b->height() - 2)));
    EXPECT_EQ(b->List()->height(), b->List()->ContentHeight() + 2);
    // Opened with no choice made, the blank row is highlighted: one Down is the first word.
    EXPECT_EQ(b->List()->ItemIndex(), 0);
    key(b, Qt::Key_Down);
    key(b, Qt::Key_Down);
    EXPECT_EQ(b->List()->ItemIndex(), 2);
    EXPECT_EQ(changes, 0); // moving in the open list accepts nothing
    key(b, Qt::Key_Escape);
    EXPECT_FALSE(b->Dropped());
    EXPECT_EQ(b->SelectedIndex(), -1);

    key(b, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(b->Dropped());
    EXPECT_EQ(b->List()->ItemIndex(), 0);
    key(b, Qt::Key_Down);
    key(b, Qt::Key_Return);
    EXPECT_FALSE(b->Dropped());
    EXPECT_EQ(b->Text(), QStringLiteral("red"));
    EXPECT_EQ(changes, 1);

    // The mouse: right after a close a press does nothing until the mouse comes in again; then
    // a press opens, and a press on an item picks it.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->Dropped());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(b, &enter);
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(b->Dropped());
    QTest::mouseClick(b->List(), Qt::LeftButton, {}, b->List()->ItemRect(3).center());
    EXPECT_FALSE(b->Dropped());
    EXPECT_EQ(b->Text(), QStringLiteral("blue"));
    // A press right after closing does not open it again; a press on the open box closes it.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->Dropped());
    QCoreApplication::sendEvent(b, &enter);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->Dropped());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->Dropped());
    EXPECT_EQ(b->Text(), QStringLiteral("blue"));

    // A press that drops the list keeps the mouse: dragged over the list the highlight
    // follows it, let go over an item picks it; let go on the box, the list stays open.
    QCoreApplication::sendEvent(b, &enter);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(b->Dropped());
    const auto overItem = [&](int index) { return b->mapFromGlobal(b->List()->mapToGlobal(b->List()->ItemRect(index).center())); };
    QTest::mouseMove(b, overItem(1));
    EXPECT_EQ(b->List()->ItemIndex(), 1);
    QTest::mouseMove(b, overItem(2));
    EXPECT_EQ(b->List()->ItemIndex(), 2);
    EXPECT_EQ(b->Text(), QStringLiteral("blue"));
    QTest::mouseRelease(b, Qt::LeftButton, {}, overItem(2));
    EXPECT_FALSE(b->Dropped());
    EXPECT_EQ(b->Text(), QStringLiteral("green"));
    QCoreApplication::sendEvent(b, &enter);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b->Dropped());
    QTest::mouseClick(b->List(), Qt::LeftButton, {}, b->List()->ItemRect(3).center());
    EXPECT_EQ(b->Text(), QStringLiteral("blue"));

    // The wheel steps and accepts while the box has the keyboard or its list is open; without
    // either, the wheel is left to what holds the box (the problem scrolls) and the choice
    // stays.
    EXPECT_EQ(b->List()->ItemIndex(), 3);
    QWheelEvent up(QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    b->clearFocus();
    ASSERT_FALSE(b->hasFocus());
    QCoreApplication::sendEvent(b, &up);
    EXPECT_FALSE(up.isAccepted());
    EXPECT_EQ(b->Text(), QStringLiteral("blue"));
    key(b, Qt::Key_F4);
    ASSERT_TRUE(b->Dropped());
    QCoreApplication::sendEvent(b, &up);
    EXPECT_EQ(b->Text(), QStringLiteral("green"));
    key(b, Qt::Key_Escape);
    ASSERT_FALSE(b->Dropped());

    // Near the bottom of the screen the list opens above the box.
    ui.setAvailableGeometry(QRect(0, 0, 1280, b->mapToGlobal(QPoint(0, b->height())).y() + 5));
    key(b, Qt::Key_F4);
    ASSERT_TRUE(b->Dropped());
    // It ends at the box's top and covers none of it.
    EXPECT_EQ(b->List()->geometry().bottom() + 1, b->mapToGlobal(QPoint(0, 0)).y());
    key(b, Qt::Key_Escape);

    // A finished fill-in takes no keys, wheel or mouse.
    TTDXControlInfo i = info(f, b);
    f->FinishControl(i);
    const QString shown = b->Text();
    key(b, Qt::Key_Down);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->Dropped());
    EXPECT_EQ(b->Text(), shown);
}

TEST_F(FillIn, ChoicesShowExpandedAndPlain)
{
    TTDXFillIn* f = make(QStringLiteral(R"(<fillin correct="0"><choice value="~n apples"/><choice value="x-1"/>)"
                                        R"(<choice value="&lt;b&gt;bold&amp;"/></fillin>)"));
    TTDXFillInControl* b = box(f);
    EXPECT_EQ(b->Items, (QStringList{QString(), QStringLiteral("4 apples"), QStringLiteral("x-1"), QStringLiteral("<b>bold&")}));
    key(b, Qt::Key_Down);
    key(b, Qt::Key_Down);
    key(b, Qt::Key_Down);
    EXPECT_EQ(b->Text(), QStringLiteral("x-1"));
    TTDXControlInfo i = info(f, b);
    EXPECT_EQ(f->CheckAnswer(i), csWrong);
    Value v;
    f->GetPropertyValue(QStringLiteral("response"), v);
    EXPECT_EQ(v.toText(), QStringLiteral("x-1"));
    f->GetPropertyValue(QStringLiteral("output"), v);
    EXPECT_EQ(v.toText(), QStringLiteral("4 apples"));

    // Finished and wrong: the correct choice, the red corner and the hint with the answer.
    f->ShowCorrectAnswer(i);
    f->FinishControl(i);
    EXPECT_EQ(b->Text(), QStringLiteral("4 apples"));
    const QImage image = b->grab().toImage();
    EXPECT_EQ(image.pixelColor(b->width() - 3, 2), QColor(191, 35, 36));
    b->ShowResponseHint();
    ASSERT_TRUE(b->ResponseHint());
    EXPECT_EQ(b->ResponseHint()->LastResponse(), QStringLiteral("x&hyphen;1"));
    b->HideResponseHint();

    // The markup characters of a choice are shown as written, in the box and its list.
    key(b, Qt::Key_Down); // finished: ignored
    f->ResetControl(i);
    key(b, Qt::Key_Down);
    key(b, Qt::Key_Down);
    EXPECT_EQ(b->Text(), QStringLiteral("<b>bold&"));
    b->DropDown();
    EXPECT_GT(b->List()->grab().width(), 0);
    b->CloseUp(false);
}

TEST_F(FillIn, ReviewDataAreCheckedBeforeTheyAreUsed)
{
    const QString xml = QStringLiteral("<fillin shuffle=\"1\">%1</fillin>").arg(QString::fromLatin1(three()));
    struct Case {
        const char* data;
        bool raises;
        int chosen;
        std::vector<int> order;
        bool shuffle;
    };
    const Case cases[] = {
        {R"(<data value="2" order="2,0,1"/>)", false, 2, {2, 0, 1}, true},
        {R"(<data value="1"/>)", false, 1, {}, false},        // no order: the identity, shuffle off
        {R"(<data value="9" order="0,1,2"/>)", false, -1, {0, 1, 2}, true}, // no such choice
        {R"(<data value="-7" order="0,1,2"/>)", false, -1, {0, 1, 2}, true},
        {R"(<data value="x" order="1,0"/>)", false, -1, {1, 0}, true}, // wrong length: drawn again
        {R"(<data value="0" order="0,0,1"/>)", true, -1, {}, true},    // a choice twice
        {R"(<data value="0" order="0,5,1"/>)", true, -1, {}, true},    // a choice that does not exist
        {R"(<data value="0" order="0,a,1"/>)", true, -1, {}, true},
    };
    for (const Case& c : cases) {
        TTDXFillIn* f = make(xml);
        xml::XmlParser parser;
        auto doc = parser.parse(QByteArray(c.data));
        if (c.raises) {
            EXPECT_THROW(f->ReadReviewData(*doc->documentElement()), Exception) << c.data;
            continue;
        }
        f->ReadReviewData(*doc->documentElement());
        EXPECT_EQ(f->Chosen, c.chosen) << c.data;
        EXPECT_EQ(f->Order, c.order) << c.data;
        EXPECT_EQ(f->Shuffle, c.shuffle) << c.data;
        // Evaluation keeps a loaded order of the right length and redraws any other.
        f->Evaluate();
        EXPECT_EQ(int(f->Order.size()), 3) << c.data;
        f->ClearComputedValue();
        EXPECT_EQ(f->Chosen, c.chosen) << c.data;
    }

    // What is written reads back.
    TTDXFillIn* f = make(xml);
    f->Evaluate();
    f->Chosen = 1;
    xml::XmlDocument doc(QStringLiteral("review"));
    auto data = f->WriteReviewData(*doc.documentElement());
    TTDXFillIn* g = make(xml);
    g->ReadReviewData(*data);
    EXPECT_EQ(g->Order, f->Order);
    EXPECT_EQ(g->Chosen, 1);
    // The box shows the stored pick.
    TTDXFillInControl* b = box(g);
    EXPECT_EQ(b->Text(), QStringLiteral("green"));
}

TEST_F(FillIn, ShuffledOrdersUseEveryChoiceOnce)
{
    std::set<std::vector<int>> seen;
    for (int run = 0; run < 40; ++run) {
        TTDXFillIn* f = make(QStringLiteral("<fillin shuffle=\"1\">%1</fillin>").arg(QString::fromLatin1(three())));
        f->Evaluate();
        std::vector<int> sorted = f->Order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2}));
        seen.insert(f->Order);
    }
    EXPECT_GT(seen.size(), 1u);
    TTDXFillIn* plain = make(QStringLiteral("<fillin>%1</fillin>").arg(QString::fromLatin1(three())));
    plain->Evaluate();
    EXPECT_EQ(plain->Order, (std::vector<int>{0, 1, 2}));
}

TEST_F(FillIn, MessagesOfThePickedChoiceComeFirst)
{
    TTDXFillIn* f = make(QStringLiteral(R"(<fillin correct="1"><defmsgwrong><display step="s2"/></defmsgwrong>)"
                                        R"(<msgwrong><display step="s2"/></msgwrong>)"
                                        R"(<choice value="a"><msg><display step="s1"/></msg></choice>)"
                                        R"(<choice value="b"><msg><display step="s2"/></msg></choice><choice value="c"/></fillin>)"));
    TTDXFillInControl* b = box(f);
    TTDXControlInfo i = info(f, b);
    int result = 0;
    f->Chosen = 0;
    EXPECT_TRUE(f->ShowWrongMessage(i, true, result));
    EXPECT_EQ(popups.shown.back().steps, QStringList{QStringLiteral("s1")});
    f->Chosen = 2; // no message of its own: the default one
    EXPECT_TRUE(f->ShowWrongMessage(i, true, result));
    EXPECT_EQ(popups.shown.back().steps, QStringList{QStringLiteral("s2")});
    // The right message is the correct choice's, with the right-answer picture.
    EXPECT_TRUE(f->ShowRightMessage(i));
    EXPECT_EQ(popups.shown.back().steps, QStringList{QStringLiteral("s2")});
    EXPECT_TRUE(popups.shown.back().rightPicture);
    EXPECT_FALSE(f->Choice(1)->Msg->IsCorrectMessage);
}

TEST_F(FillIn, PropertyLabelsShowTheAnswers)
{
    struct Case {
        const char* xml;
        const char* property;
        int chosen;
        bool finished;
        const char* text;
    };
    const Case cases[] = {
        {R"(<fillin correct="1"><choice value="a"/><choice value="b"/></fillin>)", "output", -1, false, "b"},
        {R"(<fillin/>)", "OUTPUT", -1, false, "Correct answer not defined"},
        {R"(<fillin><choice value="a"/></fillin>)", "response", 0, false, "a"},
        {R"(<fillin><choice value="a"/></fillin>)", "response", -1, true, "nothing"},
        {R"(<fillin><choice value="a"/></fillin>)", "colour", -1, false, "INVALID_INPUT_PROPERTY"},
    };
    for (const Case& c : cases) {
        TTDXFillIn* f = make(QString::fromUtf8(c.xml));
        f->Chosen = c.chosen;
        f->Finished = c.finished;
        auto* label = qobject_cast<TTDXEqLabelField*>(f->CreateControlFor(nullptr, {}, QString::fromLatin1(c.property)));
        ASSERT_TRUE(label);
        int shift = 0;
        f->InitControl(nullptr, label, shift);
        EXPECT_EQ(label->Text(), QString::fromUtf8(c.text)) << c.property;
    }
}

TEST_F(FillIn, TheBoxStandsOnTheTextBaseline)
{
    TTDXFillIn* f = make(QStringLiteral("<fillin>%1</fillin>").arg(QString::fromLatin1(three())));
    TTDXFillInControl* b = box(f);
    const std::optional<int> d = queryControlDescent(b);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, QFontMetrics(b->font()).descent() + 3);
    // The box is as wide as its widest choice with the margins and the frame.
    EXPECT_EQ(b->width(), QFontMetrics(b->font()).horizontalAdvance(QStringLiteral("green")) + 2 * 2 + 2 * 3);
    EXPECT_EQ(b->ArrowButton()->geometry(), QRect(b->width() - 16, 1, 15, b->height() - 2));
}
