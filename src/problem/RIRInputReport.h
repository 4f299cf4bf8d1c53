// What the variable list's report of the active inputs asks of the answer kinds beyond the
// operations every problem object has. A kind implements the interface next to
// TTDXNamedObject; the report asks for it with dynamic_cast and writes only what it gets.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace rir {

class TTDXMessage;

class InputReport {
public:
    virtual ~InputReport() = default;

    // The expected answers as text, one per line (expanded: references replaced by their
    // values). Cursors give their solution values, a fill-in its output value.
    virtual QString GetSolutionTexts(bool expanded) { return QString(); }

    // Conditional wrong-answer messages and the default one (none: nullptr).
    virtual int MsgWrongCount() { return 0; }
    virtual TTDXMessage* MsgWrong(int index) { return nullptr; }
    virtual TTDXMessage* DefMsgWrong() { return nullptr; }

    // A student-drawing grapher: the objects to be drawn and the validation rules.
    struct RequiredObject {
        QString Name;
        QString TypeName; // "line", "circle", ... "region"
        bool LabelRequired = false;
        QString Label;
    };
    virtual std::vector<RequiredObject> RequiredObjects() { return {}; }
    struct Rule {
        QString Expression;
        TTDXMessage* Message = nullptr;
    };
    virtual std::vector<Rule> Rules() { return {}; }

    // An accounting table: every cell with an expected answer (columns and rows from 0).
    struct ExpectedCell {
        int Col = 0;
        int Row = 0;
        QString Answer; // the correct text or list text, or the conversion error's text
        QString Group;  // empty: none
        std::vector<int> LinkedCols;
    };
    virtual int ColCount() { return 0; }
    virtual std::vector<ExpectedCell> ExpectedCells() { return {}; }
    // The placed grid control's current column and row (from 0), or -1, -1.
    virtual void CurrentCell(QWidget* control, int& col, int& row)
    {
        col = -1;
        row = -1;
    }
};

} // namespace rir
