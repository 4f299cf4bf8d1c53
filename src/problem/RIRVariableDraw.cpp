// The draw of a variable's value: the active constraints merged, limits folded into a range,
// then a prime, a relative prime, a random number, an item of the inclusion list or an
// initial value; variables of one group take the items at the same position.
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"
#include "utils/KvMath.h"

#include <cmath>
#include <limits>

namespace rir {

namespace {

struct Candidate {
    QString text;
    int index;
};

bool containsText(const QStringList& texts, const QString& t, bool caseSensitive = false)
{
    for (const QString& s : texts)
        if (caseSensitive ? s == t : ascii::equal(s, t))
            return true;
    return false;
}

// Runs `f`; a failed conversion of a value becomes `message`.
template <class F> auto convertingAs(const QString& message, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const Exception& e) {
        if (e.message().contains(QLatin1String("Could not convert")))
            throw Exception(message);
        throw;
    }
}

// A whole number up to 64 bits from a computed value; a value beyond that range raises.
std::int64_t wholeNumber(double x)
{
    if (!std::isfinite(x) || std::fabs(x) >= 9.2e18)
        raiseInvalidOp();
    return RoundToInt(x);
}

// Whether v may be taken from an inclusion list under a relative-prime or prime constraint:
// a whole number from 1 to the largest tabled prime that no prime factor of the other
// number divides, and a tabled prime when primes are asked for. Numbers with any count of
// prime factors qualify.
bool acceptableCoprime(double v, const TPrimeList& factors, bool prime)
{
    if (!std::isfinite(v))
        return false;
    const double r = std::round(v);
    if (std::fabs(v - r) > 1e-8 || r < 1 || r > MaxTabledPrime)
        return false;
    const auto n = std::int64_t(r);
    for (std::int64_t p : factors)
        if (p != 0 && n % p == 0)
            return false;
    return !prime || IsTabledPrime(n);
}

} // namespace

// ---------------------------------------------------------------- helpers

double TTDXVariable::evaluateNumber(TTDXExpression& e)
{
    return e.EvaluateValue().toDouble();
}

QString TTDXVariable::formatCandidate(double x)
{
    TTDXProblem* problem = Problem();
    if (!problem)
        throw Exception(QStringLiteral("Variable <%1> belongs to no problem").arg(Name()));
    if (m_type == vtInt)
        x = problem->ParseNumber(problem->FormatNumber(QStringLiteral("#"), x));
    return problem->FormatNumberRec(m_numberFormat, x);
}

double TTDXVariable::readNumber(const QString& text) const
{
    const TTDXProblem* problem = Problem();
    if (!problem)
        return ParseNumberText(text);
    if (problem->SICommaDecimal) {
        // Written with a decimal comma: the comma is the point, and only the SI separator
        // groups digits.
        QString t = text;
        if (problem->SICommaFormatting)
            t.remove(problem->SICommaChar);
        t.replace(u',', u'.');
        return problem->ParseNumber(t);
    }
    return problem->ParseNumber(text);
}

void TTDXVariable::setFromCandidate(const QString& text)
{
    m_value = Value::formatted(text, readNumber(text));
}

void TTDXVariable::checkLimits(const TTDXMergedConstraint& merged)
{
    const double v = m_value.toDouble();
    for (const TTDXConstraintLimit* limit : merged.Limits) {
        const double bound = evaluateNumber(*limit->Expr);
        bool ok = true;
        switch (limit->LimitType) {
        case TTDXConstraintLimit::ltGT:
            ok = v > bound;
            break;
        case TTDXConstraintLimit::ltGE:
            ok = v >= bound;
            break;
        case TTDXConstraintLimit::ltLT:
            ok = v < bound;
            break;
        case TTDXConstraintLimit::ltLE:
            ok = v <= bound;
            break;
        }
        if (!ok) {
            m_value = Value();
            throw TTDXConstraintException(QStringLiteral("Variable <%1> range was exceeded.").arg(Name()));
        }
    }
}

void TTDXVariable::checkRange(double min, double max)
{
    if (!std::isfinite(min) || !std::isfinite(max))
        throw TTDXConstraintException(
            QStringLiteral("Variable <%1> needs a lower and an upper limit to draw a random value").arg(Name()));
    if (!std::isfinite(max - min + 1))
        throw TTDXConstraintException(
            QStringLiteral("The range of variable <%1> is too wide to draw a random value").arg(Name()));
}

bool TTDXVariable::useInitialValues() const
{
    const TTDXProblem* problem = Problem();
    return problem && problem->UsingInitialValues != rirRandomValues && !m_initialValues.empty();
}

int TTDXVariable::initialValueIndex()
{
    TTDXProblem* problem = Problem();
    const int count = int(m_initialValues.size());
    switch (problem->UsingInitialValues) {
    case rirDefaultInitialValues:
        problem->InitialValueIndex = 0;
        return 0;
    case rirRandomInitialValues: {
        const int index = problem->GetRandomChoice(count);
        return index >= 0 && index < count ? index : 0;
    }
    default: {
        const int index = problem->StaticInitialValueIndex();
        if (index < 0 || index >= count)
            throw ERangeError(QStringLiteral("Initial value %1 does not exist for variable <%2>; it has %3")
                                  .arg(numtext::formatInt(index + 1), Name(), numtext::formatInt(count)));
        return index;
    }
    }
}

QStringList TTDXVariable::initialValueTexts(bool numeric, bool expandOnly)
{
    QStringList texts;
    for (const auto& e : m_initialValues) {
        const QString message = Name() + QStringLiteral(": Variable type doesn't match initial value: ") + e->Text();
        texts << convertingAs(message, [&]() -> QString {
            if (numeric)
                return formatCandidate(evaluateNumber(*e));
            if (expandOnly)
                return Problem()->ExpandText(e->Text());
            return e->EvaluateValue().toText();
        });
    }
    return texts;
}

void TTDXVariable::applyInitialNumber(const TTDXMergedConstraint& merged)
{
    const QStringList texts = initialValueTexts(true, false);
    m_value = Value();
    setFromCandidate(texts[initialValueIndex()]);
    checkLimits(merged);
}

// ---------------------------------------------------------------- merging

void TTDXVariable::MergeConstraints(TTDXMergedConstraint& merged)
{
    for (std::size_t i = 0; i < m_constraints.size(); ++i) {
        TTDXConstraint& c = *m_constraints[i];
        try {
            if (!c.IsActive())
                continue;
            bool lowerSeen = false, upperSeen = false;
            for (const auto& limit : c.Limits) {
                const bool lower = limit->IsLower();
                bool& seen = lower ? lowerSeen : upperSeen;
                if (!seen) {
                    seen = true;
                    std::erase_if(merged.Limits, [lower](const TTDXConstraintLimit* l) { return l->IsLower() == lower; });
                }
                merged.Limits.push_back(limit.get());
            }
            if (!c.Inclusions.empty()) {
                merged.Inclusions.clear();
                for (const auto& e : c.Inclusions)
                    merged.Inclusions.push_back(e.get());
            }
            for (const auto& e : c.Exclusions)
                merged.Exclusions.push_back(e.get());
            if (c.Prime)
                merged.Prime = true;
            if (!c.RelativePrime->Text().trimmed().isEmpty())
                merged.RelativePrime = c.RelativePrime.get();
        } catch (const ENestingTooDeep&) {
            throw;
        } catch (const Exception& e) {
            throw TTDXConstraintException(QStringLiteral("Constraint(%1) error for variable %2 - %3")
                                              .arg(numtext::formatInt(qint64(i + 1)), Name(), e.message()));
        }
    }
    if (merged.Limits.empty() && merged.Inclusions.empty() && merged.Exclusions.empty() && !merged.Prime
        && !merged.HasRelativePrime())
        throw TTDXConstraintException(QStringLiteral("Constraint not set for variable %1").arg(Name()));
}

// ---------------------------------------------------------------- numbers

void TTDXVariable::GenerateNumber()
{
    TTDXMergedConstraint merged;
    MergeConstraints(merged);

    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    const double step = m_type == vtInt ? 1.0 : std::pow(10.0, -(m_numberFormat.MaxDecimals + 1));
    for (const TTDXConstraintLimit* limit : merged.Limits) {
        const double v = evaluateNumber(*limit->Expr);
        switch (limit->LimitType) {
        case TTDXConstraintLimit::ltGT:
            if (v + step > min)
                min = v + step;
            break;
        case TTDXConstraintLimit::ltGE:
            if (v > min)
                min = v;
            break;
        case TTDXConstraintLimit::ltLT:
            if (v - step < max)
                max = v - step;
            break;
        case TTDXConstraintLimit::ltLE:
            if (v < max)
                max = v;
            break;
        }
    }
    if (!(max >= min))
        throw TTDXConstraintException(QStringLiteral("Maximum and minimum constraints conflict for variable <%1>").arg(Name()));

    if (useInitialValues()) {
        applyInitialNumber(merged);
        return;
    }

    Random& random = Random::instance();
    if (merged.Inclusions.empty() && (merged.HasRelativePrime() || merged.Prime)) {
        const std::int64_t a = merged.HasRelativePrime() ? wholeNumber(evaluateNumber(*merged.RelativePrime)) : 0;
        std::vector<double> exclusions;
        for (TTDXExpression* e : merged.Exclusions)
            exclusions.push_back(double(wholeNumber(evaluateNumber(*e))));
        checkRange(min, max);
        const std::int64_t v = RandomRelativePrime(a, std::ceil(min), std::floor(max), exclusions, merged.Prime);
        setFromCandidate(formatCandidate(double(v)));
        checkLimits(merged);
        return;
    }

    if (merged.Inclusions.empty()) {
        if (!Group.trimmed().isEmpty())
            throw TTDXConstraintFatalException(
                QStringLiteral("Variable <%1> must have an inclusion set in order to use a group id.").arg(Name()));
        QStringList excluded;
        for (TTDXExpression* e : merged.Exclusions)
            excluded << formatCandidate(evaluateNumber(*e));
        checkRange(min, max);
        for (int attempt = 0; attempt < RandomTryLimit; ++attempt) {
            const double r = random.uniform01();
            double x;
            if (m_type == vtInt) {
                x = r * (max - min + 1) + (min - 0.5);
                x = std::clamp(x, min, max);
            } else {
                x = min + r * (max - min);
            }
            const QString candidate = formatCandidate(x);
            if (m_type == vtReal && candidate.endsWith(u'0'))
                continue;
            if (containsText(excluded, candidate))
                continue;
            setFromCandidate(candidate);
            checkLimits(merged);
            return;
        }
        throw TTDXConstraintException(
            QStringLiteral("Could not find a valid random value for <%1> given its constraints").arg(Name()));
    }

    // An item of the inclusion list.
    std::vector<Candidate> list;
    TPrimeList factors;
    const bool coprimeOnly = merged.HasRelativePrime() || merged.Prime;
    if (merged.HasRelativePrime())
        factors = PrimeFactors(wholeNumber(evaluateNumber(*merged.RelativePrime)));
    for (std::size_t i = 0; i < merged.Inclusions.size(); ++i) {
        convertingAs(QStringLiteral("Variable type doesn't match constraints"), [&] {
            const double v = evaluateNumber(*merged.Inclusions[i]);
            if (coprimeOnly && !acceptableCoprime(v, factors, merged.Prime))
                return;
            list.push_back({formatCandidate(v), int(i)});
        });
    }
    QStringList excluded;
    for (TTDXExpression* e : merged.Exclusions) {
        const QString t = formatCandidate(evaluateNumber(*e));
        excluded << t;
        std::erase_if(list, [&](const Candidate& c) { return ascii::equal(c.text, t); });
    }
    m_value = Value();
    while (!list.empty()) {
        const std::size_t k = std::size_t(random.uniformIndex(std::int64_t(list.size())));
        const double v = readNumber(list[k].text);
        if (min <= v && v <= max) {
            setFromCandidate(list[k].text);
            m_drawIndex = list[k].index;
            checkLimits(merged);
            break;
        }
        list.erase(list.begin() + std::ptrdiff_t(k));
    }
    if (m_value.isEmpty())
        throw TTDXConstraintException(
            QStringLiteral("Could not find acceptable value from inclusion list for variable <%1>").arg(Name()));

    const QString group = Group.trimmed();
    TTDXObjectManager* manager = GetObjectManager();
    if (group.isEmpty() || !manager)
        return;
    if (TTDXGroupInfo* info = manager->FindGroup(group)) {
        m_value = Value();
        if (int(merged.Inclusions.size()) < info->Count)
            throw TTDXConstraintFatalException(
                QStringLiteral("Inclusion set for <%1> does not have same amount of items as others in same group.").arg(Name()));
        setFromCandidate(formatCandidate(evaluateNumber(*merged.Inclusions[std::size_t(info->Index)])));
        m_drawIndex = info->Index;
        checkLimits(merged);
        if (containsText(excluded, m_value.toText()))
            throw TTDXConstraintException(
                QStringLiteral("Value for <%1> determined by groupId is excluded based on exclusion list").arg(Name()));
    } else {
        manager->AddGroup(std::make_unique<TTDXGroupInfo>(group, int(merged.Inclusions.size()), m_drawIndex));
    }
}

// ---------------------------------------------------------------- texts, symbolic and math

void TTDXVariable::GenerateText()
{
    generateList(false, false);
}

void TTDXVariable::GenerateSymbolic()
{
    generateList(true, false);
}

void TTDXVariable::GenerateMath()
{
    for (auto& c : m_constraints)
        c->SetMathMode(true);
    generateList(false, true);
}

void TTDXVariable::generateList(bool symbolic, bool math)
{
    TTDXMergedConstraint merged;
    MergeConstraints(merged);
    TTDXProblem* problem = Problem();

    const auto setChosen = [&](const QString& text) {
        if (symbolic)
            setSymbolicText(text);
        else if (math)
            setMathValue(text);
        else
            m_value = Value::fromText(text);
    };

    if (useInitialValues()) {
        const QStringList texts = initialValueTexts(false, symbolic);
        m_value = Value();
        setChosen(texts[initialValueIndex()]);
        return;
    }

    const auto entryText = [&](TTDXExpression* e) {
        return symbolic ? problem->ExpandText(e->Text()) : e->EvaluateValue().toText();
    };
    std::vector<Candidate> list;
    for (std::size_t i = 0; i < merged.Inclusions.size(); ++i)
        list.push_back({entryText(merged.Inclusions[i]), int(i)});
    QStringList excluded;
    for (TTDXExpression* e : merged.Exclusions) {
        const QString t = entryText(e);
        excluded << t;
        std::erase_if(list, [&](const Candidate& c) { return math ? c.text == t : ascii::equal(c.text, t); });
    }
    if (list.empty()) {
        if (symbolic)
            throw TTDXConstraintFatalException(QStringLiteral("No items found in inclusion set for variable <%1>").arg(Name()));
        throw TTDXConstraintException(QStringLiteral("Inclusion set for <%1> is empty.").arg(Name()));
    }
    const Candidate& chosen = list[std::size_t(Random::instance().uniformIndex(std::int64_t(list.size())))];
    m_drawIndex = chosen.index;
    setChosen(chosen.text);

    const QString group = Group.trimmed();
    TTDXObjectManager* manager = GetObjectManager();
    if (group.isEmpty() || !manager)
        return;
    if (TTDXGroupInfo* info = manager->FindGroup(group)) {
        m_value = Value();
        if (int(merged.Inclusions.size()) < info->Count)
            throw TTDXConstraintFatalException(
                QStringLiteral("Inclusion set for <%1> does not have same amount of items as others in same group.").arg(Name()));
        TTDXExpression* item = merged.Inclusions[std::size_t(info->Index)];
        m_drawIndex = info->Index;
        if (symbolic)
            setSymbolicText(problem->ExpandText(item->Text()));
        else if (math)
            setMathValue(item->EvaluateValue().toText());
        else
            m_value = item->EvaluateValue();
        if (containsText(excluded, m_value.toText(), math))
            throw TTDXConstraintException(
                QStringLiteral("Value for <%1> determined by groupId is excluded base on exclusion list").arg(Name()));
    } else {
        manager->AddGroup(std::make_unique<TTDXGroupInfo>(group, int(merged.Inclusions.size()), m_drawIndex));
    }
}

} // namespace rir
