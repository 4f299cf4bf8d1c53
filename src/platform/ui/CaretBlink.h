// The blinking of a text caret drawn by its own control: shown for half the system's flash
// time, hidden for the other half, shown again at once whenever the caret moves or the control
// gains the keyboard, and steady while the system asks for no blinking (a flash time of 0).
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace rir::ui {

class CaretBlink : public QObject {
public:
    // `repaint` runs whenever the caret turns on or off.
    explicit CaretBlink(QObject* parent, std::function<void()> repaint);

    // Whether the caret shows in this phase of its blinking.
    bool Shown() const { return m_shown; }
    // Starts blinking from the shown phase (the caret moved, or the control gained the keys).
    void Restart();
    // Stops blinking with the caret shown (the control lost the keys).
    void Stop();
    bool Blinking() const { return m_timer && m_timer->isActive(); }

private:
    void toggle();
    // Turns the caret on (repainting it when it was off).
    void show();

    // Made when the caret first blinks: most controls that have a caret never show it.
    std::unique_ptr<QTimer> m_timer;
    std::function<void()> m_repaint;
    bool m_shown = true;
};

} // namespace rir::ui
