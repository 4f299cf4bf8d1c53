#include "equation/KvEqLabel.h"

#include "equation/KvEqNode.h"
#include "equation/KvEqParser.h"
#include "equation/KvEqUtils.h"
#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/fonts/FontEngine.h"

#include <QAccessible>
#include <QEvent>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace rir {

namespace {

// The document's row starts its content one margin right of its left edge and leaves the
// margin out of its width; the label draws the content from its own left edge (see Paint), so
// that a value in running text stands between its spaces like a word. The document stands one
// margin left of the label from the start, for what it places.
void standOneMarginLeft(TKvEqDocument& doc)
{
    doc.SetPosition(-doc.PercentOfEm(doc.GetMargin()), 0);
}

// What the size of a typeset text depends on besides the text: the font and the document's
// settings, the text reader and the font engine. A document that makes controls, or is
// edited, is never measured from the cache.
struct TypesetSettings {
    Font font;
    QStringList functions;
    bool interpretFunctions = false;
    bool italicizeVariables = false;
    bool useSymbolFont = false;
    bool colorCoding = false;
    bool commaNumbers = false;
    bool dollarNumbers = false;
    bool negParens = false;
    TKvEqCurrency currency = ecDollar;
    bool siComma = false;
    QChar siCommaChar;
    bool siCommaDecimal = false;
    int readerGeneration = 0;
    int fontEngineGeneration = 0;
    bool operator==(const TypesetSettings&) const = default;
};

std::optional<TypesetSettings> typesetSettings(TKvEqDocument& doc)
{
    if (doc.OnCreateControl || doc.OnVarExists || doc.Editable || doc.Authoring)
        return std::nullopt;
    return TypesetSettings{doc.GetFont(), doc.FunctionList(), doc.InterpretFunctions(), doc.ItalicizeVariables(),
        doc.UseSymbolFont(), doc.ColorCoding(), doc.AllowCommaNumbers, doc.AllowDollarNumbers, doc.AllowNegParens,
        doc.CurrencyType, doc.SIComma, doc.SICommaChar, doc.SICommaDecimal, TKvEqDocument::TextReaderGeneration(),
        FontEngine::generation()};
}

// The measures of texts read without error, per text: values shown in many labels (small
// numbers, the same value shown twice) are typeset once.
struct MeasuredText {
    TypesetSettings settings;
    TKvEqLabel::Measured measured;
};
struct MeasureCache {
    QHash<QString, std::vector<MeasuredText>> texts;
    int count = 0;
};

MeasureCache& measureCache()
{
    static MeasureCache cache;
    return cache;
}

// Whether the linear reader reads the character into a text run (letters, digits, the point
// and the comma; the comma as an operator the row merges back into its neighbours' run).
bool isPlainRunChar(char16_t u)
{
    return ascii::isDigit(u) || ascii::isLetter(u) || u == u'.' || u == u',';
}

bool isAsciiDigit(QChar c)
{
    return ascii::isDigit(c.unicode());
}

bool isAsciiLetter(QChar c)
{
    return ascii::isLetter(c.unicode());
}

bool isGroupedByCommas(QStringView run)
{
    const qsizetype first = run.indexOf(u',');
    if (first < 1 || first > 3 || (run.size() - first) % 4 != 0)
        return false;
    for (qsizetype i = 0; i < run.size(); ++i)
        if (i >= first && (i - first) % 4 == 0 ? run[i] != u',' : !isAsciiDigit(run[i]))
            return false;
    return true;
}

// The kind of the one token into which the document's rows split the run, or none when they
// split it into more.
TKvEqTextKind oneTokenKind(TKvEqDocument& doc, const QString& run)
{
    // Digits alone are one whole number, digits around the decimal point one decimal number,
    // letters alone one word (no function names looked for), unless the group character is
    // one of them.
    const QChar group = doc.SIComma ? doc.GroupChar() : QChar(u',');
    const QStringView view(run);
    const qsizetype point = doc.SICommaDecimal ? -1 : view.indexOf(u'.');
    const auto digits = [](QStringView part) { return !part.isEmpty() && std::all_of(part.begin(), part.end(), isAsciiDigit); };
    if (!isAsciiDigit(group) && group != u'.') {
        if (point < 0 && digits(view))
            return tkInteger;
        if (point > 0 && digits(view.left(point)) && digits(view.mid(point + 1)))
            return tkFloat;
    }
    if (!doc.InterpretFunctions() && std::all_of(view.begin(), view.end(), isAsciiLetter) && !isAsciiLetter(group))
        return tkText;
    // A whole number grouped by thousands with commas (one to three digits, then groups of
    // three) is one number while the comma groups and the point is the decimal separator.
    if (doc.AllowCommaNumbers && !doc.SIComma && !doc.SICommaDecimal && isGroupedByCommas(view))
        return tkInteger;
    // Consecutive plain text stays one run.
    TKvEqTextParser parser;
    doc.SetUpTextParser(parser);
    parser.SetText(run);
    TKvEqTextKind kind = tkNone;
    while (parser.HasMore()) {
        const TKvEqTextKind next = parser.NextToken();
        if (kind != tkNone && !(kind == tkText && next == tkText))
            return tkNone;
        kind = next;
    }
    return kind;
}

// The one run of a number or a plain word, known without reading it: a text the reader reads
// into one text run (letters, digits, points and commas, or a whole number grouped by @CNUM)
// that the rows keep as one token (a whole or decimal number, grouped as the document allows,
// or letters that name no function), drawn in the document's font. None for any other text,
// or for a document that makes controls, tests variables, is edited, codes colours or
// italicizes words, or when another reader reads texts.
std::optional<QString> plainRun(TKvEqDocument& doc, const QString& text)
{
    // Kept short: the reader's length limit and its error stay with the reader.
    constexpr qsizetype kMaxPlainLength = 64;
    if (text.isEmpty() || text.size() > kMaxPlainLength || !TKvEqDocument::ReadsLinearText())
        return std::nullopt;
    if (doc.OnCreateControl || doc.OnVarExists || doc.Editable || doc.Authoring || doc.ColorCoding())
        return std::nullopt;
    QString run = text;
    static const QString grouped = QStringLiteral("@CNUM{");
    if (text.startsWith(grouped) && text.endsWith(u'}')) {
        const QString number = text.mid(grouped.size(), text.size() - grouped.size() - 1);
        // Whole numbers small enough to be exact in a double.
        if (number.isEmpty() || number.size() > 15 || !std::all_of(number.cbegin(), number.cend(), isAsciiDigit))
            return std::nullopt;
        const std::optional<double> value = numtext::parseDouble(number);
        if (!value)
            return std::nullopt;
        run = GroupedNumberText(doc, number, *value);
    }
    if (run.isEmpty() || !std::all_of(run.cbegin(), run.cend(), [](QChar c) { return isPlainRunChar(c.unicode()); }))
        return std::nullopt;
    const TKvEqTextKind kind = oneTokenKind(doc, run);
    const bool italic = kind == tkText && doc.ItalicizeVariables();
    if ((kind != tkInteger && kind != tkFloat && kind != tkText) || italic)
        return std::nullopt;
    return run;
}

// What such a run measures: the font's own measures of it.
std::optional<TKvEqLabel::Measured> plainMeasures(TKvEqDocument& doc, const QString& text)
{
    const std::optional<QString> run = plainRun(doc, text);
    if (!run)
        return std::nullopt;
    // One run in the document's font: the row's ascent is the run's (the text ascent without
    // the leading), its descent the font's, as a row without a parent always reaches it.
    const Font& font = doc.GetFont();
    const TextMetrics tm = EqTextMetrics(font);
    const int ascent = std::max(0, tm.ascent - tm.internalLeading);
    const int descent = std::max(tm.descent, 0);
    return TKvEqLabel::Measured{MeasureText(font, *run).width(), eqint::add(ascent, descent), ascent, descent};
}

std::optional<TKvEqLabel::Measured> cachedMeasures(TKvEqDocument& doc, const QString& text)
{
    if (std::optional<TKvEqLabel::Measured> plain = plainMeasures(doc, text))
        return plain;
    const MeasureCache& cache = measureCache();
    const auto it = cache.texts.constFind(text);
    if (it == cache.texts.cend())
        return std::nullopt;
    const std::optional<TypesetSettings> settings = typesetSettings(doc);
    if (!settings)
        return std::nullopt;
    for (const MeasuredText& m : *it)
        if (m.settings == *settings)
            return m.measured;
    return std::nullopt;
}

// Measures the document just read from the text and keeps the measures; gives them, or none
// when they are not kept (settings the cache cannot hold, or a measure that failed).
std::optional<TKvEqLabel::Measured> keepMeasures(TKvEqDocument& doc, const QString& text)
{
    std::optional<TypesetSettings> settings = typesetSettings(doc);
    if (!settings)
        return std::nullopt;
    TKvEqLabel::Measured measured;
    try {
        standOneMarginLeft(doc);
        measured = {doc.GetWidth(), doc.GetHeight(), doc.NodeAscent(), doc.GetDescent()};
    } catch (...) {
        return std::nullopt;
    }
    MeasureCache& cache = measureCache();
    if (cache.count >= 8192) {
        cache.texts.clear();
        cache.count = 0;
    }
    cache.texts[text].push_back({std::move(*settings), measured});
    ++cache.count;
    return measured;
}

} // namespace

TKvEqLabel::Measured TKvEqLabel::MeasureText(TKvEqDocument& doc, const QString& text)
{
    if (std::optional<Measured> measured = cachedMeasures(doc, text))
        return *measured;
    doc.SetText(text);
    if (std::optional<Measured> kept = keepMeasures(doc, text))
        return *kept;
    standOneMarginLeft(doc);
    return {doc.GetWidth(), doc.GetHeight(), doc.NodeAscent(), doc.GetDescent()};
}

TKvEqLabel::TKvEqLabel(QWidget* parent) : QWidget(parent), m_font(DefaultEqFont())
{
    // The label draws with its own font and colours and reads nothing of the widget's font or
    // palette, so it is given neither.
    resize(250, 250);
    m_document = std::make_unique<TKvEqDocument>();
    m_document->Container = this;
    m_document->SetFont(m_font);
    m_document->SetColorCoding(false);
    SetTransparent(true);
}

TKvEqLabel::~TKvEqLabel() = default;

QString TKvEqLabel::Text() const
{
    if (m_textMode)
        return m_text;
    ReadPendingText();
    return m_document->WriteText();
}

void TKvEqLabel::ReadPendingText() const
{
    if (!m_textPending)
        return;
    m_textPending = false;
    auto* self = const_cast<TKvEqLabel*>(this);
    self->m_pendingMeasured.reset();
    try {
        m_document->SetText(m_text);
    } catch (...) {
        // Read without error before in the same settings; a reader installed since may differ.
        self->m_eqError = true;
        return;
    }
    standOneMarginLeft(*m_document);
}

std::optional<TKvEqLabel::Measured> TKvEqLabel::PendingMeasures()
{
    if (!m_textPending)
        return std::nullopt;
    const int reader = TKvEqDocument::TextReaderGeneration();
    const int engine = FontEngine::generation();
    if (m_pendingMeasured && m_pendingMeasured->readerGeneration == reader && m_pendingMeasured->fontEngineGeneration == engine)
        return m_pendingMeasured->measured;
    if (std::optional<Measured> measured = cachedMeasures(*m_document, m_text)) {
        m_pendingMeasured = PendingMeasured{*measured, reader, engine};
        return measured;
    }
    ReadPendingText();
    return std::nullopt;
}

void TKvEqLabel::SetText(const QString& text)
{
    // The document keeps the text read last while the label shows plain text.
    if (m_textMode)
        ReadPendingText();
    m_textPending = false;
    m_pendingMeasured.reset();
    m_eqError = false;
    m_text = text;
    struct Finally {
        TKvEqLabel* label;
        ~Finally()
        {
            label->AdjustSize();
            label->update();
        }
    } finally{this};
    if (m_textMode)
        return;
    // A text measured before in the same font and settings is read when first drawn or asked for.
    if (std::optional<Measured> measured = cachedMeasures(*m_document, text)) {
        m_textPending = true;
        m_pendingMeasured = PendingMeasured{*measured, TKvEqDocument::TextReaderGeneration(), FontEngine::generation()};
        return;
    }
    try {
        m_document->SetText(text);
    } catch (...) {
        m_eqError = true;
        throw;
    }
    keepMeasures(*m_document, text);
}

void TKvEqLabel::SetTextMode(bool on)
{
    if (on == m_textMode)
        return;
    m_textMode = on;
    AdjustSize();
    update();
}

void TKvEqLabel::SetTransparent(bool on)
{
    m_transparent = on;
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
    setAttribute(Qt::WA_NoSystemBackground, on);
    update();
}

void TKvEqLabel::SetIncludeLeading(bool on)
{
    if (on == m_includeLeading)
        return;
    m_includeLeading = on;
    AdjustSize();
    update();
}

void TKvEqLabel::SetAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    update();
}

void TKvEqLabel::SetVAlignment(TKvVAlignment alignment)
{
    if (alignment == m_vAlignment)
        return;
    m_vAlignment = alignment;
    update();
}

void TKvEqLabel::SetAutoSize(bool on)
{
    m_autoSize = on;
    AdjustSize();
}

void TKvEqLabel::SetEqFont(const Font& font)
{
    // The font the label and its document already have: nothing to measure again (the text
    // style of a control item gives its label the font the label was made with).
    if (font == m_font && m_document->OwnFont() && *m_document->OwnFont() == font)
        return;
    m_font = font;
    m_document->SetFont(font);
    m_pendingMeasured.reset();
    AdjustSize();
    update();
}

int TKvEqLabel::Leading()
{
    return m_document->GetTextMetrics().internalLeading;
}

int TKvEqLabel::Ascent()
{
    if (ShowsText()) {
        const TextMetrics tm = FontEngine::current().textMetrics(m_font);
        return m_includeLeading ? tm.ascent : tm.ascent - tm.internalLeading;
    }
    if (const std::optional<Measured> measured = PendingMeasures())
        return measured->ascent + (m_includeLeading ? Leading() : 0);
    return m_document->NodeAscent() + (m_includeLeading ? Leading() : 0);
}

int TKvEqLabel::Descent()
{
    if (ShowsText())
        return FontEngine::current().textMetrics(m_font).descent;
    if (const std::optional<Measured> measured = PendingMeasures())
        return measured->descent;
    return m_document->GetDescent();
}

QSize TKvEqLabel::MeasureContent()
{
    if (ShowsText())
        return FontEngine::current().textExtent(m_font, ShownText());
    if (const std::optional<Measured> measured = PendingMeasures())
        return QSize(measured->width, measured->height);
    standOneMarginLeft(*m_document);
    return QSize(m_document->GetWidth(), m_document->GetHeight());
}

QSize TKvEqLabel::GetContentSize()
{
    QSize size = MeasureContent();
    if (ShowsText()) {
        if (!m_includeLeading)
            size.rheight() -= FontEngine::current().textMetrics(m_font).internalLeading;
    } else if (m_includeLeading) {
        size.rheight() += Leading();
    }
    return size;
}

void TKvEqLabel::AdjustSize()
{
    updateGeometry();
    if (m_autoSize)
        resize(GetContentSize());
}

QSize TKvEqLabel::sizeHint() const
{
    return const_cast<TKvEqLabel*>(this)->GetContentSize();
}

void TKvEqLabel::Paint(Canvas& canvas)
{
    CanvasStateSaver saver(canvas);
    const QRect client = rect();
    if (!m_transparent) {
        canvas.setBrush(Brush(Color, BrushStyle::Solid));
        canvas.fillRect(0, 0, client.width(), client.height());
    }
    canvas.setBrush(Brush(Color, BrushStyle::Clear));
    Pen pen = canvas.pen();
    pen.setColor(m_font.color());
    canvas.setPen(pen);

    int x = 0;
    int y = 0;
    if (!(m_alignment & Qt::AlignLeft) || m_vAlignment != taTop) {
        const QSize size = MeasureContent();
        if (m_alignment & Qt::AlignRight)
            x = client.width() - size.width();
        else if (m_alignment & Qt::AlignHCenter)
            x = (client.width() - size.width()) / 2;
        if (m_vAlignment == taBottom)
            y = client.height() - size.height();
        else if (m_vAlignment == taMiddle)
            y = (client.height() - size.height()) / 2;
    }
    if (ShowsText()) {
        canvas.setFont(m_font);
        if (!m_includeLeading)
            y -= FontEngine::current().textMetrics(m_font).internalLeading;
        canvas.textOut(x, y, ShownText());
        return;
    }
    if (m_includeLeading)
        y += Leading();
    // A plain number or word still waiting to be read is drawn as the document draws the one
    // run it reads it into: in the document's font, the run's top one leading above the row's.
    if (m_textPending)
        if (const std::optional<QString> run = plainRun(*m_document, m_text)) {
            const Font& font = m_document->GetFont();
            canvas.setFont(font);
            Pen textPen = canvas.pen();
            textPen.setColor(font.color());
            canvas.setPen(textPen);
            canvas.textOut(x, y - EqTextMetrics(font).internalLeading, *run);
            return;
        }
    ReadPendingText();
    // The document stands one margin left of the label, so that its content starts at the
    // label's left edge (and what it places, such as answer controls, goes there too).
    const int margin = m_document->PercentOfEm(m_document->GetMargin());
    m_document->SetPosition(-margin, 0);
    CanvasOriginShift shift(canvas, x - margin, y);
    m_document->Draw(canvas);
}

void TKvEqLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PainterCanvas canvas(painter);
    Paint(canvas);
}

bool TKvEqLabel::event(QEvent* e)
{
    // Every widget made asks to be polished once the queue runs. A label not shown has nothing
    // to gain from it (it draws with its own font and colours) and is polished when it shows: a
    // long problem's values out of sight are not each polished in the meantime.
    if (e->type() == QEvent::PolishRequest && isHidden())
        return true;
    return QWidget::event(e);
}

void TKvEqLabel::changeEvent(QEvent* e)
{
    // Enabling or disabling tells assistive tools of the new state; with none listening the
    // label only repaints (finding the label's accessible interface is the costly part of
    // making a disabled label).
    if (e->type() == QEvent::EnabledChange && !QAccessible::isActive()) {
        update();
        return;
    }
    QWidget::changeEvent(e);
}

} // namespace rir
