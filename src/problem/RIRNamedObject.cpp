/*
 * Gives the base behaviour of an object placed in a problem's steps, and the record that ties one
 * placed control to its object. TTDXControlInfo binds a widget to its object, step and property,
 * and routes focus and hint requests through the object's virtuals. TTDXNamedObject registers with
 * its owner holder and deletes, on destruction, the controls its CreateControlFor made. It
 * supplies no-op or fixed defaults for the virtuals subclasses replace, and logging helpers that
 * prefix "Object <name> (element)" and skip texts already reported unreadable. It also writes its
 * common attributes to XML, copies between objects through an XML stream, pictures controls for
 * printing with shared cached pictures, and checks and changes names.
 */
#include "problem/RIRNamedObject.h"

#include "expr/RIRExprReference.h"
#include "expr/RIRExpression.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/imaging/PrintPictures.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVReportHelper.h"
#include "platform/richview/SharedLookControl.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "utils/KvStrUtils.h"

#include <QBuffer>
#include <QDataStream>
#include <QIODevice>
#include <QPainter>
#include <QToolTip>
#include <cmath>
#include <typeinfo>

namespace rir {

// ---------------------------------------------------------------- TTDXControlInfo

TTDXControlInfo::TTDXControlInfo(QWidget* control, TTDXNamedObject* object, TTDXStep* step, const QString& propName,
                                 int width, int height)
    : Control(control), NamedObject(object), Step(step), PropName(propName), Width(width), Height(height)
{
}

// A record still awaiting this info gets its back pointer reset, so it never points at a destroyed
// info.
TTDXControlInfo::~TTDXControlInfo()
{
    if (Awaited)
        Awaited->Record = nullptr;
}

std::unique_ptr<TTDXControlInfo> TTDXControlInfo::Copy() const
{
    // Only the control, object, step, property and sizes pass to the copy; ErrorText and Awaited
    // keep their defaults there.
    return std::make_unique<TTDXControlInfo>(Control.data(), NamedObject, Step, PropName, Width, Height);
}

// The virtuals take a non-const info, hence the const_cast; each check below can refuse focus, and
// a hidden display panel refuses it for every control.
bool TTDXControlInfo::CanFocus() const
{
    if (!NamedObject)
        return false;
    auto* self = const_cast<TTDXControlInfo*>(this);
    QWidget* focus = NamedObject->GetFocusControl(*self);
    if (!focus || !focus->isEnabled() || !focus->isVisible())
        return false;
    if (!NamedObject->IsInputControl(*self))
        return false;
    if (focus->focusPolicy() == Qt::NoFocus)
        return false;
    if (TTDXProblem* problem = NamedObject->Problem())
        if (QWidget* panel = problem->DisplayPanel(); panel && !panel->isVisible())
            return false;
    return true;
}

void TTDXControlInfo::FocusControl() const
{
    if (CanFocus())
        NamedObject->TakeKeyboard(*const_cast<TTDXControlInfo*>(this));
}

bool TTDXControlInfo::IsFocused() const
{
    if (!CanFocus())
        return false;
    QWidget* focus = NamedObject->GetFocusControl(*const_cast<TTDXControlInfo*>(this));
    return focus && focus->hasFocus();
}

// The hint is built as "ElementName: Name.PropName - ErrorText", each part only when present:
// element "edit", name "A1", property "x" and no error give "edit: A1.x". Without an object the
// hint is the error text alone.
void TTDXControlInfo::UpdateHint() const
{
    if (!Control)
        return;
    QString hint;
    if (NamedObject) {
        if (!NamedObject->ElementName.isEmpty())
            hint = NamedObject->ElementName + QStringLiteral(": ") + NamedObject->Name();
        else
            hint = NamedObject->Name();
        if (!PropName.isEmpty())
            hint += u'.' + PropName;
        if (!ErrorText.isEmpty())
            hint += QStringLiteral(" - ") + ErrorText;
    } else {
        hint = ErrorText;
    }
    // Switching the hint off and on again refreshes a hint that is showing.
    Control->setToolTip(QString());
    Control->setToolTip(hint);
    // A hint already showing over this control is shown again at once with the new text.
    if (QToolTip::isVisible() && Control->underMouse())
        QToolTip::showText(QCursor::pos(), hint, Control, QRect(), Control->toolTipDuration());
}

// ---------------------------------------------------------------- TTDXNamedObject

TTDXNamedObject::TTDXNamedObject(TTDXObjectHolder* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TTDXNamedObject::~TTDXNamedObject()
{
    // A control already deleted elsewhere has a null pointer here, and deleting null does nothing.
    for (QPointer<QWidget>& c : m_controls)
        delete c.data();
    m_controls.clear();
    // The owner's list must not keep a pointer to the object being destroyed.
    if (m_owner)
        m_owner->RemoveComponent(this);
}

QStringList& TTDXNamedObject::Log()
{
    // The log is made at its first use.
    if (!m_log)
        m_log = std::make_unique<QStringList>();
    return *m_log;
}

bool TTDXNamedObject::ShowFinalFeedback() { return false; }

void TTDXNamedObject::GetValueText(QString& text)
{
    // The default value text is the object's name behind a tilde.
    text = u'~' + m_name;
}

void TTDXNamedObject::HandleDomError(const TDomError& error)
{
    // Each validation error adds two lines: the message with its tag, then the additional text.
    Log() << QStringLiteral("[Validate Error] ") + error.message << error.additionalText;
}

void TTDXNamedObject::SetProblem(TTDXProblem* problem)
{
    m_problem = problem;
}

void TTDXNamedObject::GetCorrectAnswerXML(QString& xml) { xml.clear(); }
void TTDXNamedObject::GetResponseXML(QString& xml) { xml.clear(); }
void TTDXNamedObject::RenameElement(const QString&, const QString&) {}
bool TTDXNamedObject::IsCorrect() { return true; }
bool TTDXNamedObject::IsFinished() { return false; }
void TTDXNamedObject::ResetValue() {}
int TTDXNamedObject::GetDefaultPoints() { return 1; }

QString TTDXNamedObject::MistakePlace() const
{
    return QStringLiteral("Object <%1> (%2)").arg(m_name, ElementName);
}

void TTDXNamedObject::LogMistake(const QString& what, const QString& reason) const
{
    if (m_problem)
        m_problem->LogMistake(QStringLiteral("%1, %2: %3").arg(MistakePlace(), what, reason));
}

void TTDXNamedObject::LogLoadMistake(const QString& what, const QString& reason) const
{
    // Unlike LogMistake, the line goes to the problem's once-per-load log.
    if (m_problem)
        m_problem->LogMistake(QStringLiteral("%1, %2: %3").arg(MistakePlace(), what, reason), TTDXProblem::msPerLoad);
}

void TTDXNamedObject::LogNamesNothing(const QString& what, const QString& name, const QString& kind,
                                      const QString& outcome) const
{
    // An object of that name left out was said with the object.
    if (m_problem && m_problem->IsLeftOut(name))
        return;
    // An empty or blank name leaves the quoted name out of the line.
    LogLoadMistake(name.trimmed().isEmpty() ? what : QStringLiteral("%1 \"%2\"").arg(what, name),
                   NamesNothingReason(name, kind, outcome));
}

bool TTDXNamedObject::CheckExpressionText(const QString& what, const QString& text) const
{
    return CheckExpressionText(what, text, {});
}

// Returns true for an empty text. A parse failure records the text as unreadable, logs it and
// returns false. The read callback sees the parsed tree only when the text parsed.
bool TTDXNamedObject::CheckExpressionText(const QString& what, const QString& text,
                                          const std::function<void(const TTDXExpr&)>& read) const
{
    // Without the problem the parser leaves every reference as written: only the syntax of
    // the text is read, whatever values the references take later.
    TTDXExpression expression;
    expression.SetText(text);
    if (expression.IsEmpty())
        return true;
    try {
        expression.Parse();
    } catch (const std::exception& e) {
        LogUnreadable(what, exceptionText(e));
        return false;
    }
    if (read)
        if (const TTDXExpr* tree = expression.Tree())
            read(*tree);
    return true;
}

bool TTDXNamedObject::CheckNumberText(const QString& what, const QString& text, const QString& outcome) const
{
    QStringList bare;
    // Walks the tree with an explicit stack, children pushed last-first so they come out in
    // written order. Symbolic-variable nodes are collected once each by name and not descended
    // into.
    const bool reads = CheckExpressionText(what, text, [&bare](const TTDXExpr& tree) {
        std::vector<const TTDXExpr*> nodes{&tree};
        while (!nodes.empty()) {
            const TTDXExpr* node = nodes.back();
            nodes.pop_back();
            if (const auto* name = dynamic_cast<const TTDXExprSymbolicVar*>(node)) {
                if (!bare.contains(name->name()))
                    bare << name->name();
                continue;
            }
            for (int i = node->GetChildCount() - 1; i >= 0; --i)
                if (const TTDXExpr* child = node->GetChild(i))
                    nodes.push_back(child);
        }
    });
    if (!reads || bare.isEmpty())
        return reads;
    // Recorded as unreadable so that a later evaluation failure of the same text is not logged as
    // well.
    m_unreadable << what;
    QStringList variables;
    for (const QString& name : bare)
        variables << u'~' + name;
    // One bare name "x" gives "x is a bare name, neither a number nor a variable (a variable is
    // written ~x); " followed by the outcome.
    LogMistake(QStringLiteral("%1 \"%2\"").arg(what, QuotedText(text)),
               QStringLiteral("%1 %2, neither a number nor a variable (a variable is written %3); %4")
                   .arg(bare.join(QStringLiteral(", ")),
                        bare.size() == 1 ? QStringLiteral("is a bare name") : QStringLiteral("are bare names"),
                        variables.join(QStringLiteral(", ")), outcome));
    return false;
}

void TTDXNamedObject::CheckNumberFormat(const QString& what, const QString& format) const
{
    QString left;
    QStringList letters;
    // Letters other than E, and digits, are gathered without repeats; every other character stays
    // in the format that is used. For example, "#x.##" gathers "x" and keeps "#.##".
    for (const QChar c : format) {
        // A digit is no place either: places are written # (always shown) and - (shown when
        // they are not 0), so "#.00" rounds to a whole number.
        if ((c.isLetter() && c != u'E') || (c >= u'0' && c <= u'9')) {
            if (!letters.contains(c))
                letters << c;
        } else {
            left += c;
        }
    }
    // A format without such characters is taken as written and logs nothing.
    if (letters.isEmpty())
        return;
    const TKvNumberFormat record = ScanNumberText(left);
    LogLoadMistake(WrittenAs(what, format),
                   QStringLiteral("not a number format (written with #, -, \".\", \",\", $, E and parentheses, as "
                                  "\"#.##\"): %1 %2 nothing in it; the format \"%3\" is used%4")
                       .arg(letters.join(QStringLiteral(", ")),
                            letters.size() == 1 ? QStringLiteral("means") : QStringLiteral("mean"), left,
                            record.MaxDecimals == 0 && !record.Exponent ? QStringLiteral(" (a whole number)")
                                                                        : QString()));
}

std::optional<double> TTDXNamedObject::ConstantValue(const QString& text)
{
    // A tilde marks a variable, so such a text has no constant value; the rest is evaluated
    // without a problem.
    if (text.contains(u'~'))
        return std::nullopt;
    TTDXExpression expression;
    expression.SetText(text);
    if (expression.IsEmpty())
        return std::nullopt;
    try {
        const Value value = expression.EvaluateValue();
        if (!value.isNumber())
            return std::nullopt;
        const double number = value.toDouble();
        // Infinite and NaN results, non-numbers, empty texts and any evaluation error all give no
        // value.
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TTDXNamedObject::LogUnreadable(const QString& what, const QString& reason) const
{
    m_unreadable << what;
    LogMistake(what, reason);
}

void TTDXNamedObject::LogEvaluationMistake(const QString& what, const std::exception& e, const QString& outcome,
                                           bool perLoad) const
{
    // A text already reported unreadable by this object is not reported again when its evaluation
    // fails.
    if (!m_problem || m_unreadable.contains(what))
        return;
    m_problem->LogEvaluationMistake(MistakePlace() + QStringLiteral(", ") + what, e, outcome,
                                    perLoad ? TTDXProblem::msPerLoad : TTDXProblem::msPerGeneration);
}

QString TTDXNamedObject::WrittenAs(const QString& what, const QString& text)
{
    return QStringLiteral("%1 \"%2\"").arg(what, QuotedText(text.trimmed()));
}

QString TTDXNamedObject::ExpandOrWritten(const QString& what, const QString& text, bool perLoad, int options) const
{
    if (!m_problem)
        return text;
    try {
        // eoShownText is always added to the caller's options; on failure the text is returned
        // unexpanded and the failure logged.
        return m_problem->ExpandReferences(text, options | eoShownText);
    } catch (const std::exception& e) {
        LogEvaluationMistake(what, e, QStringLiteral("it is shown as written"), perLoad);
        return text;
    }
}

void TTDXNamedObject::LogAttributeFailure(const QString& attribute, const QString& text, const std::exception& e,
                                          const QString& outcome) const
{
    if (!SaidUnreadable(attribute))
        LogEvaluationMistake(WrittenAs(attribute, text), e, outcome);
}

void TTDXNamedObject::LogFailure(const QString& what, const std::exception& e, const QString& outcome, bool perLoad) const
{
    // Skipped when the problem already holds a line for this object's place with the same
    // exception text.
    if (m_problem && !m_problem->SaidOf(MistakePlace(), exceptionText(e)))
        LogEvaluationMistake(what, e, outcome, perLoad);
}

void TTDXNamedObject::ReadXML(const TDomElement& element)
{
    Comments = element.getAttribute(u"comments");
    Common = AttrToBool(element.getAttribute(u"common"), false);
    Points = AttrToInt(element.getAttribute(u"points"), 0);
}

// Only values other than the defaults ReadXML assumes are written, so reading the output back
// restores the same object. Comments lose their carriage returns and surrounding blanks.
void TTDXNamedObject::WriteXML(TDomElement& element)
{
    QString comments = Comments;
    comments.remove(u'\r');
    comments = comments.trimmed();
    if (!comments.isEmpty())
        element.setAttribute(QStringLiteral("comments"), comments);
    if (Common)
        element.setAttribute(QStringLiteral("common"), QStringLiteral("1"));
    if (Points != 0)
        element.setAttribute(QStringLiteral("points"), numtext::formatInt(Points));
}

void TTDXNamedObject::ReadText(const QString&) {}
void TTDXNamedObject::ReadTextLines(const QStringList&) {}

void TTDXNamedObject::PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item)
{
    // InitControl reports the vertical shift, which is stored as an absolute shift of the item.
    int shift = 0;
    InitControl(richView, item.control(), shift);
    item.vShift = shift;
    item.vShiftAbs = true;
}

void TTDXNamedObject::InitControl(TCustomRichView*, QWidget*, int&) {}

std::optional<std::uint64_t> TTDXNamedObject::ControlPlacingState(const QWidget*) const
{
    return std::nullopt;
}
void TTDXNamedObject::AddMetaEntries() {}
void TTDXNamedObject::Evaluate() {}
void TTDXNamedObject::ClearComputedValue() {}
void TTDXNamedObject::Clear() {}
void TTDXNamedObject::ResetAnswer() {}
void TTDXNamedObject::ResetFinished() {}

QWidget* TTDXNamedObject::CreateControl(TCustomRichView*, const QStringList&, const QString&)
{
    return nullptr;
}

int TTDXNamedObject::GetMaxTries() { return GetDefaultMaxTries(); }
bool TTDXNamedObject::IsInputControl(TTDXControlInfo&) { return false; }
bool TTDXNamedObject::IsEmpty(TTDXControlInfo&) { return true; }
TTDXCheckStatus TTDXNamedObject::CheckAnswer(TTDXControlInfo&) { return 0; }
void TTDXNamedObject::StoreResponse(TTDXControlInfo&) {}
void TTDXNamedObject::ShowCorrectAnswer(TTDXControlInfo&) {}
void TTDXNamedObject::ClearAnswer(TTDXControlInfo&) {}
// By default resetting a control is clearing its answer.
void TTDXNamedObject::ResetControl(TTDXControlInfo& info) { ClearAnswer(info); }
void TTDXNamedObject::AfterLoadControl(TTDXControlInfo&) {}

bool TTDXNamedObject::ShowWrongMessage(TTDXControlInfo&, bool, int& popupResult)
{
    // The defaults show no message and leave a popup result of 0.
    popupResult = 0;
    return false;
}

bool TTDXNamedObject::ShowDefaultWrongMessage(TTDXControlInfo&, bool, int& popupResult)
{
    popupResult = 0;
    return false;
}

bool TTDXNamedObject::ShowRightMessage(TTDXControlInfo&) { return false; }
void TTDXNamedObject::FinishControl(TTDXControlInfo&) {}
void TTDXNamedObject::ImportValue(TTDXProblem*) {}
std::unique_ptr<TDomElement> TTDXNamedObject::WriteReviewData(TDomElement&) { return nullptr; }
void TTDXNamedObject::ReadReviewData(const TDomElement&) {}
void TTDXNamedObject::RenameObject(const QString&, const QString&) {}
// The base object has only its unnamed property.
bool TTDXNamedObject::IsProperty(const QString& propName) { return propName.isEmpty(); }
bool TTDXNamedObject::ShowsSubName(const QString&) { return true; }

bool TTDXNamedObject::IsAnswerSubName(const QString& subName)
{
    // Both sub-names match in any letter case.
    return ascii::equal(subName, u"output") || ascii::equal(subName, u"response");
}

void TTDXNamedObject::GetPropertyValue(const QString& propName, Value& value)
{
    // The unnamed property is the value text; any other name throws.
    if (propName.isEmpty()) {
        QString text;
        GetValueText(text);
        value = Value::fromText(text);
        return;
    }
    throw Exception(QStringLiteral("%1 is not a property of object %2.").arg(propName, m_name));
}

void TTDXNamedObject::GetPropertyText(const QString& propName, QString& text)
{
    // The text goes through the property value, and the variant form wraps that text again.
    Value v;
    GetPropertyValue(propName, v);
    text = v.toText();
}

void TTDXNamedObject::GetPropertyTextVariant(const QString& propName, Value& value)
{
    QString text;
    GetPropertyText(propName, text);
    value = Value::fromText(text);
}

void TTDXNamedObject::TakeKeyboard(TTDXControlInfo& info)
{
    if (QWidget* focus = GetFocusControl(info))
        focus->setFocus(Qt::OtherFocusReason);
}

void TTDXNamedObject::TakeKeyboardAfterPopup(TTDXControlInfo& info)
{
    TakeKeyboard(info);
}

QWidget* TTDXNamedObject::GetFocusControl(TTDXControlInfo& info)
{
    // Every QWidget is a windowed control here.
    return info.Control.data();
}

void TTDXNamedObject::GetHintOffset(QWidget* control, int& offset, bool& found)
{
    if (control) {
        found = true;
        // The hint points at half the control's height; no control means not found with offset 0.
        offset = control->height() / 2;
    } else {
        found = false;
        offset = 0;
    }
}

bool TTDXNamedObject::IsOutputObject() { return false; }

void TTDXNamedObject::PaintControl(TTDXControlInfo& info, QImage& bitmap)
{
    QWidget* control = info.Control.data();
    if (control) {
        // At the resolution the page asks for.
        double ratio = TRVReportHelper::pictureRatio(bitmap);
        auto* shared = dynamic_cast<TSharedLookControl*>(control);
        const qint64 look = shared ? shared->sharedLookKey() : 0;
        // A control whose look is one picture shows nothing finer than that picture's pixels:
        // more pixels on paper would only repeat them, so it takes no more than its own.
        if (look != 0)
            ratio = std::min(ratio, 1.0);
        // The placements that look the same are pictured once per print and size, and share
        // that picture on every page (the PDF holds it once).
        PrintPictures* print = PrintPictures::current();
        // Controls of this object that draw alike (the placements of one answer field, empty
        // or with the same answer) are pictured once per print and size as well.
        std::optional<std::uint64_t> placed;
        if (look == 0 && print)
            placed = PrintLookKey(control);
        // The key joins a tag, this object's address, the look or placement value, the control's
        // class name, its size and the ratio. Placements equal in all of these within one print
        // share a single picture.
        if ((look != 0 || placed) && print) {
            QByteArray key(look != 0 ? "look" : "placed");
            QDataStream(&key, QIODevice::Append) << quintptr(this) << (look != 0 ? quint64(look) : quint64(*placed))
                                                 << QByteArray(control->metaObject()->className()) << control->size()
                                                 << ratio;
            bitmap = print->picture(key, [&] {
                QImage picture = TRVReportHelper::controlPicture(*control, ratio);
                // A page draws a control's picture with no pixel ratio of its own: set now,
                // while the picture is not shared, so that no page copies it to set it.
                if (!picture.isNull())
                    picture.setDevicePixelRatio(1);
                return picture;
            });
        } else {
            bitmap = TRVReportHelper::controlPicture(*control, ratio);
        }
        if (!bitmap.isNull())
            return;
        // Refused by the print's account: the print stops with the reason.
        if (print && print->refused())
            return;
        qWarning("The control of %s could not be drawn for printing: a crossed box stands in its place.",
                 qUtf8Printable(Name()));
    }
    // The crossed box takes the control's size, or the record's Width and Height when there is no
    // control.
    bitmap = TRVReportHelper::fallbackPicture(control ? control->size() : QSize(info.Width, info.Height));
}

QString TTDXNamedObject::PaperContent(TTDXControlInfo&) { return QString(); }

void TTDXNamedObject::RestoreFinished(TTDXControlInfo& info) { FinishControl(info); }
void TTDXNamedObject::CollectTexts() {}

int TTDXNamedObject::GetPoints()
{
    // Points of 0 or below fall back to the class's default points.
    return Points > 0 ? Points : GetDefaultPoints();
}

TTDXObjectManager* TTDXNamedObject::GetObjectManager() const
{
    return m_problem ? m_problem->ObjectManager() : nullptr;
}

int TTDXNamedObject::GetDefaultMaxTries() const
{
    // Without a problem the count of an exercise applies: guided solutions and Socratic exercises
    // allow 2 tries, exercises and sample problems 3.
    const TTDXProblemType type = m_problem ? m_problem->ProblemType : rirExercise;
    switch (type) {
    case rirGuidedSolution:
    case rirSocraticEx:
        return 2;
    case rirExercise:
    case rirSampleProblem:
        break;
    }
    return 3;
}

TCustomRichView* TTDXNamedObject::FindRichView(QWidget* control)
{
    // The nearest rich view among the control itself and its ancestors.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* view = qobject_cast<TCustomRichView*>(w))
            return view;
    return nullptr;
}

QWidget* TTDXNamedObject::CreateControlFor(TCustomRichView* richView, const QStringList& params, const QString& propName)
{
    QWidget* control = CreateControl(richView, params, propName);
    if (control) {
        // The controls gone are swept once the list has doubled since the last sweep: an
        // object placed thousands of times (a print makes a control for each place) does not
        // go through the whole list for each new one.
        if (m_controls.size() >= 2 * m_controlsAfterSweep) {
            m_controls.erase(std::remove_if(m_controls.begin(), m_controls.end(),
                                            [](const QPointer<QWidget>& p) { return p.isNull(); }),
                             m_controls.end());
            m_controlsAfterSweep = std::max<std::size_t>(m_controls.size(), 8);
        }
        m_controls.emplace_back(control);
        // In authoring mode the control carries the help keyword "@" plus the object's name.
        if (m_problem && m_problem->AuthoringMode)
            control->setProperty(HelpKeywordProperty, QString(u'@' + Name()));
        if (m_owner)
            m_owner->addOwnedControl(control, this);
    }
    return control;
}

// ---- stand-alone XML form ----

void TTDXNamedObject::Assign(TTDXNamedObject* source)
{
    if (!source || source == this)
        return;
    // Only from an object of this object's own class or a descendant of it.
    const bool sameClass = typeid(*source) == typeid(*this);
    const QMetaObject* mine = metaObject();
    const bool descendant = mine != &TTDXNamedObject::staticMetaObject && source->metaObject()->inherits(mine);
    if (!sameClass && !descendant)
        return;
    if (!m_problem)
        SetProblem(source->Problem());
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    source->WriteToStream(buffer);
    // Rewound so the read starts at the XML just written.
    buffer.seek(0);
    ReadFromStream(buffer);
}

void TTDXNamedObject::WriteToStream(QIODevice& stream)
{
    // The root element is named after ElementName, or "object" when it is empty.
    xml::XmlDocument doc(ElementName.isEmpty() ? QStringLiteral("object") : ElementName);
    WriteXML(*doc.documentElement());
    stream.write(doc.toBytes());
}

void TTDXNamedObject::ReadFromStream(QIODevice& stream)
{
    // The object and its log are emptied before reading, so only this read's errors remain.
    Clear();
    Log().clear();
    xml::XmlParser parser;
    parser.OnValidationError = [this](const xml::XmlValidationError& e) { HandleDomError(e); };
    std::unique_ptr<xml::XmlDocument> doc = parser.parse(stream.readAll());
    xml::XmlNode* root = doc->documentElement();
    // A missing or differently named root makes LogError throw, so ReadXML runs only on a matching
    // root.
    if (!root || !ascii::equal(root->name(), ElementName))
        LogError(QStringLiteral("Root element is not a ") + ElementName);
    ReadXML(*root);
}

void TTDXNamedObject::LogError(const QString& text)
{
    Log() << QStringLiteral("[Error] ") + text;
    // Logs the error and then throws a parse exception, so control never returns to the caller.
    throw TTDXParseException(text);
}

// ---- name ----

bool TTDXNamedObject::IsValidIdent(const QString& name)
{
    // A name starts with an ASCII letter or underscore and goes on with those or digits: "a1" and
    // "_x" pass, "1a" and "" fail.
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || (i > 0 && digit)))
            return false;
    }
    return true;
}

void TTDXNamedObject::SetName(const QString& newName)
{
    // Setting the same non-empty name does nothing; an empty name always throws.
    if (newName == m_name && !newName.isEmpty())
        return;
    if (!IsValidIdent(newName))
        throw Exception(QStringLiteral("'%1' is not a valid component name").arg(newName));
    const QString oldName = m_name;
    // The owner is asked first, and a name it refuses leaves the object's name unchanged.
    if (m_owner && !m_owner->ChangeName(this, oldName, newName))
        throw Exception(QStringLiteral("A component named %1 already exists").arg(newName));
    m_name = newName;
    // References are renamed only when there was an old name and the problem has an object
    // manager.
    if (!oldName.isEmpty() && m_problem && m_problem->ObjectManager())
        m_problem->RenameObject(oldName, newName);
}

} // namespace rir
