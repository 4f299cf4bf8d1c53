// Enter and Escape go to the window (Enter checks the step once every answer holds something)
// unless the control with the keyboard uses them at that moment: an open drop-down list picks
// with Enter and closes with Escape, an essay starts a new paragraph with Enter. Such a control
// answers here; the window asks it before it takes the key.
#pragma once

#include <QtCore/qnamespace.h>

namespace rir::ui {

class KeyUser {
public:
    virtual ~KeyUser() = default;
    // True when the control uses `key` (a Qt::Key) itself now.
    virtual bool UsesKeyItself(int key) const = 0;

protected:
    KeyUser() = default;
    KeyUser(const KeyUser&) = default;
    KeyUser& operator=(const KeyUser&) = default;
};

// Whether `key` is one an open drop-down list uses: Enter picks, Escape closes.
inline bool IsOpenListKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

} // namespace rir::ui
