// The student's choice of a hint in a socratic problem: which hints the current step offers,
// the strip beside the problem that shows them as buttons with their costs and the points
// left, and the text of the confirmation that asks before a hint's points are spent.
#pragma once

#include "platform/ui/KeyUse.h"

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace rir {

class TTDXProblem;
class TTDXSocraticHint;

// One hint as the student is offered it: the button's caption (the summary, with " (2)" and
// so on after a summary already offered), what it costs now (a used hint: what it was
// charged), and whether it may still be chosen (a linked hint already used is greyed).
struct TOfferedHint {
    TTDXSocraticHint* Hint = nullptr;
    QString Caption;
    int Points = 0;
    bool Enabled = true;
};

// Whether the problem offers hints now: a socratic problem, not in review and not printing,
// from the first wrong check of the current step until the step changes (it waits for a
// hint, or waits for input after a wrong check with tries left or after a linked hint).
bool HintsOpen(const TTDXProblem& problem);

// The hints of the current step in the order offered: its hints, then its increment hints,
// then the solution hint when the step has a solution step; a hint whose condition does not
// hold (or cannot be evaluated) and a hint that leads to no step are left out. A step that
// waits for a hint and offers none that can be chosen offers its solution hint. Empty while
// hints are not open.
std::vector<TOfferedHint> OfferedHints(const TTDXProblem& problem);

// The rich-text body of the confirmation: the hint's summary, its cost and the points left,
// every text made safe for the markup. The hint's text is what the points buy: it is not shown
// before they are spent.
QString HintConfirmationText(const TTDXSocraticHint& hint, int remainingPoints);

// The linked hint of the problem whose link bears that name: the current step's first, then
// any step's; none when no linked hint has that target.
TTDXSocraticHint* FindLinkedHint(const TTDXProblem& problem, const QString& linkName);

// A hint's button: Enter and Space choose it when it has the keyboard; Escape hands the
// keyboard back (OnEscape).
class THintButton : public QPushButton, public ui::KeyUser {
public:
    using QPushButton::QPushButton;
    bool UsesKeyItself(int key) const override;
    std::function<void()> OnEscape;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The strip under the problem that offers the hints: a heading with the points left, then one
// button per hint with its cost beside it, wrapped into rows as the width asks.
class THintStrip : public QWidget {
    Q_OBJECT
public:
    explicit THintStrip(QWidget* parent = nullptr);

    // Shows these hints and the points left; the buttons are made anew only when the offer changed.
    void SetHints(const std::vector<TOfferedHint>& hints, int remainingPoints);
    const std::vector<TOfferedHint>& Hints() const { return m_hints; }
    // The height the strip needs at that width.
    int HeightForWidth(int width) const;
    // The first hint button that can be chosen, or none.
    QPushButton* FirstButton() const;
    const std::vector<THintButton*>& Buttons() const { return m_buttons; }
    // The costs beside the buttons, in the same order.
    const std::vector<QLabel*>& CostLabels() const { return m_costs; }
    QLabel* RemainingLabel() const { return m_remaining; }

    // A hint's button was clicked.
    std::function<void(TTDXSocraticHint* hint)> OnChoose;
    // The keyboard leaves the strip backwards (Escape, or Shift+Tab on the first hint): the
    // panel gives it back to the answer box that had it.
    std::function<void()> OnLeave;
    // The widget of the strip's window that had the keyboard before the strip took it (none
    // when it has gone).
    QWidget* KeyboardBefore() const { return m_keyboardBefore.data(); }
    void LeaveKeyboard();

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Tab and Shift+Tab go round the hints that can be chosen; Shift+Tab on the first one
    // leaves the strip for the answer box.
    bool focusNextPrevChild(bool next) override;

private:
    // Places the heading and the buttons at the width; returns the height used.
    int place(int width, bool move) const;

    QLabel* m_heading = nullptr;
    QWidget* m_keyboardEntry = nullptr;
    QLabel* m_remaining = nullptr;
    QPointer<QWidget> m_keyboardBefore;
    std::vector<TOfferedHint> m_hints;
    std::vector<THintButton*> m_buttons;
    std::vector<QLabel*> m_costs;
};

} // namespace rir
