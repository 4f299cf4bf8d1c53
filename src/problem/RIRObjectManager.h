// TTDXObjectManager: owns the problem objects. It reads the objects section through a
// factory keyed by element name, makes objects at run time with generated names, finds
// objects, imports objects and values from an exercise, fans operations out over all
// objects, and runs the value pass (EvaluateAll).
#pragma once

#include "expr/ExprWorkCheck.h"
#include "problem/RIRElement.h"
#include "problem/RIRFeedback.h"
#include "problem/RIRNamedObject.h"

#include "platform/AsciiCase.h"

#include <cstdint>
#include <QColor>
#include <QHash>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace rir {

class TTDXObjectManager;
class TTDXEqLabel;
class TRVControlItemInfo;
class TCustomRVData;

// The owner of every problem object, in creation order (the order of all fan-outs).
class TTDXObjectHolder {
public:
    TTDXObjectHolder() = default;
    ~TTDXObjectHolder();
    TTDXObjectHolder(const TTDXObjectHolder&) = delete;
    TTDXObjectHolder& operator=(const TTDXObjectHolder&) = delete;

    TTDXObjectManager* Manager = nullptr;

    int ComponentCount() const { return int(m_components.size()); }
    TTDXNamedObject* Component(int index) const { return m_components[size_t(index)]; }
    int IndexOf(const TTDXNamedObject* object) const;
    // The component of that name without regard to case, or none.
    TTDXNamedObject* FindComponent(const QString& name) const;
    // Moves an object to a position (it then comes before the object that was there).
    void Move(TTDXNamedObject* object, int newIndex);
    // Makes room for `count` more objects (a load that is about to read them).
    void Reserve(qsizetype count);
    // Frees every object.
    void DestroyComponents();
    // The object that made the control (through CreateControlFor) and still owns it, or none.
    TTDXNamedObject* ControlOwner(const QWidget* control) const;
    // The length of the longest object name: no longer text can name an object.
    qsizetype LongestName() const { return m_nameLengths.empty() ? 0 : m_nameLengths.rbegin()->first; }
    // The object named by the longest beginning of `run` (without regard to case), or none.
    // The beginnings are hashed as they grow, so the work is the run's length plus the length
    // of the name found, however long the names are.
    TTDXNamedObject* LongestNamePrefix(QStringView run) const;

private:
    friend class TTDXNamedObject;
    void InsertComponent(TTDXNamedObject* object);
    void RemoveComponent(TTDXNamedObject* object);
    // Moves the object's entry from the old name to the new one; false, with nothing changed,
    // when another object has the new name (ASCII letters in any case).
    bool ChangeName(TTDXNamedObject* object, const QString& oldName, const QString& newName);
    void addName(TTDXNamedObject* object, const QString& name);
    void addOwnedControl(const QWidget* control, TTDXNamedObject* object) { m_controlOwners.insert(control, object); }
    void removeName(TTDXNamedObject* object, const QString& name);
    // Counts a name in, or out of, the lengths and hashes of the names there are.
    void countName(const QString& name);
    void uncountName(const QString& name);

    std::vector<TTDXNamedObject*> m_components;
    QHash<QString, TTDXNamedObject*> m_byName; // key: ASCII lower-case name
    std::map<qsizetype, int> m_nameLengths;      // name length -> number of objects named so long
    QHash<quint64, int> m_nameHashes;            // hash of a name in lower case -> names of that hash
    // The maker of each control made by an object; an entry of a freed control stays until
    // the objects go, and is told apart by the owner's list.
    QHash<const QWidget*, QPointer<TTDXNamedObject>> m_controlOwners;
};

// A kind of problem object, one row: its element name in the objects section, the prefix of
// the names its run-time constructor generates, and its constructor. The problem registers
// its own kinds; the kinds of the layers above it are registered from the top
// (host/BuiltinObjectKinds.cpp), so adding a kind is adding its row there. The factory skips
// elements of no registered kind.
struct TTDXObjectKind {
    QString Element;            // element name in the objects section (lower case)
    QString Prefix;             // prefix of generated names; empty: no run-time constructor
    std::function<TTDXNamedObject*(TTDXObjectHolder*)> Create; // empty: known, but not made (tests)
    std::type_index Type = std::type_index(typeid(void));
};

class TTDXObjectKinds {
public:
    // The kinds registered so far, the problem's own (variables, arrays, popup steps, detour
    // links) from the start.
    static TTDXObjectKinds& instance();

    const std::vector<TTDXObjectKind>& kinds() const { return m_kinds; }
    const TTDXObjectKind* findByElement(QStringView element) const;
    const TTDXObjectKind* findByType(std::type_index type) const;

    // The row of a kind: objects of class T, read from `element`, named `prefix` and a number
    // when made at run time. It replaces a row of the same element.
    template <class T> void registerKind(const QString& element, const QString& prefix)
    {
        restore({element, prefix, creator<T>(), std::type_index(typeid(T))});
    }
    // Objects of class T in place of the registered kind of `element`, which keeps its prefix
    // (tests install stand-ins so, and restore the saved row afterwards).
    template <class T> void registerKind(const QString& element)
    {
        setCreator(element, creator<T>(), std::type_index(typeid(T)));
    }
    void setCreator(const QString& element, std::function<TTDXNamedObject*(TTDXObjectHolder*)> create,
                    std::type_index type);
    // Puts `kind` in place of the row of its element, or adds it.
    void restore(const TTDXObjectKind& kind);

private:
    TTDXObjectKinds();
    template <class T> static std::function<TTDXNamedObject*(TTDXObjectHolder*)> creator()
    {
        return [](TTDXObjectHolder* owner) -> TTDXNamedObject* { return new T(owner); };
    }
    std::vector<TTDXObjectKind> m_kinds;
};

class TTDXObjectManager : public TTDXElement {
public:
    explicit TTDXObjectManager(TTDXProblem* problem);
    ~TTDXObjectManager() override;

    TTDXObjectHolder& Holder() { return *m_holder; }
    const TTDXObjectHolder& Holder() const { return *m_holder; }
    // The records of the placed controls; a caller that changes the list through this
    // reference does so before the next lookup of a control.
    std::vector<std::unique_ptr<TTDXControlInfo>>& Controls()
    {
        recordsChanged();
        return m_controls;
    }
    std::vector<std::unique_ptr<TTDXControlInfo>>& Finished() { return m_finished; }
    const std::vector<std::unique_ptr<TTDXGroupInfo>>& Groups() const { return m_groups; }
    QString RenameFrom;
    QString RenameTo;
    TTDXProblem* Exercise = nullptr;

    // ---- element operations ----
    void RenameElement(const QString& oldName, const QString& newName) override;
    void Clear() override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void Import(TTDXProblem* source) override;
    void RenameObject(const QString& oldName, const QString& newName) override;
    void AfterLoad() override;

    void ReadObjects(const TDomElement& element);
    void ImportValues(TTDXProblem* exercise);

    // ---- objects ----
    int ObjectCount() const { return m_holder->ComponentCount(); }
    TTDXNamedObject* GetObject(int index) const { return m_holder->Component(index); }
    TTDXNamedObject* FindObject(const QString& name) const;
    QString UniqueName(const QString& prefix) const;
    // The run-time constructor of a kind by its element name: a generated name when the
    // name is empty; placed before `before`, or at the end.
    TTDXNamedObject* NewObject(const QString& element, const QString& name, TTDXNamedObject* before);
    TTDXNamedObject* ImportFromExercise(TTDXNamedObject* object);
    void GetValue(const QString& reference, bool raw, Value& value);
    void GetTextVariant(const QString& reference, Value& value);
    void GetText(const QString& reference, QString& text);
    // Hands the multiple choice's name and control to the problem's edit event.
    void ChoiceChanged(TTDXNamedObject* choice, QWidget* control);

    // ---- groups ----
    TTDXGroupInfo* FindGroup(const QString& name) const;
    void AddGroup(std::unique_ptr<TTDXGroupInfo> group);

    // ---- fan-outs ----
    void ClearComputedValues();
    void ResetValues();
    void ResetFinishedAll();
    void AddMetaEntries();
    void ClearArrayValues();
    double GetTotalScore() const;
    bool HasEssay() const;
    bool HasAccountingTable() const;
    bool HasObjectOfElement(const QString& element) const;

    // ---- review data ----
    void WriteReviewData(TDomElement& root);
    // False when some object refused its data (each said in the logs).
    bool ReadReviewData(const TDomElement& root);

    // ---- value pass ----
    // Draws every object's value in passes: a pass in which an object fails starts again,
    // up to MaxValuePasses passes. A fatal constraint error ends the passes with nothing on
    // the error list (the author reads its line and those the other objects would give); an
    // error that no other draw can change (one raised without a random number or another
    // object's value) ends them with its pass's lines reported; so does running out of
    // ValuePassBudgetMs.
    void EvaluateAll();
    // Whether a value generation is running (a value asked for now is drawn by its pass).
    bool InValuePass() const { return m_inValuePass; }
    // The most objects, and variables among them, a document may hold: every variable is drawn
    // at each value pass, and the largest document accepted still loads in about a second.
    // Real problems hold tens.
    static constexpr int MaxObjects = 10000;
    static constexpr int MaxVariables = 5000;
    static constexpr int MaxValuePasses = 50;
    // How long one value generation may take, all passes together, in milliseconds; 0 or
    // less: no limit. Half of the 2 s a document from outside may take from reading to
    // showing, so that reading and laying it out have the other half.
    static constexpr int DefaultValuePassBudgetMs = 1000;
    int ValuePassBudgetMs = DefaultValuePassBudgetMs;
    // Raises the error that ends a value generation (or a draw outside one) out of time,
    // naming the variable being drawn; after that, at every call until the next generation
    // starts.
    void CheckValuePassBudget();
    // The variable whose draw is running, for the budget's message. A draw asked for outside
    // a value generation (a value used after a failed one) has the budget to itself. A long
    // evaluation inside the draw checks the budget as it goes (ExprWorkCheck).
    class DrawingScope {
    public:
        DrawingScope(TTDXObjectManager* manager, const QString& name);
        ~DrawingScope();
        DrawingScope(const DrawingScope&) = delete;
        DrawingScope& operator=(const DrawingScope&) = delete;

    private:
        TTDXObjectManager* m_manager;
        QString m_previous;
        bool m_ownClock = false;
        ExprWorkCheck m_evaluations;
    };
    // Grows whenever something that can differ between passes is used: another object's
    // value or text that came by chance, a group's choice. With the random generator's draw
    // count it tells whether a failed draw could come out otherwise.
    quint64 DependenceCount() const { return m_dependences; }
    void NoteDependence() { ++m_dependences; }
    // An object's value or text was read: a dependence when the value came by chance.
    void NoteRead(const TTDXNamedObject* object);

    // ---- answer checking over the placed controls ----
    // Grades every input control (the problem chooses and shows the feedback).
    TTDXCheckOutcome GradeAnswers(int tries, bool held);
    // The record is still in the list (a popup may have freed its control meanwhile).
    bool HasControlInfo(const TTDXControlInfo* info) const;
    // Every placed control finishes.
    void FinishControls();
    // The aggregate status: 0 all correct (or no input controls), 1 nothing answered, 8 some
    // graded by a person, else 5. An answer whose check fails (a solution that cannot be
    // worked out, named in the log once) ends the walk; with `failedUngraded` it counts as
    // graded by a person instead, so that the answer is stored and shown as it stands.
    TTDXCheckStatus GetCheckStatus(bool failedUngraded = false);
    // The rich text that tells the student the answers were wrong: the correct and the given
    // answers (for a single grapher side by side, for accounting tables a note); its popup
    // width (0: the default).
    QString IncorrectSummary(int& width) const;
    // After the last try: unless the popup asked for help, every input shows its correct
    // answer (not in socratic problems) and finishes, and so do detour links.
    void FinishAfterPopup(int popupResult);
    void FinishAll();
    void ShowAnswers();
    void ShowAllAnswers();
    void StoreResponses();
    void GetInputInstructions(QString& text);

    // Forgets the records of the placed controls (the controls stay in the text).
    void ClearControls()
    {
        // Dropping records gives no control another owner: controls placed stay placed.
        m_controls.clear();
        m_controlIndexValid = false;
    }
    void ClearFinished() { m_finished.clear(); }
    // Drops the records of a control that is being freed.
    void ControlRemoved(QObject* control);
    // While one lives, the records of the controls being freed are dropped together when it
    // ends, in one pass, rather than one pass over the records for each (a print frees
    // thousands of its own controls at once).
    class FreeingControls {
    public:
        explicit FreeingControls(TTDXObjectManager* manager);
        ~FreeingControls();
        FreeingControls(const FreeingControls&) = delete;
        FreeingControls& operator=(const FreeingControls&) = delete;

    private:
        TTDXObjectManager* m_manager;
    };

    // ---- placed controls ----
    // The control of the object named by a control item (name in/out: an imported copy's
    // name), recorded for the step being shown; an error label when making it failed; none
    // when the object does not exist.
    // Given the item the control is made for, ItemTextColor says while it is made what
    // colour the item will give its text.
    QWidget* CreateItemControl(TCustomRichView* view, QString& itemName, const QStringList& params,
                               const TRVControlItemInfo* item = nullptr);
    // The text colour the control item whose control is being made gives its control; none
    // when no such control is being made or the item gives no colour.
    const std::optional<QColor>& ItemTextColor() const { return m_itemTextColor; }
    // As CreateItemControl for a value shown in text (a variable's or array's, without sizes
    // given): the item gets a maker of the value's label, measured now and made when first
    // needed, and the record waits for the label. False, with the item and records as they
    // were, for anything else: CreateItemControl makes that control.
    bool GiveItemValueMaker(TCustomRichView* view, QString& itemName, const QStringList& params,
                            TRVControlItemInfo& item);
    // The control a record waited for was made, or its item went without making it.
    void AwaitedControlMade(TTDXControlInfo& record, QWidget* control);
    void AwaitedControlDropped(TTDXControlInfo& record);
    // The label in which an output object that makes no control of its own shows its value or
    // a property; raises the object's message for an unknown property.
    QWidget* MakeValueControl(TCustomRichView* view, TTDXNamedObject* object, const QString& propName);
    // The parameter lines of a control item: "key=value" lines from its stored text.
    static QStringList ParamLines(const QString& text);
    // Every control item of the view (tables included), or the one showing the control, is
    // placed and set up by its object; error labels whose object exists by now are replaced.
    void PlaceControls(TCustomRichView* view, QWidget* control);
    // A control whose placing may now read or set something else than its last placing left
    // (its object's answer state, its text, caret, looks, size or focus) is reported here: a
    // placed control is visited again by the next walk only once reported. Reports made while
    // the control itself is being placed are that placing's own and are dropped.
    static void ControlPlacingChanged(const QWidget* control);
    // Checking mode (off by default): every walk also takes the fingerprint of each placed
    // control it passes over and aborts when one changed without a report.
    static void SetPlacingReportsChecked(bool on);
    void ReplaceGraphControls();
    int ControlCount() const { return int(m_controls.size()); }
    TTDXControlInfo* GetControlInfo(int index) const;
    TTDXControlInfo* FindControlInfo(const QWidget* control) const;
    void RemoveControl(QObject* control) { ControlRemoved(control); }
    // "\r\nwidth=..." and "\r\nheight=..." for the sizes recorded with the control.
    QString GetItemParams(QWidget* control) const;
    QWidget* GetFocusedControl() const;
    void GetFocusedHintOffset(QWidget*& control, int& offset, bool& found) const;
    TTDXControlInfo* NextInputControl(TTDXControlInfo* info) const;
    // The records of the placed input controls, in the order the keyboard goes through them.
    std::vector<TTDXControlInfo*> InputControls() const;
    void FocusNext(QWidget* control);
    void PaintControl(QWidget* control, QImage& bitmap);
    QWidget* GetActiveSDGraph() const;
    TTDXNamedObject* FindEssay() const;
    void ClosePopupSteps();
    void ClearAnswers();
    void ResetControls();
    bool AllInputsAnswered() const;
    bool AnyInputAnswered() const;
    void RestoreFinished();
    void RestoreFinishedControls();
    // The element name of an object the document has but this build cannot make, or empty.
    QString UnavailableKind(const QString& name) const;

private:
    // Inputs show their correct answers when wrong (when asked) and finish; detour links finish.
    void finishInputs(bool showCorrectAnswers);
    std::unique_ptr<TTDXObjectHolder> m_holder;
    std::vector<std::unique_ptr<TTDXControlInfo>> m_controls;
    std::vector<std::unique_ptr<TTDXControlInfo>> m_finished;
    std::vector<std::unique_ptr<TTDXGroupInfo>> m_groups;
    std::unordered_map<QString, TTDXGroupInfo*, ascii::Hash, ascii::Equal> m_groupsByName;
    // The position of each control's first record in m_controls; rebuilt when the list
    // changed otherwise than by an append.
    // Record of each control by its address (open addressing: one probe, no node to follow).
    mutable QHash<const QWidget*, size_t> m_controlIndex;
    mutable bool m_controlIndexValid = false;
    // FreeingControls living, and whether a control went meanwhile.
    int m_freeing = 0;
    bool m_freed = false;
    // Counts the changes to the records that could give a control another owner (all but
    // appends and removals): a control placed under an older count is looked up again.
    mutable std::uint64_t m_recordsGeneration = 0;
    std::optional<QColor> m_itemTextColor;
    void recordsChanged() const
    {
        m_controlIndexValid = false;
        ++m_recordsGeneration;
    }
    mutable size_t m_indexedControls = 0;
    mutable const void* m_indexedData = nullptr;
    // What placing all the controls of a view learnt of its item list (by the list's address):
    // its control items (in list order, with their indexes), those that did not keep their
    // placing at the last walk, how far the list was seen, and the list's count of change
    // reports and the records' count when that walk began. It holds while the list only grew
    // at its end and the records kept their count; else the list is walked whole again.
    struct ViewPlacing {
        std::uint64_t listUid = 0;
        std::uint64_t listVersion = 0;
        int seen = 0;
        std::uint64_t changeReports = 0;
        std::uint64_t recordsGeneration = 0;
        std::vector<std::pair<TRVControlItemInfo*, int>> items;
        std::vector<std::size_t> unsettled;
        // Controls whose placing left a fingerprint, by control: the position of their item.
        // They are visited again once reported (reports are read from `reportsRead` on) or
        // when the problem's colours or kind changed (`problemKey`).
        std::unordered_map<const QWidget*, std::size_t> watched;
        std::uint64_t reportsRead = 0;
        std::uint64_t problemKey = 0;
    };
    std::unordered_map<const void*, ViewPlacing> m_viewPlacing;
    // How a control item stands after its visit: visited at every walk, kept as its placing
    // left it, or watched for reports of a change.
    enum PlacingSettled { kUnsettled, kFixed, kWatched };
    template <typename Visit, typename SettledAs, typename Unchanged>
    bool placeListedControls(TCustomRVData& data, std::uint64_t problemKey, const Visit& visit,
                             const SettledAs& settledAs, const Unchanged& unchanged);
    void indexControls() const;
    void appendControl(std::unique_ptr<TTDXControlInfo> info);
    // The value generation's clock: its deadline while it runs, and its error once it ran
    // out of time.
    std::optional<std::chrono::steady_clock::time_point> m_passDeadline;
    QString m_budgetError;
    QString m_drawing;
    QString m_evaluating;
    bool m_inValuePass = false;
    quint64 m_dependences = 0;
    // Objects of kinds this build cannot make: lower-case name -> element name.
    QHash<QString, QString> m_unavailable;
    // Context of the controls' destruction notices; it goes before the objects do.
    class ControlWatcher;
    std::unique_ptr<ControlWatcher> m_controlWatcher;
    void watchControl(QWidget* control);
};

// Passes each recorded control's destruction notice to its manager. A control has one
// notice however often it is recorded (the connection is to this member function).
class TTDXObjectManager::ControlWatcher : public QObject {
public:
    explicit ControlWatcher(TTDXObjectManager& manager) : m_manager(manager) {}
    void ControlGone(QObject* control) { m_manager.ControlRemoved(control); }

private:
    TTDXObjectManager& m_manager;
};

// A disabled, transparent equation label for an object's property, in the font and colour of
// the view's first text style, with the problem's number grouping; it does not interpret
// function names. With `itemFont` the label takes that style's font as a control item of the
// style gives it to its control (the style's own face name), so that standing in such an item
// changes nothing and the label is measured once.
TTDXEqLabel* NewPropertyEquationLabel(TCustomRichView* view, TTDXProblem* problem, const QString& propName,
                                      bool itemFont = false);

} // namespace rir
