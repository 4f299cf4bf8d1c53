/*
 * Builds the palette's buttons, lays them out for either orientation and keeps them in step with
 * one TGraphManager. SetManager hooks the manager's tool and position callbacks and registers a
 * ManagerWatch for its free notification, so a freed manager clears m_manager; ReleaseManager
 * undoes all three before a switch and on destruction. Tool changes in the manager press the
 * matching button through UpdateToolButtons, and clicks go back to the manager through
 * ButtonClick. The background is painted into a cached bitmap that is redrawn only when size,
 * pixel ratio, orientation or colour changes.
 */
#include "graph/FormGraphPalette.h"
#include "platform/LogCaught.h"

#include "graph/G32Interface.h"
#include "graph/GraphManager.h"
#include "graph/GraphObjectFactory.h"
#include "platform/AsciiCase.h"
#include "platform/StringListUtils.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "platform/ui/UiService.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rir {

namespace {

// Default fill of the rounded background until SetColor changes it.
constexpr TColor PaletteColor = RGBColor(154, 174, 210);

// The tool a tool button chooses, or 0 for the other buttons.
int toolOf(TfrmGraphPalette& p, TPaletteButton* b)
{
    if (b == p.btnSelect)
        return gtSelect;
    if (b == p.btnLine)
        return gtLine;
    if (b == p.btnCircle)
        return gtCircle;
    if (b == p.btnParabolaDown)
        return gtParabolaUpDown;
    if (b == p.btnParabolaSide)
        return gtParabolaLeftRight;
    if (b == p.btnPoint)
        return gtPoint;
    if (b == p.btnFill)
        return gtRegion;
    return gtNone;
}

QColor ink(bool enabled) { return enabled ? QColor(24, 44, 92) : QColor(150, 158, 176); }

void drawGlyph(QPainter& p, const QRectF& r, TPaletteFace face, bool enabled)
{
    const QColor c = ink(enabled);
    const QPointF o = r.center();
    // Glyphs sit at fixed pixel offsets around the centre of r, sized for the 23 by 22 tool
    // buttons; the style and text faces use r's edges instead.
    QPen pen(c, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (face) {
    case TPaletteFace::Select: {
        QPainterPath a;
        a.moveTo(o.x() - 4, o.y() - 7);
        a.lineTo(o.x() - 4, o.y() + 5);
        a.lineTo(o.x() - 1, o.y() + 2);
        a.lineTo(o.x() + 1.5, o.y() + 7);
        a.lineTo(o.x() + 3.5, o.y() + 6);
        a.lineTo(o.x() + 1, o.y() + 1);
        a.lineTo(o.x() + 5, o.y() + 1);
        a.closeSubpath();
        p.setPen(QPen(c, 1));
        p.setBrush(Qt::white);
        p.drawPath(a);
        break;
    }
    case TPaletteFace::Point:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(o, 3.2, 3.2);
        break;
    case TPaletteFace::Line:
        p.drawLine(QPointF(o.x() - 7, o.y() + 6), QPointF(o.x() + 7, o.y() - 6));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(o.x() - 3.5, o.y() + 3), 1.8, 1.8);
        p.drawEllipse(QPointF(o.x() + 3.5, o.y() - 3), 1.8, 1.8);
        break;
    case TPaletteFace::ParabolaVert: {
        QPainterPath a;
        a.moveTo(o.x() - 7, o.y() - 7);
        // The control point 13 below centre pulls the curve into a U whose ends sit 7 above
        // centre; the side parabola mirrors this so it opens to the right.
        a.quadTo(o.x(), o.y() + 13, o.x() + 7, o.y() - 7);
        p.drawPath(a);
        break;
    }
    case TPaletteFace::ParabolaSide: {
        QPainterPath a;
        a.moveTo(o.x() + 7, o.y() - 7);
        a.quadTo(o.x() - 13, o.y(), o.x() + 7, o.y() + 7);
        p.drawPath(a);
        break;
    }
    case TPaletteFace::Circle:
        p.drawEllipse(o, 6.5, 6.5);
        break;
    case TPaletteFace::Fill: {
        // A tipped bucket pouring a drop.
        p.save();
        // The bucket is drawn in a translated, rotated frame that is restored afterwards, so the
        // drop is placed in unrotated coordinates.
        p.translate(o.x() - 1.5, o.y() + 0.5);
        p.rotate(-30);
        p.setPen(QPen(c, 1.2));
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(QRectF(-4.5, -4, 9, 8));
        p.setBrush(QColor(70, 130, 230));
        p.drawRect(QRectF(-4.5, -4, 9, 3));
        p.restore();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 130, 230));
        p.drawEllipse(QPointF(o.x() + 6, o.y() + 5), 1.8, 2.4);
        break;
    }
    case TPaletteFace::Solid:
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(r.left() + 4, o.y()), QPointF(r.right() - 4, o.y()));
        break;
    case TPaletteFace::Dashed:
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::FlatCap));
        // Dashes 3 px long every 5 px, cut off 4 px from the right: on a 23 px wide button they
        // run 4 to 7, 9 to 12 and 14 to 17.
        for (double x = r.left() + 4; x < r.right() - 4; x += 5)
            p.drawLine(QPointF(x, o.y()), QPointF(std::min(x + 3, r.right() - 4), o.y()));
        break;
    case TPaletteFace::Delete:
    case TPaletteFace::ClearAll:
    case TPaletteFace::Help: {
        QFont f(QStringLiteral("Arial"));
        // Help gets a 12 px question mark; the two words use 9 px to fit the 34 px buttons.
        f.setPixelSize(face == TPaletteFace::Help ? 12 : 9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c);
        const QString text = face == TPaletteFace::Delete   ? QStringLiteral("Delete")
                             : face == TPaletteFace::ClearAll ? QStringLiteral("Clear")
                                                              : QStringLiteral("?");
        p.drawText(r, Qt::AlignCenter, text);
        break;
    }
    }
}

} // namespace

// The face is a vertical gradient: darker and reversed when down, brighter when hovered, plain
// otherwise; hover is ignored on a disabled button.
void DrawPaletteFace(QPainter& p, const QRect& rect, TPaletteFace face, bool down, bool hot, bool enabled)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Insetting by half a pixel puts the 1 px border on pixel centres, so antialiasing keeps it
    // sharp.
    const QRectF r = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (down) {
        g.setColorAt(0, QColor(150, 170, 205));
        g.setColorAt(1, QColor(200, 214, 236));
    } else if (hot && enabled) {
        g.setColorAt(0, QColor(255, 255, 255));
        g.setColorAt(1, QColor(214, 228, 250));
    } else {
        g.setColorAt(0, QColor(250, 251, 254));
        g.setColorAt(1, QColor(204, 214, 232));
    }
    p.setBrush(g);
    p.setPen(QPen(down ? QColor(40, 60, 110) : QColor(92, 110, 150), 1));
    p.drawRoundedRect(r, 3, 3);
    // The glyph uses the full rect and moves 1 px right and down while down, which gives the
    // pressed look.
    drawGlyph(p, QRectF(rect).translated(down ? 1 : 0, down ? 1 : 0), face, enabled);
    p.restore();
}

void DrawStyleCaption(QPainter& p, const QRect& rect)
{
    p.save();
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, QStringLiteral("style"));
    p.restore();
}

namespace {

// The caption picture under the style buttons.
class StyleImage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        DrawStyleCaption(p, rect());
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

TPaletteButton::TPaletteButton(TPaletteFace face, int groupIndex, QWidget* parent)
    : QAbstractButton(parent), m_face(face), m_groupIndex(groupIndex)
{
    // Only grouped buttons are checkable, so Delete, Clear All and Help (group 0) act on a click
    // and never stay down; no button ever takes keyboard focus.
    setCheckable(groupIndex != 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TPaletteButton::SetDown(bool down)
{
    // Only direct siblings with the same group index are raised, and only when pressing down;
    // raising a button leaves the others alone, so a whole group can be up.
    if (down && m_groupIndex != 0 && parentWidget()) {
        for (TPaletteButton* b : parentWidget()->findChildren<TPaletteButton*>(Qt::FindDirectChildrenOnly))
            if (b != this && b->m_groupIndex == m_groupIndex)
                b->setChecked(false);
    }
    setChecked(down);
}

void TPaletteButton::nextCheckState()
{
    // Qt calls this on a click of a checkable button instead of plain toggling, so a click goes
    // through SetDown and raises the others of the group.
    SetDown(!isChecked());
}

void TPaletteButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // Repaints so the hot gradient follows the mouse in and out.
    update();
}

void TPaletteButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void TPaletteButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Shown down while checked or while held pressed, so action buttons also sink during a click.
    DrawPaletteFace(p, rect(), m_face, isChecked() || isDown(), underMouse(), isEnabled());
}

namespace {

// Drops the palette's manager when that is freed.
class ManagerWatch : public Component {
public:
    explicit ManagerWatch(std::function<void(Component*)> freed) : m_freed(std::move(freed)) {}

protected:
    void notification(Component* c, TOperation op) override
    {
        // The base runs first so the notification still reaches anything the watch owns; only
        // opRemove, which a freed component sends to those that asked to hear, reaches the
        // palette's callback.
        Component::notification(c, op);
        if (op == opRemove)
            m_freed(c);
    }

private:
    std::function<void(Component*)> m_freed;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TfrmGraphPalette::TfrmGraphPalette(QWidget* parent)
    : QWidget(parent), m_color(PaletteColor), m_watch(std::make_unique<ManagerWatch>([this](Component* c) {
          if (c == m_manager)
              m_manager = nullptr;
      }))
{
    // Each button gets a fixed size and a tooltip, and its click is routed to ButtonClick through
    // guarded with a description of the handler.
    auto make = [this](TPaletteFace face, int group, int w, int h, const char* hint) {
        auto* b = new TPaletteButton(face, group, this);
        b->resize(w, h);
        b->setToolTip(QString::fromLatin1(hint));
        connect(b, &QAbstractButton::clicked, this,
                guarded("A button of the graph palette", [this, b] { ButtonClick(b); }));
        return b;
    };
    // Group 10 holds the seven tool buttons, so at most one tool shows down; group 20 pairs Solid
    // and Dashed; the action buttons below use group 0.
    btnSelect = make(TPaletteFace::Select, 10, 23, 22, "Select object");
    btnPoint = make(TPaletteFace::Point, 10, 23, 22, "Plot point");
    btnLine = make(TPaletteFace::Line, 10, 23, 22, "Plot line");
    btnParabolaDown = make(TPaletteFace::ParabolaVert, 10, 23, 22, "Plot vertical parabola ");
    btnParabolaSide = make(TPaletteFace::ParabolaSide, 10, 23, 22, "Plot horizontal parabola");
    btnCircle = make(TPaletteFace::Circle, 10, 23, 22, "Plot circle");
    btnFill = make(TPaletteFace::Fill, 10, 23, 22, "Fill region");
    btnSolid = make(TPaletteFace::Solid, 20, 23, 11, "Make line solid");
    btnDashed = make(TPaletteFace::Dashed, 20, 23, 11, "Make line dashed");
    imgStyle = new StyleImage(this);
    imgStyle->resize(25, 13);
    btnClearAll = make(TPaletteFace::ClearAll, 0, 34, 20, "Clear all drawn objects");
    btnDelete = make(TPaletteFace::Delete, 0, 34, 20, "Delete current object");
    btnHelp = make(TPaletteFace::Help, 0, 20, 19, "Help");

    // The cursor position line: black bold text on white, shown only in the horizontal layout.
    lblCursor = new QLabel(this);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    lblCursor->setFont(f);
    lblCursor->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblCursor->setAutoFillBackground(true);
    QPalette pal = lblCursor->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    lblCursor->setPalette(pal);
    lblCursor->clear();
    // Runs last because LayoutButtons moves every button, imgStyle and lblCursor.
    LayoutButtons();
}

TfrmGraphPalette::~TfrmGraphPalette()
{
    // Detaches from the manager so it cannot call into a palette that is gone or keep notifying
    // the watch.
    ReleaseManager();
}

void TfrmGraphPalette::ReleaseManager()
{
    // The manager must not call back into a palette that is gone.
    if (m_manager) {
        m_manager->OnToolChange = nullptr;
        m_manager->OnPositionChange = nullptr;
        // m_manager itself is left as it is; SetManager replaces it right after.
        m_manager->removeFreeNotification(m_watch.get());
    }
}

void TfrmGraphPalette::SetManager(TGraphManager* manager)
{
    if (manager == m_manager)
        return;
    ReleaseManager();
    m_manager = manager;
    if (m_manager) {
        m_manager->freeNotification(m_watch.get());
        m_manager->OnToolChange = [this](TGraphManager&) { ManagerToolChange(); };
        m_manager->OnPositionChange = [this](TGraphManager& m) { ManagerPositionChange(m); };
        // The buttons take the new manager's tool and selection at once.
        UpdateToolButtons();
    }
}

void TfrmGraphPalette::SetVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    LayoutButtons();
    // Dropping the cached bitmap makes PaintBackground redraw it with the other base colour and
    // square side.
    m_background.reset();
    update();
}

void TfrmGraphPalette::SetToolKeywords(const QString& text)
{
    if (ascii::equal(text, strlist::commaText(m_toolKeywords)))
        return;
    // Stored parsed; LayoutButtons looks up each entry of GraphToolKeywords in this list.
    m_toolKeywords = strlist::fromCommaText(text);
    LayoutButtons();
}

void TfrmGraphPalette::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    // The cached background holds the old colour, so it is dropped and redrawn.
    m_background.reset();
    update();
}

void TfrmGraphPalette::ManagerToolChange()
{
    UpdateToolButtons();
}

void TfrmGraphPalette::ManagerPositionChange(TGraphManager& sender)
{
    // The label is hidden in the vertical layout, so only the horizontal one gets the text;
    // repaint shows it at once instead of on a later pass of the event loop.
    if (lblCursor->isVisibleTo(this)) {
        lblCursor->setText(sender.GetPositionText());
        lblCursor->repaint();
    }
    if (OnPositionChange)
        OnPositionChange(sender);
}

void TfrmGraphPalette::UpdateToolButtons()
{
    if (!m_manager)
        return;
    // A tool number presses its button, which raises the other tool buttons through their shared
    // group; gtNone raises all seven.
    switch (m_manager->ToolNumber()) {
    case gtNone:
        for (TPaletteButton* b : {btnSelect, btnLine, btnPoint, btnParabolaDown, btnParabolaSide, btnCircle, btnFill})
            b->SetDown(false);
        break;
    case gtSelect: btnSelect->SetDown(true); break;
    case gtLine: btnLine->SetDown(true); break;
    case gtCircle: btnCircle->SetDown(true); break;
    case gtParabolaUpDown: btnParabolaDown->SetDown(true); break;
    case gtParabolaLeftRight: btnParabolaSide->SetDown(true); break;
    case gtPoint: btnPoint->SetDown(true); break;
    default: break;
    }
    UpdateButtons();
}

void TfrmGraphPalette::UpdateButtons()
{
    if (!m_manager)
        return;
    const int tool = m_manager->ToolNumber();
    // A selected object counts only while the select tool is current.
    IEditableGraphObject* obj = tool == gtSelect ? m_manager->GetSelectedObject() : nullptr;
    if (obj) {
        const int s = obj->GetLineStyle();
        // Style 1 shows Dashed down and any other style shows Solid down; style 2 also disables
        // both style buttons, since Solid follows Dashed below.
        if (s == 1)
            btnDashed->SetDown(true);
        else
            btnSolid->SetDown(true);
        btnDashed->setEnabled(s != 2);
    } else {
        // With no selection the style buttons show the manager's default style and are disabled
        // for the circle and point tools.
        btnDashed->setEnabled(tool != gtCircle && tool != gtPoint);
        if (m_manager->DefaultLineStyle == 1)
            btnDashed->SetDown(true);
        else
            btnSolid->SetDown(true);
    }
    btnSolid->setEnabled(btnDashed->isEnabled());
    btnDelete->setEnabled(obj != nullptr);
    // Clear All is enabled only while the manager counts at least one student object.
    btnClearAll->setEnabled(m_manager->StudentObjectCount() > 0);
}

void TfrmGraphPalette::ButtonClick(TPaletteButton* sender)
{
    if (!m_manager)
        return;
    if (const int tool = toolOf(*this, sender)) {
        // The click has already toggled the button, so a button left down chooses its tool and one
        // clicked back up sets gtNone.
        m_manager->SetCurrentTool(sender->Down() ? tool : gtNone);
    } else if (sender == btnSolid || sender == btnDashed) {
        // A style click sets the selected object's style and also the default for new objects.
        const int style = sender == btnDashed ? 1 : 0;
        if (IEditableGraphObject* obj = m_manager->GetSelectedObject())
            obj->SetLineStyle(style);
        m_manager->SetDefaultLineStyle(style);
    } else if (sender == btnDelete) {
        m_manager->DeleteSelectedObject();
    } else if (sender == btnClearAll) {
        const ui::DialogResult r = ui::UiService::current().messageBox(
            QStringLiteral("This will clear all objects drawn on your graph. Are you sure you \r\nwant to continue?"),
            QString(), ui::MessageType::Confirmation, ui::MessageButtons::YesCancel, this);
        // m_manager is tested again because the modal box runs events, and the watch clears it if
        // the manager is freed meanwhile.
        if (r == ui::ResultYes && m_manager)
            m_manager->DeleteStudentObjects();
    } else if (sender == btnHelp) {
        if (OnHelpClick)
            OnHelpClick(*this);
    }
}

void TfrmGraphPalette::LayoutButtons()
{
    // The buttons of GraphToolKeywords, in its order.
    TPaletteButton* const keyed[] = {btnPoint, btnLine, btnParabolaDown, btnParabolaSide, btnCircle, btnFill, btnSolid};
    // Select always comes first; a keyed button joins the list when the keywords are empty or name
    // it, and its Tag records that for the visibility pass at the end.
    std::vector<TPaletteButton*> list{btnSelect};
    for (int i = 0; i < int(std::size(keyed)); ++i) {
        TPaletteButton* button = keyed[i];
        button->Tag = 0;
        // Entry i of keyed must match entry i of GraphToolKeywords, so both keep the same order.
        if (m_toolKeywords.isEmpty() || strlist::indexOf(m_toolKeywords, GraphToolKeywords()[i]) >= 0) {
            list.push_back(button);
            button->Tag = 1;
        }
    }
    const int count = int(list.size());
    auto moveTo = [](QWidget* w, int left, int top) { w->move(left, top); };
    auto bottom = [](QWidget* w) { return w->y() + w->height(); };

    if (m_vertical) {
        lblCursor->hide();
        // Buttons go down one column 3 px apart; at Solid, Dashed and the caption stack below it,
        // and the column carries on 2 px under the caption.
        int y = 7;
        for (TPaletteButton* b : list) {
            moveTo(b, 9, y);
            if (b == btnSolid) {
                moveTo(btnSolid, 8, y);
                moveTo(btnDashed, 9, bottom(btnSolid));
                moveTo(imgStyle, 7, bottom(btnDashed));
                y = bottom(imgStyle) + 2;
            } else {
                y = bottom(b) + 3;
            }
        }
        resize(VertWidth, VertHeight);
        // Clear All is pinned 7 px above the bottom, Help 4 px above it and Delete 4 px above Help
        // at x (41 - 34) / 2 + 1 = 4; Clear All then takes Delete's x so the two line up.
        moveTo(btnClearAll, btnClearAll->x(), VertHeight - btnClearAll->height() - 7);
        moveTo(btnHelp, (VertWidth - btnHelp->width()) / 2, btnClearAll->y() - btnHelp->height() - 4);
        moveTo(btnDelete, (VertWidth - btnDelete->width()) / 2 + 1, btnHelp->y() - btnDelete->height() - 4);
        moveTo(btnClearAll, btnDelete->x(), btnClearAll->y());
    } else {
        lblCursor->show();
        lblCursor->setGeometry(0, 0, HorzWidth, 16);
        const int top = 22;
        // Centres the row as if it held eight buttons: with all eight x = (0 + 4) / 2 + 6 = 8, and
        // with four it is (4 * 23 + 4) / 2 + 6 = 54.
        int x = ((8 - count) * btnSelect->width() + 4) / 2 + 6;
        for (TPaletteButton* b : list) {
            moveTo(b, x, top);
            if (b == btnSolid) {
                // Dashed and the caption hang below Solid, taking no width of their own in the
                // row.
                moveTo(btnDashed, btnSolid->x() + 1, bottom(btnSolid));
                moveTo(imgStyle, btnDashed->x() - 1, bottom(btnDashed));
            }
            x += b->width();
        }
        resize(HorzWidth, HorzHeight);
        // The action row starts 22 + 22 + 5 = 49, with Delete and Clear All 13 px either side of
        // the centre and Help between them.
        const int y = top + btnSelect->height() + 5;
        moveTo(btnDelete, HorzWidth / 2 - btnDelete->width() - 13, y);
        moveTo(btnClearAll, HorzWidth / 2 + 13, y);
        moveTo(btnHelp, (HorzWidth - btnHelp->width()) / 2, y + 1);
        const int clearRight = btnClearAll->x() + btnClearAll->width();
        // The Solid stack reaches down to 22 + 11 + 11 + 13 = 57, into the action row, so a Solid
        // left of Clear All's right edge plus 5 is pushed past it, with Dashed and the caption
        // following.
        if (btnSolid->Tag == 1 && btnSolid->x() < clearRight + 5) {
            moveTo(btnSolid, clearRight + 5, btnSolid->y());
            moveTo(btnDashed, btnSolid->x() + 1, btnDashed->y());
            moveTo(imgStyle, btnDashed->x() - 1, imgStyle->y());
        }
    }
    // Buttons the keywords leave out are hidden; Dashed and the caption follow Solid.
    for (TPaletteButton* button : keyed)
        button->setVisible(button->Tag == 1);
    btnDashed->setVisible(btnSolid->Tag == 1);
    imgStyle->setVisible(btnSolid->Tag == 1);
}

void TfrmGraphPalette::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBackground(p);
}

void TfrmGraphPalette::PaintBackground(QPainter& painter)
{
    // At the pixels of the screen it shows on.
    const int w = width(), h = height();
    // The ratio is clamped to 1..ImageBitmap32::MaxPixelRatio, so the bitmap never has fewer
    // pixels than the widget.
    const qreal ratio = std::clamp(painter.device()->devicePixelRatioF(), 1.0, ImageBitmap32::MaxPixelRatio);
    // Rebuilt only when the bitmap was dropped or the widget's size or effective pixel ratio has
    // changed; otherwise the cached image is drawn again.
    if (!m_background || m_background->width() != w || m_background->height() != h
        || m_background->pixelRatio() != ImageBitmap32::PixelRatioFor(QSize(w, h), ratio)) {
        if (!m_background)
            m_background = std::make_unique<ImageBitmap32>();
        m_background->setPixelRatio(ratio);
        m_background->setSize(w, h);
        // Outside the rounded shape the corners show this base colour: blue in the vertical
        // layout, white in the horizontal one.
        m_background->clear(m_vertical ? Color32(120, 147, 195, 255) : Color32(255, 255, 255, 255));
        const TColor32 form = OpaqueColor32(m_color);
        DrawRoundRect(*m_background, FixedRect(0, 0, Fixed(w - 1), Fixed(h)), Fixed(10), form, 5);
        // The side that faces the graph is square.
        const QRect strip = m_vertical ? QRect(w - 10, 0, 10, h) : QRect(0, 0, w, 10);
        DrawFixedPolyline(*m_background,
                          {FixedPoint(strip.left(), strip.top()), FixedPoint(strip.left() + strip.width(), strip.top()),
                           FixedPoint(strip.left() + strip.width(), strip.top() + strip.height()),
                           FixedPoint(strip.left(), strip.top() + strip.height())},
                          form, 4, true, pfAlternate);
    }
    painter.drawImage(0, 0, m_background->image());
}

} // namespace rir
