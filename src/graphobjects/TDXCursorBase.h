// What the XY cursor and the number-line cursor share: the expected points, the number format,
// the read-only answer box, the point cursor they place on a graph control (a second one while
// the problem prints), the answer marker shown after finishing with the "You answered" hint
// over a wrong one, the keys on the graph control and the help line. The kinds supply the
// control they attach to, what a move of the point means and the texts.
#pragma once

#include "equation/RIREqLabel.h"
#include "graph/Component.h"
#include "graphobjects/RIRPointList.h"
#include "objects/RIRInputObject.h"
#include "problem/RIRAnswerKinds.h"

#include <QPointer>

namespace rir {

class TKvCustomGraph;
class TKvGraphLabel;
class TTDXXYPointCursor;
class TTDXCursorObject;
class TfrmResponseHint;

// The answer box: read-only; focus or a press in it goes to the linked graph control.
class TTDXCursorEdit : public TTDXEqEditor {
    Q_OBJECT
public:
    explicit TTDXCursorEdit(TTDXCursorObject* cursor) : Cursor(cursor) {}
    TTDXCursorObject* Cursor = nullptr;
    QPointer<TKvCustomGraph> Graph;
    // Made for a property reference ("output" or "response").
    bool OutputBox = false;
    void ShowText(const QString& text);
    void SetBoxColor(const QColor& color);

    // Its frame, in pixels; the rich text lowers the box by all of it but one pixel.
    static constexpr int BorderWidth = 2;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_fitting = false;
};

class TTDXCursorObject : public TTDXInputObject, public ControlHelpText {
    Q_OBJECT
public:
    explicit TTDXCursorObject(TTDXObjectHolder* owner);
    ~TTDXCursorObject() override;

    QString GraphName;
    QString Format;
    bool Show = true;
    // Remove earlier answer markers (tag -1 labels) from the control before placing.
    bool ClearMarkers = false;
    bool Restored = false;
    TTDXPointList Points;

    // The point cursor of the screen (or, while printing, of the printed page).
    TTDXXYPointCursor* PointCursor() const;
    TKvGraphLabel* AnswerMarker() const;
    // A number in the cursor's format ("#" when none is set).
    QString FormatNumber(double v) const;
    // |a - b| <= max(1e-8, min(a, b) * 1e-8).
    static bool SameValue(double a, double b);
    // The coordinate ('x' or 'y') of expected point `index` for the values drawn. A failure
    // is named once with the point ("point 1 x") and raised as said (ELoggedFailure).
    double ExpectedCoordinate(int index, QChar coordinate);

    // The graph control the cursor places its point on, null without one.
    virtual TKvCustomGraph* LinkedControl() = 0;
    // The Enter key on the control: places a following cursor or asks for Check Answer.
    void GraphKeyDown(int& key);

    void SetProblem(TTDXProblem* problem) override;
    bool IsAnswerBox(TTDXControlInfo& info) override { return PlacedForAnswers(info); }
    void ReadXML(const TDomElement& element) override;
    // How the author's lines name a coordinate of a point: "point 1 x".
    static QString PointMistakeName(int index, QChar coordinate);
    // Says of each point without the coordinate ("point 2 x") that 0 stands for it.
    void LogPointsWithout(QChar coordinate);
    void WriteXML(TDomElement& element) override;
    void Clear() override;
    void ResetAnswer() override;
    void GetSolutionTexts(QString& text) override;
    void GetSolutionValues(QString& text) override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    void FinishControl(TTDXControlInfo& info) override;
    QWidget* GetFocusControl(TTDXControlInfo& info) override;
    void GetHelpText(TTDXControlInfo& info, QString& text) override;
    // The box's picture for a page: the light edges of its lowered bevel, which would vanish
    // on white paper, take the bevel's dark colour, so all four edges print.
    void PaintControl(TTDXControlInfo& info, QImage& bitmap) override;

protected:
    // ---- what the kinds supply ----
    // The expected point i as "(x,y)" from the texts or from the values.
    QString PointText(int i, bool values);
    virtual QString TwoCursorsMessage() const = 0;
    // How the help line names moving a selected, placed point with the arrow keys.
    virtual QString ArrowKeysAim() const { return QStringLiteral("move the graph cursor"); }
    // The box text: own box, "output" or "response".
    virtual QString BoxText(bool output, bool response) = 0;
    // The text of a finished printed box.
    virtual QString FinishedText() = 0;
    // The box text in authoring view: the start, shown as 0 where it does not evaluate.
    virtual QString StartText() = 0;
    bool AuthoringView() const;
    // The point cursor was just made: modes, snap, position, events.
    virtual void SetUpPointCursor(TTDXXYPointCursor* cursor) = 0;
    // Every InitControl of the own box while not finished (after SetUpPointCursor).
    virtual void AttachControl(TKvCustomGraph* control, bool created) {}
    // Where the answer marker sits: Moved sets x and y, Kept leaves it where it is, Unknown
    // (the correct point cannot be worked out) shows no marker.
    enum class MarkerPlace { Moved, Kept, Unknown };
    virtual MarkerPlace MarkerPosition(TKvCustomGraph* control, double& x, double& y) = 0;
    virtual void DetachWindowEvents() {}

    // The answer box took a new size: it keeps it as its least size, and the text around it
    // is laid out anew.
    void BoxResized(TTDXCursorEdit* box);
    friend class TTDXCursorEdit;

    // A wrong answer selects the point cursor so the student can move it at once.
    void SelectPointCursor();
    void ShowAnswerMarker(TKvCustomGraph* control);
    void UpdateBoxes(const QString& text);
    void ColourBoxAnswered(TTDXCursorEdit* box);
    TTDXCursorEdit* OwnBox() const { return m_ownBox[slot()].data(); }
    int slot() const;
    void forgetCursor();

    class Watcher : public Component {
    public:
        explicit Watcher(TTDXCursorObject* o) : m_o(o) {}
    protected:
        void notification(Component* c, TOperation op) override;
    private:
        TTDXCursorObject* m_o;
    };
    Watcher m_watcher{this};
    TTDXXYPointCursor* m_cursor[2] = {nullptr, nullptr};
    TKvGraphLabel* m_marker[2] = {nullptr, nullptr};
    // The own box of the screen and of the printed page; each goes with the point cursor of
    // the same slot.
    QPointer<TTDXCursorEdit> m_ownBox[2];
    QPointer<TfrmResponseHint> m_hint;
    QList<QPointer<TTDXCursorEdit>> m_boxes;
    // The graphs whose keys the cursor took; they get them back when it goes.
    QList<QPointer<TKvCustomGraph>> m_keyGraphs;
};

} // namespace rir
