/*
 * Reads, writes, describes and draws the values of a problem's variables and the constraints on
 * them. A TTDXConstraint holds a condition, a relative-prime expression, limits and lists of
 * included and excluded expressions, all read from and written back to XML elements of the same
 * shape. TTDXVariable owns its constraints and initial-value expressions, produces its value
 * lazily in EnsureValue, and caches it until ClearComputedValue or ResetValue. Values set from
 * outside (SetValueText, ImportValue) are marked held and survive clearing. ObjectNestingGuard
 * keeps a process-wide depth count so that values referring to each other cannot recurse without
 * bound.
 */
#include "problem/RIRVariable.h"

#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

namespace rir {

namespace {

// The order gt, ge, lt, le must match TLimitType: ReadXML turns a position here into a limit type,
// and TypeName indexes this list by that type.
const QStringList& limitTypeNames()
{
    static const QStringList names = {QStringLiteral("gt"), QStringLiteral("ge"), QStringLiteral("lt"),
                                      QStringLiteral("le")};
    return names;
}

// Positions here are the cases of readValue's switch: cond is 0, eq 1, ne 2, lt 3, le 4, gt 5, and
// ge (6) falls to the default case.
const QStringList& valueTypeNames()
{
    static const QStringList names = {QStringLiteral("cond"), QStringLiteral("eq"), QStringLiteral("ne"),
                                      QStringLiteral("lt"),   QStringLiteral("le"), QStringLiteral("gt"),
                                      QStringLiteral("ge")};
    return names;
}

// What `work` gives, or `fallback` when it fails; but a bound's error (nesting too deep, the
// draw out of time) passes on: the work stopped there, and the reason must reach the author.
// The failure's message goes to `reason` when one is given.
template <typename Work, typename T>
auto orOnFailure(Work&& work, T fallback, QString* reason = nullptr) -> decltype(work())
{
    // The return type is whatever `work` returns, so `fallback` must convert to it; nesting errors
    // are handled before the general std::exception case so that they are rethrown and not turned
    // into the fallback.
    try {
        return work();
    } catch (const ENestingTooDeep&) {
        throw;
    } catch (const std::exception& e) {
        if (reason)
            *reason = exceptionText(e);
        return fallback;
    }
}

// Non-element children (text, comments) are reported through the problem; with no problem they are
// dropped without a word.
void logUnknown(TTDXProblem* problem, const TDomNode& node)
{
    if (problem)
        problem->LogUnknownNode(node);
}

// Only children named expr are passed on; other children of the list element are skipped without
// logging.
template <typename Add>
void appendExprChildren(const TDomElement& element, Add&& add)
{
    for (const auto& child : element.children())
        if (child->nameIs(u"expr"))
            add(child->textContent());
}

// No element is written for an empty list, so reading back gives an empty list again.
template <typename List>
void writeExprList(TDomElement& parent, const QString& name, const List& list)
{
    if (list.empty())
        return;
    xml::XmlNode* e = parent.appendElement(name);
    for (const auto& x : list)
        e->appendElement(QStringLiteral("expr"))->appendText(x->Text());
}

// Brackets mark a list: two inclusions 1 and 2 give "[1,2]", a single one gives just "1", and none
// gives an empty string.
template <typename List>
QString listText(const List& list)
{
    QStringList texts;
    for (const auto& x : list)
        texts << x->Text();
    const QString joined = texts.join(u',');
    return list.size() >= 2 ? u'[' + joined + u']' : joined;
}

} // namespace

// Shared by every guard in the process, so the depth counts nested draws across all variables, not
// per object.
int ObjectNestingGuard::s_depth = 0;

ObjectNestingGuard::ObjectNestingGuard(const QString& objectName)
{
    // The check comes before the increment, so a guard that throws leaves the count as it was.
    if (s_depth >= MaxDepth)
        throw ENestingTooDeep(QStringLiteral("The values of the problem's objects refer to each other more than %1 levels deep (at <%2>)")
                            .arg(numtext::formatInt(MaxDepth), objectName));
    ++s_depth;
}

namespace {

// Both the owned and the held constraint expressions go through this setup, so a blank text in
// either is read as zero.
void setUpConstraintExpression(TTDXExpression& e, const QString& text)
{
    e.EmptyIsZero = true;
    e.SetText(text);
}

} // namespace

std::unique_ptr<TTDXExpression> NewConstraintExpression(TTDXProblem* problem, const QString& text)
{
    auto e = std::make_unique<TTDXExpression>(problem);
    setUpConstraintExpression(*e, text);
    return e;
}

TTDXHeldExpression::TTDXHeldExpression(TTDXProblem* problem, const QString& text) : m_expr(problem)
{
    setUpConstraintExpression(m_expr, text);
}

// ---------------------------------------------------------------- limits

TTDXConstraintLimit::TTDXConstraintLimit(TTDXProblem* problem, TLimitType type, const QString& text)
    : LimitType(type), Expr(problem, text)
{
}

// Indexed by the same enum as TypeName, so a limit read as "ge" (position 1) shows here as ">=".
QString TTDXConstraintLimit::OperatorText(TLimitType type)
{
    static const char* const ops[] = {">", ">=", "<", "<="};
    return QString::fromLatin1(ops[type]);
}

QString TTDXConstraintLimit::TypeName(TLimitType type)
{
    return limitTypeNames()[type];
}

// ---------------------------------------------------------------- constraints

TTDXConstraint::TTDXConstraint(TTDXProblem* problem)
    : Condition(problem, QString()), RelativePrime(problem, QString()), m_problem(problem)
{
}

TTDXConstraint::~TTDXConstraint() = default;

// Every expression the constraint holds must be re-owned here; an expression member added later
// and left out would keep evaluating against the old problem.
void TTDXConstraint::SetProblem(TTDXProblem* problem)
{
    m_problem = problem;
    Condition->SetOwner(problem);
    RelativePrime->SetOwner(problem);
    for (auto& l : Limits)
        l->Expr->SetOwner(problem);
    for (auto& e : Inclusions)
        e->SetOwner(problem);
    for (auto& e : Exclusions)
        e->SetOwner(problem);
}

void TTDXConstraint::AddLimit(TTDXConstraintLimit::TLimitType type, const QString& text)
{
    // New limits and expressions take the constraint's current problem, so SetProblem must run
    // before additions if the problem changes.
    Limits.push_back(std::make_unique<TTDXConstraintLimit>(m_problem, type, text));
}

void TTDXConstraint::AddInclusion(const QString& text)
{
    Inclusions.push_back(NewConstraintExpression(m_problem, text));
}

void TTDXConstraint::AddExclusion(const QString& text)
{
    Exclusions.push_back(NewConstraintExpression(m_problem, text));
}

// Only inclusions and exclusions are switched; the condition, the relative prime and the limits
// keep their settings.
void TTDXConstraint::SetMathMode(bool on)
{
    const auto set = [on](auto& list) {
        for (auto& e : list) {
            e->ParenthesizeValues = on;
            e->RawValues = on;
        }
    };
    set(Inclusions);
    set(Exclusions);
}

void TTDXConstraint::ReadXML(const TDomElement& element)
{
    // A missing prime attribute reads as false.
    Prime = AttrToBool(element.getAttribute(u"prime"), false);
    // A condition or a relative prime is an element's text: written as an attribute, it
    // constrains nothing.
    static const struct {
        const char16_t* name;
        const char* outcome;
    } elementsNotAttributes[] = {{u"cond", "the constraint applies whatever the values"},
                                 {u"rprime", "the value is not kept relatively prime to it"}};
    // A misplaced cond or rprime attribute is noted as a mistake but reading goes on; its value is
    // not used.
    for (const auto& e : elementsNotAttributes)
        if (element.hasAttribute(e.name)) {
            const QString name = QString::fromUtf16(e.name);
            const QString written = element.getAttribute(e.name);
            AttributeReading::NoteMistake(element, name, written,
                                          QStringLiteral("an attribute, where the element is meant (<%1>%2</%1>); %3")
                                              .arg(name, QuotedText(written), QLatin1String(e.outcome)));
        }
    for (const auto& childPtr : element.children()) {
        const TDomNode& child = *childPtr;
        if (!child.isElement()) {
            logUnknown(m_problem, child);
            continue;
        }
        if (child.nameIs(u"cond")) {
            Condition->SetText(child.textContent());
        } else if (child.nameIs(u"rprime")) {
            RelativePrime->SetText(child.textContent());
        } else if (child.nameIs(u"limits")) {
            for (const auto& limit : child.children()) {
                // Children of limits other than limit are ignored without a report.
                if (!limit->nameIs(u"limit"))
                    continue;
                const QString type = limit->getAttribute(u"type");
                // A limit without its type (a misspelled attribute) is named where it stands.
                if (!limit->hasAttribute(u"type"))
                    if (const QString place = AttributeReading::PlaceOf(*limit, QStringLiteral("type")); !place.isEmpty())
                        throw TTDXConstraintException(
                            limit->attributes().empty()
                                ? QStringLiteral("%1: none is given (no type attribute)").arg(place)
                                : QStringLiteral("%1: none is given (no type attribute; %2 is written)")
                                      .arg(place, WrittenAttributes(*limit)));
                // Any name outside gt, ge, lt, le is an error for the whole constraint, not a
                // skipped limit.
                const int index = NameIndex(type, limitTypeNames(), -1);
                if (index < 0)
                    throw TTDXConstraintException(QStringLiteral("Invalid type <%1> for limit constraint").arg(type));
                AddLimit(TTDXConstraintLimit::TLimitType(index), limit->textContent());
            }
        } else if (child.nameIs(u"incl")) {
            appendExprChildren(child, [this](const QString& t) { AddInclusion(t); });
        } else if (child.nameIs(u"excl")) {
            appendExprChildren(child, [this](const QString& t) { AddExclusion(t); });
        } else if (child.nameIs(u"cvalue")) {
            // A cvalue element adds to the same lists as the limits, incl and excl elements, so
            // one constraint can be built from both forms.
            readValue(child);
        }
    }
}

void TTDXConstraint::readValue(const TDomElement& element)
{
    const QString type = element.getAttribute(u"type");
    const int kind = NameIndex(type, valueTypeNames(), -1);
    if (kind < 0)
        throw TTDXConstraintException(QStringLiteral("Invalid type <%1> for constraint").arg(type));
    // Each expr child adds one entry of the element's kind; for cond each one replaces the
    // condition, so the last wins.
    for (const auto& childPtr : element.children()) {
        const TDomNode& child = *childPtr;
        if (!child.isElement()) {
            logUnknown(m_problem, child);
            continue;
        }
        if (!child.nameIs(u"expr"))
            continue;
        const QString text = child.textContent();
        switch (kind) {
        case 0:
            Condition->SetText(text);
            break;
        case 1:
            AddInclusion(text);
            break;
        case 2:
            AddExclusion(text);
            break;
        case 3:
            AddLimit(TTDXConstraintLimit::ltLT, text);
            break;
        case 4:
            AddLimit(TTDXConstraintLimit::ltLE, text);
            break;
        case 5:
            AddLimit(TTDXConstraintLimit::ltGT, text);
            break;
        default:
            AddLimit(TTDXConstraintLimit::ltGE, text);
            break;
        }
    }
}

void TTDXConstraint::WriteXML(TDomElement& element) const
{
    if (Prime)
        element.setAttribute(QStringLiteral("prime"), QStringLiteral("1"));
    // Whitespace-only texts are not written, so a blank condition or relative prime does not come
    // back as an element.
    if (!Condition->Text().trimmed().isEmpty())
        element.appendElement(QStringLiteral("cond"))->appendText(Condition->Text());
    if (!RelativePrime->Text().trimmed().isEmpty())
        element.appendElement(QStringLiteral("rprime"))->appendText(RelativePrime->Text());
    if (!Limits.empty()) {
        xml::XmlNode* limits = element.appendElement(QStringLiteral("limits"));
        for (const auto& l : Limits) {
            xml::XmlNode* e = limits->appendElement(QStringLiteral("limit"));
            e->setAttribute(QStringLiteral("type"), TTDXConstraintLimit::TypeName(l->LimitType));
            e->appendText(l->Expr->Text());
        }
    }
    writeExprList(element, QStringLiteral("incl"), Inclusions);
    writeExprList(element, QStringLiteral("excl"), Exclusions);
}

// A blank condition means the constraint always applies; otherwise the condition's value decides,
// and its failures are rethrown with a prefix naming the condition, except nesting errors, which
// pass through unchanged.
bool TTDXConstraint::IsActive()
{
    if (IsBlankText(Condition->Text()))
        return true;
    try {
        return Condition->EvaluateValue().toBool();
    } catch (const ENestingTooDeep&) {
        throw;
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Constraint conditional error: ") + e.message());
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Constraint conditional error: ") + QString::fromUtf8(e.what()));
    }
}

// Parts are joined with ", ": condition x>0, a ge limit of 1 and one inclusion 3 give "?(x>0) ,
// >=1, =3"; several limits are joined the same way inside their part.
QString TTDXConstraint::GetText() const
{
    QStringList parts;
    if (!Condition->Text().trimmed().isEmpty())
        parts << QStringLiteral("?(") + Condition->Text() + QStringLiteral(") ");
    if (!Limits.empty()) {
        QStringList limits;
        for (const auto& l : Limits)
            limits << TTDXConstraintLimit::OperatorText(l->LimitType) + l->Expr->Text();
        parts << limits.join(QStringLiteral(", "));
    }
    if (!Inclusions.empty())
        parts << u'=' + listText(Inclusions);
    if (!Exclusions.empty())
        parts << QStringLiteral("<>") + listText(Exclusions);
    if (Prime)
        parts << QStringLiteral("Prime");
    // Unlike the condition, a relative prime of spaces alone still produces an RPrime part here.
    if (!RelativePrime->Text().isEmpty())
        parts << QStringLiteral("RPrime[") + RelativePrime->Text() + u']';
    return parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- variable

TTDXVariable::TTDXVariable(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
{
    ElementName = QStringLiteral("var");
}

TTDXVariable::~TTDXVariable() = default;

// Order must match TTDXVariableType: ReadXML converts a position here to the type and WriteXML
// indexes this list by it.
const QStringList& TTDXVariable::TypeNames()
{
    static const QStringList names = {QStringLiteral("int"), QStringLiteral("real"), QStringLiteral("text"),
                                      QStringLiteral("symbolic"), QStringLiteral("math")};
    return names;
}

void TTDXVariable::SetVarType(TTDXVariableType type)
{
    // The default format depends on the type, so Parsed is cleared to make SetFormat parse again
    // even when the stored format is unchanged.
    if (type == m_type)
        return;
    m_type = type;
    m_numberFormat.Parsed = false;
    SetFormat(m_format);
}

QString TTDXVariable::GetFormat() const
{
    // With no stored format, int shows as "#" and real as "-.###"; other types have none.
    if (!m_format.isEmpty())
        return m_format;
    if (m_type == vtInt)
        return QStringLiteral("#");
    if (m_type == vtReal)
        return QStringLiteral("-.###");
    return QString();
}

void TTDXVariable::SetFormat(const QString& text)
{
    // Skips work only when the text matches the stored format and it has been parsed; callers
    // clear Parsed to force a new parse.
    if (ascii::equal(text, m_format) && m_numberFormat.Parsed)
        return;
    // Text that matches the effective format is not stored: setting "#" on an int with no stored
    // format leaves it empty, so WriteXML writes no format attribute.
    if (!ascii::equal(text, GetFormat()))
        m_format = text.trimmed();
    m_numberFormat = ScanNumberText(GetFormat());
    m_numberFormat.Parsed = true;
    // A new format can change how a drawn value looks, so the cached value is dropped; held values
    // stay.
    ClearComputedValue();
}

void TTDXVariable::SetProblem(TTDXProblem* problem)
{
    TTDXNamedObject::SetProblem(problem);
    for (auto& c : m_constraints)
        c->SetProblem(problem);
    for (auto& e : m_initialValues)
        e->SetOwner(problem);
}

void TTDXVariable::ResetValue()
{
    // Unlike ClearComputedValue, this also drops a held value, so the next read draws again.
    m_held = false;
    m_byChance = false;
    m_value = Value();
    m_nestingError.clear();
}

void TTDXVariable::ClearComputedValue()
{
    // A held value came from outside and cannot be drawn again, so only a computed value is
    // discarded; the stored nesting error always is.
    if (!m_held) {
        m_value = Value();
        m_byChance = false;
    }
    m_nestingError.clear();
}

void TTDXVariable::Clear()
{
    // Initial values are kept; only constraints go.
    m_constraints.clear();
    ClearComputedValue();
}

void TTDXVariable::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    const QString typeText = element.getAttribute(u"type");
    // An unknown type name fails the whole variable.
    const int type = NameIndex(typeText, TypeNames(), -1);
    if (type < 0)
        throw TTDXConstraintException(QStringLiteral("Invalid type <%1> for variable <%2>").arg(typeText, Name()));
    m_type = TTDXVariableType(type);
    // Cleared so SetFormat parses even if the format text equals what is already stored.
    m_numberFormat.Parsed = false;
    SetFormat(element.getAttribute(u"format"));
    // Only numeric types have their format checked; text, symbolic and math formats are taken as
    // written.
    if (m_type == vtInt || m_type == vtReal)
        CheckNumberFormat(QStringLiteral("format"), element.getAttribute(u"format"));
    Group = element.getAttribute(u"group");
    EmptyExpr = element.getAttribute(u"emptyexpr");
    UseMMA = AttrToBool(element.getAttribute(u"usemma"), false);

    TTDXProblem* problem = Problem();
    for (const auto& childPtr : element.children()) {
        const TDomNode& child = *childPtr;
        if (!child.isElement()) {
            logUnknown(problem, child);
            continue;
        }
        // Constraints are added to any already held; elements other than constraint and initvalues
        // are skipped without a report.
        if (child.nameIs(u"constraint")) {
            auto c = std::make_unique<TTDXConstraint>(problem);
            c->ReadXML(child);
            m_constraints.push_back(std::move(c));
        } else if (child.nameIs(u"initvalues")) {
            appendExprChildren(child, [&](const QString& t) { m_initialValues.push_back(NewConstraintExpression(problem, t)); });
        }
    }
}

void TTDXVariable::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    element.setAttribute(QStringLiteral("type"), TypeNames()[m_type]);
    if (!m_format.isEmpty())
        element.setAttribute(QStringLiteral("format"), m_format);
    if (!Group.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("group"), Group);
    if (!EmptyExpr.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("emptyexpr"), EmptyExpr);
    // usemma is written only for math variables, even if UseMMA is set on another type.
    if (m_type == vtMath && UseMMA)
        element.setAttribute(QStringLiteral("usemma"), QStringLiteral("1"));
    for (const auto& c : m_constraints)
        c->WriteXML(*element.appendElement(QStringLiteral("constraint")));
    writeExprList(element, QStringLiteral("initvalues"), m_initialValues);
}

QString TTDXVariable::GetConstraintsText() const
{
    QStringList lines;
    for (const auto& c : m_constraints)
        lines << c->GetText();
    if (!m_initialValues.empty()) {
        QStringList texts;
        for (const auto& e : m_initialValues)
            texts << e->Text();
        lines << QStringLiteral("IV[") + texts.join(u',') + u']';
    }
    // One line per constraint, then the initial values as a last line; initial values 1 and 2 give
    // "IV[1,2]".
    return lines.join(QStringLiteral("\r\n"));
}

bool TTDXVariable::HasConstraints() const
{
    // A constraint that is exactly one inclusion, with no limits, relative prime or prime flag,
    // does not count; the condition and exclusions are not looked at.
    for (const auto& c : m_constraints)
        if (c->Inclusions.size() != 1 || !c->Limits.empty() || !c->RelativePrime->Text().isEmpty() || c->Prime)
            return true;
    return false;
}

void TTDXVariable::EnsureValue()
{
    // Cleared on every call, so it only describes the failure of the call that just ran.
    m_settledFailure = false;
    if (m_held || !m_value.isEmpty())
        return;
    // Set while this variable's value is being generated; reaching here again means the generation
    // needs its own value.
    if (m_evaluating)
        throw Exception(QStringLiteral("Circular reference evalulating variable <%1>").arg(Name()));
    // A draw that went too deep fails again at once until the values are cleared: the
    // depth does not change within a pass, and walking the chain again for every variable
    // would take the pass quadratic time.
    if (!m_nestingError.isEmpty())
        throw ENestingTooDeep(m_nestingError);
    TTDXObjectManager* manager = GetObjectManager();
    // What the draw uses that can differ between passes: random numbers and other objects.
    const auto dependences = [manager] {
        // The sum grows when a random number is drawn or another object is consulted, so comparing
        // it before and after tells whether the draw used either.
        return Random::instance().drawCount() + (manager ? manager->DependenceCount() : 0);
    };
    const quint64 before = dependences();
    try {
        ObjectNestingGuard nesting(Name());
        TTDXObjectManager::DrawingScope drawing(manager, Name());
        if (manager)
            manager->CheckValuePassBudget();
        // Set only after the guards are in place; the Reset object clears it when the block is
        // left, normally or by a throw, so a failed draw can be tried again.
        m_evaluating = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_evaluating};
        switch (m_type) {
        case vtInt:
        case vtReal:
            GenerateNumber();
            break;
        case vtText:
            GenerateText();
            break;
        case vtSymbolic:
            GenerateSymbolic();
            break;
        case vtMath:
            GenerateMath();
            break;
        }
        // A value that used no random numbers and no other objects is not marked by chance, since
        // every pass would give the same result.
        m_byChance = dependences() != before;
    } catch (const EBudgetExceeded& e) {
        // A budget overrun stores no nesting error and leaves m_settledFailure false, so the next
        // call tries again.
        logDrawnOnDemand(e);
        throw;
    } catch (const ENestingTooDeep& e) {
        m_nestingError = e.message();
        // A failure that used no random draws or other objects is marked settled, since trying
        // again would give the same result.
        m_settledFailure = dependences() == before;
        logDrawnOnDemand(e);
        throw;
    } catch (const std::exception& e) {
        m_settledFailure = dependences() == before;
        logDrawnOnDemand(e);
        throw;
    }
}

void TTDXVariable::logDrawnOnDemand(const std::exception& e)
{
    // A value drawn where it is used (after a generation that ended without it) says why it
    // failed as the generation says its lines: once per generation, in the same words.
    TTDXObjectManager* manager = GetObjectManager();
    TTDXProblem* problem = Problem();
    // Inside a value pass the pass reports errors itself, so only a draw made outside one is
    // logged here.
    if (problem && manager && !manager->InValuePass())
        problem->LogMistake(QStringLiteral("Error in variable <%1>: %2").arg(Name(), exceptionText(e)));
}

Value TTDXVariable::GetValue()
{
    EnsureValue();
    return m_value;
}

// ---------------------------------------------------------------- texts

Value TTDXVariable::emptyValue()
{
    // Without an empty expression no value counts as empty; a failing expression gives the same
    // result through the empty fallback.
    if (EmptyExpr.trimmed().isEmpty())
        return Value();
    TTDXExpression e(Problem());
    e.EmptyIsZero = true;
    e.SetText(EmptyExpr);
    return orOnFailure([&] { return e.EvaluateValue(); }, Value());
}

bool TTDXVariable::equalsEmptyValue()
{
    const Value empty = emptyValue();
    if (empty.isEmpty())
        return false;
    // A comparison that fails counts as not equal, so the value is shown.
    return orOnFailure([&] { return valueEquals(m_value, empty); }, false);
}

void TTDXVariable::GetValueText(QString& text)
{
    EnsureValue();
    text = m_value.toText();
    if (m_type == vtInt || m_type == vtReal) {
        TTDXProblem* problem = Problem();
        // Without a problem the separator is a comma and the currency is the dollar.
        const QString separator = problem ? problem->GetThousandsSeparator() : QStringLiteral(",");
        const QChar currency = CurrencySign(problem ? problem->CurrencyType : currDollar);
        // Only the first matching case applies: with separator "," the text "1,234" becomes
        // "@CNUM{1234}", and "(5)" becomes "@NEGP{5}".
        if (!separator.isEmpty() && text.contains(separator)) {
            text.remove(separator);
            text = QStringLiteral("@CNUM{") + text + u'}';
        } else if (text.contains(currency)) {
            text.remove(currency);
            text = QStringLiteral("@CURR{") + text + u'}';
        } else if (text.startsWith(u'(') && text.indexOf(u')') == text.size() - 1) {
            text = QStringLiteral("@NEGP{") + text.mid(1, text.size() - 2) + u'}';
        }
        // Only the first remaining comma turns into a point: with separator "." the text "1.234,5"
        // becomes "@CNUM{1234,5}" and then "@CNUM{1234.5}".
        if (problem && problem->SICommaDecimal) {
            const qsizetype comma = text.indexOf(u',');
            if (comma >= 0)
                text[comma] = u'.';
        }
    }
    // A value equal to the empty expression's value shows as nothing, after all the markup above.
    if (equalsEmptyValue())
        text.clear();
}

QString TTDXVariable::GetEqText(QString* readError)
{
    const QString text = GetValue().toText();
    QString markup = text;
    if (!text.isEmpty()) {
        TTDXExpression e(Problem());
        e.SetText(text);
        QString error;
        // On failure the plain text is shown and the error kept; the mistake is logged once per
        // distinct text, so repeated reads of the same value do not log again.
        markup = orOnFailure([&] { return e.EvaluateText(); }, text, &error);
        if (!error.isEmpty()) {
            if (readError)
                *readError = error;
            if (TTDXProblem* problem = Problem(); problem && m_eqErrorLoggedFor != text) {
                m_eqErrorLoggedFor = text;
                problem->LogBoundReached(QStringLiteral("Variable <%1> shows its plain text: %2").arg(Name(), error));
            }
        }
    }
    if (equalsEmptyValue())
        markup.clear();
    return markup;
}

void TTDXVariable::GetPropertyValue(const QString& propName, Value& value)
{
    // An empty property name means the value itself; eq gives the evaluated markup as text.
    if (propName.isEmpty()) {
        value = GetValue();
        return;
    }
    if (ascii::equal(propName, u"eq")) {
        value = Value::fromText(GetEqText());
        return;
    }
    TTDXNamedObject::GetPropertyValue(propName, value);
}

bool TTDXVariable::ShowsSubName(const QString& subName)
{
    return ascii::equal(subName, u"eq");
}

void TTDXVariable::GetPropertyText(const QString& propName, QString& text)
{
    if (propName.isEmpty()) {
        GetValueText(text);
        return;
    }
    if (ascii::equal(propName, u"eq")) {
        text = GetEqText();
        return;
    }
    TTDXNamedObject::GetPropertyText(propName, text);
}

namespace {

// The number a symbolic text stands for: the text evaluated, its result read as a decimal
// number; 0 when either fails. A bound passed on the way raises.
double symbolicNumber(TTDXProblem* problem, const QString& text)
{
    return orOnFailure(
        [&] {
            TTDXExpression e(problem);
            e.SetText(text);
            return numtext::parseDouble(e.EvaluateValue().toText()).value_or(0.0);
        },
        0.0);
}

} // namespace

void TTDXVariable::SetValueText(const QString& text)
{
    // Marked held first, so ClearComputedValue keeps whatever value is set below.
    m_held = true;
    m_byChance = false;
    switch (m_type) {
    case vtInt:
    case vtReal: {
        double n = 0;
        try {
            // Text that does not read as a number is kept with the number 0.
            n = readNumber(text);
        } catch (const std::exception&) {
            n = 0;
        }
        m_value = Value::formatted(text, n);
        break;
    }
    case vtText:
        m_value = Value::fromText(text);
        break;
    case vtSymbolic:
    case vtMath: {
        // A value given from outside (review data) is kept whatever its number: one that
        // cannot be worked out, within a bound too, is 0.
        double n = 0;
        try {
            n = symbolicNumber(Problem(), text);
        } catch (const std::exception&) {
            n = 0;
        }
        m_value = Value::formatted(text, n);
        break;
    }
    }
}

void TTDXVariable::setSymbolicText(const QString& text)
{
    // The text is kept as written; the number beside it is 0 when the text cannot be evaluated or
    // its result is not a decimal number.
    m_value = Value::formatted(text, symbolicNumber(Problem(), text));
}

void TTDXVariable::setMathValue(const QString& expressionText)
{
    // Without UseMMA the expression text itself becomes the value and no server error is recorded.
    m_serverError = false;
    QString text = expressionText;
    if (UseMMA) {
        try {
            TTDXProblem* problem = Problem();
            std::unique_ptr<ExprMathServer> server = problem ? problem->CreateMathServer() : nullptr;
            if (!server)
                throw Exception(QStringLiteral("No expression server is available"));
            text = server->Evaluate(expressionText, false);
            m_serverError = server->LastError();
        } catch (const std::exception&) {
            // Any server failure, including having no server, gives this text as the value and
            // sets the error flag.
            text = QStringLiteral("!!Error");
            m_serverError = true;
        }
    }
    m_value = Value::fromText(text);
}

// ---------------------------------------------------------------- review data and import

std::unique_ptr<TDomElement> TTDXVariable::WriteReviewData(TDomElement&)
{
    // A variable whose value cannot be produced writes no data element; the caller gets null and
    // owns any element returned.
    try {
        const QString value = GetValue().toText();
        auto data = xml::XmlNode::createElement(QStringLiteral("data"));
        data->setAttribute(QStringLiteral("value"), value);
        if (UseMMA && m_serverError)
            data->setAttribute(QStringLiteral("mmaerror"), QStringLiteral("1"));
        return data;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TTDXVariable::ReadReviewData(const TDomElement& element)
{
    const QString value = element.getAttribute(u"value");
    // With UseMMA, a stored server error leaves the value unset instead of holding an error
    // result.
    if (UseMMA) {
        m_serverError = AttrToBool(element.getAttribute(u"mmaerror"), false);
        if (!m_serverError)
            SetValueText(value);
        return;
    }
    SetValueText(value);
}

void TTDXVariable::ImportValue(TTDXProblem* exercise)
{
    if (!exercise)
        return;
    // SourceName, when set, names the object to take the value from; math variables ask the
    // exercise for a math value.
    const QString name = SourceName.isEmpty() ? Name() : SourceName;
    m_value = exercise->GetObjectValue(name, m_type == vtMath);
    // The imported value is held, so later clears keep it.
    m_held = true;
    m_byChance = false;
}

} // namespace rir
