// The graph manager lets a student draw on a graph. It takes over the graph's press, move,
// release and key events and turns them into calls of the current drawing tool, finishes and
// styles the objects the tools produce, keeps the snapping settings, the default line style
// and the object-kind settings a problem chooses, publishes a prompt and a position text for
// a status line, and enumerates and deletes the objects the student drew (graph parts with a
// negative tag that are drawn objects).
//
// Tools are replaced while their own handlers run (a finished object selects it with the
// selection tool; deleting the last object drops the tool): the manager keeps a replaced tool
// alive until the outermost event handler returns, so no handler ever runs on a freed tool.
#pragma once

#include "graph/Component.h"
#include "graph/GraphObjects.h"
#include "graph/KvGraphFrame.h"

#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rir {

class TGraphManager;
class TGraphCursor;
class TGraphObjectLabel;
class TKvGraphBlob;

// The numbers of the drawing tools, as the palette, the factory and the problems' settings
// know them.
enum TGraphToolNumber {
    gtNone = 0,
    gtSelect = 1,
    gtLine = 2,
    gtCircle = 3,
    gtParabolaUpDown = 4,
    gtParabolaLeftRight = 5,
    gtPoint = 6,
    gtTriangle = 7,
    gtRectangle = 8,
    gtCurve3 = 9,
    gtCurve4 = 10,
    gtArrowLine = 11,
    gtDblArrowLine = 12,
    gtText = 13,
    gtRegion = 14,
    gtPolygon = 15,
};

// The protocol of the drawing tools and of the selection tool.
class TAbstractGraphTool : public Component {
public:
    QString className() const override { return QStringLiteral("TAbstractGraphTool"); }

    TGraphManager* Manager() const { return m_manager; }
    virtual void SetManager(TGraphManager* manager) { m_manager = manager; }

    // The points collected so far, in click order.
    const TKvGraphPtArray& Points() const { return m_points; }
    void AppendPoint(const TKvGraphPt& p) { m_points.push_back(p); }
    int PointCount() const { return int(m_points.size()); }
    TKvGraphPt GetPoint(int i) const { return m_points.at(std::size_t(i)); }

    virtual void MouseDown(bool& done, double x, double y) {}
    // The preview at the cursor position (x, y), drawn on the cursor's layer.
    virtual void DrawPreview(Bitmap32& bitmap, double x, double y) {}
    virtual IEditableGraphObject* FinishObject() { return nullptr; }
    virtual void Select(IEditableGraphObject* obj) {}
    virtual QString GetPrompt() { return {}; }
    // The total displacement from the press point of a drag.
    virtual void MoveBy(double dx, double dy) {}
    virtual void EndDrag() {}
    virtual IEditableGraphObject* GetSelected() { return nullptr; }
    virtual void DeleteSelected() {}
    virtual void KeyDown(int& key, TKvShiftState shift) {}
    // The tool stops being current: it lets go of what it shows on the graph.
    virtual void Deactivate() {}

protected:
    TKvGraphPtArray m_points;

private:
    TGraphManager* m_manager = nullptr;
};

// Makes tools, the cursor, objects and handles, and holds prompts and colours.
class TAbstractGraphFactory {
public:
    virtual ~TAbstractGraphFactory() = default;
    virtual TColor DefaultColor() = 0;
    virtual std::unique_ptr<TAbstractGraphTool> CreateTool(int number) = 0;
    virtual TGraphCursor* CreateCursor(Component* owner) = 0;
    virtual IEditableGraphObject* CreateObject(Component* owner, int kind) = 0;
    virtual TKvGraphBlob* CreateHandle(Component* owner, int kind) = 0;
    virtual IEditableGraphObject* CreateTextObject(Component* owner) = 0;
    virtual QString GetPrompt(int number) = 0;
    virtual TColor ObjectColor(IEditableGraphObject* obj) = 0;
    virtual TColor32 PreviewColor(int toolNumber) = 0;
};

// A set of object kinds 0..15.
using TGraphKindSet = std::bitset<16>;
inline bool KindIn(const TGraphKindSet& set, int kind)
{
    return kind >= 0 && kind < 16 && set.test(std::size_t(kind));
}

class TGraphManager : public Component {
public:
    // Takes over the graph's events; the graph and the factory outlive the manager.
    TGraphManager(TKvCustomGraph* graph, TAbstractGraphFactory* factory);
    ~TGraphManager() override;
    QString className() const override { return QStringLiteral("TGraphManager"); }

    TKvCustomGraph* Graph() const { return m_graph.data(); }
    TAbstractGraphFactory* Factory() const { return m_factory; }
    TAbstractGraphTool* Tool() const { return m_tool.get(); }
    int ToolNumber() const { return m_toolNumber; }
    TGraphCursor* Cursor() const { return m_cursor; }

    int SelectDistance = 5;
    QString PositionText;
    double DownX = 0;
    double DownY = 0;
    bool Dragged = false;
    int LastPixelX = 0;
    int LastPixelY = 0;
    IEditableGraphObject* DragObject = nullptr;
    bool IgnoreEnter = false;
    int DefaultLineStyle = 0;
    int SnapMode = 0;
    double SnapX = 0;
    double SnapY = 0;
    bool Editing = false;
    QStringList LabelTexts;
    TGraphKindSet LabelKinds;
    TGraphKindSet ShowPointKinds;
    bool HidePointValues = false;
    bool FormulaLabels = false;
    // Objects added for the graph (its drawn objects) get the student's tag -1, else tag 0.
    bool AddedObjectsAreStudents = false;

    std::function<void(TGraphManager& sender)> OnToolChange;
    std::function<void(TGraphManager& sender)> OnPromptChange;
    std::function<void(TGraphManager& sender)> OnPositionChange;
    std::function<void(TGraphManager& sender)> OnObjectsChange;
    std::function<void(TGraphManager& sender)> OnObjectModified;
    std::function<double(const QString& text)> OnEvaluateText;
    std::function<void(TGraphManager& sender, double x, double y)> OnPlotMouseDown;

    // ---- what the graders and the palette call ----
    void SetCurrentTool(int number);
    void ApplySnapMode();
    void SetLabelTexts(const QStringList& list) { LabelTexts = list; }
    QString GetPositionText() const { return PositionText; }
    QString GetPromptText();
    void DeleteStudentObjects();
    int StudentObjectCount() const;
    IEditableGraphObject* GetStudentObject(int index) const;
    IEditableGraphObject* GetSelectedObject();

    // ---- used by the tools and objects ----
    void SelectObject(IEditableGraphObject* obj);
    void DeleteSelectedObject();
    void BeginTextEdit(IEditableGraphObject* obj);
    void EndTextEdit();
    void AddLabelTo(IEditableGraphObject* obj);
    TColor ObjectColor(IEditableGraphObject* obj);
    TColor32 PreviewColor();
    double HandleSnapX();
    double HandleSnapY();
    void SetDefaultLineStyle(int style) { DefaultLineStyle = style; }
    bool IsDashedDefault() const { return DefaultLineStyle == 1; }
    int StudentObjectIndex(IEditableGraphObject* obj) const;
    IEditableGraphObject* ObjectAt(double x, double y);
    void UpdatePositionText(const TKvGraphPt& pt);
    // OnEvaluateText, or the text read as a plain number (EConvertError otherwise).
    double EvaluateText(const QString& text);
    // Finishes the current tool's object: colour, line style, shown points, point values,
    // label by the kind settings, then selects it (the selection tool becomes current).
    void FinishToolObject();
    void FirePromptChange();
    void FireObjectsChange();
    void FireObjectModified();

    // ---- the graph's events (public so tests can drive them) ----
    void CursorMoved(TKvGraphBlob& sender, double& x, double& y, int state);
    void CursorDrawPreview(Bitmap32& bitmap, double x, double y);
    void PlotMouseDown(double x, double y);
    void PlotMouseMove(TKvShiftState shift, double x, double y);
    void GraphMouseUp();
    void GraphKeyDown(int& key, TKvShiftState shift);

    // ---- the editing widgets, which the objects (geometry and drawing only) do not own ----
    // The in-place editor of the text being edited, else none.
    QLineEdit* TextEditor() const { return m_textEditor.data(); }
    // Opens the in-place editor over the graph in the rectangle, with the font and the text;
    // Enter or leaving it ends the text edit.
    void ShowTextEditor(const QRect& rect, const QFont& font, const QString& text);
    // Closes the editor: the text it held (empty when none was open).
    QString CloseTextEditor();
    // One offered text of a label's menu: its caption, shown as the text or as a picture.
    struct TLabelChoice {
        QString Caption;
        QString Text;
        QIcon Icon;
    };
    // Fills the menu of offered texts for the label and opens it at the global point, when
    // there is one; a choice gives the label its caption.
    void ShowLabelMenu(TGraphObjectLabel& label, const std::vector<TLabelChoice>& choices,
                       std::optional<QPoint> globalPos);
    // The menu a label's click opened last (tests pick from it); none before.
    QMenu* LabelMenu() const { return m_labelMenu.get(); }

protected:
    void notification(Component* c, TOperation op) override;

private:
    // Runs an event step with replaced tools kept alive until the outermost step returns, and
    // nothing it raises leaving it.
    template <class F>
    void guarded(F&& f);
    bool IsStudentPart(TKvGraphPart* part, IEditableGraphObject*& obj) const;

    QPointer<TKvCustomGraph> m_graph;
    TAbstractGraphFactory* m_factory;
    std::unique_ptr<TAbstractGraphTool> m_tool;
    std::vector<std::unique_ptr<TAbstractGraphTool>> m_retiredTools;
    int m_eventDepth = 0;
    int m_toolNumber = gtNone;
    TGraphCursor* m_cursor = nullptr;
    QPointer<QLineEdit> m_textEditor;
    std::unique_ptr<QMenu> m_labelMenu;
    // The label the menu's choices go to; none once it is freed.
    TGraphObjectLabel* m_menuLabel = nullptr;
};

} // namespace rir
