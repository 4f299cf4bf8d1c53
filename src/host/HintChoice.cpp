/*
 * Decides which hints a socratic step offers and shows them as a strip of buttons. HintsOpen gates
 * everything. OfferedHints collects the step's hints, numbers repeated summaries and greys used
 * ones. SetHints turns that list into buttons and cost labels, rebuilding them only when the hints
 * or captions change, and place lays them out in wrapped rows and reports the height. The strip
 * remembers which widget had the keyboard before it took it, so Escape, or Shift+Tab on the first
 * hint, can hand the keyboard back through OnLeave; FindLinkedHint finds a linked hint by its
 * navigation name, searching the current step first.
 */
#include "host/HintChoice.h"
#include "platform/LogCaught.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/ui/UiService.h"
#include "problem/RIRProblem.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRStep.h"
#include "problem/RIRWindowManager.h"
#include "richtext/XMLTree.h"

#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>

#include <algorithm>

namespace rir {

namespace {

// Pixel distances used by place: the outer margin, the gap between rows, the button height, the
// gap between a button and its cost, and the gap between items.
constexpr int Margin = 8;
constexpr int Gap = 6;
constexpr int ButtonHeight = 24;
constexpr int CostGap = 4;
constexpr int ItemGap = 16;

QString pointsText(int points)
{
    return numtext::formatInt(points) + QStringLiteral(" points");
}

// The hint buttons on the white frame: rounded faces like the bar's, with a ring when the
// keyboard is on one.
const char* HintStyle =
    "QPushButton { font-family: Verdana; font-size: 12px; color: rgb(24,36,66); padding: 0 10px;"
    " border: 1px solid rgb(150,110,20); border-radius: 11px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(255,252,232), stop:1 rgb(255,226,150)); }"
    "QPushButton:hover { background: rgb(255,236,170); }"
    "QPushButton:focus { border: 2px solid rgb(30,90,200); }"
    "QPushButton:pressed { background: rgb(240,200,110); }"
    "QPushButton:disabled { color: rgb(150,156,170); border-color: rgb(190,190,190); background: rgb(236,236,236); }";

} // namespace

bool HintsOpen(const TTDXProblem& p)
{
    // Any of these closes hints. Past this point CurrentStep() is non-null, which the loops below
    // rely on.
    if (p.ProblemType != rirSocraticEx || p.ReviewMode || p.HomeworkReviewMode || p.Printing || !p.CurrentStep())
        return false;
    // A step waiting for a hint opens them without any further check.
    if (p.State() == psWaitingHint)
        return true;
    if (p.State() != psWaitingInput)
        return false;
    // Tries count the wrong checks of the step as shown; a linked hint sets them back but
    // stays used until the step is shown again.
    if (p.Tries > 0)
        return true;
    // With no wrong check counted, hints stay open only if some hint or increment hint of the step
    // is already used; the solution hint is not looked at here.
    TTDXSocraticData* data = p.CurrentStep()->GetSocratic();
    for (int i = 0; i < data->HintCount(); ++i)
        if (data->GetHint(i)->Used)
            return true;
    for (int i = 0; i < data->IncHintCount(); ++i)
        if (data->GetIncHint(i)->Used)
            return true;
    return false;
}

std::vector<TOfferedHint> OfferedHints(const TTDXProblem& p)
{
    std::vector<TOfferedHint> offered;
    // Returning empty here also guarantees that CurrentStep() below is non-null.
    if (!HintsOpen(p))
        return offered;
    TTDXSocraticData* data = p.CurrentStep()->GetSocratic();
    // The candidates in offer order: hints, then increment hints, then the solution hint, but only
    // when the step has a solution step.
    std::vector<TTDXSocraticHint*> candidates;
    for (int i = 0; i < data->HintCount(); ++i)
        candidates.push_back(data->GetHint(i));
    for (int i = 0; i < data->IncHintCount(); ++i)
        candidates.push_back(data->GetIncHint(i));
    if (data->GetSolutionStep())
        candidates.push_back(data->SolutionHint());
    // Counts each summary as it is offered, so equal summaries get numbered captions: two hints
    // both summarised "Factor" become "Factor" and "Factor (2)".
    QHash<QString, int> seen;
    const auto offer = [&](TTDXSocraticHint* hint) {
        TOfferedHint o;
        o.Hint = hint;
        const QString summary = hint->GetSummary();
        const int n = ++seen[summary];
        o.Caption = n == 1 ? summary : QStringLiteral("%1 (%2)").arg(summary).arg(n);
        // A used hint shows what it was charged, the others what they would be charged now.
        o.Points = hint->Used ? hint->Charged : hint->GetPoints();
        // A used hint stays listed but disabled, so the row of buttons keeps its shape.
        o.Enabled = !hint->Used;
        offered.push_back(o);
    };
    // A candidate is offered only when its condition holds and it leads to a step; the others are
    // dropped without notice.
    for (TTDXSocraticHint* hint : candidates)
        if (hint->IsConditionTrue() && !hint->LeadsNowhere())
            offer(hint);
    // No dead end: a step that waits for a hint with none to choose offers its solution hint
    // (without a solution step it finishes the step with its correct answers).
    if (p.State() == psWaitingHint
        && std::none_of(offered.begin(), offered.end(), [](const TOfferedHint& o) { return o.Enabled; })
        && std::none_of(offered.begin(), offered.end(), [&](const TOfferedHint& o) { return o.Hint == data->SolutionHint(); }))
        offer(data->SolutionHint());
    return offered;
}

QString HintConfirmationText(const TTDXSocraticHint& hint, int remainingPoints)
{
    // The body is markup: each text goes through xmltext::encodeText so that characters in the
    // summary cannot break the tags. An empty summary adds no bold line.
    QString body;
    const QString summary = hint.GetSummary();
    if (!summary.isEmpty())
        body += QStringLiteral("<text textstyle=\"Bold\">") + xmltext::encodeText(summary)
            + QStringLiteral("</text>");
    // The cost is the hint's current points, the same figure OfferedHints shows for an unused
    // hint.
    body += QStringLiteral("<text>This hint costs ") + xmltext::encodeText(pointsText(hint.GetPoints()))
        + QStringLiteral(".</text>");
    body += QStringLiteral("<text>You have ") + xmltext::encodeText(pointsText(remainingPoints))
        + QStringLiteral(" left.</text>");
    return body;
}

TTDXSocraticHint* FindLinkedHint(const TTDXProblem& p, const QString& linkName)
{
    // Only socratic problems have linked hints, and an empty name matches nothing.
    if (p.ProblemType != rirSocraticEx || linkName.isEmpty())
        return nullptr;
    const auto inStep = [&linkName](TTDXStep* step) -> TTDXSocraticHint* {
        TTDXSocraticData* data = step ? step->GetSocratic() : nullptr;
        if (!data)
            return nullptr;
        // One index runs over both lists. With 2 hints and 1 increment hint, i = 0 and 1 read
        // hints, and i = 2 reads increment hint 0.
        for (int i = 0; i < data->HintCount() + data->IncHintCount(); ++i) {
            TTDXSocraticHint* h = i < data->HintCount() ? data->GetHint(i) : data->GetIncHint(i - data->HintCount());
            // Only hints marked as links count; their Nav is compared with the name by
            // ascii::equal, and the first match wins.
            if (h->Link && ascii::equal(h->Nav, linkName))
                return h;
        }
        return nullptr;
    };
    if (TTDXSocraticHint* h = inStep(p.CurrentStep()))
        return h;
    // Next come the steps of every window, in window order; without a window manager this search
    // is skipped.
    TTDXWindowManager* windows = p.WindowManager();
    for (int w = 0; windows && w < windows->WindowCount(); ++w)
        for (int i = 0; i < windows->GetWindow(w)->StepCount(); ++i)
            if (TTDXSocraticHint* h = inStep(windows->GetWindow(w)->GetStep(i)))
                return h;
    return nullptr;
}

// ---------------------------------------------------------------- THintButton

bool THintButton::UsesKeyItself(int key) const
{
    // Reports Return and Enter to ui::KeyUser as keys the button takes itself, matching
    // keyPressEvent.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void THintButton::keyPressEvent(QKeyEvent* e)
{
    // Only the bare key clicks; with a modifier the key falls through to the normal push-button
    // handling.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        e->accept();
        click();
        return;
    }
    // Escape is taken only when OnEscape is set; otherwise the push button handles it as usual.
    if (e->key() == Qt::Key_Escape && OnEscape) {
        e->accept();
        OnEscape();
        return;
    }
    QPushButton::keyPressEvent(e);
}

// ---------------------------------------------------------------- THintStrip

THintStrip::THintStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlHints"));
    // The strip fills its own pale background; the buttons get their look from HintStyle.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 249, 228));
    setPalette(pal);
    setStyleSheet(QString::fromLatin1(HintStyle));
    QFont bold(QStringLiteral("Verdana"));
    bold.setPixelSize(12);
    bold.setBold(true);
    // Alt+H takes the keyboard to the first hint (an answer box keeps Tab for itself), without
    // choosing it: the heading's buddy is a stand-in that hands the keyboard on to the button.
    m_heading = new QLabel(QStringLiteral("&Hints:"), this);
    m_keyboardEntry = new QWidget(this);
    m_keyboardEntry->setFocusPolicy(Qt::StrongFocus);
    // Hidden but focusable: its focus proxy, set in SetHints, passes focus on to the first usable
    // button.
    m_keyboardEntry->hide();
    m_heading->setBuddy(m_keyboardEntry);
    m_heading->setObjectName(QStringLiteral("lblHints"));
    m_heading->setFont(bold);
    QFont plain(QStringLiteral("Verdana"));
    plain.setPixelSize(12);
    m_remaining = new QLabel(this);
    m_remaining->setObjectName(QStringLiteral("lblHintPoints"));
    m_remaining->setFont(plain);
    // The strip remembers where the keyboard came from, to hand it back there.
    // The hint with the keyboard shows where the control is scrolled in its window.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Records the previous widget only when the keyboard enters the strip from outside it,
        // within the same window, so moving between hint buttons never overwrites it; the QPointer
        // clears itself if that widget is deleted.
        if (now && isAncestorOf(now) && old && old != this && !isAncestorOf(old) && old->window() == window())
            m_keyboardBefore = old;
        if (now && isAncestorOf(now))
            ui::showInScrollAreas(now);
    });
}

void THintStrip::LeaveKeyboard()
{
    if (OnLeave)
        OnLeave();
}

bool THintStrip::focusNextPrevChild(bool next)
{
    // Only enabled, visible buttons take part in the cycle.
    std::vector<THintButton*> usable;
    for (THintButton* b : m_buttons)
        if (b->isEnabled() && b->isVisible())
            usable.push_back(b);
    const auto at = std::find(usable.begin(), usable.end(), QApplication::focusWidget());
    // Focus on anything other than those buttons, such as the strip itself, gets the default tab
    // handling.
    if (at == usable.end())
        return QWidget::focusNextPrevChild(next);
    const int i = int(at - usable.begin());
    if (!next && i == 0) {
        LeaveKeyboard();
        return true;
    }
    const int n = int(usable.size());
    // Adding n keeps the index non-negative before the modulo. With 3 usable buttons, Tab from i =
    // 2 gives (2+1+3)%3 = 0, back to the first, and Shift+Tab from i = 2 gives 1.
    usable[size_t((i + (next ? 1 : -1) + n) % n)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void THintStrip::SetHints(const std::vector<TOfferedHint>& hints, int remainingPoints)
{
    // The points-left text and the heading are resized first, because place uses their widths.
    m_remaining->setText(QStringLiteral("You have %1 left.").arg(pointsText(remainingPoints)));
    m_remaining->adjustSize();
    m_heading->adjustSize();
    // The offer counts as unchanged when the hint pointers and captions match in order. Enabled
    // state and points may still differ and are updated below without a rebuild, so a button that
    // has the keyboard keeps it.
    const bool same = hints.size() == m_hints.size()
        && std::equal(hints.begin(), hints.end(), m_hints.begin(), [](const TOfferedHint& a, const TOfferedHint& b) {
               return a.Hint == b.Hint && a.Caption == b.Caption;
           });
    if (!same) {
        // The keyboard leaves a button that goes for the strip itself, not for a stranger.
        const bool hadKeyboard = isAncestorOf(QApplication::focusWidget());
        // deleteLater defers the deletion to the event loop, so an old button stays valid while a
        // handler on it is still running.
        for (THintButton* b : m_buttons)
            b->deleteLater();
        for (QLabel* l : m_costs)
            l->deleteLater();
        m_buttons.clear();
        m_costs.clear();
        QFont plain(QStringLiteral("Verdana"));
        plain.setPixelSize(12);
        for (size_t i = 0; i < hints.size(); ++i) {
            // The caption is the summary as it stands: a "&" is no keyboard mark.
            auto* button = new THintButton(QString(hints[i].Caption).replace(u'&', QStringLiteral("&&")), this);
            button->setObjectName(QStringLiteral("btnHint%1").arg(i + 1));
            button->setFocusPolicy(Qt::StrongFocus);
            button->setFont(plain);
            // The width is the caption's text advance plus 26 pixels, but at least 60; the height
            // is ButtonHeight.
            button->resize(std::max(QFontMetrics(plain).horizontalAdvance(hints[i].Caption) + 26, 60), ButtonHeight);
            TTDXSocraticHint* hint = hints[i].Hint;
            // The hint pointer is captured per button, and OnChoose is looked up at click time;
            // the handler runs inside guarded under that label.
            connect(button, &QPushButton::clicked, this, guarded("A hint's button", [this, hint] {
                if (OnChoose)
                    OnChoose(hint);
            }));
            button->OnEscape = [this] { LeaveKeyboard(); };
            auto* cost = new QLabel(this);
            cost->setObjectName(QStringLiteral("lblHintCost%1").arg(i + 1));
            cost->setFont(plain);
            m_buttons.push_back(button);
            m_costs.push_back(cost);
            button->show();
            cost->show();
        }
        if (hadKeyboard)
            setFocus(Qt::OtherFocusReason);
    }
    // From here m_hints, m_buttons and m_costs have equal sizes and the same order, which this
    // loop and place rely on.
    m_hints = hints;
    for (size_t i = 0; i < m_hints.size(); ++i) {
        m_buttons[i]->setEnabled(m_hints[i].Enabled);
        m_costs[i]->setText(pointsText(m_hints[i].Points));
        m_costs[i]->setEnabled(m_hints[i].Enabled);
        m_costs[i]->adjustSize();
    }
    // Alt+H reaches the first enabled button through the hidden entry widget; when no button is
    // enabled, the entry is disabled.
    m_keyboardEntry->setFocusProxy(FirstButton());
    m_keyboardEntry->setEnabled(FirstButton() != nullptr);
    // Lays the strip out at its current width now; resizeEvent does the same on later resizes.
    place(width(), true);
}

int THintStrip::place(int width, bool move) const
{
    int x = Margin, y = Margin;
    const int rowHeight = ButtonHeight;
    if (move)
        m_heading->move(x, y + (rowHeight - m_heading->height()) / 2);
    // Buttons start after the heading, and wrapped rows start at the same x, so every row lines up
    // under the first button.
    x += m_heading->width() + ItemGap;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const int w = m_buttons[i]->width() + CostGap + m_costs[i]->width();
        // Wraps when the button and its cost would pass the right margin. Example at width 300
        // with a heading 50 wide: the first item starts at x = 74, and an item 180 wide ends at
        // 254 and fits. The next item starts at 270 and, if wider than 22, wraps to x = 74, y =
        // 38.
        if (x > Margin && x + w > width - Margin) {
            x = Margin + m_heading->width() + ItemGap;
            y += rowHeight + Gap;
        }
        if (move) {
            m_buttons[i]->move(x, y);
            m_costs[i]->move(x + m_buttons[i]->width() + CostGap, y + (rowHeight - m_costs[i]->height()) / 2);
        }
        x += w + ItemGap;
    }
    // The points left close the last row, or stand on a row of their own.
    if (x + m_remaining->width() > width - Margin && x > Margin + m_heading->width() + ItemGap) {
        x = Margin + m_heading->width() + ItemGap;
        y += rowHeight + Gap;
    }
    // Right-aligned at the right margin, unless that would overlap the last item, in which case it
    // follows the item at x.
    if (move)
        m_remaining->move(std::max(x, width - Margin - m_remaining->width()),
                          y + (rowHeight - m_remaining->height()) / 2);
    // The height is the last row's bottom plus Margin: one row gives 8 + 24 + 8 = 40, and two rows
    // give 70.
    return y + rowHeight + Margin;
}

int THintStrip::HeightForWidth(int width) const
{
    // Runs the same layout without moving anything, so the height asked for matches what
    // resizeEvent lays out at that width.
    return place(width, false);
}

QPushButton* THintStrip::FirstButton() const
{
    // The first enabled button in offer order, whether visible or not; SetHints uses it as the
    // keyboard entry's focus proxy.
    for (THintButton* b : m_buttons)
        if (b->isEnabled())
            return b;
    return nullptr;
}

void THintStrip::resizeEvent(QResizeEvent*)
{
    place(width(), true);
}

bool THintButton::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QPushButton::event(e); });
}

bool THintStrip::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
