// Where a Qt object stands in the tree of its parents.
#pragma once

#include <QObject>

namespace rir {

// Whether `object` is `root` or lies inside it (among its children, at any depth).
inline bool liesIn(const QObject* object, const QObject* root)
{
    for (const QObject* o = object; o; o = o->parent())
        if (o == root)
            return true;
    return false;
}

} // namespace rir
