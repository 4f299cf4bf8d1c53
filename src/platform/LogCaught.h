// Writing to the log what a handler at the edge of the event loop caught and kept from
// crossing it: no failure there ends the program, and none goes without a word.
#pragma once

#include "platform/Exception.h"

#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <utility>

namespace rir {

// Call inside a catch block only: logs `where` and the text of the exception being handled.
// A failure the log has named already (ELoggedFailure) is not said again.
inline void logCaught(const QString& where) noexcept
{
    try {
        throw;
    } catch (const ELoggedFailure&) {
        // Said where it happened, with its place.
    } catch (const std::exception& e) {
        qWarning("%s failed: %s", qUtf8Printable(where), qUtf8Printable(exceptionText(e)));
    } catch (...) {
        qWarning("%s failed with an exception of no known type", qUtf8Printable(where));
    }
}

inline void logCaught(const char* where) noexcept
{
    try {
        throw;
    } catch (...) {
        logCaught(QString::fromUtf8(where));
    }
}

// Runs `step`, work that an event handler, a slot or a timer of a window started (a key, a
// click, a check, a move): whatever it raises ends there, said in the log with `where`, and
// never reaches the event loop. Answers whether the step ended without a failure.
template <class Where, class F>
bool guardedStep(const Where& where, F&& step) noexcept
{
    try {
        std::forward<F>(step)();
        return true;
    } catch (...) {
        logCaught(where);
        return false;
    }
}

// A slot (for connect, a timer, a queued call) that runs `step` as guardedStep does. `where`
// names the door ("The Check Answer button"); it must outlive the slot (a literal).
template <class F>
auto guarded(const char* where, F step)
{
    return [where, step = std::move(step)]() mutable noexcept { guardedStep(where, step); };
}

// How the log names a door of an event: "The KeyPress event of TTDXEqEditorField".
inline QString eventDoorName(const QObject& receiver, const QEvent& e)
{
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(e.type());
    QString className = QString::fromLatin1(receiver.metaObject()->className());
    if (const qsizetype colons = className.lastIndexOf(QStringLiteral("::")); colons >= 0)
        className = className.mid(colons + 2);
    return QStringLiteral("The %1 event of %2")
        .arg(type ? QString::fromLatin1(type) : QString::number(int(e.type())), className);
}

// The event handling of a window's widget, or an event filter's work: `deliver` hands the
// event on (the base class's event(), the filter's body). A failure of any of the handlers
// (a key, a click, a timer, a call queued to the widget) ends there, said in the log with
// eventDoorName, and never reaches the event loop; the event counts as handled then.
template <class F>
bool deliverGuarded(const QObject& receiver, const QEvent& e, F&& deliver) noexcept
{
    try {
        return std::forward<F>(deliver)();
    } catch (...) {
        logCaught(eventDoorName(receiver, e));
        return true;
    }
}

} // namespace rir
