// The problem-wide busy guard: while a load, display, redisplay, next step, regeneration,
// check or detour runs, any of them asked for from inside one of its waits (a model call of
// the value pass, a popup, an event the host handles) is refused and logged, and the outer
// one ends normally.
#include <gtest/gtest.h>

#include "CheckingTestSupport.h"
#include "ProblemTestSupport.h"
#include "expr/ExprObjectHost.h"

#include <QWidget>
#include <functional>

using namespace rir;
using rirtest::field;

namespace {

const char* const Guided = R"(<rir>
<meta name="problemtype" value="guided"/>
<windows><window name="w">
 <step name="s1"><rvxml><document><text>Question </text><control>f1</control></document></rvxml>
  <detour><step name="d1"/></detour></step>
 <step name="d1"><rvxml><document><text>Smaller piece</text></document></rvxml></step>
 <step name="s2"><rvxml><document><text>Done</text></document></rvxml></step>
</window></windows>
<layout type="full"><frame window="w"/></layout>
<controller><display step="s1"/><display step="s2"/></controller>
<objects>
 <var name="v" type="int"><constraint><incl><expr>$Wait(1)</expr></incl></constraint></var>
 <field name="f1" answer="1"/>
</objects>
</rir>)";

// A model whose call stands for a wait of the value pass: the armed action runs inside it.
class WaitingModels : public ExprModelProvider {
public:
    explicit WaitingModels(std::function<void()> wait) : m_wait(std::move(wait)) {}
    int GetArgCount(const QString&) override { return 1; }
    Value CallModel(const QString&, const Value&) override
    {
        m_wait();
        return Value(7.0);
    }

private:
    std::function<void()> m_wait;
};

enum Entry { Load, Display, Redisplay, NextStep, Regenerate, Check, Detour };
const char* const EntryNames[] = {"Load", "Display", "Redisplay", "NextStep", "RegenerateValues", "CheckAnswer",
                                  "StartDetour"};

class BusyGuard : public rirtest::FieldsFixture {
protected:
    TTDXProblem p;
    // Runs once, at the first wait after it is set.
    std::function<void()> armed;

    void SetUp() override
    {
        const auto wait = [this] {
            if (auto action = std::exchange(armed, nullptr))
                action();
        };
        p.SetModelManager(std::make_unique<WaitingModels>(wait));
        p.LoadFromBytes(QByteArray(Guided));
        p.OnChange = [wait](TTDXProblem*) { wait(); };
        p.OnAppendStepText = [wait](TTDXStep*, const QString&, TTDXNewLineMode) { wait(); };
        popups.whileShown = wait;
    }

    // Runs an entry point; false when it was refused (a load raises).
    bool run(Entry entry)
    {
        switch (entry) {
        case Load:
            try {
                p.LoadFromBytes(QByteArray(Guided));
                return true;
            } catch (const Exception&) {
                return false;
            }
        case Display: return p.Display(&panel);
        case Redisplay: return p.Redisplay(&panel);
        case NextStep: return p.NextStep();
        case Regenerate: return p.RegenerateValues();
        case Check: p.CheckAnswer(); return !p.Log().join(u'\n').contains(QStringLiteral("CheckAnswer was refused"));
        case Detour: return p.StartDetour(QStringLiteral("s1"));
        }
        return false;
    }
};

} // namespace

TEST_F(BusyGuard, EveryEntryIsRefusedWhileAnotherRuns)
{
    const Entry outers[] = {Display, Redisplay, NextStep, Regenerate, Check, Detour};
    const Entry inners[] = {Load, Display, Redisplay, NextStep, Regenerate, Check, Detour};
    for (Entry outer : outers) {
        for (Entry inner : inners) {
            const QString pair = QString::fromLatin1(EntryNames[outer]) + QStringLiteral(" / ") + QString::fromLatin1(EntryNames[inner]);
            SetUp();
            if (outer != Display) {
                ASSERT_TRUE(p.Display(&panel)) << qPrintable(pair);
            }
            field(p, "f1")->response = QStringLiteral("0"); // a check shows a popup
            bool innerRan = true;
            bool fired = false;
            TTDXProblem::TTDXActivity during = TTDXProblem::paIdle;
            armed = [&] {
                fired = true;
                during = p.Activity();
                innerRan = run(inner);
            };
            const bool outerRan = outer == Check ? (p.CheckAnswer(), true) : run(outer);
            ASSERT_TRUE(fired) << qPrintable(pair);
            EXPECT_TRUE(outerRan) << qPrintable(pair);
            EXPECT_NE(during, TTDXProblem::paIdle) << qPrintable(pair);
            EXPECT_FALSE(innerRan) << qPrintable(pair);
            if (inner != Load) {
                EXPECT_TRUE(p.Log().join(u'\n').contains(QString::fromLatin1(EntryNames[inner])
                                                         + QStringLiteral(" was refused: the problem is busy ")
                                                         + TTDXProblem::ActivityText(during)))
                    << qPrintable(pair);
            }
            // The outer entry ended and left a usable problem.
            EXPECT_FALSE(p.Busy()) << qPrintable(pair);
            EXPECT_TRUE(p.FindObject(QStringLiteral("f1"))) << qPrintable(pair);
            EXPECT_TRUE(p.NextStep()) << qPrintable(pair);
        }
    }
}

TEST_F(BusyGuard, LoadNamesWhatKeepsTheProblemBusy)
{
    QString message;
    armed = [&] {
        try {
            p.LoadFromBytes(QByteArray(Guided));
        } catch (const Exception& e) {
            message = e.message();
        }
    };
    EXPECT_TRUE(p.Display(&panel));
    EXPECT_EQ(message, QStringLiteral("The problem cannot be loaded while it is busy displaying."));
    EXPECT_EQ(p.Activity(), TTDXProblem::paIdle);
}
