// Exception classes of the whole system. Every failure is a C++ exception derived from
// rir::Exception, which carries the user-visible message.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace rir {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

#define RIR_DECLARE_EXCEPTION(Name, Base)                                   \
    class Name : public Base {                                              \
    public:                                                                 \
        explicit Name(QString message) : Base(std::move(message)) {}        \
    };

// Floating-point and integer errors raised by the checked operations (FloatChecks.h).
RIR_DECLARE_EXCEPTION(EMathError, Exception)
RIR_DECLARE_EXCEPTION(EInvalidOp, EMathError)
RIR_DECLARE_EXCEPTION(EZeroDivide, EMathError)
RIR_DECLARE_EXCEPTION(EOverflow, EMathError)
RIR_DECLARE_EXCEPTION(EIntError, Exception)
RIR_DECLARE_EXCEPTION(EDivByZero, EIntError)
RIR_DECLARE_EXCEPTION(ERangeError, EIntError)
RIR_DECLARE_EXCEPTION(EIntOverflow, EIntError)
// A text that does not convert to a number (message starts "Could not convert").
RIR_DECLARE_EXCEPTION(EConvertError, Exception)
// A list or item index outside its list ("List index out of bounds (5)").
RIR_DECLARE_EXCEPTION(EListError, Exception)
// A class name that no registry knows ("Class TFoo not found").
RIR_DECLARE_EXCEPTION(EClassNotFound, Exception)
// A file that cannot be opened or written.
RIR_DECLARE_EXCEPTION(EFOpenError, Exception)

// Outside input nested deeper than a bound allows (references, expressions). Raised once at
// the depth where it is found and passed on unchanged: no level wraps it in its own message.
RIR_DECLARE_EXCEPTION(ENestingTooDeep, Exception)
// Work on outside input that ran past its time budget (the value pass); passed on unchanged
// like ENestingTooDeep.
RIR_DECLARE_EXCEPTION(EBudgetExceeded, ENestingTooDeep)

// A failure the log has named already, with its place (an object and what of it failed): it
// ends the work that raised it as any exception does, and the handler at the edge of the event
// loop that catches it says nothing more.
RIR_DECLARE_EXCEPTION(ELoggedFailure, Exception)

// The system's own classes.
RIR_DECLARE_EXCEPTION(TTDXParseException, Exception)
RIR_DECLARE_EXCEPTION(TTDXConstraintException, Exception)
RIR_DECLARE_EXCEPTION(TTDXConstraintFatalException, Exception)
RIR_DECLARE_EXCEPTION(TTDXBadFormException, Exception)
RIR_DECLARE_EXCEPTION(TTDXIncorrectException, Exception)
RIR_DECLARE_EXCEPTION(TTDXTryAgainException, Exception)
RIR_DECLARE_EXCEPTION(TTDXPrinterAbortException, Exception)

// Standard message texts of the checked operations.
namespace msg {
inline const char* const InvalidOp = "Invalid floating point operation";
inline const char* const ZeroDivide = "Floating point division by zero";
inline const char* const Overflow = "Floating point overflow";
inline const char* const RangeError = "Range check error";
inline const char* const IntOverflow = "Integer overflow";
inline const char* const DivByZero = "Division by zero";
} // namespace msg

// The user-visible text of any exception: our own message, else the library's text.
inline QString exceptionText(const std::exception& e)
{
    if (auto* ours = dynamic_cast<const Exception*>(&e))
        return ours->message();
    return QString::fromUtf8(e.what());
}

[[noreturn]] inline void raiseInvalidOp() { throw EInvalidOp(QString::fromLatin1(msg::InvalidOp)); }
[[noreturn]] inline void raiseZeroDivide() { throw EZeroDivide(QString::fromLatin1(msg::ZeroDivide)); }
[[noreturn]] inline void raiseOverflow() { throw EOverflow(QString::fromLatin1(msg::Overflow)); }
[[noreturn]] inline void raiseRangeError() { throw ERangeError(QString::fromLatin1(msg::RangeError)); }
[[noreturn]] inline void raiseIntOverflow() { throw EIntOverflow(QString::fromLatin1(msg::IntOverflow)); }
[[noreturn]] inline void raiseDivByZero() { throw EDivByZero(QString::fromLatin1(msg::DivByZero)); }

} // namespace rir
