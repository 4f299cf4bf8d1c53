// The keyboard on a problem's display panel: the frame highlight and the step arrow follow it
// wherever it goes inside the panel, and it comes back to the first answer box after a
// window of the problem's own has closed.
#pragma once

class QWidget;

namespace rir {

class TTDXProblem;

// From now on, whenever the keyboard comes to a widget inside the panel (an answer box, a
// drop-down, a graph, an essay's editor, the text itself), also by the window becoming active
// again, the problem's frame highlight and arrow are brought up to date once the turn of work
// that moved it is done. A panel is followed for one problem at a time; none stops following.
//
// While the problem's popup shows, the popup holds the keyboard: the window under it takes the
// keyboard back only by a click on a control there that takes the keys or acts (an answer box,
// the text, a button such as Check Answer). Every other way that window becomes active again (a
// click on nothing: the blank part of the problem, a strip, the bar beside its buttons; the
// window manager or the student switching windows) hands the keyboard back to the popup, so
// that the Enter that closes the popup never checks the answer again.
void FollowKeyboard(TTDXProblem& problem, QWidget* panel);

// A click on a control that the control passes over (the second press of a double click on
// Check Answer) does nothing: while the problem's popup shows, the popup has the keyboard again.
void KeyboardBackToPopup(TTDXProblem& problem);
// Stops following the problem's panel (the problem goes).
void StopFollowingKeyboard(const TTDXProblem& problem);

// After a window of the problem's own that had the keyboard has closed (the Graph Interactions
// window, an enlarged graph): while the step waits for input, the problem's window becomes
// active again and the first answer box takes the keys.
void KeyboardBackToFirstInput(TTDXProblem& problem);

} // namespace rir
