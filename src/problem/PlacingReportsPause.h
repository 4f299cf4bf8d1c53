// While a pause lives, no control is reported to the placing walks as one whose placing may
// have changed; when the last pause ends, every walk visits again every control it watches (as
// after reports dropped unread). A socratic replay pauses them while it shows its steps, and
// places every control once at its end.
#pragma once

namespace rir {

class PlacingReportsPause {
public:
    PlacingReportsPause();
    ~PlacingReportsPause();
    PlacingReportsPause(const PlacingReportsPause&) = delete;
    PlacingReportsPause& operator=(const PlacingReportsPause&) = delete;

    // True while a pause lives: a change of placing need not be reported.
    static bool active();
};

} // namespace rir
