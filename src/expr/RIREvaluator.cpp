/*
 * Grades a student's response against one or more correct answers under an answer rule and leaves
 * any hint in Feedback. Evaluate works in one of two modes. With AllSolutions and at least two
 * answers it matches each list element of the response to a different answer. Otherwise it tries
 * the answers in order until one grades correct. Each try parses both texts with ParseAnswer and
 * passes the trees to CheckAnswer. CheckAnswer compares values first, directly or at random values
 * of the unknowns, then applies the rule's form checks. Form failures travel as
 * TTDXBadFormException or TTDXIncorrectException, and their messages become Feedback. The unknowns
 * are shared state: parsing a correct answer registers them, parsing the response may use only
 * those, and ClearSymbols resets them before each answer.
 */
#include "expr/RIREvaluator.h"

#include "expr/ExprProblem.h"
#include "expr/RIRExprBinary.h"
#include "expr/RIRExprParser.h"
#include "expr/RIRExprRelational.h"
#include "platform/FloatChecks.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "utils/KvMath.h"
#include "utils/KvNumberScanner.h"
#include "utils/KvStrUtils.h"

#include <QScopedValueRollback>

#include <cmath>

namespace rir {

namespace {

const char* const kPairForm = "Your answer must be in the form of an ordered pair.  Make sure you have enclosed your "
                              "answer in parentheses.";
const char* const kWholeOrDecimal = "make sure your answer is a whole number, an integer, or a decimal.  Note: the "
                                    "problem may state specific rounding instructions.";
const char* const kNoMixed = "your answer must be in the form of a whole number, a decimal, or fraction. Do not use "
                             "mixed numbers.";
const char* const kSimpleFraction = "make sure your answer is in the form of a simple fraction.";
const char* const kProductOfTwo = "your answer must be a single number or the product of two numbers.";
const char* const kPairsNotAllowed = "ordered pair not allowed.";
const char* const kNegParens = "please check your usage of parentheses for negative numbers.";
const char* const kCurrency = "your answer must contain a valid currency symbol.";
const char* const kRounding = "Be sure to read any instructions given in the problem. If there are no special "
                              "instructions make sure your answer is rounded to the correct number of digits.";
const char* const kMustBeFraction = "your answer must be a fraction.";
const char* const kNumeratorDenominator = "please check the numerator and denominator of your fraction.  It is not "
                                          "in the required form.";
const char* const kWholeOrFraction = "your answer must be in the form of a whole number, an integer, or fraction.";
const char* const kFullyReduced = "make sure your answer is simplified and entered in a fully-reduced form.";
const char* const kMixedNumberForm = "make sure your answer is in the form of a mixed number </text><tdxsym "
                                     "br=\"0\">(for \\exampl\\e, @MNUM{2;3;4})</tdxsym><text br=\"0\">.";
const char* const kReducedFraction = "your answer must be in the form of a fraction.  Make sure the numerator and "
                                     "denominator are in their simplest form.";
const char* const kWholeFraction = "your answer must be in the form of a fraction.  Make sure the numerator and "
                                   "denominator are whole numbers.";
const char* const kProductForm = "your answer must be a product of two numbers.";

// Raised for a right value in a wrong form; EvaluateAnswer and EvaluateList turn it into
// resBadForm with this message as Feedback.
[[noreturn]] void badForm(const char* message)
{
    throw TTDXBadFormException(QString::fromLatin1(message));
}

// Raised for a hint on a wrong answer; the callers turn it into resWrongWithMessage with this
// message as Feedback.
[[noreturn]] void incorrect(const char* message)
{
    throw TTDXIncorrectException(QString::fromLatin1(message));
}

// The operand of a unary node, else the node itself.
const TTDXExpr* dropUnary(const TTDXExpr* e)
{
    // Only one level is dropped, so a double negation keeps its inner unary node.
    return e->isKind(ExprKind::Unary) ? static_cast<const TTDXExprUnary*>(e)->operand() : e;
}

double numberOf(const TTDXExpr* e)
{
    // Evaluates the node on each call; a node that fails to evaluate raises out of the form check
    // that asked.
    return e->Evaluate().toDouble();
}

bool isWholeValue(double x)
{
    // Within 1e-6 of its truncation: 2.0000004 counts as whole, while 1.9999996 does not, since
    // trunc gives 1 and the gap is almost 1.
    return std::fabs(x - std::trunc(x)) <= 1e-6;
}

// A literal; a fraction of whole numbers in lowest terms; or a proper mixed number in lowest
// terms.
bool isFullyReduced(const TTDXExpr* e)
{
    if (e->isKind(ExprKind::Literal))
        return true;
    if (isBinaryOp(e, TTDXExprBinary::opDivide)) {
        const TTDXExpr* n = e->GetChild(0);
        const TTDXExpr* d = e->GetChild(1);
        if (!n->IsWholeNumber() || !d->IsWholeNumber())
            return false;
        const double nv = numberOf(n), dv = numberOf(d);
        // A denominator of 1 or -1 is refused, as in 6/1. For 3/6 the gcf is 3, so it fails; 2/3
        // passes. A zero numerator fails because GreatestCommonFactor gives 0.
        return std::fabs(dv) != 1 && GreatestCommonFactor(nv, dv) == 1;
    }
    if (e->isKind(ExprKind::MixedNum)) {
        for (int i = 0; i < 3; ++i)
            if (!e->GetChild(i)->IsWholeNumber())
                return false;
        const double nv = numberOf(e->GetChild(1)), dv = numberOf(e->GetChild(2));
        // Children are whole part, numerator, denominator. For example, 2 3/4 passes; 2 4/4 fails
        // because dv > nv does not hold; 2 2/4 fails on gcf 2; 2 0/4 fails on nv > 0.
        return dv != 1 && GreatestCommonFactor(nv, dv) == 1 && dv > nv && nv > 0 && dv > 0;
    }
    return false;
}

// A value as text for the log; values without a text form are described.
// A logged text is cut after this many characters, marked by "...".
constexpr qsizetype kMaxLoggedText = 200;

QString clipped(const QString& text)
{
    return CutText(text, kMaxLoggedText);
}

// Appends the value's text to `out`, arrays as "[a,b]"; stops once `out` is longer than
// the logged part, so a huge array costs no more than a small one.
void appendLogText(QString& out, const Value& v)
{
    // Checked on entry and before each item, so the text can pass the limit by at most one item's
    // text before clipped cuts it.
    if (out.size() > kMaxLoggedText)
        return;
    if (v.isArray()) {
        out += u'[';
        bool first = true;
        for (const Value& e : v.arrayItems()) {
            if (out.size() > kMaxLoggedText)
                return;
            if (!first)
                out += u',';
            first = false;
            appendLogText(out, e);
        }
        out += u']';
        return;
    }
    try {
        out += v.toText();
    } catch (const Exception&) {
        out += Value::kindName(v.kind());
    }
}

QString logText(const Value& v)
{
    QString out;
    appendLogText(out, v);
    return clipped(std::move(out));
}

// Two real values that differ by no more than the rounding of double arithmetic can leave
// near a common zero: (x+1)^4 and its expanded form differ by about 1e-14 when x is close
// to -1, which the relative comparison calls different. Such a point decides nothing.
bool nearCommonRoot(const Value& a, const Value& b)
{
    if (!a.isNumber() || !b.isNumber())
        return false;
    const double x = a.toDouble(), y = b.toDouble();
    // An absolute gap rather than a relative one: 1e-14 and -2e-14 count as near, while 1000 and
    // 1000.5 do not. Non-numbers and infinities never count as near.
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x - y) <= 1e-9;
}

ExprProblem& defaultProblem()
{
    // One shared problem with every default, used whenever the evaluator has none, so formatting
    // and number reading still work.
    static ExprProblem none;
    return none;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Names

QString TTDXEvaluator::CommaNumberName(int index)
{
    static const char* const names[] = {"allowed", "notallowed", "required"};
    // Indices 0 to 2 in the order of the comma-number options; any other index gives an empty
    // text.
    return index >= 0 && index < CommaNumberCount ? QString::fromLatin1(names[index]) : QString();
}

QString TTDXEvaluator::CommaNumberDescription(int index)
{
    static const char* const names[] = {"Allowed", "Not allowed", "Required"};
    return index >= 0 && index < CommaNumberCount ? QString::fromLatin1(names[index]) : QString();
}

int TTDXEvaluator::CommaNumberIndex(const QString& name)
{
    // Compares against CommaNumberName with ASCII letter case ignored, so "Required" gives 2; an
    // unknown name gives -1.
    for (int i = 0; i < CommaNumberCount; ++i)
        if (ascii::equal(CommaNumberName(i), name))
            return i;
    return -1;
}

int TTDXEvaluator::ValueTypeCode(const Value& v)
{
    // The codes of the platform's variant types; the three custom types follow each other
    // from the first user type code.
    switch (v.kind()) {
    case ValueKind::Empty:
        return 0;
    case ValueKind::Null:
        return 1;
    case ValueKind::Int32:
        return 3;
    case ValueKind::Double:
        return 5;
    case ValueKind::Boolean:
        return 11;
    case ValueKind::Int64:
        return 20;
    case ValueKind::Text:
        return 0x102;
    case ValueKind::Complex:
        return 0x10F;
    case ValueKind::Formatted:
        return 0x110;
    case ValueKind::Pair:
        return 0x111;
    case ValueKind::Array:
        return 0x200C;
    }
    // A kind outside the switch gets 0, the same code as Empty.
    return 0;
}

// ---------------------------------------------------------------------------------------
// Life and options

TTDXEvaluator::TTDXEvaluator(ExprProblem* problem) : Problem(problem) {}

TTDXEvaluator::~TTDXEvaluator() = default;

ExprProblem& TTDXEvaluator::problem() const
{
    // Never null: the shared default problem stands in when Problem is null, so callers need not
    // test it.
    return Problem ? *Problem : defaultProblem();
}

void TTDXEvaluator::Log(const QString& text) const
{
    // Without a problem, log lines are dropped.
    if (Problem)
        Problem->ShowError(text);
}

bool TTDXEvaluator::Logging() const
{
    // Callers test this before building log lines, because clipped debug texts cost work to build.
    return Problem && Problem->KeepsErrorList();
}

void TTDXEvaluator::AddAnswer(const QString& answer, const QString& displayText)
{
    // Answers and DisplayTexts are appended together, so index i of one belongs to index i of the
    // other.
    Answers.append(answer);
    DisplayTexts.append(displayText);
}

bool TTDXEvaluator::Matches(ExprProblem* problem, int rule, const QString& response, const QString& correct,
                            bool orderedPairs)
{
    TTDXEvaluator e(problem);
    e.Rule = rule;
    e.OrderedPairs = orderedPairs;
    e.Response = response;
    e.AddAnswer(correct, QString());
    return e.Evaluate() == resCorrect;
}

// ---------------------------------------------------------------------------------------
// Unknowns

void TTDXEvaluator::AddSymbol(const QString& name)
{
    // A name already registered adds nothing, so an unknown that appears twice in the correct
    // answer is counted once.
    if (m_symbolIndex.count(name))
        return;
    // The store is never emptied by ClearSymbols. A name seen before reuses its object, so a Value
    // pointer handed out in a symbolic slot still refers to stored data.
    std::unique_ptr<TTDXEvalSymVar>& stored = m_symbolStore[name];
    if (!stored)
        stored = std::make_unique<TTDXEvalSymVar>(name);
    m_symbols.push_back(stored.get());
    m_symbolIndex.emplace(name, stored.get());
    // Ticked on each change to the symbol set; the same object goes into every slot that
    // ParseAnswer's OnSymbolicSlot makes.
    m_symbolChanges->tick();
}

void TTDXEvaluator::CheckSymbol(const QString& name) const
{
    // A response may use only unknowns its correct answer registered. Any other name raises during
    // parsing, and ParseAnswer rethrows it as a parse failure with the response text.
    if (!m_symbolIndex.count(name))
        throw Exception(QStringLiteral("Variable <%1> is not found in correct answer.").arg(name));
}

Value TTDXEvaluator::GetSymbolValue(const QString& name) const
{
    const auto it = m_symbolIndex.find(name);
    if (it == m_symbolIndex.end())
        throw Exception(QStringLiteral("Symblic variable <%1> does not exist.").arg(name));
    return Value::fromDouble(it->second->Value);
}

void TTDXEvaluator::ClearSymbols()
{
    m_symbolIndex.clear();
    m_symbols.clear();
    m_symbolChanges->tick();
}

void TTDXEvaluator::RandomizeSymbols()
{
    // 2·u lies in [0, 2), and the values below 1 move down by 2. Every unknown therefore lands in
    // [-2, -1) or [1, 2): a draw of 0.25 gives 0.5 - 2 = -1.5, and a draw of 0.65 gives 1.3.
    for (TTDXEvalSymVar* s : m_symbols) {
        double x = 2 * Random::instance().uniform01();
        if (x < 1)
            x -= 2;
        s->Value = x;
    }
}

// ---------------------------------------------------------------------------------------
// Evaluate

int TTDXEvaluator::Evaluate()
{
    // MatchedIndex stays -1 unless an answer grades correct; list mode never sets it.
    MatchedIndex = -1;
    fp::FpuScope fpu;
    try {
        if (AllSolutions && Answers.size() >= 2)
            return EvaluateList();
        // With no answers the loop never runs and resCorrect is returned. When none match, the
        // last answer's result is returned.
        int result = resCorrect;
        for (int i = 0; i < Answers.size(); ++i) {
            result = EvaluateAnswer(i);
            if (result == resCorrect) {
                MatchedIndex = i;
                break;
            }
        }
        return result;
    } catch (...) {
        // Nothing is meant to get here; whatever does is a wrong answer.
        Feedback.clear();
        return resWrong;
    }
}

void TTDXEvaluator::WorkOutAnswer(const QString& text)
{
    fp::FpuScope fpu;
    ClearSymbols();
    const ExprPtr answer = ParseAnswer(text, false);
    // A null parse or an answer with unknowns is not evaluated, since its unknowns have no drawn
    // values.
    if (!answer || !m_symbols.empty())
        return;
    try {
        answer->Evaluate();
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Error evaluating expression: %1\r\n%2").arg(text, e.message()));
    }
}

int TTDXEvaluator::EvaluateAnswer(int index)
{
    Feedback.clear();
    // Clearing first means only this answer's unknowns are allowed in the response.
    ClearSymbols();
    ExprPtr answer, response;
    try {
        // The answer must be parsed before the response: its parse registers the unknowns that the
        // response's parse checks against.
        answer = ParseAnswer(Answers.at(index), false);
        response = ParseAnswer(Response, true);
    } catch (const Exception& e) {
        // The answer parsed as an ordered pair but the response did not parse, so the pair-form
        // hint replaces the parser's message.
        if (answer && answer->isKind(ExprKind::OrderedPair)) {
            Feedback = QString::fromLatin1(kPairForm);
            return resWrongWithMessage;
        }
        Feedback = e.message();
        return resNotParsable;
    }
    try {
        // DisplayTexts.value gives an empty text when there is no display text at this index.
        return CheckAnswer(*answer, *response, DisplayTexts.value(index));
    } catch (const TTDXBadFormException& e) {
        Feedback = e.message();
        return resBadForm;
    } catch (const TTDXIncorrectException& e) {
        Feedback = e.message();
        return resWrongWithMessage;
    } catch (...) {
        Feedback.clear();
        return resWrong;
    }
}

int TTDXEvaluator::EvaluateList()
{
    Feedback.clear();
    ClearSymbols();
    // Working copies: each matched answer is removed, so no two response elements can claim the
    // same answer.
    QStringList answers = Answers;
    QStringList displays = DisplayTexts;
    // Padding keeps displays[j] valid for every answer j.
    while (displays.size() < answers.size())
        displays.append(QString());
    try {
        // "2, -3" is parsed as "[2, -3]" with restricted input. The parse is not marked as a
        // response, so unknowns in it are registered rather than checked.
        const ExprPtr list = ParseAnswer(u'[' + Response + u']', false, true);
        // The element count must equal the answer count exactly; an extra or missing solution is
        // wrong.
        if (!list->isKind(ExprKind::List) || list->GetChildCount() != answers.size())
            return resWrong;
        for (int k = 0; k < list->GetChildCount(); ++k) {
            const TTDXExpr& element = *list->GetChild(k);
            bool found = false;
            for (int j = 0; j < answers.size(); ++j) {
                // Each remaining answer is parsed again for every element it is tried against.
                const ExprPtr answer = ParseAnswer(answers[j], false);
                if (CheckAnswer(*answer, element, displays[j]) == resCorrect) {
                    answers.removeAt(j);
                    displays.removeAt(j);
                    found = true;
                    break;
                }
            }
            if (!found)
                return resWrong;
        }
        return resCorrect;
    } catch (const TTDXBadFormException& e) {
        Feedback = e.message();
        return resBadForm;
    } catch (const TTDXIncorrectException& e) {
        Feedback = e.message();
        return resWrongWithMessage;
    } catch (const Exception& e) {
        Feedback = e.message();
        return resWrong;
    }
}

ExprPtr TTDXEvaluator::ParseAnswer(const QString& text, bool isResponse)
{
    return ParseAnswer(text, isResponse, isResponse);
}

ExprPtr TTDXEvaluator::ParseAnswer(const QString& text, bool isResponse, bool restricted)
{
    TTDXExprParserX parser;
    // Equation relations are enabled only under the anyform and similarform rules.
    parser.EquationRelations = Rule == ruleAnyform || Rule == ruleSimilarform;
    // The problem formats numbers for every text; only the problem's own texts reach its
    // objects, models and servers.
    parser.Problem = Problem;
    parser.RestrictedInput = restricted;
    if (!restricted && Problem)
        parser.Factory = Problem->NodeFactory();
    if (isResponse)
        parser.OnSymbolicVariable = [this](TTDXExpr*, const QString& name) { CheckSymbol(name); };
    else
        parser.OnSymbolicVariable = [this](TTDXExpr*, const QString& name) { AddSymbol(name); };
    parser.OnSymbolicValue = [this](TTDXExpr*, const QString& name) { return GetSymbolValue(name); };
    // The slot points at the stored symbol's Value, or is null for a name not registered.
    parser.OnSymbolicSlot = [this](const QString& name) {
        const auto it = m_symbolIndex.find(name);
        return TTDXSymbolicSlot(it == m_symbolIndex.end() ? nullptr : &it->second->Value, m_symbolChanges);
    };
    // A parser error raises at once with its text. The column is reported one lower than the
    // parser gives, so 5 becomes 4.
    parser.OnError = [&parser](const TTDXExprParseErrorRecord& r) {
        throw TTDXParseException(parser.GetErrorText(r.number, r.data) + QStringLiteral(" near column ")
                                 + numtext::formatInt(r.column - 1));
    };
    try {
        parser.Load(PrepareAbsBars(text));
        parser.Execute();
        return parser.TakeResult();
    } catch (const Exception& e) {
        // Every failure, OnError's included, comes out wrapped with the whole text that was
        // parsed.
        throw TTDXParseException(QStringLiteral("Error parsing expression: ") + text + QStringLiteral("\r\n")
                                 + e.message());
    }
}

// ---------------------------------------------------------------------------------------
// CheckAnswer

int TTDXEvaluator::CheckAnswer(const TTDXExpr& answer, const TTDXExpr& response, const QString& displayText)
{
    // When the answer is an ordered pair, the response must be one too; otherwise the pair-form
    // hint is raised.
    if (answer.isKind(ExprKind::OrderedPair) && !response.isKind(ExprKind::OrderedPair))
        incorrect(kPairForm);

    // A negated zero is refused before anything else.
    try {
        // A response such as "-0" is wrong even when the answer is 0.
        if (response.isKind(ExprKind::Unary) && static_cast<const TTDXExprUnary&>(response).op() == TTDXExprUnary::opNegate
            && response.IsNumber() && response.Evaluate().toDouble() == 0)
            return resWrong;
    } catch (const Exception&) {
        // A response that does not evaluate is no negated zero; the comparison below judges it.
    }

    // With no unknowns the values are compared once, and a TTDXTryAgainException from a failed
    // evaluation escapes to the caller's catch. With unknowns, MonteCarloCheck compares them at
    // random points.
    const int compared = m_symbols.empty() ? CompareValues(answer, response, displayText)
                                           : MonteCarloCheck(answer, response);
    if (compared != resCorrect)
        return compared;

    // The rule's form checks run only after the values matched, so a form hint is given only for a
    // right value.
    switch (Rule) {
    case ruleNumeric:
        if (!response.IsNumber())
            badForm(kWholeOrDecimal);
        if (response.IsMixedNumber())
            badForm(kNoMixed);
        // Notation is checked only when the answer field has a display format.
        if (!displayText.isEmpty())
            CheckNumericNotation(response, displayText);
        break;
    case ruleNumericfrac:
        if (!response.IsWholeFraction())
            badForm(kSimpleFraction);
        break;
    case ruleNumericmult:
        if (!response.IsProductForm() && !response.IsNumber())
            badForm(kProductOfTwo);
        break;
    default:
        break;
    }

    // A plain Exception, which EvaluateAnswer grades as resWrong with Feedback cleared.
    if (!OrderedPairs && response.FindOrderedPair())
        throw Exception(QString::fromLatin1(kPairsNotAllowed));

    int result = resCorrect;
    if (Rule == ruleSimilarform)
        result = SimilarCheck(answer, response, false);
    else if (Rule == ruleExact)
        result = ExactCheck(answer, response);
    // CheckForm raises with a specific hint when the answer's form matches one of its cases. Only
    // when none match does this generic resBadForm return with Feedback empty.
    if (result != resCorrect) {
        CheckForm(answer, response);
        return resBadForm;
    }
    return resCorrect;
}

void TTDXEvaluator::CheckNumericNotation(const TTDXExpr& response, const QString& displayText) const
{
    // The display text is read as a number format; for example, "($#.##)" sets NegParens and
    // Currency.
    const TKvNumberFormat f = ScanNumberText(displayText);
    const TCurrencyType currency = problem().GetCurrencyType();
    // For a format with parentheses for negatives, the response's text must read as a number under
    // flags built from the format and the problem's grouping and decimal-comma settings.
    if (f.NegParens) {
        int flags = ttnAllowMinus | ttnAllowNegParens;
        if (f.Grouping)
            flags |= ttnAllowComma;
        if (f.Currency)
            flags |= ttnAllowCurrency;
        if (problem().UsesSIGrouping())
            flags |= ttnSIComma;
        if (problem().UsesDecimalComma())
            flags |= ttnDecimalComma;
        double ignored = 0;
        if (!TextToNumber(response.Evaluate().toText(), ignored, TKvEqCurrency(currency), flags))
            badForm(kNegParens);
    }
    if (!EnforceFormatting)
        return;
    try {
        const Value value = response.Evaluate();
        const double v = value.toDouble();
        // The value written by the format and read back must equal the value within 1e-9. With
        // "#.##", a response of 3.14159 writes "3.14" and differs by 0.00159, so kRounding is
        // raised; a response of 3.14 passes.
        const QString t = problem().FormatNumberRec(f, v);
        if (f.Currency && !value.toText().contains(CurrencySign(currency)))
            badForm(kCurrency);
        if (!(std::fabs(problem().ParseNumber(t) - v) <= 1e-9))
            incorrect(kRounding);
    } catch (const TTDXBadFormException&) {
        throw;
    } catch (const TTDXIncorrectException&) {
        throw;
    } catch (...) {
        incorrect(kRounding);
    }
}

void TTDXEvaluator::CheckForm(const TTDXExpr& answer, const TTDXExpr& response)
{
    // The cases are tested in this order, and the first one that applies raises. When none
    // applies, the method returns normally.
    if (answer.IsMixedNumber())
        badForm(kMixedNumberForm);
    if (answer.IsNumber())
        badForm(kWholeOrDecimal);
    if (answer.IsReducedFraction())
        badForm(kReducedFraction);
    if (answer.IsWholeFraction() && !response.IsWholeFraction())
        badForm(kWholeFraction);
    if (answer.IsSimplified() && !response.IsSimplified())
        badForm(kFullyReduced);
    if (answer.IsProductForm() && !response.IsProductForm())
        badForm(kProductForm);
}

int TTDXEvaluator::SimilarCheck(const TTDXExpr& answer, const TTDXExpr& response, bool numeric)
{
    const ExprPtr a = answer.CanonicalForm();
    const ExprPtr r = response.CanonicalForm();
    // Debug texts are built only when the problem keeps an error list.
    if (Logging()) {
        Log(QStringLiteral("Performing Similar check"));
        Log(QStringLiteral("Corect Answer:") + clipped(a->GetDebugText()));
        Log(QStringLiteral("Response     :") + clipped(r->GetDebugText()));
    }
    return a->IsSimilar(*r, numeric) ? 0 : 1;
}

int TTDXEvaluator::ExactCheck(const TTDXExpr& answer, const TTDXExpr& response)
{
    try {
        // A comparison that raises counts as not the same.
        return response.IsSame(answer) ? 0 : 1;
    } catch (const Exception&) {
        return 1;
    }
}

// ---------------------------------------------------------------------------------------
// Value comparison

int TTDXEvaluator::MonteCarloCheck(const TTDXExpr& answer, const TTDXExpr& response)
{
    // InMonteCarlo is true only for the length of this call and is restored on every exit, a raise
    // included; CompareValues reads it.
    const QScopedValueRollback running(InMonteCarlo, true);
    // Both start fresh. CompareValues may set SignFactor to -1 on the first trial for an equation,
    // and the flip then holds for every later trial.
    TrialCount = 0;
    SignFactor = 1;
    // Eight good draws are needed. A draw that fails to evaluate, or lands near a common zero, is
    // redrawn without counting; the 21st redraw gives resWrong.
    int trialsLeft = 8;
    int redraws = 0;
    while (trialsLeft > 0) {
        try {
            RandomizeSymbols();
            const int result = CompareValues(answer, response, FormatText);
            // One failing draw decides the whole check.
            if (result != resCorrect)
                return result;
            --trialsLeft;
            ++TrialCount;
        } catch (const TTDXTryAgainException&) {
            ++redraws;
            Log(QStringLiteral("**Monte Carlo exception occurred.  Trying again."));
            if (redraws > 20) {
                Log(QStringLiteral("**Monte Carlo errors exceeded limit"));
                return resWrong;
            }
        }
    }
    return resCorrect;
}

void TTDXEvaluator::LogFailure(const char* heading, const TTDXExpr& answer, const TTDXExpr& response,
                               const Value& answerValue, const Value& responseValue) const
{
    if (!Logging())
        return;
    Log(QString::fromLatin1(heading));
    // v1 is the response's value and v2 the answer's.
    Log(QStringLiteral("v1 Type: ") + numtext::formatInt(ValueTypeCode(responseValue)) + QStringLiteral(",  v2 Type: ")
        + numtext::formatInt(ValueTypeCode(answerValue)));
    Log(QStringLiteral("Correct  Expr: ") + clipped(answer.GetDebugText()) + QStringLiteral("  {") + logText(answerValue)
        + u'}');
    Log(QStringLiteral("Response Expr: ") + clipped(response.GetDebugText()) + QStringLiteral("  {")
        + logText(responseValue) + u'}');
}

int TTDXEvaluator::CompareValues(const TTDXExpr& answer, const TTDXExpr& response, const QString& displayText)
{
    Value responseValue, answerValue;
    try {
        responseValue = response.Evaluate();
        answerValue = answer.Evaluate();
    } catch (const Exception& e) {
        // Evaluation failures become TTDXTryAgainException so that MonteCarloCheck redraws.
        throw TTDXTryAgainException(e.message());
    }

    try {
        // Under the numeric rule with a display format, the correct value is first written by that
        // format and read back. With "#.##", 3.14159 becomes 3.14, so a response of 3.14 compares
        // equal.
        if (Rule == ruleNumeric && !displayText.trimmed().isEmpty())
            answerValue = Value::fromDouble(
                problem().ParseNumber(problem().FormatNumber(displayText, answerValue.toDouble())));

        // Rules ruleReducednum through ruleNodecimalequiv with a nonzero Tolerance compare numbers
        // by |r - a| <= Tolerance + 1e-10. With Tolerance 0.01, 2.009 is accepted for 2; values
        // with no number form are wrong.
        const bool tolerant = Rule >= ruleReducednum && Rule <= ruleNodecimalequiv && std::fabs(Tolerance) > 1e-12;
        // The loop runs once, or twice after a sign flip; every path ends in break, meaning equal,
        // or in a return.
        for (;;) {
            if (tolerant) {
                double r, a;
                try {
                    r = responseValue.toDouble();
                    a = answerValue.toDouble();
                } catch (const Exception&) {
                    return resWrong;
                }
                if (!(std::fabs(r - a) <= Tolerance + 1e-10))
                    return resWrong;
                break;
            }
            // Two infinite doubles count as equal whatever their signs.
            if (responseValue.kind() == ValueKind::Double && answerValue.kind() == ValueKind::Double
                && std::isinf(responseValue.doubleValue()) && std::isinf(answerValue.doubleValue()))
                break;
            if (InMonteCarlo) {
                // The response is multiplied by SignFactor, so after a flip a response whose value
                // is the negative of the answer's can match.
                const Value signedResponse = SignFactor == 1
                    ? responseValue
                    : valueBinary(ValueOp::Multiply, responseValue, Value::fromDouble(SignFactor));
                if (valueEquals(signedResponse, answerValue))
                    break;
                // Reached only after an exact mismatch. Values within 1e-9 of each other decide
                // nothing, so the draw is redone.
                if (nearCommonRoot(signedResponse, answerValue))
                    throw TTDXTryAgainException(QStringLiteral("Both values are too close to zero to compare"));
                // The flip is tried only once, only on the first trial, and only for an equation;
                // later trials keep the sign chosen then.
                if (TrialCount == 0 && SignFactor == 1 && answer.IsEquation()) {
                    SignFactor = -1;
                    continue;
                }
                LogFailure("***Failed Monte Carlo Check***", answer, response, answerValue, responseValue);
                return resWrong;
            }
            if (valueEquals(responseValue, answerValue))
                break;
            LogFailure("***Failed Check Expression***", answer, response, answerValue, responseValue);
            return resWrong;
        }
        // Checks that need equal values run only after equality is established.
        CheckAfterEqual(answer, response);
        return resCorrect;
    } catch (const TTDXBadFormException&) {
        throw;
    } catch (const TTDXTryAgainException&) {
        throw;
    } catch (const Exception& e) {
        Log(QStringLiteral("Exception Occured while doing monte carlo"));
        Log(clipped(e.message()));
        return resWrong;
    }
}

void TTDXEvaluator::CheckAfterEqual(const TTDXExpr& answer, const TTDXExpr& response) const
{
    // With ordered pairs allowed, each coordinate is checked on its own against the matching
    // coordinate.
    if (OrderedPairs && answer.isKind(ExprKind::OrderedPair) && response.isKind(ExprKind::OrderedPair)) {
        for (int c = 0; c < 2; ++c)
            CheckItemAfterEqual(*answer.GetChild(c), *response.GetChild(c));
        return;
    }
    CheckItemAfterEqual(answer, response);
}

void TTDXEvaluator::CheckItemAfterEqual(const TTDXExpr& answer, const TTDXExpr& response) const
{
    switch (Rule) {
    case ruleNoevalfrac: {
        // One leading sign is ignored on both sides. If the answer is a fraction, the response
        // must be one whose numerator and denominator have the same magnitudes. With answer 6/8,
        // 3/4 raises kNumeratorDenominator and (-6)/8 passes.
        const TTDXExpr* a = dropUnary(&answer);
        const TTDXExpr* r = dropUnary(&response);
        if (isBinaryOp(a, TTDXExprBinary::opDivide)) {
            if (!isBinaryOp(r, TTDXExprBinary::opDivide))
                badForm(kMustBeFraction);
            if (std::fabs(numberOf(a->GetChild(0))) != std::fabs(numberOf(r->GetChild(0)))
                || std::fabs(numberOf(a->GetChild(1))) != std::fabs(numberOf(r->GetChild(1))))
                badForm(kNumeratorDenominator);
        }
        break;
    }
    case ruleNoreducefrac: {
        // The first division found on each side must have equal numerator and denominator values,
        // so answer 2/4 rejects 1/2. If either side has no division, nothing is checked.
        const TTDXExpr* a = answer.FindDivision();
        const TTDXExpr* r = response.FindDivision();
        if (a && r
            && (!valueEquals(a->GetChild(0)->Evaluate(), r->GetChild(0)->Evaluate())
                || !valueEquals(a->GetChild(1)->Evaluate(), r->GetChild(1)->Evaluate())))
            badForm(kNumeratorDenominator);
        break;
    }
    case ruleNodecimalequiv: {
        // Passes when both values are whole within 1e-6, or both sides contain a division. Giving
        // 0.5 for the value of 1/2 raises kWholeOrFraction.
        const bool whole = isWholeValue(answer.Evaluate().toDouble()) && isWholeValue(response.Evaluate().toDouble());
        if (!whole && !(answer.FindDivision() && response.FindDivision()))
            badForm(kWholeOrFraction);
        break;
    }
    case ruleReducednum:
        // One leading sign is dropped first, so -3/4 passes and 6/8 fails.
        if (!isFullyReduced(dropUnary(&response)))
            badForm(kFullyReduced);
        break;
    default:
        break;
    }
    // This check applies under every rule. The message names spaces under SI grouping and commas
    // otherwise, and shows the problem's separator in its example.
    if (CommaNumber == commaRequired && !response.HasDigitGrouping()) {
        const QString separator = problem().GetThousandsSeparator();
        throw TTDXBadFormException(QStringLiteral("numbers equal to or greater than 1000 need to be specified with ")
                                   + (problem().UsesSIGrouping() ? QStringLiteral("spaces") : QStringLiteral("commas"))
                                   + QStringLiteral(" (for example, 1") + separator + QStringLiteral("000)."));
    }
}

} // namespace rir
