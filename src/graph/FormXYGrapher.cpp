/*
 * Builds and runs a dialog around one graph control. The constructor creates a button strip, a
 * white graph panel holding the graph, and a status strip with a prompt label and a coordinate
 * label. LayoutPanels places all of them from the dialog size after every resize or state change.
 * SetPlotPoint creates or frees the point cursor and installs or clears the graph's key, mouse and
 * click handlers. Those handlers lead into BlobMouseDown, GraphKeyDown and CursorMoved, which move
 * the cursor from mode 0 to mode 1, close the dialog or rewrite the coordinates. The prompt is
 * rebuilt from the cursor's mode and the graph's selected blob whenever either may change.
 */
#include "graph/FormXYGrapher.h"
#include "platform/LogCaught.h"

#include "equation/KvEqLabel.h"
#include "graph/FormatFloat.h"
#include "graph/GraphObjectFactory.h"
#include "graph/TDXXYGraphControl.h"
#include "graph/TDXXYPointCursor.h"
#include "utils/KvStrUtils.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace rir {

namespace {

const QColor FormColor(120, 147, 195);
const QColor StatusGrey(154, 154, 154);

// An OK or Cancel button: a pale yellow rounded face with its caption.
class GrapherButton : public QAbstractButton {
public:
    // The fixed 92 by 25 size is what LayoutButtons centres by. WA_Hover makes Qt repaint on mouse
    // enter and leave, so the underMouse() shading follows the pointer. NoFocus keeps keyboard
    // focus on the graph, where Enter is handled.
    GrapherButton(const QString& caption, QWidget* parent) : QAbstractButton(parent)
    {
        setText(caption);
        resize(92, 25);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The half-pixel inset puts the 1-pixel antialiased outline inside the widget instead of
        // half clipped at its edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The pressed state is tested before hover, so a pressed button under the mouse shows the
        // darker face.
        QColor face(255, 255, 217);
        if (isDown())
            face = face.darker(112);
        else if (underMouse())
            face = QColor(255, 255, 235);
        p.setPen(QPen(QColor(60, 78, 120), 1));
        p.setBrush(face);
        p.drawRoundedRect(r, 6, 6);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(40, 52, 90));
        // While pressed, the caption shifts one pixel right and down.
        p.drawText(rect().translated(isDown() ? 1 : 0, isDown() ? 1 : 0), Qt::AlignCenter, text());
    }
};

} // namespace

TFrmXYGrapher::TFrmXYGrapher(QWidget* parent) : QDialog(parent)
{
    resize(366, 398);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FormColor);
    setPalette(pal);
    setAutoFillBackground(true);

    // Both buttons live in the bottom strip and end the dialog through done(), with Accepted or
    // Rejected.
    pnlButtons = new QWidget(this);
    btnOK = new GrapherButton(QStringLiteral("OK"), pnlButtons);
    btnCancel = new GrapherButton(QStringLiteral("Cancel"), pnlButtons);
    connect(btnOK, &QAbstractButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QAbstractButton::clicked, this, [this] { done(QDialog::Rejected); });

    pnlGraph = new QWidget(this);
    pnlGraph->setAutoFillBackground(true);
    QPalette white = pnlGraph->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlGraph->setPalette(white);
    pnlGraph->setMinimumSize(316, 300);

    m_graph = new TTDXXYGraphControl(pnlGraph);
    m_graph->SetColor(clWhite);
    m_graph->show();

    // The status strip is a child of the graph panel, not the dialog. When it is visible,
    // LayoutPanels shortens the graph by the strip's 14 rows so the strip sits below it.
    pnlStatus = new QWidget(pnlGraph);
    pnlStatus->setAutoFillBackground(true);
    pnlStatus->setPalette(white);
    lblPrompt = new QLabel(pnlStatus);
    QPalette grey = lblPrompt->palette();
    grey.setColor(QPalette::WindowText, StatusGrey);
    lblPrompt->setPalette(grey);
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(10);
    lblPrompt->setFont(small);
    lblPos = new TKvEqLabel(pnlStatus);
    Font posFont = lblPos->EqFont();
    posFont.setName(QStringLiteral("Arial"));
    posFont.setSize(8);
    posFont.setColor(StatusGrey);
    lblPos->SetEqFont(posFont);
    TKvEqDocument* doc = lblPos->EqDocument();
    doc->SetItalicizeVariables(false);
    doc->SetUseSymbolFont(false);
    doc->SetColorCoding(true);
    doc->NumberCOlor = QColor(0, 0, 255);
    doc->UnMatchedParenColor = QColor(255, 0, 0);
    doc->AllowCommaNumbers = true;
    doc->SetInterpretFunctions(false);
    lblPos->SetAlignment(Qt::AlignRight);
    lblPos->SetAutoSize(true);
    // A plain grapher shows only the graph and OK. The status strip and Cancel appear only through
    // SetPlotPoint(true).
    pnlStatus->hide();
    btnCancel->hide();
    LayoutPanels();
}

TFrmXYGrapher::~TFrmXYGrapher() = default;

void TFrmXYGrapher::LayoutPanels()
{
    const int w = width(), h = height();
    // Example at the initial 366 by 398: the button strip is at y 361 and 37 high. The graph panel
    // is at (11,16) and 346 by 329, since its bottom is 398 - 37 - 16 = 345. With the status strip
    // shown, the graph gets 315 rows and the strip the last 14.
    pnlButtons->setGeometry(0, h - ButtonsHeight, w, ButtonsHeight);
    const int top = FrameTop, bottom = h - ButtonsHeight - FrameBottom;
    pnlGraph->setGeometry(FrameLeft, top, std::max(0, w - FrameLeft - FrameRight), std::max(0, bottom - top));
    const int gw = pnlGraph->width(), gh = pnlGraph->height();
    // isVisibleTo reads the strip's own shown or hidden state relative to the panel, so this works
    // before the dialog itself is visible.
    const int statusHeight = pnlStatus->isVisibleTo(pnlGraph) ? 14 : 0;
    pnlStatus->setGeometry(0, gh - 14, gw, 14);
    m_graph->setGeometry(0, 0, gw, gh - statusHeight);
    // The coordinate label sits at the right and is at least 27 pixels wide. It auto-sizes to its
    // text, and the prompt takes whatever width remains.
    const int posWidth = std::max(27, lblPos->width());
    lblPos->setGeometry(gw - posWidth, 0, posWidth, 14);
    lblPrompt->setGeometry(0, 0, gw - posWidth, 14);
    LayoutButtons();
}

void TFrmXYGrapher::LayoutButtons()
{
    // OK alone, or OK and Cancel with a 10-pixel gap, is centred as one group. In a 366-wide strip
    // the pair is 194 wide: OK goes to x 86, Cancel to x 188, both at y (37 - 25) / 2 = 6.
    int w = btnOK->width();
    if (btnCancel->isVisibleTo(pnlButtons))
        w += 10 + btnCancel->width();
    btnOK->move((pnlButtons->width() - w) / 2, (ButtonsHeight - btnOK->height()) / 2);
    if (btnCancel->isVisibleTo(pnlButtons))
        btnCancel->move(btnOK->x() + btnOK->width() + 10, btnOK->y());
}

void TFrmXYGrapher::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutPanels();
}

void TFrmXYGrapher::paintEvent(QPaintEvent*)
{
    // The white frame around the graph, rounded at its outer corners.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // At 366 by 398 the frame is (3,4) and 360 by 357. It reaches 8 pixels left of the graph
    // panel, 12 above, 6 right, and down to the top of the button strip.
    const QRect frame(FrameLeft - 8, 4, width() - FrameLeft - FrameRight + 14, height() - ButtonsHeight - 4);
    p.setPen(QPen(QColor(88, 112, 160), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void TFrmXYGrapher::showEvent(QShowEvent* event)
{
    // Centred on the window that opened it.
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect r = owner->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    // Focus goes to the graph after the base show, so arrow keys and Enter reach the graph and its
    // installed key handler.
    QDialog::showEvent(event);
    m_graph->setFocus();
    UpdatePrompt();
}

void TFrmXYGrapher::SetShowPosition(bool on)
{
    // Only visibility changes here. CursorMoved returns early while the label is hidden, so
    // PositionText keeps its last value.
    lblPos->setVisible(on);
}

void TFrmXYGrapher::SetPlotPoint(bool on)
{
    // An unchanged state returns at once, so a second cursor is never created and the handlers are
    // not installed twice.
    if (on == PlotPoint())
        return;
    if (on) {
        m_pointCursor = TTDXXYPointCursor::Create(m_graph);
        m_pointCursor->SetVisible(true);
        m_pointCursor->OnMoved = [this](TKvGraphBlob&, double& x, double& y, int) { CursorMoved(x, y); };
        m_pointCursor->OnFocusGained = [this](TKvGraphBlob&) { UpdatePrompt(); };
        m_pointCursor->OnFocusLost = [this](TKvGraphBlob&) { UpdatePrompt(); };
        m_graph->OnKeyDown = [this](TKvCustomGraph&, int& key, TKvShiftState) { GraphKeyDown(key); };
        m_graph->OnMouseDown = [this](TKvCustomGraph&, Qt::MouseButton, TKvShiftState, int, int) {
            BlobMouseDown();
        };
        // A click on the plot area becomes a tracking move of the cursor to the clicked graph
        // coordinates.
        m_graph->OnPlotClick = [this](TKvCustomGraph&, double x, double y) {
            if (m_pointCursor)
                m_pointCursor->Moved(bsTracking, x, y);
        };
        pnlStatus->show();
        btnCancel->show();
    } else {
        // The member is cleared before the free, so PlotPoint() is false and the handlers that
        // test m_pointCursor see null from here on.
        TTDXXYPointCursor* c = std::exchange(m_pointCursor, nullptr);
        Component::free(c);
        // The graph manager's own handlers are not put back.
        m_graph->OnKeyDown = nullptr;
        m_graph->OnMouseDown = nullptr;
        m_graph->OnPlotClick = nullptr;
        pnlStatus->hide();
        btnCancel->hide();
    }
    // Layout is redone because the status strip changes the graph's height and Cancel changes the
    // button placement.
    LayoutPanels();
    UpdatePrompt();
}

void TFrmXYGrapher::BlobMouseDown()
{
    // A press anywhere on the graph in mode 0 switches the cursor to mode 1 and deselects it.
    // Presses in any other mode do nothing here.
    if (m_pointCursor && m_pointCursor->Mode() == 0) {
        m_pointCursor->SetMode(1);
        m_pointCursor->SetSelected(false);
        UpdatePrompt();
    }
}

void TFrmXYGrapher::GraphKeyDown(int& key)
{
    // Enter in mode 0 does what a mouse press does; Enter in mode 1 accepts the dialog. Return,
    // Enter and Delete are all zeroed in the by-reference key once handled.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_pointCursor) {
            if (m_pointCursor->Mode() == 0) {
                m_pointCursor->SetMode(1);
                m_pointCursor->SetSelected(false);
                UpdatePrompt();
            } else if (m_pointCursor->Mode() == 1) {
                done(QDialog::Accepted);
            }
        }
        key = 0;
    } else if (key == Qt::Key_Delete) {
        key = 0;
    }
}

QString TFrmXYGrapher::PromptText() const
{
    // Four cases: no cursor gives an empty prompt, mode 0 asks for a click, the cursor being the
    // graph's selected blob allows arrow keys, and otherwise the point must be selected first.
    if (!m_pointCursor)
        return {};
    if (m_pointCursor->Mode() == 0)
        return QStringLiteral(" Click on the graph to plot a point.");
    if (m_graph->SelectedBlob() == m_pointCursor)
        return QStringLiteral(" Click on the graph or use the arrow keys to plot a point.");
    return QStringLiteral(" Click on the point to select it.");
}

void TFrmXYGrapher::UpdatePrompt()
{
    // Without a cursor the prompt label keeps its text; it is hidden with the status strip then.
    if (m_pointCursor)
        lblPrompt->setText(PromptText());
}

QString TFrmXYGrapher::FormatValue(double v) const
{
    // The fallback "##0.##" writes 2.5 as "2.5", -1 as "-1", 0.004 as "0" and 1234.567 as
    // "1234.57", without grouping.
    if (!NumberFormat.isEmpty())
        return FormatNumberLike(NumberFormat, v);
    return FormatFloat(u"##0.##", v);
}

void TFrmXYGrapher::CursorMoved(double x, double y)
{
    // The coordinates are formatted only while the position label is shown.
    if (!lblPos->isVisibleTo(pnlStatus))
        return;
    m_positionText = QStringLiteral("(") + FormatValue(x) + QStringLiteral(",") + FormatValue(y) + QStringLiteral(") ");
    try {
        lblPos->SetText(m_positionText);
    } catch (...) {
        // The label shows its error text; the position is kept.
    }
    // The auto-sized label may have changed width, so the prompt and the label are laid out again.
    LayoutPanels();
}

bool TFrmXYGrapher::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QDialog::event(e); });
}

} // namespace rir
