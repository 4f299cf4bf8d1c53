// A control whose look is one picture that other controls may show too (the placements of a
// figure, the placements of a graph that draw the same) says which: the controls of one
// object that give the same key at the same size look the same, so their printed picture is
// made once and kept once by the pages and the PDF. A control that gives a key draws nothing
// but that picture (and what the key covers) at its own pixels, so paper takes it at no more
// pixels than the picture has.
#pragma once

#include <QtGlobal>

namespace rir {

class TSharedLookControl {
public:
    // The picture's cache key; 0 for a look of the control's own.
    virtual qint64 sharedLookKey() = 0;

protected:
    ~TSharedLookControl() = default;
};

} // namespace rir
