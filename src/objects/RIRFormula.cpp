/*
 * Reads, writes and draws a "formula" element. At load it test-typesets the text and lists @INPUT
 * places that name no answer field. CreateControl returns a transparent, disabled equation label
 * when the expanded text holds no @INPUT place, and otherwise a read-only editor whose places host
 * answer editors made by CreateEmbeddedEditor. InitControl then gives the control its text, or
 * "!!ERROR" with the reason as tooltip. For an editor, it also has each hosted object set up its
 * own control and puts that control on the formula's baseline. While InitControl runs,
 * m_placingView and m_initializing are set. The event filter re-formats the view when a hosted
 * answer resizes the editor later.
 */
#include "objects/RIRFormula.h"
#include "platform/LogCaught.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqObject.h"
#include "equation/RIREqLabel.h"
#include "expr/ExprObjectHost.h"
#include "objects/RIRInputField.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/richview/ControlDescent.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QEvent>
#include <QRegularExpression>

namespace rir {

namespace {

// The font of text style 0 of the view's sheet.
Font formulaFont(TCustomRichView* view)
{
    // Used when there is no view, no style sheet, or a sheet with no text styles.
    Font font(QStringLiteral("Times New Roman"), 12);
    if (!view || !view->style() || view->style()->textStyleCount() == 0)
        return font;
    return view->style()->textStyle(0).logicalFont();
}

void configureDocument(TKvEqDocument& doc, const TTDXProblem* problem)
{
    // Without a problem the document keeps its own defaults for italics, empty-box colour and SI
    // commas.
    if (!problem)
        return;
    doc.SetItalicizeVariables(problem->ItalicVariables);
    Pen pen = doc.EmptyBoxPen();
    pen.setColor(color::toQColor(problem->ActiveBorderColor));
    doc.SetEmptyBoxPen(pen);
    doc.SIComma = problem->SICommaFormatting;
    doc.SICommaChar = problem->SICommaChar;
    doc.SICommaDecimal = problem->SICommaDecimal;
}

bool hasInputPlace(const QString& text)
{
    // Uppercasing first makes the test case-insensitive, so "@Input" and "@input" count as places
    // too.
    return text.toUpper().contains(QLatin1String("@INPUT"));
}

} // namespace

TTDXFormula::TTDXFormula(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
{
    ElementName = QStringLiteral("formula");
}

void TTDXFormula::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    // An absent attribute reads as off, whatever the member's initial value; WriteXML writes these
    // attributes only when on, so a round trip keeps them.
    DoFunc = AttrToBool(element.getAttribute(u"dofunc"), false);
    CommaNumbers = AttrToBool(element.getAttribute(u"commanumbers"), false);
    const TDomElement* exprElement = nullptr;
    // Children that are not elements are logged as unknown nodes; of several "expr" children, the
    // last one read wins.
    for (const auto& child : element.children()) {
        if (!child->isElement()) {
            if (Problem())
                Problem()->LogUnknownNode(*child);
            continue;
        }
        if (ascii::equal(child->name(), u"expr")) {
            Expr = child->textContent();
            exprElement = child.get();
        }
    }
    // A text that does not read as an equation (a brace not closed) shows "!!ERROR" in place
    // of the formula and of its answer boxes. Read here with its references as written.
    if (exprElement && !Expr.trimmed().isEmpty()) {
        // The document is only a trial: it takes the same switches setFormulaText later sets, so
        // the failure logged here is the one the shown formula meets; the result is discarded.
        TKvEqDocument doc;
        doc.SetInterpretFunctions(DoFunc);
        doc.AllowCommaNumbers = CommaNumbers;
        try {
            doc.SetText(Expr);
        } catch (const std::exception& e) {
            LogUnreadable(QStringLiteral("expr"), exceptionText(e) + QStringLiteral("; the formula shows !!ERROR"));
        }
    }
    // A place for an answer box that names no answer field shows the name in an empty box.
    if (exprElement && hasInputPlace(Expr))
        DocumentReading::NoteName(*exprElement, QString(), Expr, [problem = Problem(), text = Expr] {
            QStringList missing;
            // Captures the text between the braces. In "x = @INPUT{ans1} + @input{ p.q }" it gives
            // "ans1" and "p.q"; the second is always listed because it holds a dot.
            static const QRegularExpression places(QStringLiteral("@INPUT\\s*\\{([^}]*)\\}"),
                                                   QRegularExpression::CaseInsensitiveOption);
            for (const QRegularExpressionMatch& m : places.globalMatch(text)) {
                const QString name = m.captured(1).trimmed();
                // Listed when the name holds a dot or names no input field; with no problem,
                // nothing is listed.
                if (problem && (name.contains(u'.') || !qobject_cast<TTDXInputField*>(problem->FindObject(name))))
                    missing << QStringLiteral("@INPUT{%1}").arg(name);
            }
            return missing.isEmpty()
                ? QString()
                : NamesOfList(missing) + QStringLiteral(" no answer field; the place shows the name in an empty box");
        });
}

void TTDXFormula::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    if (DoFunc)
        element.setAttribute(QStringLiteral("dofunc"), QStringLiteral("1"));
    if (CommaNumbers)
        element.setAttribute(QStringLiteral("commanumbers"), QStringLiteral("1"));
    auto expr = xml::XmlNode::createElement(QStringLiteral("expr"));
    expr->appendChild(xml::XmlNode::createText(Expr));
    element.appendChild(std::move(expr));
}

void TTDXFormula::Assign(TTDXNamedObject* source)
{
    auto* other = qobject_cast<TTDXFormula*>(source);
    if (!other) {
        // A source of another kind is handled entirely by the base class.
        TTDXNamedObject::Assign(source);
        return;
    }
    // A formula that already has a problem keeps it.
    if (!Problem() && other->Problem())
        SetProblem(other->Problem());
    Comments = other->Comments;
    Expr = other->Expr;
    DoFunc = other->DoFunc;
    CommaNumbers = other->CommaNumbers;
}

void TTDXFormula::GetPropertyValue(const QString& propName, Value& value)
{
    if (propName.isEmpty()) {
        // The empty property gives the text as written, with its references not expanded.
        value = Value::fromText(Expr);
        return;
    }
    TTDXNamedObject::GetPropertyValue(propName, value);
}

QString TTDXFormula::ExpandedText() const
{
    // Without a problem, the references stay as written.
    return Problem() ? Problem()->ExpandReferences(Expr, eoSymbolicEq) : Expr;
}

QWidget* TTDXFormula::CreateControl(TCustomRichView* richView, const QStringList&, const QString&)
{
    const Font font = formulaFont(richView);
    QString text;
    try {
        text = ExpandedText();
    } catch (const std::exception&) {
        // When expansion fails, the raw text decides between label and editor.
        text = Expr;
    }
    if (!hasInputPlace(text)) {
        auto* label = new TTDXEqLabel();
        configureDocument(*label->EqDocument(), Problem());
        label->SetTransparent(true);
        label->SetAutoSize(false);
        // Kept at 1×1 with AutoSize off until InitControl has given it its text.
        label->resize(1, 1);
        label->setEnabled(false);
        label->SetEqFont(font);
        return label;
    }
    auto* editor = new TTDXEqEditor(richView ? richView->viewport() : nullptr);
    // Read-only, the formula reads as text: no sunken frame round it (only its answer boxes
    // are framed).
    editor->setFrameStyle(QFrame::NoFrame);
    configureDocument(*editor->EqDocument(), Problem());
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Window, Qt::white);
    editor->setPalette(pal);
    editor->setAutoFillBackground(true);
    // Lets filterEvent see the editor's resizes.
    editor->installEventFilter(this);
    editor->OnCreateEditor = [this](TKvEqEditor* sender, const QString& name) { return CreateEmbeddedEditor(sender, name); };
    editor->SetReadOnly(true);
    editor->SetAutoSize(false);
    editor->resize(1, 1);
    editor->SetEqFont(font);
    return editor;
}

TKvEqEditor* TTDXFormula::CreateEmbeddedEditor(TKvEqEditor* sender, const QString& name)
{
    TCustomRichView* view = FindRichView(sender);
    if (!view)
        view = m_placingView;
    TTDXProblem* problem = Problem();
    if (!view || !problem)
        return nullptr;
    // A formula's own editor is no answer editor: hosting one (or itself) would host its
    // places again without end.
    const qsizetype dot = name.lastIndexOf(u'.');
    // The part before the last dot names the object: "f.output" looks up "f".
    TTDXNamedObject* object = problem->FindObject(dot >= 0 ? name.left(dot) : name);
    if (qobject_cast<TTDXFormula*>(object))
        return nullptr;
    // A place naming no object of the problem (nor of its exercise) was named at load; it
    // shows the name.
    if (!object && !(problem->ObjectManager() && problem->ObjectManager()->Exercise))
        return nullptr;
    QString n = name;
    QWidget* control = problem->CreateObjectControl(view, n, QString());
    if (!control)
        return nullptr;
    // CreateObjectControl returns any widget; only an equation editor can be hosted, so anything
    // else is deleted here.
    auto* editor = dynamic_cast<TTDXEqEditor*>(control);
    if (!editor) {
        // Only an object with an answer editor can stand in an equation; the place shows
        // the name instead.
        delete control;
        return nullptr;
    }
    return editor;
}

template <class Control> void TTDXFormula::setFormulaText(Control& control)
{
    TKvEqDocument& doc = *control.EqDocument();
    doc.SetInterpretFunctions(DoFunc);
    doc.AllowCommaNumbers = CommaNumbers;
    // Cleared first, so a reason left from an earlier failure does not outlive a text that now
    // typesets.
    control.setToolTip(QString());
    try {
        control.SetText(ExpandedText());
    } catch (const std::exception& e) {
        control.setToolTip(exceptionText(e));
        try {
            control.SetText(QStringLiteral("!!ERROR"));
        } catch (const Exception&) {
            // The error mark cannot fail to typeset; the tooltip says what went wrong.
        }
    }
}

void TTDXFormula::InitControl(TCustomRichView* richView, QWidget* control, int&)
{
    if (auto* label = dynamic_cast<TTDXEqLabel*>(control)) {
        // A label needs no hosted controls: with its text in place, AutoSize is turned on.
        setFormulaText(*label);
        label->SetAutoSize(true);
        return;
    }
    auto* editor = dynamic_cast<TTDXEqEditor*>(control);
    if (!editor)
        return;
    // Restores the previous view and flag however InitControl ends, also on an exception, and also
    // when InitControl runs nested inside another placing.
    struct Placing {
        TCustomRichView*& slot;
        TCustomRichView* before;
        bool& initializing;
        bool wasInitializing;
        ~Placing()
        {
            slot = before;
            initializing = wasInitializing;
        }
    } placing{m_placingView, m_placingView, m_initializing, m_initializing};
    m_placingView = richView;
    m_initializing = true;
    setFormulaText(*editor);
    editor->SetAutoSize(true);
    // Hosted controls are placed after the text is set, because SetText builds the places they
    // stand in.
    PlaceEmbeddedControls(richView, editor);
    // Invalidate and the off-then-on AutoSize come after the hosted controls have their baselines,
    // so the size is worked out from the document with them in place.
    editor->EqDocument()->Invalidate();
    editor->SetAutoSize(false);
    editor->SetAutoSize(true);
}

// A box's new size lays the problem out again: what that starts ends here.
bool TTDXFormula::eventFilter(QObject* watched, QEvent* event)
{
    return deliverGuarded(*this, *event, [&] { return filterEvent(watched, event); });
}

bool TTDXFormula::filterEvent(QObject* watched, QEvent* event)
{
    // Resizes during InitControl are skipped. m_resizing stops the re-entry that format() would
    // cause by resizing the editor again. Nothing happens before the view has been formatted.
    if (event->type() == QEvent::Resize && !m_initializing && !m_resizing) {
        auto* editor = qobject_cast<QWidget*>(watched);
        if (TCustomRichView* view = editor ? FindRichView(editor) : nullptr; view && view->isFormatted()) {
            m_resizing = true;
            struct Done {
                bool& flag;
                ~Done() { flag = false; }
            } done{m_resizing};
            view->format();
            if (Problem())
                Problem()->UpdateLayout();
        }
    }
    return TTDXNamedObject::eventFilter(watched, event);
}

void TTDXFormula::PlaceEmbeddedControls(TCustomRichView* richView, TTDXEqEditor* editor)
{
    TTDXObjectManager* manager = GetObjectManager();
    if (!manager || !editor)
        return;
    TKvEqDocument* doc = editor->EqDocument();
    // The list can change while the hosted objects set their controls up.
    const std::vector<TKvEqNode*> nodes = doc->ControlNodes();
    for (TKvEqNode* node : nodes) {
        auto* place = dynamic_cast<TKvEqObject*>(node);
        if (!place)
            continue;
        QWidget* control = place->GetControl();
        if (!control)
            continue;
        TTDXControlInfo* info = manager->FindControlInfo(control);
        if (!info || !info->NamedObject)
            continue;
        int shift = 0;
        // The object may set shift itself; the control's descent is then subtracted. For example,
        // shift 0 and descent 4 put the control's baseline at -4.
        info->NamedObject->InitControl(richView, control, shift);
        if (const std::optional<int> d = queryControlDescent(control); d && *d != 0)
            shift -= *d;
        doc->SetControlBaseline(control, shift);
    }
}

} // namespace rir
