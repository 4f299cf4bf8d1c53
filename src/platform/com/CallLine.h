// One line of a script console that calls a component by name:
//   Name(arg, ...)   a method (or a property read with "()")
//   Name             a property read
//   Name = value     a property write
// Arguments are texts in double quotes ("" inside stands for one quote), or bare words
// (numbers, True/False, anything up to the next comma), with blanks around them dropped.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace rir::com {

struct CallLine {
    enum class Kind { Call, Get, Put };
    Kind kind = Kind::Call;
    QString name;
    QStringList args;
    // Which arguments were quoted texts (a bare word may become a number or a boolean).
    QList<bool> quoted;
};

// The line read, or nullopt with the reason in `error` ("missing ')'", ...).
std::optional<CallLine> parseCallLine(const QString& line, QString* error = nullptr);

} // namespace rir::com
