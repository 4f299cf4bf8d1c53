// The navigation list of an assignment as the course server writes it: a plain list of
// exercises (root "navigation"), a test ("testresults") or a homework ("HomeworkResults"),
// each with its "ex" items. Root and item names are compared without regard to case,
// attribute names exactly; values that cannot be read take their defaults.
#pragma once

#include "host/RIRProblemPanelBase.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace rir {

enum class TNavigationKind { List, Test, Homework };

struct TNavigationList {
    TNavigationKind Kind = TNavigationKind::List;
    // navigation
    bool UseOrdinals = false;
    // testresults
    int TimeSpent = 0; // never below 0
    int TimeLimit = -1;
    int WarningLimit = -1;
    bool ShowTime = false;
    bool ProfView = false;
    bool UsePlainText = false;
    QString HandedIn;
    // testresults and HomeworkResults
    bool PartialCredit = false;
    // HomeworkResults
    bool NoRetries = false;

    std::vector<TTDXExerciseInfo> Items;
    // Ordinal of the first essay item that is not graded (tests); -1 when there is none.
    int FirstUngradedEssay = -1;
};

class TNavigationListReader {
public:
    // Lists longer than this are refused: no assignment has that many items.
    static constexpr int MaxItems = 5000;
    // Larger documents are refused before they are parsed.
    static constexpr qsizetype MaxBytes = 8 * 1024 * 1024;

    // Raises rir::Exception: "Navigation XML contains no root node", "Navigation XML contains
    // unknown root node <name>", the parser's message, or the size limits.
    static TNavigationList Read(const QByteArray& xml);
};

} // namespace rir
