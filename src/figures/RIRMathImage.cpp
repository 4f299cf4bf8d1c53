#include "figures/RIRMathImage.h"
#include "platform/LogCaught.h"

#include "equation/KvEqDocument.h"
#include "net/MathClient.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVReportHelper.h"
#include "platform/richview/RVStyle.h"
#include "problem/MathValueDisplay.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

#include <QFontMetrics>
#include <QPainter>

namespace rir {

QString StripHoldForm(const QString& text)
{
    static const QString Marker = QStringLiteral("HoldForm[");
    // Iterative over the text, recursive only into the held parts: the nesting of held
    // parts is bounded by the text's length, and each level works on a shorter text.
    QString result;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(Marker, from);
        if (at < 0) {
            result += QStringView(text).mid(from);
            return result;
        }
        result += QStringView(text).mid(from, at - from);
        const qsizetype start = at + Marker.size();
        int depth = 1;
        qsizetype i = start;
        for (; i < text.size(); ++i) {
            if (text[i] == u'[')
                ++depth;
            else if (text[i] == u']' && --depth == 0)
                break;
        }
        if (i >= text.size())
            return result;
        result += u'(' + StripHoldForm(text.mid(start, i - start)) + u')';
        from = i + 1;
    }
}

// ---- control ----

TMathImageControl::TMathImageControl(QWidget* parent) : QWidget(parent) {}

TMathImageControl::~TMathImageControl() = default;

void TMathImageControl::SetImage(const QImage* picture)
{
    setRefusedSize(QSize());
    if (picture) {
        // Shared, not copied: the placements of one picture hold one image.
        m_picture = *picture;
        resize(m_picture.size());
    } else {
        m_picture = QImage();
    }
    update();
}

void TMathImageControl::SetRefused(QSize size)
{
    m_picture = QImage();
    m_doc.reset();
    m_text.clear();
    setRefusedSize(size);
    resize(size);
    update();
}

void TMathImageControl::setRefusedSize(QSize size)
{
    m_refused = size;
    // Paper shows a refused picture as the crossed box, which costs nothing whatever its size.
    setProperty(TRVReportHelper::CrossedBoxProperty, !size.isEmpty());
}

void TMathImageControl::SetInterpretFunctions(bool on)
{
    m_interpretFunctions = on;
}

void TMathImageControl::SetEqFont(const Font& font)
{
    m_eqFont = font;
}

void TMathImageControl::SetText(const QString& text)
{
    auto doc = std::make_unique<TKvEqDocument>();
    if (m_eqFont)
        doc->SetFont(*m_eqFont);
    doc->SetInterpretFunctions(m_interpretFunctions);
    doc->SetText(text);
    doc->GetWidth();
    m_doc = std::move(doc);
    m_text = text;
    m_plain = false;
    setRefusedSize(QSize());
    fitSize();
}

void TMathImageControl::SetPlainText(const QString& text)
{
    m_doc.reset();
    m_text = text;
    m_plain = true;
    setRefusedSize(QSize());
    fitSize();
}

void TMathImageControl::fitSize()
{
    if (HasImage())
        return;
    resize(sizeHint());
    update();
}

QSize TMathImageControl::sizeHint() const
{
    QSize size;
    if (Refused())
        size = m_refused;
    else if (HasImage())
        size = m_picture.size();
    else if (m_doc)
        // Sized and drawn as an equation label is: the content from the left edge, the row's
        // margin left of it not counted, so the last glyph is not cut.
        size = QSize(m_doc->GetWidth(), m_doc->GetHeight());
    else {
        const QFontMetrics fm(font());
        size = QSize(fm.horizontalAdvance(m_text) + 1, fm.height());
    }
    return size.expandedTo(minimumSize());
}

std::optional<int> TMathImageControl::descent() const
{
    if (HasImage() || Refused())
        return -Offset;
    if (m_doc)
        return m_doc->GetDescent();
    return QFontMetrics(font()).descent();
}

void TMathImageControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!Transparent)
        p.fillRect(rect(), palette().window());
    if (HasImage()) {
        p.drawImage(0, 0, m_picture);
        return;
    }
    if (Refused()) {
        Graphic::drawPlaceholder(p, rect());
        return;
    }
    if (m_doc) {
        const int margin = m_doc->MarginPixels();
        m_doc->SetPosition(-margin, 0);
        p.translate(-margin, 0);
        PainterCanvas canvas(p);
        canvas.setBrush(rir::Brush(Qt::white, BrushStyle::Clear));
        m_doc->Draw(canvas);
        return;
    }
    p.drawText(QPoint(0, QFontMetrics(font()).ascent()), m_text);
}

// ---- object ----

TTDXMathImage::TTDXMathImage(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
{
    ElementName = QStringLiteral("mathimage");
}

TTDXMathImage::~TTDXMathImage() = default;

void TTDXMathImage::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    Plot = AttrToBool(element.getAttribute(u"plot"), false);
    Evaluate = AttrToBool(element.getAttribute(u"eval"), false);
    Expression = element.getAttribute(u"expr");
    Offset = AttrToInt(element.getAttribute(u"offset"), 0);
    PlotWidth = AttrToInt(element.getAttribute(u"plotwidth"), 0);
    PlotHeight = AttrToInt(element.getAttribute(u"plotheight"), 0);
    ForceImage = AttrToBool(element.getAttribute(u"forceimage"), false);
}

void TTDXMathImage::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    if (Evaluate)
        element.setAttribute(QStringLiteral("eval"), QStringLiteral("1"));
    if (Plot)
        element.setAttribute(QStringLiteral("plot"), QStringLiteral("1"));
    if (Offset != 0)
        element.setAttribute(QStringLiteral("offset"), QString::number(Offset));
    if (PlotWidth != 0)
        element.setAttribute(QStringLiteral("plotwidth"), QString::number(PlotWidth));
    if (PlotHeight != 0)
        element.setAttribute(QStringLiteral("plotheight"), QString::number(PlotHeight));
    if (ForceImage)
        element.setAttribute(QStringLiteral("forceimage"), QStringLiteral("1"));
    element.setAttribute(QStringLiteral("expr"), Expression);
}

QWidget* TTDXMathImage::CreateControl(TCustomRichView*, const QStringList&, const QString&)
{
    auto* control = new TMathImageControl();
    control->Offset = Offset;
    control->setEnabled(false);
    // In authoring view the image is a coloured box that stays visible even when empty.
    if (const TTDXProblem* problem = Problem(); problem && problem->AuthoringView) {
        control->Transparent = false;
        QPalette pal = control->palette();
        pal.setColor(QPalette::Window, color::toQColor(problem->AuthoringVarBackground));
        control->setPalette(pal);
        control->setMinimumSize(4, 10);
    }
    return control;
}

void TTDXMathImage::InitControl(TCustomRichView*, QWidget* widget, int&)
{
    auto* control = qobject_cast<TMathImageControl*>(widget);
    if (!control)
        return;
    TTDXProblem* problem = Problem();
    if (!m_client)
        m_client = std::make_unique<TMathClient>();
    TMathClient& client = *m_client;
    if (problem)
        problem->SetUpMathClient(client);
    client.SetEvaluate(Evaluate);
    client.SetPlot(Plot);
    client.SetPlotWidth(PlotWidth);
    client.SetPlotHeight(PlotHeight);
    const QString expr = problem ? problem->ExpandReferences(Expression, 6) : Expression;
    control->SetImage(nullptr);
    if (!Plot && !ForceImage) {
        const QString request = Evaluate ? expr : QStringLiteral("HoldForm[") + expr + u']';
        QString answer = client.Evaluate(request);
        if (!Evaluate)
            answer = StripHoldForm(answer);
        control->SetInterpretFunctions(true);
        try {
            control->SetText(problem ? problem->IntervalToMarkup(answer) : answer);
            return;
        } catch (const std::exception&) {
            // the picture follows
        }
    }
    // The server's picture is made under the document's budget; one it refused shows as the
    // framed placeholder of its size, the budget having said why.
    PictureBudget* budget = problem ? &problem->Pictures() : PictureBudget::current();
    const PictureBudget::Scope pictures(budget);
    // A picture the client holds for the expression answers without a request, and with it
    // what the account said of it.
    const bool repeat = client.ImageCachedFor(expr);
    const qint64 refusals = budget ? budget->refusals() : 0;
    const QImage* picture = client.GetImage(expr);
    if (!repeat)
        m_refused = budget && budget->refusals() > refusals ? budget->lastRefusedSize() : QSize();
    if (picture) {
        control->SetImage(picture);
        control->Offset = Offset;
        return;
    }
    if (!m_refused.isEmpty()) {
        control->SetRefused(m_refused);
        control->Offset = Offset;
        return;
    }
    // The error text is typeset like any other answer; only a text the equation reader
    // refuses shows as it is.
    const QString error = QStringLiteral("!!Error getting image from Pondrel");
    control->SetInterpretFunctions(false);
    try {
        control->SetText(error);
    } catch (const std::exception&) {
        control->SetPlainText(error);
    }
    if (problem) {
        problem->ShowError(QStringLiteral("MathImage %1 received an error sending the following syntax:").arg(Name()));
        problem->ShowError(expr);
    }
}

void TTDXMathImage::RegisterMathValueDisplay()
{
    TTDXMathValueDisplay& display = TTDXMathValueDisplay::instance();
    display.Create = [](TCustomRichView* view, TTDXProblem*) -> QWidget* {
        auto* control = new TMathImageControl();
        control->setEnabled(false);
        if (view && view->style() && view->style()->textStyleCount() > 0)
            control->SetEqFont(view->style()->textStyle(0).logicalFont());
        return control;
    };
    display.Fill = [](TTDXProblem* problem, QWidget* control, const QString& valueText) {
        // A math image of no holder, for the problem, shows the value once and is gone.
        TTDXMathImage image(nullptr);
        image.SetProblem(problem);
        image.Expression = valueText;
        int shift = 0;
        image.InitControl(nullptr, control, shift);
    };
}

void TTDXMathImage::LetGoOfDecodedPictures()
{
    if (m_client)
        m_client->LetGoOfImage();
}

void TTDXMathImage::PaintControl(TTDXControlInfo& info, QImage& bitmap)
{
    // The page draws the picture the control shows, the one image the document's account
    // holds for it, into the control's place. No copy is made: a page asks for at least a
    // pixel of paper per pixel of the control, so the picture is never larger than what lands
    // on paper, and the placements of one picture go to paper as one image.
    const auto* control = qobject_cast<TMathImageControl*>(info.Control.data());
    if (control && control->HasImage() && control->Transparent && control->size() == control->Image().size()
        && control->Image().devicePixelRatio() == 1) {
        bitmap = control->Image();
        return;
    }
    TTDXNamedObject::PaintControl(info, bitmap);
}

void TTDXMathImage::GetPropertyValue(const QString& propName, Value& value)
{
    if (propName.isEmpty()) {
        value = Value::fromText(Expression);
        return;
    }
    TTDXNamedObject::GetPropertyValue(propName, value);
}

bool TMathImageControl::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
