// References to problem objects in text ("~name", "~name.property", "~[name]") and the
// problem's side of the expression language: object values, texts and markup, models, the
// expression server and the clipboard.
#include "expr/RIRExprParser.h"
#include "expr/RIRExprParserScanner.h"
#include "expr/RIRExprVariable.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/net/BindHost.h"
#include "platform/ui/UiService.h"
#include "net/MathClient.h"
#include "problem/RIRArray.h"
#include "problem/RIRExpressionEngine.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"
#include "equation/KvEqSymbolTable.h"
#include "equation/KvEqUtils.h"

#include <QVarLengthArray>
#include <algorithm>

namespace rir {

namespace {

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// The end of the run of letters, digits and "_" from `from`, at most `limit`.
qsizetype nameRunEnd(const QString& text, qsizetype from, qsizetype limit)
{
    // Clamping to the text's size keeps the loop from reading past the end, whatever limit the
    // caller passes.
    limit = std::min(limit, text.size());
    qsizetype e = from;
    while (e < limit && isNameChar(text[e]))
        ++e;
    return e;
}

// Holds the names of the objects whose text is being expanded at the moment. A reference to a name
// already held is left as a plain "~", so an object whose text refers to itself, directly or
// through others, stops instead of recursing forever.
class ExpandGuard {
public:
    bool contains(const QString& name) const
    {
        for (const QString& n : m_names)
            if (ascii::equal(n, name))
                return true;
        return false;
    }
    void push(const QString& name) { m_names.append(name); }
    // Every push in Expander is matched by a pop on both the normal and the exception path, so the
    // stack mirrors the current nesting.
    void pop() { m_names.removeLast(); }

private:
    // References rarely nest deeper than a few levels: no allocation for those.
    QVarLengthArray<QString, 8> m_names;
};

// A reference found at a "~": its object and where its name ends.
struct FoundReference {
    // Null when no object matched at the "~".
    TTDXNamedObject* object = nullptr;
    // True for the "~[name]" form, whose closing "]" or "\" is consumed after the reference.
    bool bracketed = false;
    qsizetype nameEnd = 0; // index after the object's name
};

// The longest name of the problem's objects: no longer beginning of a name can name one.
qsizetype longestObjectName(const TTDXProblem& problem)
{
    // With no object manager the result is 0, and findReference then matches nothing: a bracketed
    // name fails the size check and an unbracketed run is empty.
    TTDXObjectManager* manager = problem.ObjectManager();
    return manager ? manager->Holder().LongestName() : 0;
}

// Bracketed form: the scan from "[" stops at ".", "\", "]" or one character past the longest name.
// For example, with longestName 3, "~[abcd]" scans "abcd", which fails the size check, so no
// object is found. In both forms nameEnd comes from the found object's own name length, not from
// where the scan stopped.
FoundReference findReference(const TTDXProblem& problem, const QString& text, qsizetype tilde, qsizetype longestName)
{
    FoundReference r;
    const qsizetype start = tilde + 1;
    if (start < text.size() && text[start] == u'[') {
        r.bracketed = true;
        // A name longer than every object's names no object: the scan stops there.
        const qsizetype limit = std::min(text.size(), start + 2 + longestName);
        qsizetype end = start + 1;
        while (end < limit && text[end] != u'.' && text[end] != u'\\' && text[end] != u']')
            ++end;
        // The name is looked up in place: `text` outlives the lookup.
        const QString name = QString::fromRawData(text.constData() + start + 1, end - start - 1);
        if (!name.isEmpty() && name.size() <= longestName)
            r.object = problem.FindObject(name);
        if (r.object)
            r.nameEnd = start + 1 + r.object->Name().size();
        return r;
    }
    // The longest beginning of the run that names an object: no beginning longer than every
    // object's names is looked at.
    const qsizetype end = nameRunEnd(text, start, start + longestName);
    // The manager is only looked up when the run has at least one name character.
    if (TTDXObjectManager* manager = end > start ? problem.ObjectManager() : nullptr)
        r.object = manager->Holder().LongestNamePrefix(QStringView(text).mid(start, end - start));
    if (r.object)
        r.nameEnd = start + r.object->Name().size();
    return r;
}

// "HoldForm[...]" as "(...)", nested ones too.
QString stripHoldForm(const QString& text, int depth = 0)
{
    // Example: "HoldForm[a[1]]+b" becomes "(a[1])+b". The bracket count skips the inner "]" of
    // "a[1]". The rest after the match is processed too, with depth rising on each call, so beyond
    // 200 levels the remaining text is returned unchanged.
    static const QString key = QStringLiteral("HoldForm[");
    const qsizetype at = text.indexOf(key);
    if (at < 0 || depth > 200)
        return text;
    QString out = text.left(at);
    qsizetype i = at + key.size();
    int level = 1;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] == u'[')
            ++level;
        else if (text[j] == u']' && --level == 0) {
            out += u'(' + stripHoldForm(text.mid(i, j - i), depth + 1) + u')';
            out += stripHoldForm(text.mid(j + 1), depth + 1);
            return out;
        }
    }
    return out; // no closing bracket: nothing after "HoldForm[" is kept
}

// One server connection over the expression-server client.
class MathClientServer : public ExprMathServer {
public:
    // The client gets the problem's server URL, source, host, timeout and link once, when the
    // connection is made.
    explicit MathClientServer(TTDXProblem& problem) { problem.SetUpMathClient(m_client); }
    QString Evaluate(const QString& text, bool evaluate) override
    {
        // The flag is set before each request, since it can differ from one call to the next.
        m_client.SetEvaluate(evaluate);
        return m_client.Evaluate(text);
    }
    bool LastError() const override { return m_client.LastError(); }

private:
    TMathClient m_client;
};

} // namespace

// ---------------------------------------------------------------- expansion

namespace {

// One Expander serves one top-level call. Nested references are expanded by recursive expand()
// calls that share the options, the cached longest name and the guard.
class Expander {
public:
    Expander(TTDXProblem& problem, int options) : m_problem(problem), m_options(options) {}

    QString expand(const QString& text)
    {
        // Text without "~" is returned as is, and the object names are never measured.
        if (!text.contains(u'~'))
            return text;
        // Measured once, at the first text that has a "~", and reused by the recursive calls.
        if (m_longestName < 0)
            m_longestName = longestObjectName(m_problem);
        QString out;
        qsizetype i = 0;
        const qsizetype n = text.size();
        while (i < n) {
            const qsizetype tilde = text.indexOf(u'~', i);
            if (tilde < 0) {
                out += QStringView(text).mid(i);
                break;
            }
            out += QStringView(text).mid(i, tilde - i);
            i = tilde;
            const FoundReference ref = findReference(m_problem, text, tilde, m_longestName);
            // An unknown name, or an object already being expanded, is copied as a literal "~".
            // The scan resumes right after it, so the following characters come through as plain
            // text.
            if (!ref.object || m_guard.contains(ref.object->Name())) {
                out += u'~';
                ++i;
                continue;
            }
            TTDXNamedObject* object = ref.object;
            ObjectNestingGuard nesting(object->Name());
            m_guard.push(object->Name());
            // Only a bracketed reference whose "." has no valid property sets this to false. Its
            // closing bracket is then left in the text.
            bool used = true;
            try {
                qsizetype next = ref.nameEnd;
                if (next < n && text[next] == u'.') {
                    QString prop;
                    const qsizetype propEnd = scanProperty(text, next + 1, object, ref.bracketed, prop);
                    if (propEnd >= 0) {
                        // The property's text is expanded in turn while this object's name is on
                        // the guard.
                        out += expand(objectText(object, prop));
                        next = propEnd;
                    } else if (ref.bracketed) {
                        out += QStringView(text).mid(tilde, next + 1 - tilde);
                        next = next + 1;
                        used = false;
                    } else {
                        out += expand(objectText(object, QString())) + u'.';
                        next = next + 1;
                    }
                } else {
                    out += expand(objectText(object, QString()));
                }
                i = next;
            } catch (...) {
                // Popping before rethrowing keeps the guard matched to the nesting of the calls
                // that are still running.
                m_guard.pop();
                throw;
            }
            m_guard.pop();
            // Example: in "~[x]y", nameEnd is 3, at the "]". The "]" is skipped, so i becomes 4
            // and "y" is copied next.
            if (used && ref.bracketed && i < n && (text[i] == u'\\' || text[i] == u']'))
                ++i;
            // Checked after each reference, so runaway growth stops at the first reference that
            // takes the output past MaxExpandedLength.
            checkLength(out, text);
        }
        return out;
    }

    // "~[name]" of the object, as expand() reads it at the top level: the object's text,
    // expanded in turn, with the object's own references inside left as they stand.
    QString expandObject(TTDXNamedObject* object)
    {
        const QString& name = object->Name();
        // A name that would not read back as this object (a character that ends a bracketed
        // name, another object found under it) takes the general path.
        const bool readsBack = !name.isEmpty()
            && std::none_of(name.begin(), name.end(), [](QChar c) { return c == u'.' || c == u'\\' || c == u']'; })
            && m_problem.FindObject(name) == object;
        // Building "~[name]" sends the object through expand(), with its lookup and bracket rules.
        if (!readsBack)
            return expand(QStringLiteral("~[") + name + u']');
        ObjectNestingGuard nesting(name);
        // With its own name on the guard, the object's references to itself stay as "~" in its
        // text.
        m_guard.push(name);
        QString out;
        try {
            out = expand(objectText(object, QString()));
        } catch (...) {
            m_guard.pop();
            throw;
        }
        m_guard.pop();
        // The "~[name]" text is only built for the error message, when the output is already too
        // long.
        if (out.size() > TTDXProblem::MaxExpandedLength)
            checkLength(out, QStringLiteral("~[") + name + u']');
        return out;
    }

private:
    // Raises when the text of the references in `text` has grown too long.
    static void checkLength(const QString& out, const QString& text)
    {
        if (out.size() > TTDXProblem::MaxExpandedLength)
            throw Exception(QStringLiteral("The text of the references in \"%1\" is too long").arg(text.left(80)));
    }

    // The property after a "." at `from`: its end, or -1 when there is none.
    qsizetype scanProperty(const QString& text, qsizetype from, TTDXNamedObject* object, bool bracketed, QString& prop)
    {
        // For an array, ".~i" or ".~[i]" names an element by another object. The property becomes
        // "~" plus that object's name, and the index's closing bracket is consumed.
        if (qobject_cast<TTDXArray*>(object) && from < text.size() && text[from] == u'~') {
            const FoundReference index = findReference(m_problem, text, from, m_longestName);
            if (!index.object)
                return -1;
            prop = u'~' + index.object->Name();
            qsizetype end = index.nameEnd;
            if (index.bracketed && end < text.size() && (text[end] == u']' || text[end] == u'\\'))
                ++end;
            return end;
        }
        if (bracketed) {
            // In the bracketed form the property runs to "\" or "]", so it may contain "."; the
            // whole run must be a property, with no prefix matching.
            qsizetype end = from;
            while (end < text.size() && text[end] != u'\\' && text[end] != u']')
                ++end;
            const QString candidate = text.mid(from, end - from);
            if (candidate.isEmpty() || !object->IsProperty(candidate))
                return -1;
            prop = candidate;
            return end;
        }
        // Property names are short; a longer run is never tried whole.
        const qsizetype end = nameRunEnd(text, from, from + MaxPropertyName);
        qsizetype best = -1;
        // Every prefix of the run is tried and the longest that IsProperty accepts wins. For
        // example, if "x" and "xy" are both properties, "~v.xyz" takes "xy" and returns from + 2.
        for (qsizetype len = 1; from + len <= end; ++len)
            if (object->IsProperty(text.mid(from, len)))
                best = from + len;
        if (best < 0)
            return -1;
        prop = text.mid(from, best - from);
        return best;
    }

    QString objectText(TTDXNamedObject* object, const QString& prop)
    {
        TTDXObjectManager* manager = m_problem.ObjectManager();
        // The budget is checked before reading. A read is only noted when objectTextOf returned
        // without throwing.
        if (manager)
            manager->CheckValuePassBudget();
        QString text = objectTextOf(object, prop);
        if (manager)
            manager->NoteRead(object);
        return text;
    }

    QString objectTextOf(TTDXNamedObject* object, QString prop)
    {
        if (auto* array = qobject_cast<TTDXArray*>(object)) {
            // The array's own name comes back as "~name". expand() leaves it literal because that
            // name is on the guard.
            if (prop.isEmpty())
                return u'~' + array->Name();
            QString t;
            // eoShownText picks the element's shown text over its property text.
            if (m_options & eoShownText)
                array->GetShownText(prop, t);
            else
                array->GetPropertyText(prop, t);
            return t;
        }
        auto* variable = qobject_cast<TTDXVariable*>(object);
        // With no property: answer-rule objects use "response" or "output", depending on
        // eoInputResponse. Symbolic variables use "eq" only under eoSymbolicEq, without
        // eoParenthesizeValues, and at version 4. Otherwise the empty property is passed on.
        if (prop.isEmpty()) {
            if (object->AnswerRuleIndex() >= 0)
                prop = (m_options & eoInputResponse) ? QStringLiteral("response") : QStringLiteral("output");
            else if (variable && variable->VarType() == vtSymbolic && !(m_options & eoParenthesizeValues)
                     && (m_options & eoSymbolicEq) && m_problem.AtVersion4())
                prop = QStringLiteral("eq");
        }
        QString t;
        object->GetPropertyText(prop, t);
        if (!variable)
            return t;
        // Under eoPlainNumbers, text that carries "@CNUM" is replaced by the variable's value in
        // general number format.
        if ((m_options & eoPlainNumbers) && t.contains(QLatin1String("@CNUM")))
            t = numtext::formatGeneral(variable->GetValue().toDouble());
        // Math variables become markup unless eoRawMathValues is set, and are never parenthesized.
        // Other variables are wrapped in parentheses under eoParenthesizeValues.
        if (variable->VarType() == vtMath) {
            if (!(m_options & eoRawMathValues))
                t = m_problem.IntervalToMarkup(t);
        } else if (m_options & eoParenthesizeValues) {
            t = u'(' + t + u')';
        }
        return t;
    }

    // Bounds the unbracketed property scan, which tries every prefix length up to this.
    static constexpr qsizetype MaxPropertyName = 256;
    TTDXProblem& m_problem;
    int m_options;
    qsizetype m_longestName = -1; // known at the first "~"
    ExpandGuard m_guard;
};

} // namespace

QString TTDXProblem::ExpandReferences(const QString& text, int options)
{
    // A fresh Expander per call, so neither the guard nor the longest name carries over between
    // calls.
    return Expander(*this, options).expand(text);
}

QString TTDXProblem::ExpandObjectReference(TTDXNamedObject* object, int options)
{
    return Expander(*this, options).expandObject(object);
}

QString TTDXProblem::IntervalToMarkup(const QString& serverText)
{
    // Steps, in order: drop "HoldForm", wrap powered "f[x]" bases, translate "\[name]" escapes,
    // turn brackets into parentheses, then evaluate as an expression and spell the comparison
    // operators as entities.
    QString text = stripHoldForm(serverText);

    // f[x]^2 becomes (f[x])^2: each "]^" is wrapped once, and the wrapped one no longer
    // reads "]^".
    for (qsizetype at = text.indexOf(QLatin1String("]^")); at >= 0; at = text.indexOf(QLatin1String("]^"))) {
        int level = 0;
        qsizetype open = -1;
        // Walks back from the "]" at `at`, counting brackets, to its matching "[".
        for (qsizetype j = at; j >= 0; --j) {
            if (text[j] == u']') {
                ++level;
            } else if (text[j] == u'[' && --level == 0) {
                open = j;
                break;
            }
        }
        qsizetype start = 0;
        // Letters right before the "[" are taken as a function name. Example: "1+f[x]^2" has at 5
        // and open 3, s backs up to 2, and the text becomes "1+(f[x])^2". With no letters, or no
        // matching "[", the wrap starts at the text's beginning.
        if (open > 0) {
            qsizetype s = open;
            while (s > 0 && ((text[s - 1] >= u'a' && text[s - 1] <= u'z') || (text[s - 1] >= u'A' && text[s - 1] <= u'Z')))
                --s;
            if (s < open)
                start = s;
        }
        text = text.left(start) + u'(' + text.mid(start, at + 1 - start) + u')' + text.mid(at + 1);
        // Each pass adds two characters, so the length is checked on every pass.
        if (text.size() > MaxExpandedLength)
            throw Exception(QStringLiteral("The expression server's text is too long"));
    }

    // Escapes "\[name]" of operator entities and symbols.
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        // "\[name]" becomes an operator entity when "&name;" names an operator, else "&Name;" of
        // the symbol with that long name, else it is copied as is. An escape with no "]" ends the
        // pass with the rest copied.
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'[') {
            const qsizetype close = text.indexOf(u']', i + 2);
            if (close < 0) {
                out += QStringView(text).mid(i);
                break;
            }
            const QString name = text.mid(i + 2, close - i - 2);
            int code = 0, index = 0;
            if (OperatorByEntity(u'&' + name + u';', code))
                out += OperatorEntity(code);
            else if (!name.isEmpty() && SymbolByLongName(name, index))
                out += u'&' + QString::fromUtf16(SymbolTable(index).Name) + u';';
            else
                out += QStringView(text).mid(i, close + 1 - i);
            i = close + 1;
            continue;
        }
        out += text[i];
        ++i;
    }
    // The escapes are read before this step, because it would turn their brackets into
    // parentheses.
    out.replace(u'[', u'(');
    out.replace(u']', u')');

    TTDXExpression expression(this);
    // FunctionPowerNotation is set before SetText, so the wrapped "(f(x))^2" forms are parsed with
    // it on.
    expression.FunctionPowerNotation = true;
    expression.SetText(out);
    QString markup = expression.EvaluateText();
    // These replacements run on the evaluated markup, not on the server's text.
    markup.replace(QLatin1String("<="), QLatin1String("&le;"));
    markup.replace(QLatin1String(">="), QLatin1String("&ge;"));
    markup.replace(QLatin1String("<>"), QLatin1String("&ne;"));
    return markup;
}

// ---------------------------------------------------------------- object values

Value TTDXProblem::GetObjectValue(const QString& reference, bool raw)
{
    Value v;
    // m_objectManager is dereferenced without a check here and in the methods that follow, so it
    // must be set.
    m_objectManager->GetValue(reference, raw, v);
    return v;
}

Value TTDXProblem::GetObjectTextVariant(const QString& reference)
{
    Value v;
    m_objectManager->GetTextVariant(reference, v);
    return v;
}

QString TTDXProblem::ObjectRefMarkup(const QString& reference)
{
    QString text;
    try {
        m_objectManager->GetText(reference, text);
        // Parsed with the problem's node factory. A parse error throws at once, with the column
        // reported one less than the parser's.
        ExprPtr tree = ParseExpression(text, [this](TTDXExprParser& parser) {
            parser.Problem = this;
            parser.Factory = &ExprProblemNodeFactory::instance();
            parser.OnError = [&parser](const TTDXExprParseErrorRecord& r) {
                throw TTDXParseException(QStringLiteral("Error %1 near column %2")
                                             .arg(parser.GetErrorText(r.number, r.data), numtext::formatInt(r.column - 1)));
            };
        });
        return tree ? tree->GetMarkup(false) : QString();
    } catch (const std::exception& e) {
        // A std::exception from fetching or parsing comes back as an Exception that quotes the
        // object's text.
        throw Exception(QStringLiteral("Error parsing: %1\r\n%2").arg(text, exceptionText(e)));
    }
}

// 0 for an unknown object or one without an answer rule, 1 for rule 3, and 2 for any other rule.
int TTDXProblem::ObjectCompareMode(const QString& name)
{
    TTDXNamedObject* object = FindObject(name);
    if (!object)
        return 0;
    const int rule = object->AnswerRuleIndex();
    if (rule < 0)
        return 0;
    return rule == 3 ? 1 : 2;
}

// ---------------------------------------------------------------- conditions

namespace {

class StandardExpressionEngine : public TTDXExpressionEngine {
public:
    bool EvaluateCondition(TTDXProblem& problem, const QString& text, bool emptyIsZero) override
    {
        TTDXExpression expression(&problem);
        expression.EmptyIsZero = emptyIsZero;
        expression.SetText(text);
        // The condition holds when its evaluated value converts to true.
        return expression.EvaluateValue().toBool();
    }
};

} // namespace

std::shared_ptr<TTDXExpressionEngine> MakeStandardExpressionEngine()
{
    // Each call makes a new engine.
    return std::make_shared<StandardExpressionEngine>();
}

// ---------------------------------------------------------------- models and server

int TTDXProblem::GetModelArgCount(const QString& name)
{
    // 0 when the problem has no models.
    return m_models ? m_models->GetArgCount(name) : 0;
}

Value TTDXProblem::EvaluateModel(const QString& name, const Value& args)
{
    // A model's result may differ from call to call.
    m_objectManager->NoteDependence();
    if (!m_models) {
        QString n = name;
        // The leading "$" is only dropped for the message; CallModel gets the name as given.
        if (n.startsWith(u'$'))
            n.remove(0, 1);
        throw Exception(QStringLiteral("Model %1 does not exist.").arg(n));
    }
    return m_models->CallModel(name, args);
}

void TTDXProblem::SetUpMathClient(TMathClient& client) const
{
    // With an empty Pondrel the client keeps whatever URL it already has.
    if (!Pondrel.isEmpty())
        client.SetServerURL(Pondrel);
    client.SourceId = MathClientSource();
    client.HostControl = net::BindHostOf(AXControl);
    client.TimeoutMs = MathServerTimeoutMs;
    client.Link = m_mathLink;
}

std::unique_ptr<ExprMathServer> TTDXProblem::CreateMathServer()
{
    // So may the expression server's answers.
    m_objectManager->NoteDependence();
    // A set MathServerFactory takes the place of the client connection.
    if (MathServerFactory)
        return MathServerFactory();
    return std::make_unique<MathClientServer>(*this);
}

void TTDXProblem::SetClipboardText(const QString& text)
{
    ui::UiService::current().setClipboardText(text);
}

} // namespace rir
