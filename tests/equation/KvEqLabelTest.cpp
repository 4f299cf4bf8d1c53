// The read-only equation label and the problem's label and editor forms: content sizes,
// baseline answers and where the content is drawn, on the fake font engine.
#include "EqTestSupport.h"
#include "equation/KvEqLabel.h"
#include "equation/KvEqParser.h"
#include "equation/RIREqLabel.h"
#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace eqtest;

namespace {

// 27 points: pixel size 36, so ascent 32, descent 8, height 40, leading 4; "m" is 36 wide and
// every other character but the space 18.
const Font kFont(QStringLiteral("Times New Roman"), 27);
constexpr int kAscent = 32, kDescent = 8, kHeight = 40, kLeading = 4;

struct LabelFixture {
    FakeFonts fonts;
    TTDXEqLabel label;
    LabelFixture() { label.SetEqFont(kFont); }
    // The top left corners of the texts drawn.
    std::vector<QPoint> TextPositions()
    {
        RecordingCanvas canvas;
        label.Paint(canvas);
        std::vector<QPoint> at;
        for (const CanvasOp& op : canvas.opsOf(CanvasOp::Text))
            at.push_back(op.at);
        return at;
    }
};

TEST(KvEqLabel, TextModeShowsTheTextLiterallyWithOrWithoutLeading)
{
    LabelFixture f;
    f.label.SetTextMode(true);
    f.label.SetText(QStringLiteral("x^2"));
    EXPECT_EQ(f.label.Text(), QStringLiteral("x^2"));
    EXPECT_EQ(f.label.EqDocument()->GetCount(), 0); // nothing was typeset
    EXPECT_EQ(f.label.GetContentSize(), QSize(3 * 18, kHeight - kLeading));
    EXPECT_EQ(f.label.size(), QSize(3 * 18, kHeight - kLeading));
    EXPECT_EQ(f.label.Ascent(), kAscent - kLeading);
    EXPECT_EQ(f.label.Descent(), kDescent);
    RecordingCanvas canvas;
    f.label.Paint(canvas);
    EXPECT_EQ(canvas.texts(), QStringList{QStringLiteral("x^2")});
    // The leading is drawn above the client area.
    EXPECT_EQ(f.TextPositions(), std::vector<QPoint>{QPoint(0, -kLeading)});

    f.label.SetIncludeLeading(true);
    EXPECT_EQ(f.label.size(), QSize(3 * 18, kHeight));
    EXPECT_EQ(f.label.Ascent(), kAscent);
    EXPECT_EQ(f.TextPositions(), std::vector<QPoint>{QPoint(0, 0)});
}

// A label given the font it has keeps its size; another font (size, or only a colour that
// the document draws in) reaches the document and the label takes its new size, also after
// its document's font was set behind its back.
TEST(KvEqLabel, AnotherFontIsMeasuredAgainTheSameFontChangesNothing)
{
    LabelFixture f;
    f.label.SetAutoSize(true);
    f.label.SetText(QStringLiteral("m"));
    const QSize at27 = f.label.size();
    f.label.SetEqFont(kFont);
    EXPECT_EQ(f.label.size(), at27);

    const Font bigger(QStringLiteral("Times New Roman"), 54);
    f.label.SetEqFont(bigger);
    EXPECT_GT(f.label.size().height(), at27.height());
    EXPECT_EQ(*f.label.EqDocument()->OwnFont(), bigger);

    Font red = bigger;
    red.setColor(Qt::red);
    f.label.SetEqFont(red);
    EXPECT_EQ(*f.label.EqDocument()->OwnFont(), red);

    f.label.EqDocument()->SetFont(kFont);
    f.label.SetEqFont(red);
    EXPECT_EQ(*f.label.EqDocument()->OwnFont(), red);
    f.label.SetEqFont(kFont);
    EXPECT_EQ(f.label.size(), at27);
}

TEST(KvEqLabel, ABadTextShowsTheErrorTextUntilAGoodOneComes)
{
    LabelFixture f;
    f.label.SetText(QStringLiteral("x+1"));
    const QSize good = f.label.size();
    EXPECT_THROW(f.label.SetText(QStringLiteral("@FRAC{1")), EKvEqParseError);
    EXPECT_TRUE(f.label.EqError());
    // Sized and drawn as text.
    EXPECT_EQ(f.label.size(), QSize(7 * 18, kHeight - kLeading));
    EXPECT_EQ(f.label.Descent(), kDescent);
    RecordingCanvas canvas;
    f.label.Paint(canvas);
    EXPECT_EQ(canvas.texts(), QStringList{QStringLiteral("!!ERROR")});

    f.label.SetText(QStringLiteral("x+1"));
    EXPECT_FALSE(f.label.EqError());
    EXPECT_EQ(f.label.Text(), QStringLiteral("x+1"));
    EXPECT_EQ(f.label.size(), good);
    // As wide as the content: the row's margin is not added.
    EXPECT_EQ(f.label.size(), QSize(f.label.EqDocument()->GetWidth(), f.label.EqDocument()->GetHeight()));
    canvas.clear();
    f.label.Paint(canvas);
    EXPECT_FALSE(canvas.texts().contains(QStringLiteral("!!ERROR")));
}

TEST(KvEqLabel, AnEquationStandsOnTheDocumentBaselineAndGrowsByTheLeading)
{
    LabelFixture f;
    f.label.SetText(QStringLiteral("@DIV{1;2}"));
    TKvEqDocument* doc = f.label.EqDocument();
    EXPECT_EQ(f.label.Ascent(), doc->NodeAscent());
    EXPECT_EQ(f.label.Descent(), doc->GetDescent());
    EXPECT_GT(f.label.Descent(), kDescent); // the denominator reaches below the text
    EXPECT_EQ(f.label.height(), doc->GetHeight());
    const std::vector<QPoint> plain = f.TextPositions();
    ASSERT_EQ(plain.size(), 2u);

    f.label.SetIncludeLeading(true);
    EXPECT_EQ(f.label.height(), doc->GetHeight() + kLeading);
    EXPECT_EQ(f.label.Ascent(), doc->NodeAscent() + kLeading);
    EXPECT_EQ(f.label.Descent(), doc->GetDescent());
    const std::vector<QPoint> led = f.TextPositions();
    ASSERT_EQ(led.size(), 2u);
    for (std::size_t i = 0; i < led.size(); ++i)
        EXPECT_EQ(led[i], plain[i] + QPoint(0, kLeading));
    // The descent query answers the label's descent.
    EXPECT_EQ(queryControlDescent(&f.label), std::optional<int>(doc->GetDescent()));
}

// Labels showing a text typeset before (in the same font and settings) measure, answer and draw
// as the first did, and their documents hold the text; a new font or other settings measure
// anew.
TEST(KvEqLabel, ATextShownAgainMeasuresAndDrawsAsTheFirstTime)
{
    const QString texts[] = {QStringLiteral("x+1"), QStringLiteral("@DIV{1;2}"), QStringLiteral("12.5"),
        QStringLiteral("m"), QStringLiteral("1234567")};
    for (const QString& text : texts) {
        LabelFixture first;
        first.label.SetText(text);
        for (bool leading : {false, true}) {
            LabelFixture again;
            again.label.SetIncludeLeading(leading);
            again.label.SetText(text);
            first.label.SetIncludeLeading(leading);
            EXPECT_EQ(again.label.size(), first.label.size()) << text.toStdString();
            EXPECT_EQ(again.label.Ascent(), first.label.Ascent()) << text.toStdString();
            EXPECT_EQ(again.label.Descent(), first.label.Descent()) << text.toStdString();
            EXPECT_EQ(queryControlDescent(&again.label), queryControlDescent(&first.label)) << text.toStdString();
            RecordingCanvas drawnFirst, drawnAgain;
            first.label.Paint(drawnFirst);
            again.label.Paint(drawnAgain);
            EXPECT_EQ(drawnAgain.texts(), drawnFirst.texts()) << text.toStdString();
            EXPECT_EQ(again.TextPositions(), first.TextPositions()) << text.toStdString();
            EXPECT_EQ(again.label.Text(), first.label.Text()) << text.toStdString();
            TKvEqDocument* doc = again.label.EqDocument();
            EXPECT_EQ(doc->GetCount(), first.label.EqDocument()->GetCount()) << text.toStdString();
            EXPECT_EQ(again.label.GetContentSize().width(), doc->GetWidth()) << text.toStdString();
        }
    }

    // Another font, and another reader of the text, measure the text anew.
    LabelFixture plain;
    plain.label.SetText(QStringLiteral("1234567"));
    LabelFixture bigger;
    bigger.label.SetEqFont(Font(QStringLiteral("Times New Roman"), 54));
    bigger.label.SetText(QStringLiteral("1234567"));
    EXPECT_GT(bigger.label.width(), plain.label.width());
    EXPECT_EQ(bigger.label.size(), QSize(bigger.label.EqDocument()->GetWidth(), bigger.label.EqDocument()->GetHeight()));
    TKvEqDocument::SetTextReader([](TKvEqDocument& target, const QString& text) { ReadLinearText(target, text + text); });
    LabelFixture doubled;
    doubled.label.SetText(QStringLiteral("1234567"));
    TKvEqDocument::SetTextReader(nullptr);
    EXPECT_GT(doubled.label.width(), plain.label.width());
    LabelFixture single;
    single.label.SetText(QStringLiteral("1234567"));
    EXPECT_EQ(single.label.size(), plain.label.size());
    // A font set after the text was shown again measures anew as well.
    LabelFixture later;
    later.label.SetText(QStringLiteral("1234567"));
    later.label.SetEqFont(Font(QStringLiteral("Times New Roman"), 54));
    EXPECT_EQ(later.label.size(), bigger.label.size());
}

TEST(KvEqLabel, AlignmentPlacesTheContentInTheClientArea)
{
    // Text mode: the content measured for placing is the full text height (40); the text is
    // then drawn the leading higher.
    struct Case {
        Qt::Alignment h;
        TKvVAlignment v;
        QPoint at;
    };
    const int w = 3 * 18;
    const Case cases[] = {
        {Qt::AlignLeft, taTop, QPoint(0, -kLeading)},
        {Qt::AlignRight, taTop, QPoint(100 - w, -kLeading)},
        {Qt::AlignHCenter, taMiddle, QPoint((100 - w) / 2, (50 - kHeight) / 2 - kLeading)},
        {Qt::AlignLeft, taBottom, QPoint(0, 50 - kHeight - kLeading)},
    };
    for (const Case& c : cases) {
        LabelFixture f;
        f.label.SetTextMode(true);
        f.label.SetAutoSize(false);
        f.label.SetText(QStringLiteral("abc"));
        f.label.resize(100, 50);
        f.label.SetAlignment(c.h);
        f.label.SetVAlignment(c.v);
        EXPECT_EQ(f.TextPositions(), std::vector<QPoint>{c.at}) << int(c.h) << ' ' << int(c.v);
    }
    // An equation in a 50-pixel client area, middle: drawn half the spare height lower.
    LabelFixture f;
    f.label.SetText(QStringLiteral("a"));
    const int spare = 50 - f.label.EqDocument()->GetHeight();
    ASSERT_GT(spare, 1);
    const QPoint top = f.TextPositions().at(0);
    f.label.SetAutoSize(false);
    f.label.resize(f.label.width(), 50);
    f.label.SetVAlignment(taMiddle);
    EXPECT_EQ(f.TextPositions().at(0), top + QPoint(0, spare / 2));
}

TEST(KvEqLabel, AnOpaqueLabelFillsItsClientAreaAndAutoSizeOffKeepsTheSize)
{
    LabelFixture f;
    f.label.SetAutoSize(false);
    f.label.resize(60, 30);
    f.label.SetText(QStringLiteral("x+y+z+w"));
    EXPECT_EQ(f.label.size(), QSize(60, 30));
    RecordingCanvas canvas;
    f.label.Paint(canvas);
    EXPECT_TRUE(canvas.opsOf(CanvasOp::FillRect).empty());
    f.label.SetTransparent(false);
    f.label.Color = QColor(1, 2, 3);
    canvas.clear();
    f.label.Paint(canvas);
    const auto fills = canvas.opsOf(CanvasOp::FillRect);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.front().box, QRect(0, 0, 60, 30));
    EXPECT_EQ(fills.front().brush.color(), QColor(1, 2, 3));
}

TEST(TTDXEqEditor, AnswersItsEquationsDescentPlusTheFrame)
{
    FakeFonts fonts;
    TTDXEqEditor editor;
    editor.SetEqFont(kFont);
    editor.SetText(QStringLiteral("@DIV{1;2}"));
    const int docDescent = editor.EqDocument()->GetDescent();
    EXPECT_EQ(queryControlDescent(&editor), std::optional<int>(docDescent + editor.Inset()));
    editor.setLineWidth(2);
    editor.setFrameStyle(QFrame::Box | QFrame::Plain);
    EXPECT_EQ(queryControlDescent(&editor), std::optional<int>(docDescent + 2));
}

} // namespace
