// Whether the run's window can be made, asked of the window system itself before the player
// makes anything: Qt's own start of its window system (its platform plugin, and the plugin's
// connection to the display) is tried in a short-lived child process. A display that cannot be
// opened (a name that is no display, a screen the server lacks, a server that refuses the
// connection or is gone) and a window system Qt does not have are then said in the player's
// own words, where Qt would end the process with its abort.
#pragma once

#include <QString>

namespace rir::player {

struct WindowSystemTrial {
    bool opens = false;
    // What the window system said as it failed (Qt's words and the display library's, one
    // text, parted by "; "); empty when it opened or said nothing.
    QString said;
    // The window systems Qt has, as it named them when none could start ("minimal, offscreen,
    // xcb"); empty when it named none.
    QString available;
};

// Tries Qt's start of its window system with the program's arguments (a -platform argument
// counts) and the environment as they are, then ends the trial. A trial that gives no answer
// within `timeoutMs` fails, and says so. When the trial cannot be made at all (no process can be
// started), the window system counts as one that opens: Qt is left to start as it would.
WindowSystemTrial tryWindowSystem(int argc, char** argv, int timeoutMs = 30000);

} // namespace rir::player
