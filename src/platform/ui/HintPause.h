// How long a hint stays up: until the mouse leaves its control. The toolkit hides a hint after
// about ten seconds; the process's hint hide pause is the largest 32-bit number of
// milliseconds instead, so what a student answered, shown as a hint over a marked answer,
// stays readable for as long as the mouse rests there.
#pragma once

#include <limits>

namespace rir::ui {

inline constexpr int HintHidePause = std::numeric_limits<int>::max();

// Gives every widget that keeps the toolkit's default hint duration the hint hide pause when
// its hint is asked for. Installed once on the application; later calls do nothing, and so
// does a call without a widget application.
void KeepHintsWhileHovered();

} // namespace rir::ui
