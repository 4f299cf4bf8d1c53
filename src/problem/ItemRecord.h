#pragma once

#include <QString>

namespace rir {

// What the student did with an item of an assignment, kept by the item whatever problem is
// shown for it (its exercise, a new version, its guided solution): the code of a result whose
// post failed after its tries (kept until a later post of it succeeds, dropped by the
// server's refusal for good), and the item's last post as it was made, which is what a view
// of the item posts again.
struct TTDXItemRecord {
    static constexpr int NoUnpostedResult = -1000;
    // The item's position in its assignment; -1 for a problem of no item, whose kept result
    // belongs to its document (a load drops it).
    int Index = -1;
    int UnpostedResult = NoUnpostedResult;
    // The form text of the item's last post, its rand prefix, and its code and score as the
    // item's marks take them (empty until a post of the item was made).
    QString Query, RandPrefix;
    int Code = 0;
    double Score = 0;
};

} // namespace rir
