/*
 * Shows a tooltip-like hint window with the caption "You answered" followed by the response drawn
 * as an equation. The constructor builds the caption label and the equation label. SetResponse
 * replaces the equation text; if parsing fails, it reports the error and shows "!ERROR" instead.
 * LayoutHint must run after every text change, because it places the labels, resizes the window
 * and sets the rounded mask. It also stores the m_shape and m_corner values that paintEvent draws
 * with, and ShowAt relies on the resulting size.
 */
#include "equation/FormResponseHint.h"

#include "platform/Exception.h"
#include "platform/fonts/FontEngine.h"
#include "platform/ui/UiService.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace rir {

const QColor TfrmResponseHint::BackColor = QColor(255, 255, 187);

TfrmResponseHint::TfrmResponseHint(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // Together with the window flags, these settings keep the hint from taking focus or mouse
    // input, so showing it does not disturb the widget being answered.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(126, 42);

    // Times New Roman 13 pixels high.
    const Font font(QStringLiteral("Times New Roman"), 10);

    m_lblStatic = new TKvEqLabel(this);
    m_lblStatic->SetTextMode(true);
    m_lblStatic->SetIncludeLeading(true);
    m_lblStatic->SetEqFont(font);
    m_lblStatic->SetText(QStringLiteral("You answered  "));

    m_eqlResponse = new TKvEqLabel(this);
    TKvEqDocument* doc = m_eqlResponse->EqDocument();
    doc->SetItalicizeVariables(false);
    doc->SetUseSymbolFont(false);
    doc->NumberCOlor = QColor(0, 0, 255);
    doc->VarCOlor = QColor(255, 0, 255);
    doc->UnMatchedParenColor = QColor(255, 0, 0);
    doc->AllowCommaNumbers = true;
    doc->SetInterpretFunctions(false);
    doc->Authoring = false;
    doc->SetFunctionList({QStringLiteral("abs"), QStringLiteral("arccos"), QStringLiteral("arccosh"),
                          QStringLiteral("arcsin"), QStringLiteral("arcsinh"), QStringLiteral("arctan"),
                          QStringLiteral("arctanh"), QStringLiteral("cos"), QStringLiteral("cosh"),
                          QStringLiteral("e"), QStringLiteral("exp"), QStringLiteral("i"), QStringLiteral("ln"),
                          QStringLiteral("log"), QStringLiteral("sin"), QStringLiteral("sinh"),
                          QStringLiteral("tan"), QStringLiteral("tanh")});
    doc->Editable = true;
    m_eqlResponse->SetEqFont(font);
    m_eqlResponse->SetText(QStringLiteral("nothing"));
    // Laying out the "nothing" text gives the hint a size, shape and mask before the first
    // SetResponse.
    LayoutHint();
}

void TfrmResponseHint::SetInterpretFunctions(bool on)
{
    m_eqlResponse->EqDocument()->SetInterpretFunctions(on);
}

void TfrmResponseHint::SetResponse(const QString& text)
{
    // Returning early on unchanged text avoids parsing again and repeating the error box for the
    // same bad text.
    if (text == m_response)
        return;
    m_response = text;
    try {
        m_eqlResponse->SetText(text);
    } catch (const std::exception& e) {
        ui::UiService::current().messageBox(
            QStringLiteral("Error parsing expression:%1\r\n%2").arg(text, exceptionText(e)), QString(),
            ui::MessageType::Error, ui::MessageButtons::Ok);
        try {
            m_eqlResponse->SetText(QStringLiteral("!ERROR"));
        } catch (const std::exception&) {
            // The label shows its own error text.
        }
    }
    LayoutHint();
}

void TfrmResponseHint::LayoutHint()
{
    const QSize caption = m_lblStatic->GetContentSize();
    const QSize equation = m_eqlResponse->GetContentSize();
    // The shape is inset by 1 pixel inside the window and padded by 10 pixels. The window itself
    // is made 2 pixels larger than the shape below.
    m_shape = QRect(1, 1, caption.width() + equation.width() + 10, equation.height() + 10);
    // The caption's baseline on the equation's baseline.
    const int captionAscent = FontEngine::current().textMetrics(m_lblStatic->EqFont()).ascent;
    // A label in error has no laid-out document node, so the label's own ascent is used instead.
    const int eqAscent = m_eqlResponse->EqError() ? m_eqlResponse->Ascent() : m_eqlResponse->EqDocument()->NodeAscent();
    // The caption is shifted down by the difference in ascents so both baselines line up: an
    // equation ascent of 15 and a caption ascent of 11 put the caption at y 10.
    m_lblStatic->move(6, eqAscent - captionAscent + 6);
    m_lblStatic->resize(caption);
    // The equation is placed 1 pixel to the right of the caption.
    m_eqlResponse->move(6 + caption.width() + 1, 6);
    m_eqlResponse->resize(equation);
    const int w = m_shape.width() + 2;
    const int h = m_shape.height() + 2;
    resize(w, h);
    // For a 130 by 30 window, m_corner is 7, and both the mask and the painted outline use a
    // radius of 3.5.
    m_corner = std::min(w, h) / 4;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w + 1, h + 1), m_corner / 2.0, m_corner / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    update();
}

void TfrmResponseHint::ShowAt(const QPoint& globalPos)
{
    // The position is adjusted using the current size, so the layout must already be done.
    move(ui::keptOnScreen(globalPos, size(), ui::UiService::current().availableGeometry(globalPos)));
    show();
}

void TfrmResponseHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setBrush(BackColor);
    const qreal r = m_corner / 2.0;
    // The half-pixel inset centres the 1-pixel antialiased pen on whole pixels inside the shape.
    painter.drawRoundedRect(QRectF(m_shape).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

} // namespace rir
