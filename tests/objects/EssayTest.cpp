// The essay: its checks, its stored rich text with equations, its growth, review mode, the
// sample answer and the bounds on what it loads.
#include <gtest/gtest.h>

#include "AnswerObjectTestSupport.h"
#include "DisplayObjectsSupport.h"
#include "equation/RIREqLabel.h"
#include "objects/RIREssay.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/richview/CustomRVItemInfo.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RichViewEdit.h"
#include "problem/CheckingTestSupport.h"

#include <QBuffer>
#include <QTest>

using namespace rir;

namespace {

class Essay : public rirtest::CheckingFixture {
protected:
    QWidget host;

    void SetUp() override
    {
        loadSteps(QStringLiteral("<step name=\"s1\"><rvxml><document><text>one</text></document></rvxml></step>"
                                 "<step name=\"sample\"><rvxml><document><text>The sample.</text></document></rvxml></step>"));
        host.resize(500, 400);
        host.show();
    }
    TTDXEssay* make(const QString& xml) { return rirtest::makeAnswerObject<TTDXEssay>(problem, QStringLiteral("es"), xml); }
    TTDXEssayControl* box(TTDXEssay* e, const QString& prop = QString())
    {
        auto* b = qobject_cast<TTDXEssayControl*>(e->CreateControlFor(nullptr, {}, prop));
        b->setParent(&host);
        b->resize(400, b->height());
        TRVControlItemInfo item(rvkind::ProblemControl);
        item.setControl(b, false);
        e->PlaceControl(nullptr, item);
        EXPECT_EQ(item.percentWidth, 100);
        b->show();
        return b;
    }
    TTDXControlInfo info(TTDXEssay* e, QWidget* control, const QString& prop = QString())
    {
        return TTDXControlInfo(control, e, problem.CurrentStep(), prop, 0, 0);
    }
};

int equationCount(TTDXEssayControl* b, QString* firstText = nullptr)
{
    int n = 0;
    TRichViewEdit* ed = b->Editor();
    for (int i = 0; i < ed->itemCount(); ++i)
        if (auto* item = dynamic_cast<TRVControlItemInfo*>(ed->RVData().item(i)))
            if (auto* eq = qobject_cast<TTDXEqEditor*>(item->control())) {
                if (n == 0 && firstText)
                    *firstText = eq->Text();
                ++n;
            }
    return n;
}

} // namespace

TEST_F(Essay, ChecksOnlyWhetherSomethingWasWritten)
{
    TTDXEssay* e = make(QStringLiteral("<essay/>"));
    TTDXEssayControl* b = box(e);
    TTDXControlInfo i = info(e, b);
    EXPECT_TRUE(e->IsInputControl(i));
    EXPECT_TRUE(e->IsEmpty(i));
    EXPECT_EQ(e->CheckAnswer(i), csNoAnswer);

    // One empty paragraph is still empty.
    b->Editor()->setFocus();
    QTest::keyClick(b->Editor(), Qt::Key_Return);
    QTest::keyClick(b->Editor(), Qt::Key_Backspace);
    EXPECT_TRUE(e->IsEmpty(i));

    QTest::keyClicks(b->Editor(), QStringLiteral("Because"));
    EXPECT_FALSE(e->IsEmpty(i));
    EXPECT_EQ(e->CheckAnswer(i), csUngraded);
    EXPECT_TRUE(e->Response.contains(QStringLiteral("Because")));
    EXPECT_TRUE(e->Checked);

    // Only an equation: not empty either.
    TTDXEssay* eqOnly = make(QStringLiteral("<essay/>"));
    TTDXEssayControl* b2 = box(eqOnly);
    ASSERT_TRUE(b2->InsertEquation());
    TTDXControlInfo i2 = info(eqOnly, b2);
    EXPECT_FALSE(eqOnly->IsEmpty(i2));
    EXPECT_EQ(eqOnly->CheckAnswer(i2), csUngraded);
}

TEST_F(Essay, EquationsAreStoredAsTheirLinearTextAndComeBack)
{
    TTDXEssay* e = make(QStringLiteral("<essay/>"));
    TTDXEssayControl* b = box(e);
    QTest::keyClicks(b->Editor(), QStringLiteral("So "));
    TTDXEqEditor* eq = b->InsertEquation();
    ASSERT_TRUE(eq);
    EXPECT_EQ(b->ActiveEditor(), eq);
    QTest::keyClicks(eq, QStringLiteral("2+2=4"));
    const QString xml = b->GetXML();
    EXPECT_TRUE(xml.contains(QStringLiteral("data=\"2+2=4\""))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral(">$EQ</control>"))) << xml.toStdString();

    // Review data carry the rich text as an element and read it back into a new box.
    TTDXControlInfo i = info(e, b);
    e->CheckAnswer(i);
    xml::XmlDocument doc(QStringLiteral("review"));
    std::unique_ptr<TDomElement> data = e->WriteReviewData(*doc.documentElement());
    ASSERT_TRUE(data->firstChildElementIgnoreCase(u"rvxml"));
    TTDXEssay* again = make(QStringLiteral("<essay/>"));
    again->ReadReviewData(*data);
    TTDXEssayControl* b2 = box(again);
    QString text;
    EXPECT_EQ(equationCount(b2, &text), 1);
    EXPECT_EQ(text, QStringLiteral("2+2=4"));
    EXPECT_TRUE(b2->Editor()->RVData().plainText().startsWith(QStringLiteral("So")));

    // An answer that is not rich text is not written.
    again->Response = QStringLiteral("<rvxml><unclosed>");
    EXPECT_THROW(again->WriteReviewData(*doc.documentElement()), std::exception);
}

TEST_F(Essay, EquationsTakeScriptsEverywhere)
{
    // An exponent inside an empty exponent is taken in an essay, where an answer field's
    // editor refuses it; a subscript likewise.
    TTDXEssay* e = make(QStringLiteral("<essay/>"));
    TTDXEssayControl* b = box(e);
    TTDXEqEditor* eq = b->InsertEquation();
    ASSERT_TRUE(eq);
    EXPECT_TRUE(eq->EqDocument()->Authoring);
    QTest::keyClicks(eq, QStringLiteral("x^^2"));
    EXPECT_EQ(eq->Text(), QStringLiteral("x@Sup{@Sup{2}}"));
    TTDXEqEditor plain;
    QTest::keyClicks(&plain, QStringLiteral("x^^2"));
    EXPECT_EQ(plain.Text(), QStringLiteral("x@Sup{2}"));

    TTDXEqEditor* second = b->InsertEquation();
    ASSERT_TRUE(second);
    QTest::keyClicks(second, QStringLiteral("a__1"));
    EXPECT_EQ(second->Text(), QStringLiteral("a@Sub{@Sub{1}}"));
}

TEST_F(Essay, GrowsFromItsStartHeightAndReadsOnlyInReview)
{
    TTDXEssay* e = make(QStringLiteral("<essay/>"));
    TTDXEssayControl* b = box(e);
    EXPECT_EQ(b->height(), TTDXEssayControl::MinHeight);
    for (int i = 0; i < 20; ++i) {
        QTest::keyClicks(b->Editor(), QStringLiteral("line"));
        QTest::keyClick(b->Editor(), Qt::Key_Return);
    }
    EXPECT_GT(b->height(), TTDXEssayControl::MinHeight);
    EXPECT_GE(b->height(), b->Editor()->documentHeight());
    // Emptied again it never gets lower than the start height.
    TTDXControlInfo i = info(e, b);
    e->ClearAnswer(i);
    EXPECT_GE(b->height(), TTDXEssayControl::MinHeight);

    e->Response = b->GetXML();
    problem.ReviewMode = true;
    TTDXEssayControl* review = box(e);
    EXPECT_TRUE(review->ReadOnly());
    EXPECT_EQ(review->BorderColor(), QColor(128, 128, 128));
    // In review mode a check keeps the stored answer.
    const QString stored = e->Response;
    TTDXControlInfo ri = info(e, review);
    review->Editor()->clearAll();
    e->CheckAnswer(ri);
    EXPECT_EQ(e->Response, stored);
}

// Once its step is done the essay takes no more text (nothing typed then would be kept), also
// when it is placed again; reset or cleared it takes text again.
TEST_F(Essay, ReadsOnlyOnceItsStepIsDone)
{
    TTDXEssay* e = make(QStringLiteral("<essay/>"));
    TTDXEssayControl* b = box(e);
    TTDXControlInfo i = info(e, b);
    b->Editor()->setFocus();
    QTest::keyClicks(b->Editor(), QStringLiteral("Corners join sides."));
    ASSERT_EQ(e->CheckAnswer(i), csUngraded);
    e->FinishControl(i);
    EXPECT_TRUE(b->ReadOnly());
    EXPECT_EQ(b->BorderColor(), QColor(128, 128, 128));
    QTest::keyClicks(b->Editor(), QStringLiteral(" More."));
    EXPECT_EQ(b->Editor()->RVData().plainText(), QStringLiteral("Corners join sides."));
    // Shown again (the problem drawn anew), it still reads only, with the stored answer.
    TTDXEssayControl* again = box(e);
    EXPECT_TRUE(again->ReadOnly());
    EXPECT_EQ(again->Editor()->RVData().plainText(), QStringLiteral("Corners join sides."));

    e->ResetControl(i);
    EXPECT_FALSE(b->ReadOnly());
    e->FinishControl(i);
    e->ClearAnswer(i);
    EXPECT_FALSE(b->ReadOnly());
    EXPECT_TRUE(b->IsEmpty());
}

// An equation in the text shows no frame while the student writes elsewhere, and a grey
// lowered frame around a cream ground while it has the keyboard.
TEST_F(Essay, AnEquationShowsItsFrameOnlyWhileItHasTheKeyboard)
{
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    TTDXEssay* e = make(QStringLiteral("<essay/>"));
    TTDXEssayControl* b = box(e);
    b->Editor()->setFocus();
    QTest::keyClicks(b->Editor(), QStringLiteral("Half is "));
    TTDXEqEditor* eq = b->InsertEquation();
    ASSERT_TRUE(eq);
    QTest::keyClicks(eq, QStringLiteral("12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return eq->hasFocus(); }, 2000));
    const auto look = [eq] {
        const QImage picture = eq->grab().toImage();
        return std::make_pair(QColor(picture.pixel(0, 0)), QColor(picture.pixel(1, picture.height() / 2)));
    };
    EXPECT_EQ(look(), std::make_pair(QColor(128, 128, 128), QColor(255, 251, 240)));
    b->Editor()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eq->hasFocus(); }, 2000));
    EXPECT_EQ(look(), std::make_pair(QColor(Qt::white), QColor(Qt::white)));
}

TEST_F(Essay, TheSampleAnswerIsShownButNeverGraded)
{
    TTDXEssay* none = make(QStringLiteral("<essay/>"));
    none->ShowSampleAnswer();
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, QStringLiteral("Sample answer is not provided for essay ") + none->Name());

    TTDXEssay* e = make(QStringLiteral("<essay><sampleanswermsg><display step=\"sample\"/></sampleanswermsg>"
                                       "<SampleAnswerMsg><display step=\"s1\"/></SampleAnswerMsg></essay>"));
    ASSERT_TRUE(e->HasSampleAnswer());
    EXPECT_EQ(e->SampleAnswer()->Steps, QStringList{QStringLiteral("sample")}); // the exact name only
    e->ShowSampleAnswer();
    ASSERT_FALSE(popups.shown.empty());
    EXPECT_EQ(popups.shown.back().steps, QStringList{QStringLiteral("sample")});
    EXPECT_FALSE(popups.shown.back().modal);
    Value v;
    e->GetPropertyValue(QStringLiteral("output"), v);
    EXPECT_EQ(v.toText(), QStringLiteral("The sample."));
    problem.ClosePopup();

    // The display of the sample answer is no answer box: checking it changes nothing.
    TTDXEssayControl* display = box(e, QStringLiteral("output"));
    EXPECT_TRUE(display->ReadOnly());
    EXPECT_TRUE(display->Editor()->RVData().plainText().contains(QStringLiteral("The sample.")));
    TTDXControlInfo di = info(e, display, QStringLiteral("output"));
    EXPECT_FALSE(e->IsInputControl(di));
    e->Response = QStringLiteral("mine");
    e->CheckAnswer(di);
    e->StoreResponse(di);
    EXPECT_EQ(e->Response, QStringLiteral("mine"));
}

TEST_F(Essay, ASavedAnswerReadsOnPastAPictureThatCannotBeMadeAndKeepsIt)
{
    TTDXEssay* e = make(QStringLiteral("<essay/>"));
    const QString data = QStringLiteral("47494638396100112233445566778899");   // "GIF89a" and no picture
    e->Response = QStringLiteral("<rvxml><document><text>before</text><image class=\"TGIFImage\" img=\"%1\"/>"
                                 "<text>after</text></document></rvxml>")
                      .arg(data);
    TTDXEssayControl* b = box(e);
    // The whole answer shows, the picture as the framed placeholder in its place.
    const TCustomRVData& items = b->Editor()->RVData();
    ASSERT_EQ(items.itemCount(), 3);
    EXPECT_EQ(items.item(0)->text, QStringLiteral("before"));
    const auto* picture = dynamic_cast<const TRVGraphicItemInfo*>(items.item(1));
    ASSERT_TRUE(picture && picture->picture);
    EXPECT_TRUE(picture->picture->overBudget());
    EXPECT_EQ(items.item(2)->text, QStringLiteral("after"));
    EXPECT_TRUE(problem.LoadLog().contains(
        QStringLiteral("[Warning] <image class=\"TGIFImage\" img=\"%1\">: the picture is not shown: TGIFImage picture data "
                       "is not valid.")
            .arg(data)))
        << problem.LoadLog().join(u'\n').toStdString();
    // Typed on, the answer still holds the picture's data and the text after it.
    b->Editor()->setCaretPos(1 << 30);
    QTest::keyClicks(b->Editor(), QStringLiteral(" more"));
    const QString typed = b->GetXML();
    EXPECT_TRUE(typed.contains(QStringLiteral("more"))) << typed.toStdString();
    EXPECT_TRUE(typed.contains(data)) << typed.toStdString();
    EXPECT_TRUE(typed.contains(QStringLiteral("after"))) << typed.toStdString();
}

TEST_F(Essay, LargeAnswersAreBounded)
{
    // 10,000 equations: only the first ones become editors.
    QString many = QStringLiteral("<rvxml><document><text>x</text>");
    for (int i = 0; i < 10000; ++i)
        many += QStringLiteral("<control br=\"0\" data=\"%1\">$EQ</control>").arg(i);
    many += QStringLiteral("</document></rvxml>");
    TTDXEssay* e = make(QStringLiteral("<essay/>"));
    e->Response = many;
    TTDXEssayControl* b = box(e);
    EXPECT_EQ(equationCount(b), TTDXEssayControl::MaxEquations);

    // 5 MB of text is kept as the answer but not loaded into the editor.
    TTDXEssay* big = make(QStringLiteral("<essay/>"));
    big->Response = QStringLiteral("<rvxml><document><text>") + QString(5 * 1024 * 1024, u'a')
        + QStringLiteral("</text></document></rvxml>");
    const QString kept = big->Response;
    TTDXEssayControl* bb = box(big);
    EXPECT_TRUE(bb->IsEmpty());
    EXPECT_EQ(big->Response, kept);

    // Markup in the text is text.
    TTDXEssay* marked = make(QStringLiteral("<essay/>"));
    TTDXEssayControl* mb = box(marked);
    QTest::keyClicks(mb->Editor(), QStringLiteral("<b>&amp;</b>"));
    const QString xml = mb->GetXML();
    TTDXEssay* back = make(QStringLiteral("<essay/>"));
    back->Response = xml;
    EXPECT_EQ(box(back)->Editor()->RVData().plainText(), QStringLiteral("<b>&amp;</b>"));
}

namespace {

// An answer box with the keyboard, and a clipboard the test reads.
class EssayClipboard : public Essay {
protected:
    ui::ScriptedUiService svc;
    ui::ScopedUiService scope{svc};
    TTDXEssayControl* b = nullptr;
    TRichViewEdit* ed = nullptr;

    void SetUp() override
    {
        Essay::SetUp();
        b = box(make(QStringLiteral("<essay/>")));
        ed = b->Editor();
        ed->setFocus();
    }
};

} // namespace

TEST_F(EssayClipboard, CutAndPasteKeepEquationsAndOtherProgramsGetText)
{
    QTest::keyClicks(ed, QStringLiteral("So "));
    TTDXEqEditor* eq = b->InsertEquation();
    ASSERT_TRUE(eq);
    QTest::keyClicks(eq, QStringLiteral("2+2=4"));
    ed->setFocus();
    ed->setCaretPos(ed->unitCount());
    QTest::keyClicks(ed, QStringLiteral(" done"));

    // Ctrl+X takes the whole answer, equation and all; other programs get the plain text.
    QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ed, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(equationCount(b), 0);
    EXPECT_TRUE(b->IsEmpty());
    EXPECT_EQ(svc.clipboardText(), QStringLiteral("So 2+2=4 done"));
    // Ctrl+V brings the equation back, twice over when pasted twice.
    QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
    QString text;
    EXPECT_EQ(equationCount(b, &text), 1);
    EXPECT_EQ(text, QStringLiteral("2+2=4"));
    EXPECT_EQ(ed->unitText(), QStringLiteral("So \uFFFC done"));
    QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(equationCount(b), 2);
    EXPECT_EQ(ed->unitText(), QStringLiteral("So \uFFFC doneSo \uFFFC done"));
    // The pasted equations are stored with the answer.
    EXPECT_EQ(b->GetXML().count(QStringLiteral("data=\"2+2=4\"")), 2);

    // Part of a line with the equation, copied and pasted into a new paragraph.
    ed->select(1, 4);
    QTest::keyClick(ed, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(svc.clipboardText(), QStringLiteral("o 2+2=4"));
    ed->setCaretPos(ed->unitCount());
    QTest::keyClick(ed, Qt::Key_Return);
    QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(equationCount(b), 3);
    EXPECT_TRUE(ed->unitText().endsWith(QStringLiteral("\no \uFFFC")));

    // Text another program put on the clipboard is pasted as text.
    svc.setClipboardText(QStringLiteral(" plain"));
    QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(equationCount(b), 3);
    EXPECT_TRUE(ed->unitText().endsWith(QStringLiteral("\no \uFFFC plain")));
}

TEST_F(EssayClipboard, PastedRichFormIsReadWithTheLimitsOfALoad)
{
    QByteArray many = "<rvxml><document><text>x</text>";
    for (int i = 0; i < TTDXEssayControl::MaxEquations + 50; ++i)
        many += "<control br=\"0\" data=\"1\">$EQ</control>";
    many += "</document></rvxml>";
    struct Row {
        const char* name;
        QByteArray form;
        int equations;      // in the answer after the paste
        const char* units;  // the answer's units after the paste, "#" for an object
    } rows[] = {
        {"too many equations", many, TTDXEssayControl::MaxEquations, nullptr},
        {"not rich text", "just words", 0, "fallback"},
        {"too long", QByteArray("<rvxml><document><text>") + QByteArray(TTDXEssayControl::MaxXmlLength + 1, 'a')
                         + "</text></document></rvxml>", 0, "fallback"},
        {"a control of a class not known", "<rvxml><document><text>a</text><control class=\"QLineEdit\">e</control></document></rvxml>",
         0, "fallback"},
        {"a control not an equation", "<rvxml><document><text>a</text><control br=\"0\" data=\"1\">other</control></document></rvxml>",
         0, "a"},
        {"an empty document", "<rvxml><document/></rvxml>", 0, "fallback"},
        {"a rule and a table stand on lines of their own",
         "<rvxml><document><text>a</text><break/><text br=\"0\">b</text><table rows=\"1\" cols=\"1\"><row><cell/></row></table>"
         "<text br=\"0\">c</text></document></rvxml>",
         0, "a\n#\nb\n#\nc"},
        {"more items than a paste takes", QByteArray("<rvxml><document>")
             + QByteArray("<text>w</text>").repeated(TTDXEssayControl::MaxPastedItems + 1) + "</document></rvxml>",
         0, "fallback"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ed->clearAll();
        svc.setClipboardData(QStringLiteral("fallback"), TCustomRichView::RichFormMimeType, r.form);
        QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(equationCount(b), r.equations);
        if (r.units) {
            QString units = ed->unitText();
            units.replace(QChar(TCustomRichView::ObjectUnit), u'#');
            EXPECT_EQ(units, QString::fromLatin1(r.units));
        }
    }
    // A rule pasted inside a line stands on a line of its own, and so does the rest of that line.
    ed->clearAll();
    QTest::keyClicks(ed, QStringLiteral("xy"));
    ed->setCaretPos(1);
    svc.setClipboardData(QStringLiteral("fallback"), TCustomRichView::RichFormMimeType,
                         "<rvxml><document><break/></document></rvxml>");
    QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
    QString units = ed->unitText();
    units.replace(QChar(TCustomRichView::ObjectUnit), u'#');
    EXPECT_EQ(units, QStringLiteral("x\n#\ny"));
}

TEST(EssayKeys, TabTypesATabAndCtrlTabLeavesForTheNextAnswer)
{
    objtest::EditorFieldKind fields;
    objtest::Shown s;
    s.show(QStringLiteral("<essay name=\"es\"/><field name=\"f\"/>"),
           QStringLiteral("<text>Why?</text><control>es</control><control>f</control>"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.panel));
    auto* box = qobject_cast<TTDXEssayControl*>(s.control(QStringLiteral("es")));
    QWidget* next = s.control(QStringLiteral("f"));
    ASSERT_TRUE(box && next);
    TRichViewEdit* ed = box->Editor();
    ed->setFocus();
    QTest::keyClicks(ed, QStringLiteral("a"));
    QTest::keyClick(ed, Qt::Key_Tab);
    QTest::keyClicks(ed, QStringLiteral("b"));
    EXPECT_TRUE(ed->hasFocus());
    EXPECT_EQ(ed->RVData().plainText(), QStringLiteral("a\tb"));
    QTest::keyClick(ed, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(ed->RVData().plainText(), QStringLiteral("a\tb"));
}

namespace {

// A picture of rich text: a PNG of one bit a pixel, large in pixels and small in bytes.
QByteArray pictureTag(int side, bool black)
{
    QImage image(side, side, QImage::Format_Mono);
    image.fill(black ? 1 : 0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "<image class=\"TPngImage\" img=\"" + bytes.toHex() + "\"/>";
}

// The pictures of an answer's editor.
std::vector<std::shared_ptr<Graphic>> picturesOf(TTDXEssayControl* b)
{
    std::vector<std::shared_ptr<Graphic>> out;
    for (int i = 0; i < b->Editor()->itemCount(); ++i)
        if (auto* g = dynamic_cast<TRVGraphicItemInfo*>(b->Editor()->RVData().item(i)))
            out.push_back(g->picture);
    return out;
}

} // namespace

// Pictures of an answer, pasted from the program's own clipboard form or read from the
// server's review data, take their pixels from the document's budget: equal pictures share
// one image, and one past the budget shows the framed placeholder with its reason said.
TEST_F(EssayClipboard, PicturesPastedOrReadFromReviewDataTakeTheDocumentsBudget)
{
    // Four copies of one picture of 4000 x 4000 and a second one: the second does not fit.
    const QByteArray same = pictureTag(4000, true), other = pictureTag(4000, false);
    const QByteArray form = "<rvxml><document><text>x</text>" + same + same + same + same + other + "</document></rvxml>";
    const auto expectBudgeted = [](TTDXEssayControl* answer) {
        const auto pictures = picturesOf(answer);
        ASSERT_EQ(pictures.size(), 5u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(pictures[i]->overBudget()) << i;
            EXPECT_EQ(pictures[i]->image().constBits(), pictures[0]->image().constBits()) << i;
        }
        EXPECT_TRUE(pictures[4]->overBudget());
        EXPECT_TRUE(pictures[4]->image().isNull());
    };
    svc.setClipboardData(QStringLiteral("fallback"), TCustomRichView::RichFormMimeType, form);
    QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
    expectBudgeted(b);
    EXPECT_LE(problem.Pictures().usedPixels(), TTDXProblem::MaxDocumentPixels);

    // Read from review data into a problem loaded afresh.
    problem.Pictures().clear();
    TTDXEssay* reviewed = make(QStringLiteral("<essay/>"));
    reviewed->Response = QString::fromLatin1(form);
    expectBudgeted(box(reviewed));
    EXPECT_LE(problem.Pictures().usedPixels(), TTDXProblem::MaxDocumentPixels);
}
