/*
 * Builds the sketch grapher's drawing dialog, the popup that compares a finished answer with the
 * correct one, and the button that opens the drawing. The dialog places its panels by hand from
 * its own size in layoutPanels, which runs at construction, on every resize and when the OK/Cancel
 * bar is shown. The graph manager's callbacks drive the prompt text, the pointer position, the
 * palette buttons and the dialog's own OnObjectsChanged, OnSelectionChanged and OnHelp hooks. The
 * button draws a "Draw graph" face until SetFinishedFace turns it into a check or a cross; from
 * then on, hovering it shows the popup.
 */
#include "graphobjects/FormSDGrapher.h"
#include "platform/LogCaught.h"

#include "graph/FormGraphPalette.h"
#include "graph/GraphManager.h"
#include "graph/KvCaptionButtons.h"
#include "graph/TDXXYGraphControl.h"
#include "graphobjects/SDGrapher.h"
#include "problem/RIRResources.h"
#include "platform/ui/UiService.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

namespace rir {

// Gives a fresh graph control its look: a white background with a grid, equal scales on both axes,
// and each axis running from -10 to 10 with a tick at every unit and an arrow at its maximum end.
void TfrmSDGrapher::SetDefaultGraph(TTDXXYGraphControl& graph)
{
    const QString titleFontName = QStringLiteral("Times New Roman");
    graph.SetColor(clWhite);
    graph.SetShowGrid(true);
    graph.SetIsotropic(true);
    graph.SetTitleFont(Font(titleFontName, 10));
    graph.SetShowOutline(false);
    graph.SetTitlePosition(tpBottom);
    // All three bytes are 204, a light grey, so the byte order of the colour value does not
    // matter.
    graph.SetGridColor(204 | (204 << 8) | (204 << 16));
    for (TKvGraphAxis* axis : {&graph.AxisX(), &graph.AxisY()}) {
        axis->SetRange(-10, 10);
        axis->SetTickSpacing(1);
        axis->SetLabelSpacing(-1);
        axis->SetShowMaxArrow(true);
        // The label font becomes Arial but keeps its current size when that is positive; a size of
        // 0 or less becomes 8.
        axis->SetLabelFont(Font(QStringLiteral("Arial"), axis->LabelFont().size() > 0 ? axis->LabelFont().size() : 8));
        axis->SetTitleFont(Font(titleFontName, 9));
        axis->SetTickStyle(tkNormal);
        // 64 in every byte: a dark grey for the axis lines.
        axis->SetColor(64 | (64 << 8) | (64 << 16));
    }
}

namespace {
const QColor WindowColor(120, 147, 195);
const QColor HintColor(255, 255, 217);
const QColor StatusTextColor(154, 154, 154);

// The faces of the three size buttons, 14 by 12: a window filling the face (maximised), a
// big window and a small one, each with its title band.
std::vector<QPixmap> sizeButtonFaces()
{
    // Each rectangle is outlined one pixel inside its edges, so the outline stays within it; for
    // example, QRect(1, 1, 12, 10) becomes (1, 1, 11, 9), whose one-pixel pen covers pixels 1 to
    // 12 across and 1 to 10 down. The 2-pixel filled band on top is the title bar.
    const QRect windows[] = {QRect(1, 1, 12, 10), QRect(2, 2, 10, 8), QRect(4, 4, 6, 5)};
    std::vector<QPixmap> faces;
    for (const QRect& w : windows) {
        QPixmap face(14, 12);
        face.fill(Qt::transparent);
        QPainter p(&face);
        p.setPen(QColor(0, 0, 0));
        p.drawRect(w.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(w.left(), w.top(), w.width(), 2), QColor(0, 0, 0));
        faces.push_back(face);
    }
    return faces;
}
} // namespace

// ---------------------------------------------------------------- drawing window

TfrmSDGrapher::TfrmSDGrapher(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Graph Window"));
    // The title bar shows no system buttons; the window is sized through the caption strip's
    // buttons instead.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WindowColor);
    setPalette(pal);

    pnlPrompt = new QWidget(this);
    pnlPrompt->setAutoFillBackground(true);
    QPalette white = pnlPrompt->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlPrompt->setPalette(white);
    lblPrompt = new QLabel(pnlPrompt);
    lblPrompt->setWordWrap(true);
    lblPrompt->setFont(QFont(QStringLiteral("Arial"), 9));
    lblPos = new QLabel(QStringLiteral("(0,0)"), pnlPrompt);
    QFont bold(QStringLiteral("Arial"), 9);
    bold.setBold(true);
    lblPos->setFont(bold);
    lblPos->setAlignment(Qt::AlignRight | Qt::AlignBottom);

    pnlGraph = new QWidget(this);
    pnlGraph->setAutoFillBackground(true);
    pnlGraph->setPalette(white);
    // This minimum on the graph panel limits how small the drawing area can get.
    pnlGraph->setMinimumSize(316, 300);
    m_graph = new TTDXXYGraphControl(pnlGraph);
    SetDefaultGraph(*m_graph);
    m_graph->show();
    // A white band under the graph, in grey text.
    pnlStatus = new QWidget(pnlGraph);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    pnlStatus->setAutoFillBackground(true);
    QPalette status = white;
    status.setColor(QPalette::WindowText, StatusTextColor);
    pnlStatus->setPalette(status);
    pnlStatus->show();

    TGraphManager* manager = m_graph->Manager();
    // No drawing tool is active until the student picks one on the palette.
    manager->SetCurrentTool(gtNone);
    manager->OnPromptChange = [this](TGraphManager&) { UpdatePrompt(); };
    m_graph->OnObjectsChange = [this](TGraphManager&) {
        // The palette's buttons are refreshed only while the palette is visible.
        if (m_palette && m_palette->isVisible())
            m_palette->UpdateButtons();
        if (OnObjectsChanged)
            OnObjectsChanged();
    };
    manager->OnObjectModified = [this](TGraphManager&) {
        if (OnSelectionChanged)
            OnSelectionChanged();
    };

    // A child of the dialog that layoutPanels right-aligns against the palette column, just below
    // the caption strip.
    m_palette = new TfrmGraphPalette(this);
    m_palette->SetVertical(true);
    m_palette->SetManager(manager);
    m_palette->OnPositionChange = [this](TGraphManager&) { UpdatePosition(); };
    m_palette->OnHelpClick = [this](TfrmGraphPalette&) {
        if (OnHelp)
            OnHelp();
    };
    m_palette->show();

    // The caption strip: the window's colour, the size buttons at its right end with the
    // pictures of the "Caption Buttons" list (the third list of the window's images).
    KvCaptionButtons1 = new TKvCaptionButtons(this);
    KvCaptionButtons1->setObjectName(QStringLiteral("KvCaptionButtons1"));
    KvCaptionButtons1->setFixedHeight(CaptionHeight);
    KvCaptionButtons1->StripColor = color::fromQColor(WindowColor);
    // The faces go into the third image list, which SetListIndex(2) selects; button i uses face i,
    // so index 0 is maximise, 1 big and 2 normal.
    KvCaptionButtons1->ImageList = {{}, {}, sizeButtonFaces()};
    KvCaptionButtons1->SetListIndex(2);
    static const char* const sizes[] = {"Maximize", "Medium", "Normal"};
    static const char* const hints[] = {"Maximize Window", "Big", "Normal"};
    for (int i = 0; i < 3; ++i) {
        TKvCaptionButton& b = KvCaptionButtons1->Add();
        b.Name = QString::fromLatin1(sizes[i]);
        b.Hint = QString::fromLatin1(hints[i]);
        b.ShowHint = true;
        b.ImageIndex = i;
        b.PressedImageIndex = -1;
        b.OverImageIndex = -1;
    }
    KvCaptionButtons1->OnClick = [this](TKvCaptionButtons&, int index) { SizeButtonClick(index); };

    pnlButtons = new QWidget(this);
    // Hidden until ShowButtons; while it is hidden, layoutPanels gives the bar zero height and the
    // graph takes its space.
    pnlButtons->hide();
    btnOK = new QPushButton(QStringLiteral("OK"), pnlButtons);
    btnOK->setFixedSize(93, 25);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlButtons);
    btnCancel->setFixedSize(92, 25);
    for (QPushButton* b : {btnOK, btnCancel}) {
        // With auto-default off, neither button acts as a default button, so Enter goes to
        // keyPressEvent rather than clicking one of them.
        b->setAutoDefault(false);
        QPalette bp = b->palette();
        bp.setColor(QPalette::Button, HintColor);
        b->setPalette(bp);
    }
    // The size grip at the right end of the bottom bar.
    StatusBar1 = new QStatusBar(pnlButtons);
    StatusBar1->setSizeGripEnabled(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    UpdatePrompt();
    // The window is never taller than the screen's available area.
    setMaximumHeight(ui::UiService::current().availableGeometry().height());
    resize(NormalWidth, NormalHeight);
    layoutPanels();
}

TfrmSDGrapher::~TfrmSDGrapher() = default;

TGraphManager* TfrmSDGrapher::DrawingManager() const
{
    return m_graph->Manager();
}

void TfrmSDGrapher::ShowButtons()
{
    pnlButtons->show();
    layoutPanels();
}

void TfrmSDGrapher::SetToolKeywords(const QString& text)
{
    m_palette->SetToolKeywords(text);
}

void TfrmSDGrapher::UpdatePrompt()
{
    lblPrompt->setText(DrawingManager()->GetPromptText());
}

void TfrmSDGrapher::UpdatePosition()
{
    lblPos->setText(DrawingManager()->GetPositionText());
    // Painted at once instead of waiting for the next paint.
    lblPos->repaint();
}

// Index 0 maximises the window; any other index first returns it to normal state so the resize
// takes effect. Index 1 gives the medium size and every other index the normal size. The window is
// then pulled back onto its screen, keeping its top-left corner where possible.
void TfrmSDGrapher::SizeButtonClick(int index)
{
    if (index == 0) {
        showMaximized();
        return;
    }
    showNormal();
    if (index == 1)
        resize(MediumWidth, MediumHeight);
    else
        resize(NormalWidth, NormalHeight);
    FitOnScreen(frameGeometry().topLeft());
}

void TfrmSDGrapher::FitOnScreen(QPoint at)
{
    // The window lies fully on its screen, frame and all; on a small or scaled screen it is no
    // larger than the screen, so that its OK and Cancel show.
    ui::fitOnScreen(this, at, parentWidget());
}

// Enter with the selection tool active and nothing selected accepts the dialog. Any other Enter
// goes to the drawing as Return with no modifiers. All other keys go to QDialog, where Escape
// rejects.
void TfrmSDGrapher::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && DrawingManager()->ToolNumber() == gtSelect && !DrawingManager()->GetSelectedObject()) {
        event->accept();
        done(QDialog::Accepted);
        return;
    }
    if (enter) {
        // Enter belongs to the drawing (the selection tool drops its selection).
        int key = Qt::Key_Return;
        DrawingManager()->GraphKeyDown(key, {});
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmSDGrapher::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutPanels();
}

// With the bar hidden, buttons is 0 and the bar gets zero height at the bottom edge. The main area
// then runs from CaptionHeight down to 16 pixels above the bottom, and from PaletteColumn to 9
// pixels short of the right edge. The std::max calls keep sizes at zero or more when the window is
// very small.
void TfrmSDGrapher::layoutPanels()
{
    const int w = width(), h = height();
    const int buttons = pnlButtons->isHidden() ? 0 : ButtonsHeight;
    pnlButtons->setGeometry(0, h - buttons, w, buttons);
    StatusBar1->setGeometry(std::max(0, w - GripWidth), 0, GripWidth, buttons);
    KvCaptionButtons1->setGeometry(0, 0, w, CaptionHeight);
    const int left = PaletteColumn, top = CaptionHeight, right = 9, bottom = 16;
    const QRect main(left, top, std::max(0, w - left - right), std::max(0, h - buttons - top - bottom));
    pnlPrompt->setGeometry(main.left(), main.top(), main.width(), PromptHeight);
    lblPrompt->setGeometry(20, 0, std::max(0, main.width() - 90), PromptHeight);
    // The position label takes the last 70 pixels of the prompt band, 66 of them wide, and the
    // prompt text ends 90 pixels short of the band's right edge.
    lblPos->setGeometry(main.width() - 70, 0, 66, PromptHeight);
    pnlGraph->setGeometry(main.left(), main.top() + PromptHeight, main.width(),
                          std::max(0, main.height() - PromptHeight));
    const int status = pnlStatus->isHidden() ? 0 : StatusHeight;
    m_graph->setGeometry(0, 0, pnlGraph->width(), std::max(0, pnlGraph->height() - status));
    pnlStatus->setGeometry(0, pnlGraph->height() - status, pnlGraph->width(), status);
    m_palette->move(PaletteColumn - m_palette->width(), CaptionHeight + 4);
    pnlButtonsResize();
}

// Example: OK is 93 and Cancel 92 wide with a 60-pixel gap, so total is 245. On a 600-pixel bar, x
// is PaletteColumn + (600 - PaletteColumn - 245) / 2, and OK starts 152 pixels after Cancel.
void TfrmSDGrapher::pnlButtonsResize()
{
    // Centred right of the palette column, Cancel on the left.
    const bool cancel = !btnCancel->isHidden();
    const int total = btnOK->width() + (cancel ? btnCancel->width() + 60 : 0);
    const int x = PaletteColumn + (pnlButtons->width() - PaletteColumn - total) / 2;
    const int y = (pnlButtons->height() - btnOK->height()) / 2;
    if (cancel) {
        btnCancel->move(x, y);
        btnOK->move(x + btnCancel->width() + 60, y);
    } else {
        btnOK->move(x, y);
    }
}

// ---------------------------------------------------------------- hint window

TfrmSDGrapherHint::TfrmSDGrapherHint(QWidget* button, TTDXSDGrapher* grapher)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowTransparentForInput),
      m_grapher(grapher)
{
    // The popup has no window frame, stays on top, ignores input and shows without taking focus
    // from the window that is active.
    Q_UNUSED(button);
    setWindowTitle(QStringLiteral("You answered..."));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, HintColor);
    setPalette(pal);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(13);
    setFont(f);
    lblStatic1 = new QLabel(this);
    lblStatic2 = new QLabel(this);
    m_left = new TTDXXYGraphControl(this);
    m_right = new TTDXXYGraphControl(this);
    FillGraphs();
    Layout();
}

TfrmSDGrapherHint::~TfrmSDGrapherHint() = default;

// The left graph gets the grapher's output (the correct answer) and the right one the student's
// response, matching the labels set in Layout. Without a grapher, both graphs stay empty.
void TfrmSDGrapherHint::FillGraphs()
{
    if (!m_grapher)
        return;
    m_grapher->ShowResponse(*m_right);
    m_grapher->ShowOutput(*m_left);
}

void TfrmSDGrapherHint::Layout()
{
    lblStatic1->setText(m_grapher && m_grapher->SampleAnswer() ? QStringLiteral("A sample correct answer:")
                                                             : QStringLiteral("Correct answer:"));
    lblStatic2->setText(QStringLiteral("Your answer:"));
    lblStatic1->adjustSize();
    lblStatic2->adjustSize();
    // The graphs sit side by side under the first label, with 5 pixels before, between and after
    // them; for example, two 200-pixel graphs make the popup 415 pixels wide.
    const int top = 5 + lblStatic1->height();
    m_left->move(5, top);
    m_right->move(m_left->geometry().right() + 1 + 5, top);
    lblStatic1->move(m_left->x() + 10, 5);
    lblStatic2->move(m_right->x() + 10, 5);
    resize(m_left->width() + m_right->width() + 15, m_left->height() + 10 + lblStatic1->height());
    QPainterPath path;
    // The mask is a rounded rectangle whose corner radius is one pixel smaller than the outline's
    // in paintEvent.
    path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), (HintCornerDiameter - 2) / 2.0,
                        (HintCornerDiameter - 2) / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TfrmSDGrapherHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    // The half-pixel offset puts the one-pixel outline on whole pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), HintCornerDiameter / 2.0,
                      HintCornerDiameter / 2.0);
}

// ---------------------------------------------------------------- button

TTDXSDGrapherButton::TTDXSDGrapherButton(TTDXSDGrapher* grapher, QWidget* parent)
    : QAbstractButton(parent), m_grapher(grapher)
{
    // Starts at the size of the large image cell; WA_Hover makes the widget repaint as the mouse
    // enters and leaves, which the hover outline in paintEvent needs.
    setFixedSize(resources::ImageCellSize(resources::SDGrapherLarge));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to enlarge graph"));
}

TTDXSDGrapherButton::~TTDXSDGrapherButton() = default;

// The button shrinks to the small image cell and loses its tooltip, because hovering now shows the
// popup.
void TTDXSDGrapherButton::SetFinishedFace(bool correct)
{
    m_finished = true;
    m_correct = correct;
    setFixedSize(resources::ImageCellSize(resources::SDGrapherSmall));
    setToolTip(QString());
    update();
}

int TTDXSDGrapherButton::Descent() const
{
    // A quarter of the height, rounded in the current rounding mode; under the default mode, a
    // height of 30 gives 7.5, which rounds to 8.
    return int(std::nearbyint(height() * 0.25));
}

void TTDXSDGrapherButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_finished) {
        const bool down = isDown();
        // At the pixels the screen has to each of the button's own.
        p.drawPixmap(0, 0, resources::ButtonFace(size(), QStringLiteral("Draw graph"), down, p.device()->devicePixelRatioF()));
        // A blue outline marks the hovered button, except while it is pressed.
        if (underMouse() && !down) {
            p.setPen(QColor(51, 102, 204));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        return;
    }
    // Finished face: a pale yellow fill with a 3-pixel green check or red cross, inset 7 pixels
    // from the sides and 6 from the top and bottom.
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(255, 255, 217));
    p.setPen(QPen(m_correct ? QColor(0, 150, 0) : QColor(210, 0, 0), 3));
    const QRectF r = QRectF(rect()).adjusted(7, 6, -7, -6);
    if (m_correct) {
        // The check runs from the middle of the left edge down to just left of the bottom centre,
        // then up to the top-right corner.
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.center().x() - 2, r.bottom()));
        p.drawLine(QPointF(r.center().x() - 2, r.bottom()), r.topRight());
    } else {
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    }
}

// Only a finished grapher shows the popup. The popup is built on the first hover and then reused.
void TTDXSDGrapherButton::ShowHint()
{
    if (!m_grapher || !m_grapher->Finished)
        return;
    if (!m_hint)
        m_hint = std::make_unique<TfrmSDGrapherHint>(this, m_grapher.data());
    // The popup opens 5 pixels right of and below the button's bottom-left corner. If it would
    // pass the screen's bottom, it moves up by its own height plus the button's height plus 5, so
    // its bottom edge meets the button's top. If it would pass the screen's right edge, it is
    // pulled back left. When the screen's geometry is empty, no adjustment is made.
    QPoint at = mapToGlobal(QPoint(5, height() + 5));
    const QRect screen = ui::UiService::current().screenGeometry(at);
    if (!screen.isEmpty()) {
        if (at.y() + m_hint->height() > screen.height())
            at.ry() -= m_hint->height() + height() + 5;
        if (at.x() + m_hint->width() > screen.width())
            at.setX(screen.width() - m_hint->width());
    }
    m_hint->move(at);
    m_hint->show();
}

void TTDXSDGrapherButton::HideHint()
{
    if (m_hint)
        m_hint->hide();
}

void TTDXSDGrapherButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    ShowHint();
}

void TTDXSDGrapherButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    HideHint();
}

bool TfrmSDGrapher::event(QEvent* e)
{
    // Every event of the dialog goes through deliverGuarded, with QDialog's handler as the step it
    // runs.
    return deliverGuarded(*this, *e, [&] { return QDialog::event(e); });
}

bool TTDXSDGrapherButton::event(QEvent* e)
{
    // Every event of the button goes through deliverGuarded in the same way, with
    // QAbstractButton's handler as the step.
    return deliverGuarded(*this, *e, [&] { return QAbstractButton::event(e); });
}

} // namespace rir
