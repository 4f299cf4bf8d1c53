// Enter and Escape are the window's keys (Enter checks the answer once every answer is in)
// unless the control with the keyboard uses them itself at that moment: an open drop-down list
// picks with Enter and closes with Escape. Such a control says so here; the window asks it
// before it takes the key.
#pragma once

#include <QtCore/qnamespace.h>

namespace rir::ui {

class SpecialKeyUser {
public:
    virtual ~SpecialKeyUser() = default;
    // True when the control uses `key` (a Qt::Key) itself now.
    virtual bool WantsSpecialKey(int key) const = 0;

protected:
    SpecialKeyUser() = default;
    SpecialKeyUser(const SpecialKeyUser&) = default;
    SpecialKeyUser& operator=(const SpecialKeyUser&) = default;
};

// Whether `key` is one a drop-down list uses while it is open.
inline bool IsDropDownKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

} // namespace rir::ui
