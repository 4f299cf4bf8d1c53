/*
 * A tool palette beside an equation editor: a strip of symbol buttons, two per row, between an
 * Undo panel and a More/Help panel, plus a floating "more" window that lays symbol groups out in
 * wrapped rows. Symbol clicks from both windows go through SymbolClick, which runs the palette
 * entry's command on the attached editor only while that editor is the active control. The palette
 * follows one editor at a time. It listens for the editor's destruction and undo changes, hands
 * the editor on to the more window, and makes itself a focus proxy for the editor so that clicking
 * the palette keeps keys going there. The more window hides itself while no editor is attached and
 * comes back when one is given again.
 */
#include "host/FormToolPalette.h"
#include "platform/LogCaught.h"

#include "equation/KvEqEditor.h"
#include "host/ActiveControlManager.h"
#include "host/DataPalette.h"
#include "platform/ui/DrawnPictures.h"
#include "platform/ui/UiService.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace rir {

namespace {

constexpr int PaletteWidth = 64;
const QColor NormalColor(179, 196, 227);
const QColor TestColor(165, 195, 189);
const QColor MoreBevelColor(120, 147, 195);
const QColor CaptionColor(51, 72, 120);

// Builds four faces, one for each state index 0 to 3, from the entry's symbol at the button's
// screen ratio.
TImageButton* symbolButton(const TPaletteEntry& entry, QWidget* parent)
{
    auto* b = new TImageButton(parent);
    b->setObjectName(entry.Name);
    b->setText(entry.Name); // the caption selects the command; it is not drawn
    QPixmap faces[4];
    for (int s = 0; s < 4; ++s)
        faces[s] = TdmPalette::SymbolFace(entry, s, drawn::ScreenRatio(b));
    b->SetFaces(faces);
    return b;
}

// Like symbolButton, but its faces show text drawn at the given w by h size.
TImageButton* textButton(const QString& name, const QString& text, int w, int h, QWidget* parent)
{
    auto* b = new TImageButton(parent);
    b->setObjectName(name);
    // The caption drawn on its faces, for a console that is asked to click it by that caption.
    b->setProperty("paletteCaption", text);
    QPixmap faces[4];
    for (int s = 0; s < 4; ++s)
        faces[s] = TdmPalette::TextFace(text, w, h, s, drawn::ScreenRatio(b));
    b->SetFaces(faces);
    return b;
}

} // namespace

// ---- TfrmToolPalette ----

TfrmToolPalette::TfrmToolPalette(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmToolPalette"));
    setFocusPolicy(Qt::NoFocus);
    pnlUndo = new QWidget(this);
    pnlUndo->setObjectName(QStringLiteral("pnlUndo"));
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMore = new QWidget(this);
    pnlMore->setObjectName(QStringLiteral("pnlMore"));
    btnUndo = textButton(QStringLiteral("btnUndo"), QStringLiteral("Undo"), 54, 19, pnlUndo);
    btnUndo->move(5, 6);
    btnUndo->setToolTip(QStringLiteral("Undo"));
    btnMore = textButton(QStringLiteral("btnMore"), QStringLiteral("More"), 34, 19, pnlMore);
    btnMore->move(5, 4);
    btnMore->setToolTip(QStringLiteral("More symbols"));
    btnHelp = textButton(QStringLiteral("btnHelp"), QStringLiteral("?"), 20, 19, pnlMore);
    btnHelp->move(39, 4);
    btnHelp->setToolTip(QStringLiteral("Help"));
    // With no editor attached the click does nothing; UpdateButtons also keeps Undo disabled in
    // that case.
    connect(btnUndo, &QAbstractButton::clicked, this, guarded("The palette's Undo button", [this] {
        if (m_editor)
            m_editor->Undo();
    }));
    connect(btnMore, &QAbstractButton::clicked, this, [this] { ShowMorePalette(); });
    connect(btnHelp, &QAbstractButton::clicked, this, guarded("The palette's Help button", [this] {
        if (OnHelp)
            OnHelp(this);
    }));
    SetTestStyle(false);
    SetDefaultButtons();
}

// Detaching first clears the editor's OnUndoChanged and the destroyed connection, so neither
// refers to this palette after it is gone. The more window is parented to the top-level window, so
// it is deleted here explicitly.
TfrmToolPalette::~TfrmToolPalette()
{
    watchEditor(m_editor, false);
    delete m_more;
}

void TfrmToolPalette::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor c = m_testStyle ? TestColor : NormalColor;
    p.fillRect(rect(), c);
    // The top and bottom borders: a darker rounded edge.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.darker(135), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel antialiased pen on whole pixels, so the border is not
    // clipped at the widget's edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

void TfrmToolPalette::relayout()
{
    // Two buttons per row, rounded up: 8 buttons give 4 rows and 7 also give 4. The total height
    // is 28 for Undo, plus rows times ButtonSize, plus 28 for More.
    const int rows = (int(m_buttons.size()) + 1) / 2;
    pnlUndo->setGeometry(0, 0, PaletteWidth, 28);
    pnlMain->setGeometry(0, 28, PaletteWidth, rows * TdmPalette::ButtonSize);
    pnlMore->setGeometry(0, 28 + pnlMain->height(), PaletteWidth, 28);
    // geometry().bottom() is top + height - 1, so the +1 makes the palette end exactly at the More
    // panel's last row.
    resize(PaletteWidth, pnlMore->geometry().bottom() + 1);
}

// Duplicates are dropped case-insensitively, and the first spelling is kept. Buttons follow the
// palette table's group order and then its entry order, not the order given. Names with no entry
// are dropped silently. Each wanted name is used up by its first match, so it yields at most one
// button.
void TfrmToolPalette::SetToolButtons(const QStringList& names)
{
    for (auto* b : m_buttons)
        delete b;
    m_buttons.clear();
    QStringList wanted;
    for (const QString& n : names)
        if (!wanted.contains(n, Qt::CaseInsensitive))
            wanted.append(n);
    const auto& entries = TdmPalette::instance().Entries();
    for (int group = 0; group < TdmPalette::GroupCount; ++group) {
        for (const auto& e : entries) {
            if (e.Group != group)
                continue;
            const auto at = std::find_if(wanted.begin(), wanted.end(),
                                         [&](const QString& n) { return n.compare(e.Name, Qt::CaseInsensitive) == 0; });
            if (at == wanted.end())
                continue;
            wanted.erase(at);
            const int k = int(m_buttons.size());
            auto* b = symbolButton(e, pnlMain);
            // Button k goes in column k % 2 and row k / 2; for example, k = 3 lands at x = 5 +
            // ButtonSize and y = ButtonSize.
            b->move(5 + TdmPalette::ButtonSize * (k % 2), TdmPalette::ButtonSize * (k / 2));
            b->setToolTip(e.Name);
            const QString name = e.Name;
            connect(b, &QAbstractButton::clicked, this,
                    guarded("A symbol of the palette", [this, name] { SymbolClick(name); }));
            b->show();
            m_buttons.push_back(b);
        }
    }
    relayout();
    UpdateButtons();
}

void TfrmToolPalette::SetDefaultButtons()
{
    SetToolButtons({QStringLiteral("over"), QStringLiteral("mnum"), QStringLiteral("super"), QStringLiteral("abs"),
                    QStringLiteral("sqrt"), QStringLiteral("nroot"), QStringLiteral("sub"), QStringLiteral("pair")});
}

void TfrmToolPalette::SetTestStyle(bool on)
{
    m_testStyle = on;
    update();
}

void TfrmToolPalette::UpdateButtons()
{
    // Buttons are live when an editor is attached or the palette was enabled without one; Undo
    // also needs an editor that can undo.
    const bool enabled = m_editor || m_enabledWithoutEditor;
    btnUndo->setEnabled(enabled && m_editor && m_editor->CanUndo());
    btnMore->setEnabled(enabled);
    for (auto* b : m_buttons)
        b->setEnabled(enabled);
}

// A null editor is ignored. Only one destroyed connection is kept in m_editorGone, so the old
// editor must be unwatched before a new one is watched, which is the order SetEditor uses.
// OnUndoChanged is overwritten, replacing any handler the editor already had, and is cleared when
// unwatched.
void TfrmToolPalette::watchEditor(TKvEqEditor* editor, bool on)
{
    if (!editor)
        return;
    if (on) {
        m_editorGone = connect(editor, &QObject::destroyed, this, [this] {
            m_editor = nullptr;
            keepKeysWith(nullptr);
            UpdateButtons();
            if (m_more)
                m_more->SetEditor(nullptr);
        });
        editor->OnUndoChanged = [this](TKvEqEditor* sender) { btnUndo->setEnabled(sender->CanUndo()); };
    } else {
        disconnect(m_editorGone);
        editor->OnUndoChanged = nullptr;
    }
}

void TfrmToolPalette::SetEditor(TKvEqEditor* editor)
{
    // Returning early for the same editor keeps the destroyed connection from being made twice.
    if (editor == m_editor)
        return;
    watchEditor(m_editor, false);
    m_editor = editor;
    UpdateButtons();
    if (editor) {
        watchEditor(editor, true);
        btnUndo->setEnabled(editor->CanUndo());
    } else {
        btnUndo->setEnabled(false);
    }
    keepKeysWith(editor);
    if (m_more)
        m_more->SetEditor(editor);
}

// The focus proxy passes focus on to the holder, and ClickFocus lets a click on the palette reach
// it. With no holder the palette takes no focus at all.
void TfrmToolPalette::keepKeysWith(QWidget* holder)
{
    setFocusProxy(holder);
    setFocusPolicy(holder ? Qt::ClickFocus : Qt::NoFocus);
}

// While an editor is attached it stays the key holder; keyHolder only takes over when there is no
// editor.
void TfrmToolPalette::SetEnabledWithoutEditor(bool on, QWidget* keyHolder)
{
    m_enabledWithoutEditor = on;
    if (!m_editor)
        keepKeysWith(on ? keyHolder : nullptr);
    UpdateButtons();
}

void TfrmToolPalette::SetHelpEnabled(bool on)
{
    btnHelp->setEnabled(on);
}

// The list is only read when the more window is first created, so changing it later does not
// relayout an existing window.
void TfrmToolPalette::SetMoreButtons(const QStringList& names)
{
    m_moreButtons = names;
}

// The checks run in order: refuse when the palette is neither attached nor enabled without an
// editor; ask OnGetEditor for an editor when none is attached; then require that editor to be the
// active control. A name with no entry, or an entry with no command, only shows a message.
void TfrmToolPalette::SymbolClick(const QString& name)
{
    if (!m_editor && !m_enabledWithoutEditor)
        return;
    if (!m_editor && OnGetEditor) {
        TKvEqEditor* supplied = nullptr;
        OnGetEditor(this, supplied);
        if (supplied)
            SetEditor(supplied);
    }
    if (!m_editor || TActiveControlManager::instance().ActiveControl() != m_editor)
        return;
    const TPaletteEntry* entry = TdmPalette::instance().FindEntry(name);
    if (!entry || !entry->Command) {
        ui::UiService::current().showMessage(QStringLiteral("Button type ") + name + QStringLiteral(" not yet implemented."),
                                             this);
        return;
    }
    entry->Command(*m_editor);
}

void TfrmToolPalette::ShowMorePalette()
{
    if (!m_more) {
        // The more window is created once, under the top-level window. Its position, 4 pixels
        // right of the palette's top-right corner in global coordinates, is set only at creation.
        m_more = new TfrmMorePalette(window());
        if (!m_moreButtons.isEmpty())
            m_more->LayoutButtons(m_moreButtons);
        else
            m_more->LayoutAllButtons();
        // Clicks are routed back through SymbolClick, so the same editor and active-control checks
        // apply to them.
        m_more->OnButtonClick = [this](const QString& name) { SymbolClick(name); };
        const QPoint at = mapToGlobal(QPoint(width() + 4, 0));
        m_more->move(at);
    }
    m_more->SetEditor(m_editor);
    if (!m_more->isVisible())
        m_more->ShowInactive();
}

// ---- TfrmMorePalette ----

TfrmMorePalette::TfrmMorePalette(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("frmMorePalette"));
    // Showing without activating, together with WindowDoesNotAcceptFocus, leaves keyboard focus in
    // the editor while the window appears.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFocusPolicy(Qt::NoFocus);
    pnlCaption = new QWidget(this);
    pnlCaption->setObjectName(QStringLiteral("pnlCaption"));
    pnlCaption->setAutoFillBackground(true);
    QPalette cp = pnlCaption->palette();
    cp.setColor(QPalette::Window, CaptionColor);
    pnlCaption->setPalette(cp);
    // The filter turns the caption into a drag handle; see eventFilter.
    pnlCaption->installEventFilter(this);
    auto* close = textButton(QStringLiteral("btnClose"), QStringLiteral("X"), 14, 14, pnlCaption);
    connect(close, &QAbstractButton::clicked, this, [this] { hide(); });
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->installEventFilter(this);
    SetColumns(10);
}

void TfrmMorePalette::SetColumns(int count)
{
    m_columns = count;
    // The width is the outer frame and bevels plus count buttons; for example, 10 columns give 2 *
    // (MainBevel + Bevel + 5) + 10 * ButtonSize. Height is kept when already set, otherwise 100
    // until LayoutButtons sizes it.
    const int w = 2 * (MainBevel + Bevel + 5) + count * TdmPalette::ButtonSize;
    resize(w, height() > 0 ? height() : 100);
    pnlCaption->setGeometry(Bevel, Bevel, w - 2 * Bevel, CaptionHeight);
    if (auto* close = pnlCaption->findChild<QWidget*>(QStringLiteral("btnClose")))
        close->move(pnlCaption->width() - 16, 1);
    pnlMain->setGeometry(Bevel, Bevel + CaptionHeight, w - 2 * Bevel, height() - 2 * Bevel - CaptionHeight);
}

void TfrmMorePalette::LayoutAllButtons()
{
    // Each change of Group between consecutive entries adds one empty separator, with none before
    // the first entry.
    QStringList names;
    int group = -1;
    for (const auto& e : TdmPalette::instance().Entries()) {
        if (e.Group != group && group >= 0)
            names.append(QString());
        group = e.Group;
        names.append(e.Name);
    }
    LayoutButtons(names);
}

void TfrmMorePalette::LayoutButtons(const QStringList& given)
{
    const TdmPalette& table = TdmPalette::instance();
    QStringList names;
    // Names with no palette entry are dropped, while empty strings are kept as group separators.
    for (const QString& n : given)
        if (n.isEmpty() || table.FindEntry(n))
            names.append(n);
    for (auto* b : m_buttons)
        delete b;
    m_buttons.clear();
    m_rowLines.clear();
    const int size = TdmPalette::ButtonSize;
    const int x0 = MainBevel + 5;
    int x = x0, y = x0;
    // Buttons must not extend past this right edge inside the main panel.
    const int limit = width() - 2 * Bevel - MainBevel - 5;
    bool rowHasButtons = false;
    // Each row is 30 pixels high, and a divider is recorded 3 pixels above the new row's top for
    // paintEvent to draw.
    auto newRow = [&] {
        y += 30;
        m_rowLines.push_back(y - 3);
        x = x0;
        rowHasButtons = false;
    };
    auto place = [&](const QString& name) {
        auto* b = symbolButton(*table.FindEntry(name), pnlMain);
        b->move(x, y);
        b->setToolTip(b->text());
        connect(b, &QAbstractButton::clicked, this, guarded("A symbol of the palette", [this, name] {
            if (OnButtonClick)
                OnButtonClick(name);
        }));
        b->show();
        m_buttons.push_back(b);
        x += size;
        rowHasButtons = true;
    };
    int i = 0;
    while (i < names.size()) {
        // A separator adds a 12-pixel gap on the same row rather than starting a new row.
        if (names[i].isEmpty()) {
            x += 12;
            ++i;
            continue;
        }
        int end = i;
        while (end < names.size() && !names[end].isEmpty())
            ++end;
        // A group is the run of names up to the next separator. If it does not fit on a row that
        // already has buttons, the row breaks and `continue` measures the same group again at x0.
        const int groupWidth = (end - i) * size;
        if (x + groupWidth > limit) {
            if (rowHasButtons) {
                newRow();
                continue;
            }
            // A group wider than a whole row: as many as fit, the rest on the next rows.
            while (i < end) {
                if (x + size > limit && rowHasButtons)
                    newRow();
                place(names[i++]);
            }
            continue;
        }
        for (; i < end; ++i)
            place(names[i]);
    }
    // The window's height ends 35 pixels below the last row's top and includes the caption and
    // both bevels. The main panel is then stretched to fill it.
    const int clientHeight = y + 35 + CaptionHeight + 2 * Bevel;
    resize(width(), clientHeight);
    pnlMain->setGeometry(Bevel, Bevel + CaptionHeight, width() - 2 * Bevel, clientHeight - 2 * Bevel - CaptionHeight);
    update();
}

void TfrmMorePalette::ShowInactive()
{
    // While this flag is set, SetEditor(nullptr) does not hide the window.
    m_showing = true;
    show();
    m_showing = false;
}

// Losing the editor hides the window and records whether it was visible. Gaining one re-shows it
// only if it was hidden that way, so a window the user closed stays closed.
void TfrmMorePalette::SetEditor(TKvEqEditor* editor)
{
    if (editor == m_editor)
        return;
    m_editor = editor;
    if (editor) {
        if (m_hiddenForEditor) {
            m_hiddenForEditor = false;
            ShowInactive();
        }
    } else if (!m_showing) {
        m_hiddenForEditor = isVisible();
        hide();
    }
}

void TfrmMorePalette::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The whole window is painted in the caption color, which shows as the frame around the
    // caption and main panel.
    p.fillRect(rect(), CaptionColor);
    const QRect main = pnlMain->geometry();
    p.fillRect(main, NormalColor);
    p.setPen(MoreBevelColor);
    p.drawRect(main.adjusted(MainBevel / 2, MainBevel / 2, -MainBevel / 2 - 1, -MainBevel / 2 - 1));
    // Row lines are stored in main-panel coordinates, so they are offset by main.top() and inset
    // by MainBevel on both sides.
    for (int y : m_rowLines)
        p.drawLine(main.left() + MainBevel, main.top() + y, main.right() - MainBevel, main.top() + y);
}

bool TfrmMorePalette::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == pnlCaption) {
        // Only mouse events are read as such; the caption's other events take their course.
        auto* me = dynamic_cast<QMouseEvent*>(e);
        if (!me)
            return QWidget::eventFilter(watched, e);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // The offset between the cursor and the window's origin is taken at press, and each
            // move keeps it constant. Presses with other buttons are still consumed but do not
            // start a drag.
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragOffset = me->globalPosition().toPoint() - pos();
            }
            return true;
        case QEvent::MouseMove:
            if (m_dragging)
                move(me->globalPosition().toPoint() - m_dragOffset);
            return true;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool TfrmToolPalette::event(QEvent* e)
{
    // Every event is routed through deliverGuarded, with the base QWidget handling as the work it
    // runs.
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

bool TfrmMorePalette::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
