// The check that a long evaluation (a sum or a product of thousands of terms, each term a
// text to join) makes as it goes: the work it is part of, such as the draw of a problem's
// values with its time limit, installs one that raises once that work has passed its bound,
// so that a single expression cannot keep the work going past it.
#pragma once

namespace rir {

class ExprWorkCheck {
public:
    using Function = void (*)(void* context);
    // An evaluation runs the check once every this many operations of a chain.
    static constexpr unsigned Every = 1024;

    // Installs `check` (with its context) for the life of the object; the check it replaces
    // comes back after it. A null check leaves the one installed.
    ExprWorkCheck(Function check, void* context) : m_previous(t_current)
    {
        if (check)
            t_current = {check, context};
    }
    ~ExprWorkCheck() { t_current = m_previous; }
    ExprWorkCheck(const ExprWorkCheck&) = delete;
    ExprWorkCheck& operator=(const ExprWorkCheck&) = delete;

    // Runs the installed check, if any (it may raise).
    static void Run()
    {
        if (t_current.check)
            t_current.check(t_current.context);
    }

private:
    struct Installed {
        Function check;
        void* context;
    };
    static inline thread_local Installed t_current{nullptr, nullptr};
    Installed m_previous;
};

} // namespace rir
