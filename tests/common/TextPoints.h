// Where a position of a rich-text view's text is drawn, for tests that press the mouse there.
#pragma once

#include "platform/richview/CustomRichView.h"

#include <QPoint>

namespace rirtest {

// The viewport point nearest the left of the position `pos` (units of the view's own list),
// on the middle of its line; (-1, -1) when no point of the view gives that position.
inline QPoint pointOfPosition(const rir::TCustomRichView& view, int pos)
{
    const rir::RVDocLayout* lay = view.layout();
    if (!lay)
        return {-1, -1};
    const QWidget* vp = view.viewport();
    for (const rir::RVLine& line : lay->lines) {
        const int y = line.top + line.height / 2 - view.vScrollPos() + view.settings().topMargin;
        if (y < 0 || y >= vp->height())
            continue;
        for (int x = 0; x < vp->width(); ++x)
            if (view.positionAt(QPoint(x, y)) == pos)
                return {x, y};
    }
    return {-1, -1};
}

} // namespace rirtest
