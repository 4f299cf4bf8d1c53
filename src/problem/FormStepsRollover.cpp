#include "problem/FormStepsRollover.h"

#include "platform/Color.h"
#include "platform/richview/RVStyle.h"
#include "platform/ui/UiService.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRMessage.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/TDXFramePanel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace rir {

namespace {
constexpr TColor RolloverColor = 12320767; // a light yellow
}

TfrmStepsRollover::TfrmStepsRollover(QWidget* owner, TTDXMessage* message)
    : QWidget(owner ? owner->window() : nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::WindowTransparentForInput),
      Message(message)
{
    setObjectName(QStringLiteral("frmStepsRollover"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, color::toQColor(RolloverColor));
    setPalette(p);

    TTDXProblem* problem = message ? message->Problem() : nullptr;
    TextPanel = new TTDXFramePanel(this);
    TextPanel->SetProblem(problem);
    TextPanel->setPalette(p);
    TextPanel->SetBorderColor(RolloverColor);
    TextPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    measure();
    Current = -1;
    if (message) {
        WidthChars = message->Width;
        // The text's width is known before the steps go in, so that they wrap as shown.
        TextPanel->SetBounds(5, 5, CharWidth * std::max(20, WidthChars), LineHeight);
        for (const QString& name : message->Steps) {
            TTDXStep* step = problem ? problem->FindStep(name) : nullptr;
            if (step)
                TextPanel->AppendText(*step, nlNextLine);
            else
                TextPanel->AppendText(MissingStepText(name), nlNextLine);
            ++Current;
        }
    }
    resizeToContent();
}

TfrmStepsRollover::~TfrmStepsRollover() = default;

QString TfrmStepsRollover::MissingStepText(const QString& name)
{
    return QStringLiteral("<rvxml><document><text>") + TextToRVXML(QStringLiteral("Step with the name ") + name
                                                                   + QStringLiteral(" can not be found."))
        + QStringLiteral("</text></document></rvxml>");
}

void TfrmStepsRollover::measure()
{
    TTDXProblem* problem = Message ? Message->Problem() : nullptr;
    const TRVStyle& sheet = problem && problem->StyleSheet() ? *problem->StyleSheet() : TTDXProblem::DefaultStyleSheet();
    const QFontMetrics fm(sheet.textStyleCount() > 0 ? sheet.textStyle(0).font() : font());
    CharWidth = std::max(1, fm.horizontalAdvance(QStringLiteral("x")));
    LineHeight = std::max(1, fm.height());
}

void TfrmStepsRollover::resizeToContent()
{
    const int textWidth = CharWidth * std::max(20, Message ? Message->Width : WidthChars);
    TextPanel->SetBounds(5, 5, textWidth, std::max(1, TextPanel->height()));
    const int content = TextPanel->GetContentHeight();
    TextPanel->SetBounds(5, 5, textWidth, content);
    const QRect screen = ui::UiService::current().screenGeometry(pos());
    const int clientHeight = std::min(content + 10, screen.height());
    resize(textWidth + 10, clientHeight);
    if (content + 10 > clientHeight)
        TextPanel->SetBounds(5, 5, textWidth, clientHeight - 10);
    TextPanel->AdjustScrollBar(false);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), CornerSize - 2, CornerSize - 2);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TfrmStepsRollover::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), CornerSize, CornerSize);
}

} // namespace rir
