/*
 * Runs the caret's blink: a timer, made on the first Restart, flips the shown state every half
 * flash time and calls the repaint callback at each change, while Restart and Stop leave the caret
 * shown.
 */
#include "platform/ui/CaretBlink.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace rir::ui {

CaretBlink::CaretBlink(QObject* parent, std::function<void()> repaint) : QObject(parent), m_repaint(std::move(repaint)) {}

void CaretBlink::Restart()
{
    // Without style hints the flash time is taken as 1000 ms, giving 500 ms phases.
    const int flash = QGuiApplication::styleHints() ? QGuiApplication::styleHints()->cursorFlashTime() : 1000;
    if (flash > 0) {
        if (!m_timer) {
            m_timer = std::make_unique<QTimer>();
            connect(m_timer.get(), &QTimer::timeout, this, [this] { toggle(); });
        }
        m_timer->start(flash / 2);
    } else if (m_timer) {
        m_timer->stop();
    }
    show();
}

void CaretBlink::Stop()
{
    if (m_timer)
        m_timer->stop();
    show();
}

void CaretBlink::show()
{
    // Repaints only when the caret was hidden.
    if (m_shown)
        return;
    m_shown = true;
    if (m_repaint)
        m_repaint();
}

void CaretBlink::toggle()
{
    m_shown = !m_shown;
    if (m_repaint)
        m_repaint();
}

} // namespace rir::ui
