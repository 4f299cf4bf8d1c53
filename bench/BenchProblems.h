// Pieces the problem benchmarks share: a mix of constrained variables, the check that a value
// pass went through, and an offscreen panel to show problems on.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <string>

#include "platform/ui/ControlCode.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRProblem.h"

namespace benchproblems {

inline QByteArray limits(const QByteArray& lo, const QByteArray& hi)
{
    return "<limits><limit type=\"ge\">" + lo + "</limit><limit type=\"le\">" + hi + "</limit></limits>";
}

// Variable "v<i>", one of ten kinds by i % 10: whole numbers in ranges with exclusions,
// reals, primes, relative primes, inclusion lists in groups of two, texts and limits that
// refer to earlier variables.
inline QByteArray mixedVariable(int i)
{
    const QByteArray name = "v" + QByteArray::number(i);
    QByteArray type = "int", body, attrs;
    switch (i % 10) {
    case 0: // a range with exclusions
        body = "<constraint>" + limits("1", QByteArray::number(20 + i)) + "<excl><expr>5</expr><expr>7</expr></excl></constraint>";
        break;
    case 1: // a real with two decimals
        type = "real";
        attrs = " format=\"#.##\"";
        body = "<constraint>" + limits("0", "100") + "</constraint>";
        break;
    case 2: // bounded by an earlier variable
        body = "<constraint>" + limits("~v" + QByteArray::number(i - 2) + "+1", "~v" + QByteArray::number(i - 2) + "+30")
            + "</constraint>";
        break;
    case 3: // a prime
        body = "<constraint prime=\"1\">" + limits("10", "200") + "</constraint>";
        break;
    case 4: // relatively prime to an earlier variable
        body = "<constraint><rprime>~v" + QByteArray::number(i - 4) + "</rprime>" + limits("2", "60") + "</constraint>";
        break;
    case 5: // an inclusion list in a group
    case 6:
        attrs = " group=\"g" + QByteArray::number(i / 10) + "\"";
        body = "<constraint><incl><expr>2</expr><expr>3</expr><expr>5</expr><expr>8</expr><expr>13</expr></incl></constraint>";
        break;
    case 7: // a text from a list, with an exclusion
        type = "text";
        body = "<constraint><incl><expr>\"red\"</expr><expr>\"green\"</expr><expr>\"blue\"</expr></incl>"
               "<excl><expr>\"Green\"</expr></excl></constraint>";
        break;
    case 8: // two constraints, the second active under a condition
        body = "<constraint>" + limits("1", "9") + "</constraint><constraint><cond>~v" + QByteArray::number(i - 8)
            + " &gt; 10</cond>" + limits("10", "99") + "</constraint>";
        break;
    default: // a grouped number format
        attrs = " format=\"#,###\"";
        body = "<constraint>" + limits("1000", "999999") + "</constraint>";
        break;
    }
    return "<var name=\"" + name + "\" type=\"" + type + "\"" + attrs + ">" + body + "</var>\n";
}

// Skips the benchmark with the problem's error list when its last value pass needed more
// than one pass or reported errors.
inline bool valuePassFailed(benchmark::State& state, rir::TTDXProblem& problem)
{
    if (problem.RecalcTries == 1 && problem.Log().isEmpty())
        return false;
    static std::string why;
    why = ("a value pass failed: " + problem.Log().join(QStringLiteral(" | "))).toStdString();
    state.SkipWithError(why.c_str());
    return true;
}

// A shown 640 x 480 panel with message boxes that answer at once, and a picture to paint
// it into. With RIR_BENCH_EVENT_HOOK=1 in the environment the panel is watched as the control
// watches its form: every event of the process then passes the control's event hook, and those
// of the panel's widgets are delivered inside the control's code. A row run with it and
// without it gives the hook's share of that row.
struct Panel {
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    QWidget widget;
    QImage picture;

    Panel()
    {
        widget.resize(640, 480);
        if (qEnvironmentVariableIntValue("RIR_BENCH_EVENT_HOOK") != 0)
            rir::ui::ControlCode::watchEvents(&widget);
        widget.show();
        picture = QImage(widget.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void paint()
    {
        widget.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
};

} // namespace benchproblems
