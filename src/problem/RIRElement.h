// TTDXElement: base of every part of a problem that reads and writes one element of the
// problem document (the problem, windows, steps, the controller and its actions, the
// managers). It also holds the attribute readers every reader of the system uses.
#pragma once

#include "platform/Color.h"
#include "problem/RIRDom.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace rir {

class TTDXProblem;

class TTDXElement {
public:
    explicit TTDXElement(TTDXElement* parent);
    virtual ~TTDXElement();
    TTDXElement(const TTDXElement&) = delete;
    TTDXElement& operator=(const TTDXElement&) = delete;

    const QString& Name() const { return m_name; }
    TTDXElement* Parent() const { return m_parent; }

    // The owning problem, found on first use and kept; nil for an element without a
    // parent that is not a problem.
    TTDXProblem* GetProblem();

    // The element's load log; created on first use.
    QStringList& LoadLog();
    bool HasLoadLog() const { return m_loadLog != nullptr; }

    // The virtual operations, in their fixed order.
    virtual void SetName(const QString& newName);
    virtual void RenameElement(const QString& oldName, const QString& newName);
    virtual void HandleDomError(const TDomError& error);
    virtual void Clear();
    virtual void ReadXML(const TDomElement& element) = 0;
    virtual void WriteXML(TDomElement& element) = 0;
    virtual void Import(TTDXProblem* source);
    virtual void RenameObject(const QString& oldName, const QString& newName);
    virtual void ElementRemoved(const QString& name);
    virtual void AfterLoad();

protected:
    virtual TTDXProblem* asProblem() { return nullptr; }

private:
    friend class TTDXProblem;
    QString m_name;
    TTDXElement* m_parent = nullptr;
    TTDXProblem* m_problem = nullptr;
    std::unique_ptr<QStringList> m_loadLog;
};

// ---- attribute readers: text of an attribute (empty when absent) and a default; they
// never raise, and give the default when the text does not convert ----

// "yes", "true", "on", "1" (trimmed, any case) are true; empty gives the default; any
// other text is false.
bool AttrToBool(const QString& text, bool def);
// A decimal number with a point; blanks around it are allowed.
double AttrToFloat(const QString& text, double def);
// An integer: leading blanks, a sign and a "$" hexadecimal form are accepted; a trailing
// blank fails.
int AttrToInt(const QString& text, int def);
// As AttrToInt after dropping a "%" that ends the text.
int AttrToPercent(const QString& text, int def);
// Position of the first name equal to the text without regard to case (not trimmed).
int NameIndex(const QString& text, const QStringList& names, int def);
// Says (while a part of a document is read) that `text` is none of `names` and that `used`
// is taken in its place, as NameIndex does.
void NoteNotOneOf(const QString& text, const QStringList& names, const QString& used);
// The text when not empty, else the default.
QString AttrOrDefault(const QString& text, const QString& def);
// A colour name of the vocabulary or an integer (0x00BBGGRR).
TColor AttrToColor(const QString& text, TColor def);

// Fetches an attribute's text from a DOM element: empty when absent.
QString AttrText(const TDomElement& element, const QString& name);

} // namespace rir
