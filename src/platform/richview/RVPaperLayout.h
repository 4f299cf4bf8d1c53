// Rich text laid out for paper: nothing may run past the text's width there. While a scope
// lives on the thread, a picture wider than its line is laid out at the line's width with its
// proportions, and a table given a width larger than its room is laid out at the room's width,
// its columns narrowed as for a table of full width (a picture in a table's column then takes
// the column's width); a table that passes its room even with every column at its narrowest
// (long words, many columns, controls) is drawn smaller as a whole, with its proportions. The
// screen keeps them as they are.
#pragma once

namespace rir {

class PaperLayoutScope {
public:
    PaperLayoutScope();
    ~PaperLayoutScope();
    PaperLayoutScope(const PaperLayoutScope&) = delete;
    PaperLayoutScope& operator=(const PaperLayoutScope&) = delete;
    // Whether text is being laid out for paper on this thread.
    static bool active();

    // The narrowest a picture is made by that, in a table's column.
    static constexpr int MinFittedPictureWidth = 48;

private:
    bool m_previous;
};

} // namespace rir
