// TTDXSDGrapher ("sdgrapher"): the student answers by drawing on an XY graph of the same
// problem: lines, arrows, circles, parabolas, points, regions, curves, polygons, text. The
// drawing becomes edit objects that are graded against the author's required objects (a name,
// a type and style demands each) and rules (feedback messages whose conditions ask the drawn
// objects for properties, "@L.HasSlope(2)"). The student never names the objects, so grading
// tries every way of giving the required names to the drawn objects, in lexicographic order,
// and accepts the drawing when one assignment fits the types and satisfies every rule.
#pragma once

#include "graphobjects/GrapherEditObjects.h"
#include "objects/RIRInputObject.h"
#include "problem/RIRAnswerKinds.h"
#include "problem/RIRMessage.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace rir {

class TTDXSDGrapher;
class TTDXXYGraph;
class TTDXXYGraphControl;
class TGraphManager;
class TTDXSDGrapherButton;
class TfrmSDGrapher;

using TEditObjectList = std::vector<std::unique_ptr<TTDXXYGraphEditObject>>;

// The required types by index ("type" of "reqobject").
enum TSDObjectType {
    sdLine = 0, sdCircle, sdParabola, sdPoint, sdTriangle, sdRectangle, sdPolygon, sdCurve3, sdCurve4,
    sdLineOrCurve, sdArrow1, sdArrow2, sdRegion
};
const QStringList& SDTypeNames();
const QStringList& SDSnapNames();
// The palette buttons a grapher shows when the document names none.
inline constexpr char SDDefaultToolButtons[] = "line,parabup,parabside,circle,region,style";

// A required object.
struct TTDXSDObject {
    QString Name;
    int ObjectType = sdLine;
    bool RequireLabel = false;
    QString LabelText;
    bool Dashed = false;
    bool ShowPoints = false;
};

// A rule: a feedback message whose condition may call the grapher's objects.
class TTDXSDRule {
public:
    explicit TTDXSDRule(TTDXSDGrapher* grapher);
    TTDXSDGrapher* Grapher;
    std::unique_ptr<TTDXMessage> Message;
    QString GetRuleExpression() const { return Message->ConditionText(); }
};

class TTDXSDGrapher : public TTDXInputObject,
                      public TGrapherHost,
                      public ControlHelpText,
                      public SampleAnswerFlag {
    Q_OBJECT
public:
    explicit TTDXSDGrapher(TTDXObjectHolder* owner);
    ~TTDXSDGrapher() override;
    bool IsAnswerBox(TTDXControlInfo& info) override { return PlacedForAnswers(info); }

    // ---- fields ----
    QString GraphName;
    TEditObjectList DrawnObjects;
    std::vector<std::unique_ptr<TTDXSDObject>> RequiredObjects;
    std::vector<std::unique_ptr<TTDXSDRule>> Rules;
    TTDXSDRule* FeedbackRule = nullptr;
    bool ClearPrevious = false;
    TEditObjectList AnswerObjects;
    TEditObjectList* CurrentObjects = nullptr;
    int SnapMode = 0;
    double SnapX = 0, SnapY = 0;
    QStringList LabelTexts;
    TEditObjectList GraphPolylines;
    bool WindowOpen = false;
    bool FormulaLabels = false;
    QStringList ToolButtons;
    bool HidePointValues = false;
    // Asked first for calls whose object name reads as a whole number (node, number, result,
    // arguments, property); answers whether it gave the result.
    std::function<bool(TTDXExpr* node, int index, Value& result, const Value& args, const QString& property)>
        OnResolveIndexedObject;
    // The last grading's status (csCorrect, csNoAnswer, csWrong, csWrongShape).
    TTDXCheckStatus LastStatus = csCorrect;
    // Grading walks every fitting assignment and counts all rules of each, without the
    // bounded search: the reference the bounded search is compared with.
    bool PlainSearch = false;

    // ---- lists ----
    TTDXXYGraph* GetGraph();
    // Working on a graph without a problem (the helper grapher of a graph's labels and shapes).
    void SetGraph(TTDXXYGraph* graph);
    TTDXXYGraphControl* GetGrapherGraphControl();
    int RequiredObjectCount() const { return int(RequiredObjects.size()); }
    TTDXSDObject* RequiredObject(int i) const { return RequiredObjects.at(std::size_t(i)).get(); }
    TTDXSDObject* AddRequiredObject(std::unique_ptr<TTDXSDObject> object, int index = -1);
    int RuleCount() const { return int(Rules.size()); }
    TTDXSDRule* Rule(int i) const { return Rules.at(std::size_t(i)).get(); }
    // A new rule with that condition, appended.
    TTDXSDRule* AddRule(const QString& condition = QString());
    int DrawnObjectCount() const { return int(DrawnObjects.size()); }
    TTDXXYGraphEditObject* DrawnObject(int i) const { return DrawnObjects.at(std::size_t(i)).get(); }
    int AnswerObjectCount() const { return int(AnswerObjects.size()); }
    TTDXXYGraphEditObject* AnswerObject(int i) const { return AnswerObjects.at(std::size_t(i)).get(); }
    TTDXSDObject* FindRequiredObject(const QString& name) const;
    TTDXXYGraphEditObject* FindGraphPolyline(const QString& name) const;
    // Whether a labelled plot of the graph gives the line of that name ("$" + label: a data
    // plot's second series).
    bool labelsPlot(const QString& name);
    // The "object" children of an element appended to a list (unknown types skipped).
    void ReadEditObjects(const TDomElement& element, TEditObjectList& list);

    // ---- grading ----
    // Rebuilds GraphPolylines from the graph's labelled plots.
    void BuildGraphPolylines();
    // The rules that hold with the names looked up in the list; the first failing rule that
    // lists steps, or none.
    int CountTrueRules(TEditObjectList& list, TTDXSDRule*& firstFailing);
    // Whether the drawn object fits the required object's label, type and dash demands.
    bool ObjectFits(TTDXXYGraphEditObject& drawn, const TTDXSDObject& required) const;
    bool AssignmentFits(const std::vector<int>& assignment) const;
    void AssignNames(const std::vector<int>& assignment);
    // The grading search on DrawnObjects: sets FeedbackRule, the names and Correct, and gives
    // the status. The number of complete assignments whose rules were counted goes to `counted`.
    // Each rule's truth is known as soon as the required objects it calls have drawn objects,
    // so the search leaves a partial assignment that cannot beat the best one found and
    // remembers a rule's truth for the drawn objects it saw.
    TTDXCheckStatus Grade(long long* counted = nullptr);
    // The most assignments the search may walk whatever the drawing: required objects with the
    // same demands can swap their drawn objects, so each such group multiplies by its factorial.
    double WorstCaseAssignments() const;
    // Whether a rule calls two or more required objects, or calls through a grapher's name: the
    // search then can only settle it late, and may walk most of the assignments.
    bool RulesCallSeveralObjects() const;
    // Loading warns when rules call several objects and the assignments reach this many: about
    // five microseconds each, a second of grading.
    static constexpr double SDSearchWarningAssignments = 200000;

    // ---- object calls ----
    void ObjectParsed(TTDXExpr* node, const QString& name, int argCount, const QString& property);
    void ObjectCall(TTDXExpr* node, const QString& name, Value& result, const Value& args, const QString& property);

    // ---- TGrapherHost ----
    double EvaluatePointText(const QString& text) override;
    bool GetGraphLimits(double& xMin, double& xMax, double& yMin, double& yMax) override;
    TTDXXYGraphEditObject* FindObject(const QString& name) override;
    TGrapherHost* FindGrapher(const QString& name) override;

    // ---- drawing, showing ----
    // The student's objects of a manager become edit objects of the list (emptied first).
    void CollectDrawnObjects(TGraphManager& manager, TEditObjectList& list);
    void PlaceObjects(TGraphManager& manager, TEditObjectList& list, int tag);
    void ShowObjectsOnControls(TEditObjectList& list);
    void SetLabelKinds(TGraphManager& manager);
    void SetShowPointKinds(TGraphManager& manager);
    void ShowResponse(TTDXXYGraphControl& control);
    void ShowOutput(TTDXXYGraphControl& control);
    // Whether every point of the answer objects can be worked out for the values drawn; the
    // first that cannot is named once ("answer object 1 point 1 x"). An answer that cannot be
    // worked out is never drawn: the answer sheet and an "output" item read UnknownAnswerText.
    bool AnswerWorkedOut();
    // The modal drawing window; true when it closed with OK.
    bool OpenDrawingWindow();
    void OpenFromButton();
    void GraphEnterPressed();
    void DrawingChanged();
    // A tool was picked or the inline manager's prompt moved on (or a drawn object moved):
    // the problem hears of a changed input, so its instruction line follows at once.
    void GraphInputChanged();
    QString GetHelpText();
    void GetHelpText(TTDXControlInfo& info, QString& text) override;
    // "sampleanswer": the answer objects are one sample of many correct answers.
    bool SampleAnswer() const override { return m_sampleAnswer; }
    void SetSampleAnswer(bool value) { m_sampleAnswer = value; }
    TTDXSDGrapherButton* Button() const;
    // Made before the drawing window shows, so tests can reach it.
    std::function<void(TfrmSDGrapher& window)> OnDrawingWindowShow;

    // ---- object operations ----
    void SetProblem(TTDXProblem* problem) override;
    void ReadXML(const TDomElement& element) override;
    void LogDocumentMistakes() override;
    void WriteXML(TDomElement& element) override;
    void PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    void Clear() override;
    void ResetAnswer() override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    TTDXCheckStatus CheckAnswer(TTDXControlInfo& info) override;
    void StoreResponse(TTDXControlInfo& info) override;
    void ShowCorrectAnswer(TTDXControlInfo& info) override;
    void ClearAnswer(TTDXControlInfo& info) override;
    bool ShowWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult) override;
    void FinishControl(TTDXControlInfo& info) override;
    std::unique_ptr<TDomElement> WriteReviewData(TDomElement& root) override;
    void ReadReviewData(const TDomElement& element) override;
    QWidget* GetFocusControl(TTDXControlInfo& info) override;
    std::unique_ptr<TTDXMessage> NewMessage() override;
    void GetResponse(Value& value) override;
    void GetOutput(Value& value) override;

private:
    // After a search that found no fit: names once per draw each rule with a part that does
    // not depend on the drawing and fails for the numbers drawn (an argument dividing by
    // zero); false when there is one (the rule could not be worked out, whatever was drawn).
    bool rulesWorkedOut() const;
    void installHandlers(TTDXMessage& message);
    // Whether rule `index` holds for the objects drawn: its expression as parsed for a
    // search (`cached`: none when it does not read), else parsed here. A failure for the
    // values drawn (not of a drawn object's call) is named once per draw.
    bool ruleHolds(std::size_t index, class TTDXExpression* parsed, bool cached);
    // "rule", or "rule[2]" among several: how the log names a rule.
    QString ruleLabel(std::size_t index) const;
    bool resolveIndexed(TTDXExpr* node, const QString& name, Value& result, const Value& args,
                        const QString& property, bool parsing);
    void noteParsedName(const QString& name);
    void noteLookup(const QString& name);
    void showGathered(TTDXXYGraphControl& control, bool output);
    void attachInline(TTDXXYGraphControl& control);
    void detachInline();

    bool m_sampleAnswer = false;
    QPointer<TTDXXYGraph> m_graph;
    bool m_graphLookedUp = false;
    bool m_graphFixed = false;
    QPointer<TTDXSDGrapherButton> m_button;
    // Per grading: each rule's parsed condition (none when it does not parse).
    std::vector<std::unique_ptr<class TTDXExpression>> m_ruleExprs;
    // While a rule is parsed for the bounded search: the required objects it calls (bit j for
    // required object j) and whether its calls can not be told at parse time.
    struct RuleCalls {
        quint64 objects = 0;
        bool unsure = false;
    };
    RuleCalls* m_parsing = nullptr;
    // While the bounded search evaluates a rule on a partial assignment: the required objects
    // the rule may look up, and whether it looked up another one (or a drawn object without a
    // name yet, or an indexed object).
    struct LookupWatch {
        quint64 allowed = 0;
        bool strayed = false;
    };
    LookupWatch* m_watch = nullptr;
    bool boundedSearchApplies() const;
    bool plainSearch(std::vector<int>& best, long long* counted);
    bool boundedSearch(const std::vector<RuleCalls>& calls, std::vector<int>& best, long long* counted);
    class BoundedSearch;
    friend class BoundedSearch;
    // Per grading: the graph's limits, taken once (none: no graph).
    bool m_limitsHeld = false;
    // An object call of a rule failed since the rule's evaluation began.
    bool m_callFailed = false;
    bool m_limitsValid = false;
    double m_limits[4] = {0, 0, 0, 0};
};

// The narrow helper grapher of an XY graph's labels and shapes; installed by the object kinds.
void RegisterSDGrapherAux();

} // namespace rir
