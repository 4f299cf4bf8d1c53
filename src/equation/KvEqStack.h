// A structure whose rows stand above one another; Up and Down move the caret between them.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqStack : public TKvEqComposite {
public:
    // The row that Up / Down moves to from the row at index, or none.
    virtual TKvEqRow* RowAbove(int index);
    virtual TKvEqRow* RowBelow(int index);
};

} // namespace rir
