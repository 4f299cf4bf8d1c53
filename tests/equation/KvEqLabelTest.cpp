// The read-only equation label and the problem's label and editor forms: content sizes,
// baseline answers and where the content is drawn, on the fake font engine.
#include "EqTestSupport.h"
#include "equation/KvEqLabel.h"
#include "equation/KvEqParser.h"
#include "equation/RIREqLabel.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

TEST(KvEqLabel, APlainNumberOrWordDrawnBeforeItIsReadHasThePixelsOfItsDocument)
{
    // A number or plain word measured without being read is drawn without reading it: the
    // same pixels as the label whose document read the text, on the real fonts, wherever the
    // label places its content.
    struct Case {
        QString text;
        Qt::Alignment h;
        TKvVAlignment v;
        bool leading, opaque;
    };
    const Case cases[] = {
        {QStringLiteral("12.5"), Qt::AlignLeft, taTop, false, false},
        {QStringLiteral("@CNUM{1234567}"), Qt::AlignRight, taMiddle, true, false},
        {QStringLiteral("blue"), Qt::AlignHCenter, taBottom, false, true},
        {QStringLiteral("386,838"), Qt::AlignLeft, taTop, true, true},
        {QStringLiteral("7"), Qt::AlignLeft, taMiddle, false, false},
    };
    Font font(QStringLiteral("Times New Roman"), 14);
    font.setColor(QColor(160, 20, 40));
    const auto picture = [&](const Case& c, bool read, QString* shown) {
        TTDXEqLabel label;
        label.SetEqFont(font);
        label.SetIncludeLeading(c.leading);
        label.SetTransparent(!c.opaque);
        label.Color = QColor(220, 240, 200);
        label.SetText(c.text);
        label.SetAutoSize(false);
        label.resize(label.width() + 9, label.height() + 7);
        label.SetAlignment(c.h);
        label.SetVAlignment(c.v);
        if (read)
            *shown = label.EqDocument()->WriteText();
        QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        PainterCanvas canvas(painter);
        label.Paint(canvas);
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString shown;
        const QImage unread = picture(c, false, nullptr);
        const QImage read = picture(c, true, &shown);
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_TRUE(unread == read);
        int inked = 0;
        for (int y = 0; y < read.height(); ++y)
            for (int x = 0; x < read.width(); ++x)
                inked += read.pixel(x, y) == qRgb(160, 20, 40) ? 1 : 0;
        EXPECT_GT(inked, 3);
    }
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

namespace {

// What the typesetter measures for the text in a fresh document set up as `setUp` does.
template <typename SetUp>
TKvEqLabel::Measured typesetMeasures(const Font& font, const SetUp& setUp, const QString& text)
{
    TKvEqDocument doc;
    doc.SetFont(font);
    doc.SetColorCoding(false);
    setUp(doc);
    doc.SetText(text);
    return {doc.GetWidth(), doc.GetHeight(), doc.NodeAscent(), doc.GetDescent()};
}

std::string describe(const Font& font, const QString& text, const char* settings)
{
    return QStringLiteral("%1 %2%3%4 %5 \"%6\"")
        .arg(font.name())
        .arg(font.size())
        .arg(font.bold() ? QStringLiteral("b") : QString(), font.italic() ? QStringLiteral("i") : QString(),
            QString::fromLatin1(settings), text)
        .toStdString();
}

} // namespace

// Numbers (also whole numbers grouped by @CNUM) and plain words are measured from the font's
// own measures of their text (read only when drawn); the measures are those the typesetter gives them, on the real font engine,
// whose widths of whole texts carry kerning and rounding. Every other text is typeset.
TEST(KvEqLabel, APlainNumberOrWordMeasuresAsTypesetWithoutBeingRead)
{
    struct Settings {
        const char* name;
        std::function<void(TKvEqDocument&)> setUp;
    };
    const Settings settings[] = {
        {"plain", [](TKvEqDocument&) {}},
        {"no grouping", [](TKvEqDocument& d) { d.AllowCommaNumbers = false; }},
        {"functions", [](TKvEqDocument& d) { d.SetInterpretFunctions(true); }},
        {"SI", [](TKvEqDocument& d) { d.SIComma = true; d.SICommaChar = QChar(u'.'); d.SICommaDecimal = true; }},
        {"SI point groups", [](TKvEqDocument& d) { d.SIComma = true; d.SICommaChar = QChar(u'.'); }},
        {"decimal comma", [](TKvEqDocument& d) { d.SICommaDecimal = true; }},
        {"currency", [](TKvEqDocument& d) { d.AllowDollarNumbers = true; d.AllowNegParens = true; }},
    };
    const Font fonts[] = {Font(QStringLiteral("Times New Roman"), 12), Font(QStringLiteral("Arial"), 10),
        Font(QStringLiteral("DejaVu Sans"), 17), Font(QStringLiteral("Liberation Serif"), 9),
        Font(QStringLiteral("Courier New"), 14)};
    std::vector<Font> styled;
    for (const Font& font : fonts) {
        styled.push_back(font);
        Font bold = font;
        bold.setBold(true);
        styled.push_back(bold);
        Font italic = font;
        italic.setItalic(true);
        italic.setSize(font.size() + 5);
        styled.push_back(italic);
    }
    const QString texts[] = {"0", "7", "11", "42", "1000", "123456789", "3.14", "0.5", "100.25", "1,234",
        "12,345,678", "1,234.5", "1.234,5", "1.234", ".5", "5.", "1,23", "Av", "red", "green", "blue", "WAVE",
        "AVAILABLE", "Tj", "yoyo", "e", "sin", "x", "pi", "Total", "Q", "LT", "To", "ff", "fi", "11.11", "@CNUM{7}",
        "@CNUM{1234}", "@CNUM{999190}", "@CNUM{1000000}", "@CNUM{0}", "123,456", "1,000,000", "1234,567", "12,34,567",
        "1,234,56", "1,,234", "1,2345", "123,4567"};
    // Not one number or word: operators, signs, scripts, spaces, structures, mixed tokens,
    // entities, currency, and texts that do not read at all.
    const QString declined[] = {"-5", "+5", "x^{2}", "a+b", "12 34", "(5)", "$5", "5%", "@DIV{1;2}", "x2", "2x",
        "1.2.3", ",", "&alpha;", "a_{1}", "12a", "1,2,", "@FRAC{1", "5,a", "@CNUM{-5}", "@CNUM{1.5}", "@cnum{1234}",
        "@CNUM{(5)}", "@NUM{12}"};

    for (const Settings& setting : settings) {
        for (const Font& font : styled) {
            for (const QString& text : texts) {
                TKvEqDocument doc;
                doc.SetFont(font);
                doc.SetColorCoding(false);
                setting.setUp(doc);
                const TKvEqLabel::Measured typeset = typesetMeasures(font, setting.setUp, text);
                const TKvEqLabel::Measured got = TKvEqLabel::MeasureText(doc, text);
                const std::string what = describe(font, text, setting.name);
                EXPECT_EQ(got.width, typeset.width) << what;
                EXPECT_EQ(got.height, typeset.height) << what;
                EXPECT_EQ(got.ascent, typeset.ascent) << what;
                EXPECT_EQ(got.descent, typeset.descent) << what;
                // A plain run (not a function name, not split in tokens) is measured unread.
                TKvEqDocument probe;
                probe.SetFont(font);
                setting.setUp(probe);
                probe.SetText(text);
                probe.GetWidth();
                const bool oneRun = probe.GetCount() == 1 && probe.GetChild(0)->AsText()
                    && probe.GetChild(0)->AsText()->Kind() != tkFunction;
                EXPECT_EQ(doc.GetCount() == 0, oneRun) << what;
            }
        }
    }

    // The rest is typeset the first time (the document holds what it read); a size used
    // nowhere else keeps the measures of earlier texts out of the way.
    const Font fresh(QStringLiteral("Arial"), 23);
    for (const QString& text : declined) {
        TKvEqDocument doc;
        doc.SetFont(fresh);
        doc.SetColorCoding(false);
        if (text == u"@FRAC{1") {
            EXPECT_THROW(TKvEqLabel::MeasureText(doc, text), EKvEqParseError);
            continue;
        }
        const TKvEqLabel::Measured got = TKvEqLabel::MeasureText(doc, text);
        EXPECT_GT(doc.GetCount(), 0) << text.toStdString();
        const TKvEqLabel::Measured typeset = typesetMeasures(fresh, [](TKvEqDocument&) {}, text);
        EXPECT_EQ(QSize(got.width, got.height), QSize(typeset.width, typeset.height)) << text.toStdString();
        EXPECT_EQ(got.descent, typeset.descent) << text.toStdString();
    }

    // Words italicized, or coloured runs, are typeset too; so is every text while another
    // reader reads texts.
    const QString number = QStringLiteral("98765");
    TKvEqDocument italic;
    italic.SetItalicizeVariables(true);
    TKvEqLabel::MeasureText(italic, QStringLiteral("zebra"));
    EXPECT_GT(italic.GetCount(), 0);
    TKvEqDocument coloured;
    coloured.SetColorCoding(true);
    TKvEqLabel::MeasureText(coloured, number);
    EXPECT_GT(coloured.GetCount(), 0);
    TKvEqDocument::SetTextReader([](TKvEqDocument& target, const QString& text) { ReadLinearText(target, text + text); });
    TKvEqDocument doubled;
    doubled.SetFont(fresh);
    const TKvEqLabel::Measured twice = TKvEqLabel::MeasureText(doubled, number);
    TKvEqDocument::SetTextReader(nullptr);
    EXPECT_GT(doubled.GetCount(), 0);
    TKvEqDocument once;
    once.SetFont(fresh);
    EXPECT_GT(twice.width, TKvEqLabel::MeasureText(once, number).width);
}
