// TTDXCollection: the problem object of a "collection" element, a list of references to
// other objects of which it shows one: the one an enumeration variable's value counts to, or
// the first whose condition holds, else a default object. Only output objects can be shown;
// the chosen object's own control stands inside the collection's panel,
// TTDXCollectionControl, and is set up by its object as if it stood in the text itself.
// Whatever fails shows "!ERROR" in place, with the reason as its hint.
#pragma once

#include "expr/RIRExpression.h"
#include "platform/richview/ControlDescent.h"
#include "problem/RIRNamedObject.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace rir {

class TTDXCollection;

class TTDXCollectionItem {
public:
    explicit TTDXCollectionItem(TTDXProblem* problem);
    QString Name;
    TTDXExpression Cond;
};

class TTDXCollectionControl : public QWidget, public ControlDescent {
    Q_OBJECT
public:
    TTDXCollectionControl(TTDXCollection* collection, const QString& subName, QWidget* parent = nullptr);
    ~TTDXCollectionControl() override;

    TTDXCollection* Collection() const { return m_collection; }
    const QString& SubName() const { return m_subName; }
    // The object whose control stands inside: the chosen object, or the collection itself
    // while it shows the error label.
    TTDXNamedObject* ShownObject() const { return m_shown.data(); }
    QWidget* InnerControl() const { return m_inner.data(); }
    // Frees the inner control before and puts `control` at the top left; only an XY graph
    // stays interactive.
    void Install(QWidget* control, TTDXNamedObject* shown);
    bool FullWidth = false;
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    // Takes the inner control's height (and, unless FullWidth, its width).
    void AdjustToInner();

    std::optional<int> descent() const override;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TTDXCollection* m_collection;
    QString m_subName;
    QPointer<TTDXNamedObject> m_shown;
    QPointer<QWidget> m_inner;
    bool m_autoSize = false;
};

class TTDXCollection : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXCollection(TTDXObjectHolder* owner);
    ~TTDXCollection() override;

    std::vector<std::unique_ptr<TTDXCollectionItem>> Items;
    QString DefObj;
    bool Conditional = false;
    QString EnumVar;

    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void Clear() override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item) override;
    void GetPropertyValue(const QString& propName, Value& value) override;

    // The object to show, or none with the reason in `message` (which may stay empty).
    TTDXNamedObject* ResolveObject(QString& message);

    TTDXCollectionItem& AddItem(const QString& name, const QString& cond);
    // Says at load which of the objects it may pick it cannot show (an answer object, another
    // collection): where picked, the collection shows !ERROR.
    void LogDocumentMistakes() override;

private:
    bool conditionHolds(TTDXCollectionItem& item);
    // The collection picked no object and has no default: named once per draw.
    void nameNoObjectPicked();
};

} // namespace rir
