// TTDXFormula: the problem object of a "formula" element, an equation in the linear syntax
// whose references to variables and objects are expanded each time a step shows it. It shows
// as a typeset label; when the text holds "@INPUT{name}" places, as a read-only equation
// editor in which each place hosts the answer editor of the object of that name, its baseline
// on the formula's baseline.
#pragma once

#include "problem/RIRNamedObject.h"

namespace rir {

class TKvEqEditor;
class TTDXEqEditor;
class TTDXEqLabel;

class TTDXFormula : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXFormula(TTDXObjectHolder* owner);

    QString Expr;
    bool DoFunc = true;
    bool CommaNumbers = false;

    bool IsOutputObject() override { return true; }
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    // From another formula: problem (when this one has none), comments, text and switches.
    void Assign(TTDXNamedObject* source);
    void GetPropertyValue(const QString& propName, Value& value) override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;

    // The text with its references expanded; raises when a reference cannot be expanded.
    QString ExpandedText() const;
    // Each hosted control is set up by its own object and put on the formula's baseline.
    void PlaceEmbeddedControls(TCustomRichView* richView, TTDXEqEditor* editor);

protected:
    // An editor that changes its size outside its set-up (a hosted answer grew while typed
    // into): its text is laid out again and so are the problem's frames.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool filterEvent(QObject* watched, QEvent* event);
    // The control of the object called `name` for an @INPUT place: only an equation editor.
    TKvEqEditor* CreateEmbeddedEditor(TKvEqEditor* sender, const QString& name);
    // Gives a label or an editor the text, or "!!ERROR" with the reason as its hint.
    template <class Control> void setFormulaText(Control& control);

    // The view whose control is being set up (the editor may not stand in it yet).
    TCustomRichView* m_placingView = nullptr;
    bool m_resizing = false;
    bool m_initializing = false;
};

} // namespace rir
