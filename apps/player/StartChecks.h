// What the player says at start about the parameters it hands the control, before anything
// opens: those it ignores because another wins, a navigation list whose items cannot be
// fetched, an address that can never be used, and an event mode that waits for the page.
#pragma once

#include "platform/com/PropertyBag.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace rir::player {

struct StartParams {
    // As given: the page's parameters first (`pageCount` of them), then the Name=Value
    // arguments; LocalAssignment among them.
    com::ParamList params;
    qsizetype pageCount = 0;
    // Where relative addresses are read from (the page's folder, or the current one).
    QUrl base;
    // A line of the script opens content itself (EventModeInitPlayer(), LoadProblem(...)).
    bool scriptOpensContent = false;
};

struct StartReport {
    // One "error: ..." line each; a run with any of them ends with 1.
    QStringList mistakes;
    // Said as they are: a parameter of the page that an argument replaces.
    QStringList notes;
    // Why no problem can show whatever the run waits for; empty when one may.
    QString nothingCanShow;
    // With EventMode=true and no line of the script to begin it, the control opens nothing
    // until the page calls EventModeInitPlayer(): this says so (empty otherwise).
    QString waitsForThePage;
};

StartReport checkStart(const StartParams& given);

// The members a test list sets for itself: the control takes a page's or a console's value
// of them and changes nothing.
inline constexpr const char* SetByTheTestList[] = {"TimeLimit", "TimeSpent", "ShowTime", "UsePlainText"};

// Whether a console line opens content: EventModeInitPlayer() or LoadProblem(...).
bool opensContent(const QString& line);

} // namespace rir::player
