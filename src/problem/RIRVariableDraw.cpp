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

#include <QSet>

#include <cmath>
#include <limits>

namespace rir {

namespace {

// One entry of an inclusion list offered to a draw: its text as the variable writes it, and in
// index the position of its expression in the merged inclusion list. Exclusions remove entries, so
// that position is what a group passes on to its other variables, not the place in the list.
struct Candidate {
    QString text;
    int index;
    // The number the text reads as when the draw knows it (NaN: read from the text).
    double number = std::numeric_limits<double>::quiet_NaN();
};

// The texts an exclusion list rules out: without regard to ASCII case, or exactly. A few
// (most lists) are compared one by one; a long list is looked up in a hash made once.
class ExcludedTexts {
public:
    // Text and symbolic lists compare lowered ASCII text, so an exclusion "ABC" rules out "abc";
    // generateList asks for exact comparison only for math values.
    explicit ExcludedTexts(bool exact = false) : m_exact(exact) {}
    // Once the hash exists, a later key goes into it too, so a lookup after a late insert still
    // finds it.
    void insert(const QString& t)
    {
        m_texts.push_back(key(t));
        if (!m_hashed.isEmpty())
            m_hashed.insert(m_texts.back());
    }
    // A list of up to ShortList keys is searched in order; the first lookup in a longer list
    // builds the hash from every key, which is why m_hashed is mutable: a const lookup may fill
    // it. With 20 exclusions, the first contains builds a set of 20 and later ones only hash.
    bool contains(const QString& t) const
    {
        if (m_texts.empty())
            return false;
        const QString k = key(t);
        if (m_texts.size() <= ShortList)
            return std::find(m_texts.begin(), m_texts.end(), k) != m_texts.end();
        if (m_hashed.isEmpty())
            m_hashed = QSet<QString>(m_texts.begin(), m_texts.end());
        return m_hashed.contains(k);
    }
    // Removes the candidates whose text is ruled out; the others keep their order.
    void removeFrom(std::vector<Candidate>& list) const
    {
        // Each candidate keeps its own index, so the positions a group relies on stay those of the
        // inclusion list.
        if (!m_texts.empty())
            std::erase_if(list, [this](const Candidate& c) { return contains(c.text); });
    }

private:
    static constexpr std::size_t ShortList = 16;
    QString key(const QString& t) const { return m_exact ? t : ascii::toLower(t); }
    bool m_exact;
    std::vector<QString> m_texts;
    mutable QSet<QString> m_hashed;
};

// The positions of a list still in a draw that picks an entry at random and drops it when
// it does not fit. The k-th remaining position is found and dropped in logarithmic time
// (a binary indexed tree of counts), and the picks are the ones erasing from the list
// itself would give.
class RemainingPositions {
public:
    // Builds the tree of n counts of 1 in linear time: each node adds its own 1 and passes its
    // total to its parent i + (i & -i), written as ~i + 1 for an unsigned number. For n = 4 the
    // nodes 1..4 hold 1, 2, 1, 4; node 0 is unused.
    explicit RemainingPositions(std::size_t n) : m_tree(n + 1, 0), m_count(n)
    {
        for (std::size_t i = 1; i <= n; ++i) {
            m_tree[i] += 1;
            if (const std::size_t j = i + (i & (~i + 1)); j <= n)
                m_tree[j] += m_tree[i];
        }
    }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // The position of the k-th remaining entry, counted from 0.
    std::size_t at(std::size_t k) const
    {
        // A binary descent from the largest power of two not above n: pos moves forward while the
        // counts it passes stay below k + 1, so it stops just before the k-th remaining entry.
        // With n = 4, all present and k = 2: left = 3; node 4 (4) is not below 3; node 2 (2) is,
        // so pos = 2 and left = 1; node 3 (1) is not below 1, and position 2 is returned. k must
        // be below size().
        const std::size_t n = m_tree.size() - 1;
        std::size_t step = 1;
        while (step * 2 <= n)
            step *= 2;
        std::size_t pos = 0, left = k + 1;
        for (; step > 0; step /= 2)
            if (pos + step <= n && m_tree[pos + step] < left) {
                pos += step;
                left -= m_tree[pos];
            }
        return pos;
    }
    // The position must still be remaining, or the counts no longer match; node position + 1 and
    // each node above it lose one.
    void remove(std::size_t position)
    {
        --m_count;
        for (std::size_t j = position + 1; j < m_tree.size(); j += j & (~j + 1))
            m_tree[j] -= 1;
    }

private:
    std::vector<std::size_t> m_tree;
    std::size_t m_count;
};

// Runs `f`; a failed conversion of a value becomes `message`.
template <class F> auto convertingAs(const QString& message, F&& f) -> decltype(f())
{
    // Only an error whose message contains "Could not convert" is replaced; any other error,
    // nesting errors included, is rethrown unchanged with its own type.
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
    // 9.2e18 is just under 2^63, so every value that passes rounds into the range of a 64-bit
    // integer; NaN and infinities raise too.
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
    // A value within 1e-8 of a whole number counts as that number, so 6.999999999 is taken as 7.
    // With factors {2, 3} (the other number being 12), 35 is accepted and 9 and 10 are not; a zero
    // factor is skipped.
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

double wholedraw::rounded(double x)
{
    const double a = std::fabs(x);
    // The rounding push is at most a thousandth: below 2^52, where the fraction is exact, it
    // only decides a fraction just under one half.
    if (a < 4503599627370496.0) {
        const double whole = std::trunc(a);
        const double fraction = a - whole;
        if (fraction < 0.498 || fraction >= 0.5) {
            const double r = fraction < 0.5 ? whole : whole + 1.0;
            return r == 0.0 ? 0.0 : (x < 0 ? -r : r);
        }
    }
    // A fraction just under one half, and any |x| of 2^52 or more, goes through the rounding push;
    // a push that would overflow to infinity is dropped and a itself is rounded.
    double v = a;
    if (a != 0.0) {
        v = a + RoundingTolerance(a, 1.0);
        if (!std::isfinite(v))
            v = a;
    }
    const double r = std::round(v);
    return r == 0.0 ? 0.0 : (x < 0 ? -r : r);
}

std::optional<QString> wholedraw::plainText(const TKvNumberFormat& format, double x)
{
    // Any feature beyond a plain integer position declines, and the caller then uses the general
    // formatting.
    if (format.IntDigits > 1 || format.MaxDecimals != 0 || format.Grouping || format.Exponent || format.Currency
        || format.NegParens)
        return std::nullopt;
    // Below 2^53 every whole double is exact and fits a qint64; the negated test also rejects NaN,
    // and the trunc test rejects fractions.
    constexpr double limit = 9007199254740992.0; // 2^53
    if (!(std::fabs(x) < limit) || std::trunc(x) != x)
        return std::nullopt;
    return numtext::formatInt(qint64(x));
}

// ---------------------------------------------------------------- helpers

void TTDXVariable::checkBudget()
{
    // Without an object manager no budget is checked.
    if (TTDXObjectManager* manager = GetObjectManager())
        manager->CheckValuePassBudget();
}

// Once the expression has parsed as a plain number, its value is taken directly and no evaluation
// runs.
double TTDXVariable::evaluateNumber(TTDXExpression& e)
{
    // A limit or list item that is a number, met again within a draw or on a retry.
    if (const Value* number = e.ParsedNumber())
        return number->toDouble();
    return e.EvaluateValue().toDouble();
}

QString TTDXVariable::formatCandidate(double x, double* number)
{
    // Reset first, so a caller sees NaN whenever the shortcut below does not apply, and
    // setFromCandidate then reads the number from the text.
    if (number)
        *number = std::numeric_limits<double>::quiet_NaN();
    TTDXProblem* problem = Problem();
    if (!problem)
        throw Exception(QStringLiteral("Variable <%1> belongs to no problem").arg(Name()));
    if (m_type == vtInt) {
        // A non-finite integer goes through the "#" format and back, so it fails or turns out as
        // the general formatting would, before it is rounded.
        if (!std::isfinite(x))
            x = problem->ParseNumber(problem->FormatNumber(QStringLiteral("#"), x)); // raises as the format does
        x = wholedraw::rounded(x);
        if (auto text = wholedraw::plainText(m_numberFormat, x)) {
            // Digits with at most a minus sign read back as the whole number itself.
            if (number)
                *number = double(qint64(x));
            return *std::move(text);
        }
    }
    // Reals and formats with grouping, decimals and such all take the problem's general formatting
    // with the variable's own format.
    return problem->FormatNumberRec(m_numberFormat, x);
}

double TTDXVariable::readNumber(const QString& text) const
{
    const TTDXProblem* problem = Problem();
    if (!problem)
        return ParseNumberText(text);
    // Under decimal-comma settings the SI separator is removed first and the comma becomes a
    // point: with separator s, "1s234,5" is parsed as "1234.5".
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

void TTDXVariable::setFromCandidate(const QString& text, double number)
{
    // The value keeps the candidate's text together with its number, so what is shown is the text
    // the draw compared against exclusions.
    m_value = Value::formatted(text, std::isnan(number) ? readNumber(text) : number);
}

void TTDXVariable::checkLimits(const TTDXMergedConstraint& merged)
{
    // The value is checked against every limit exactly as written, since the range's step shift,
    // initial values and group items may give a value numberRange did not bound. A NaN value fails
    // every comparison. On failure the value is cleared before raising, so no out-of-range value
    // stays.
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
    // An infinite end means no limit was given on that side.
    if (!std::isfinite(min) || !std::isfinite(max))
        throw TTDXConstraintException(
            QStringLiteral("Variable <%1> needs a lower and an upper limit to draw a random value").arg(Name()));
    // For example, min = -1e308 and max = 1e308 give an infinite width, so no random value can be
    // spread over it.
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
    // Called only once useInitialValues has held, so the problem is present.
    TTDXProblem* problem = Problem();
    const int count = int(m_initialValues.size());
    switch (problem->UsingInitialValues) {
    case rirDefaultInitialValues:
        // The default mode also resets the problem's index to the first value.
        problem->InitialValueIndex = 0;
        return 0;
    case rirRandomInitialValues: {
        const int index = problem->GetRandomChoice(count);
        // A random choice outside the list falls back to the first initial value.
        return index >= 0 && index < count ? index : 0;
    }
    default: {
        const int index = problem->StaticInitialValueIndex();
        // The message counts from 1: asking for index 3 of a variable with 3 values reports
        // "Initial value 4 ... it has 3".
        if (index < 0 || index >= count)
            throw ERangeError(QStringLiteral("Initial value %1 does not exist for variable <%2>; it has %3")
                                  .arg(numtext::formatInt(index + 1), Name(), numtext::formatInt(count)));
        return index;
    }
    }
}

QStringList TTDXVariable::initialValueTexts(bool numeric, bool expandOnly)
{
    // Every initial value is converted, not only the one used, so a type mismatch in any of them
    // raises with that value's text in the message. Symbolic values are expanded without being
    // evaluated.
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
    // Initial values take no part in inclusions or exclusions, but checkLimits still holds them to
    // the limits.
    m_value = Value();
    setFromCandidate(texts[initialValueIndex()]);
    checkLimits(merged);
}

// ---------------------------------------------------------------- merging

void TTDXVariable::MergeConstraints(TTDXMergedConstraint& merged)
{
    // Constraints are merged in order, so a later active constraint overrides an earlier one where
    // it sets the same kind of rule.
    for (std::size_t i = 0; i < m_constraints.size(); ++i) {
        TTDXConstraint& c = *m_constraints[i];
        try {
            if (!c.IsActive())
                continue;
            // A constraint's first lower (or upper) limit drops the lower (or upper) limits
            // gathered from earlier constraints; its own further limits of that kind are kept.
            // Constraint 1 "> 0, < 10" followed by constraint 2 ">= 5" merge into ">= 5, < 10".
            bool lowerSeen = false, upperSeen = false;
            for (const auto& limit : c.Limits) {
                const bool lower = limit->IsLower();
                bool& seen = lower ? lowerSeen : upperSeen;
                if (!seen) {
                    seen = true;
                    merged.Limits.removeIf([lower](const TTDXConstraintLimit* l) { return l->IsLower() == lower; });
                }
                merged.Limits.push_back(limit.get());
            }
            // A non-empty inclusion list replaces the earlier one; exclusions from all active
            // constraints add up, Prime from any constraint stays set, and the last non-blank
            // relative prime wins.
            if (!c.Inclusions.empty()) {
                merged.Inclusions.clear();
                for (const auto& e : c.Inclusions)
                    merged.Inclusions.push_back(e.get());
            }
            for (const auto& e : c.Exclusions)
                merged.Exclusions.push_back(e.get());
            if (c.Prime)
                merged.Prime = true;
            if (!IsBlankText(c.RelativePrime->Text()))
                merged.RelativePrime = c.RelativePrime.get();
        } catch (const ENestingTooDeep&) {
            // A nesting error passes unchanged, so a deep chain of references ends in that error
            // and is not reported as a constraint's error.
            throw;
        } catch (const Exception& e) {
            throw TTDXConstraintException(QStringLiteral("Constraint(%1) error for variable %2 - %3")
                                              .arg(numtext::formatInt(qint64(i + 1)), Name(), e.message()));
        }
    }
    // The variable needs at least one rule from its active constraints to draw anything.
    if (merged.Limits.empty() && merged.Inclusions.empty() && merged.Exclusions.empty() && !merged.Prime
        && !merged.HasRelativePrime())
        throw TTDXConstraintException(QStringLiteral("Constraint not set for variable %1").arg(Name()));
}

// ---------------------------------------------------------------- numbers

void TTDXVariable::GenerateNumber()
{
    TTDXMergedConstraint merged;
    MergeConstraints(merged);
    // The range is computed before the path is chosen, so conflicting limits raise even when
    // initial values are used.
    const auto [min, max] = numberRange(merged);
    if (useInitialValues())
        applyInitialNumber(merged);
    else if (merged.Inclusions.empty() && (merged.HasRelativePrime() || merged.Prime))
        drawRelativePrime(merged, min, max);
    else if (merged.Inclusions.empty())
        drawNumberInRange(merged, min, max);
    else
        drawInclusion(merged, min, max);
}

std::pair<double, double> TTDXVariable::numberRange(const TTDXMergedConstraint& merged)
{
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    // A real steps by one unit past its last decimal: with MaxDecimals 2 the step is 0.001, and ">
    // 3" gives a minimum of 3.001. For an integer, "> 5" gives 6.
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
    // The negated test also catches a NaN bound; an integer with "> 5" and "< 6" gets min 6 and
    // max 5 and raises here.
    if (!(max >= min))
        throw TTDXConstraintException(QStringLiteral("Maximum and minimum constraints conflict for variable <%1>").arg(Name()));
    return {min, max};
}

void TTDXVariable::drawRelativePrime(const TTDXMergedConstraint& merged, double min, double max)
{
    // With only Prime asked for, the other number is 0.
    const std::int64_t a = merged.HasRelativePrime() ? wholeNumber(evaluateNumber(*merged.RelativePrime)) : 0;
    std::vector<double> exclusions;
    for (TTDXExpression* e : merged.Exclusions)
        exclusions.push_back(double(wholeNumber(evaluateNumber(*e))));
    checkRange(min, max);
    // The range is narrowed to whole numbers before the draw: 1.2 to 9.8 becomes 2 to 9.
    const std::int64_t v = RandomRelativePrime(a, std::ceil(min), std::floor(max), exclusions, merged.Prime);
    double number;
    const QString text = formatCandidate(double(v), &number);
    setFromCandidate(text, number);
    checkLimits(merged);
}

void TTDXVariable::drawNumberInRange(const TTDXMergedConstraint& merged, double min, double max)
{
    // A group only works through positions in an inclusion list, so without one the variable fails
    // for good.
    if (!Group.trimmed().isEmpty())
        throw TTDXConstraintFatalException(
            QStringLiteral("Variable <%1> must have an inclusion set in order to use a group id.").arg(Name()));
    // Exclusions are compared as formatted texts, so for an integer an exclusion of 3.0 rules out
    // the candidate "3".
    ExcludedTexts excluded;
    for (TTDXExpression* e : merged.Exclusions)
        excluded.insert(formatCandidate(evaluateNumber(*e)));
    checkRange(min, max);
    for (int attempt = 0; attempt < RandomTryLimit; ++attempt) {
        checkBudget();
        const double r = Random::instance().uniform01();
        double x;
        if (m_type == vtInt) {
            // Each integer gets a width of one centered on it: for min 1 and max 3, x lies in
            // [0.5, 3.5) and rounds to 1, 2 or 3 with equal chances. The clamp keeps the rounding
            // inside the range.
            x = r * (max - min + 1) + (min - 0.5);
            x = std::clamp(x, min, max);
        } else {
            x = min + r * (max - min);
        }
        double number;
        const QString candidate = formatCandidate(x, &number);
        // A real whose text ends in 0 is rejected; it counts as one of the RandomTryLimit
        // attempts.
        if (m_type == vtReal && candidate.endsWith(u'0'))
            continue;
        if (excluded.contains(candidate))
            continue;
        setFromCandidate(candidate, number);
        checkLimits(merged);
        return;
    }
    throw TTDXConstraintException(
        QStringLiteral("Could not find a valid random value for <%1> given its constraints").arg(Name()));
}

void TTDXVariable::drawInclusion(const TTDXMergedConstraint& merged, double min, double max)
{
    std::vector<Candidate> list;
    list.reserve(std::size_t(merged.Inclusions.size()));
    TPrimeList factors;
    // Under a prime or relative-prime constraint, items that do not qualify are left out before
    // the draw.
    const bool coprimeOnly = merged.HasRelativePrime() || merged.Prime;
    if (merged.HasRelativePrime())
        factors = PrimeFactors(wholeNumber(evaluateNumber(*merged.RelativePrime)));
    for (qsizetype i = 0; i < merged.Inclusions.size(); ++i) {
        checkBudget();
        convertingAs(QStringLiteral("Variable type doesn't match constraints"), [&] {
            const double v = evaluateNumber(*merged.Inclusions[i]);
            if (coprimeOnly && !acceptableCoprime(v, factors, merged.Prime))
                return;
            double number;
            QString text = formatCandidate(v, &number);
            list.push_back({std::move(text), int(i), number});
        });
    }
    ExcludedTexts excluded;
    for (TTDXExpression* e : merged.Exclusions) {
        checkBudget();
        excluded.insert(formatCandidate(evaluateNumber(*e)));
    }
    excluded.removeFrom(list);
    // Cleared so that a value still empty after the loop means no item fit the range.
    m_value = Value();
    // Items are picked at random among those left; one outside the range is dropped and another is
    // picked, until one fits or none is left.
    for (RemainingPositions remaining(list.size()); !remaining.empty();) {
        const std::size_t k = remaining.at(std::size_t(Random::instance().uniformIndex(std::int64_t(remaining.size()))));
        const Candidate& c = list[k];
        const double v = std::isnan(c.number) ? readNumber(c.text) : c.number;
        if (min <= v && v <= max) {
            setFromCandidate(c.text, v);
            // The position in the merged inclusion list is recorded, not the place in the
            // shortened list, so other variables of the group take the same item.
            m_drawIndex = list[k].index;
            checkLimits(merged);
            break;
        }
        remaining.remove(k);
    }
    if (m_value.isEmpty())
        throw TTDXConstraintException(
            QStringLiteral("Could not find acceptable value from inclusion list for variable <%1>").arg(Name()));

    // A variable that joins an existing group replaces its own pick with the item at the group's
    // position. That item skips the range filter, but limits and exclusions still apply to it.
    if (const int index = groupIndex(merged); index >= 0) {
        double number;
        const QString text = formatCandidate(evaluateNumber(*merged.Inclusions[index]), &number);
        setFromCandidate(text, number);
        checkLimits(merged);
        if (excluded.contains(m_value.toText()))
            throw TTDXConstraintException(
                QStringLiteral("Value for <%1> determined by groupId is excluded based on exclusion list").arg(Name()));
    }
}

int TTDXVariable::groupIndex(const TTDXMergedConstraint& merged)
{
    TTDXObjectManager* manager = GetObjectManager();
    // Without a group, or with no object manager, the variable's own pick stands.
    if (IsBlankText(Group) || !manager)
        return -1;
    const QString group = Group.trimmed();
    TTDXGroupInfo* info = manager->FindGroup(group);
    if (!info) {
        // The first variable of a group records its item count and its pick for the others.
        manager->AddGroup(std::make_unique<TTDXGroupInfo>(group, int(merged.Inclusions.size()), m_drawIndex));
        return -1;
    }
    // The position came from another variable's draw.
    manager->NoteDependence();
    m_value = Value();
    // A list shorter than the first variable's fails for good; a longer one is accepted.
    if (int(merged.Inclusions.size()) < info->Count)
        throw TTDXConstraintFatalException(
            QStringLiteral("Inclusion set for <%1> does not have same amount of items as others in same group.").arg(Name()));
    m_drawIndex = info->Index;
    return info->Index;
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
    // Math mode is set on every constraint before merging, so the inclusions and exclusions
    // evaluated below substitute in the math form.
    for (auto& c : m_constraints)
        c->SetMathMode(true);
    generateList(false, true);
}

void TTDXVariable::generateList(bool symbolic, bool math)
{
    TTDXMergedConstraint merged;
    MergeConstraints(merged);
    TTDXProblem* problem = Problem();

    // The same text becomes a symbolic value, a math value from the expression server, or a plain
    // text value.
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

    // Inclusions and exclusions go through the same conversion, so their texts compare in the same
    // form; symbolic items are expanded, not evaluated.
    const auto entryText = [&](TTDXExpression* e) {
        return symbolic ? problem->ExpandText(e->Text()) : e->EvaluateValue().toText();
    };
    std::vector<Candidate> list;
    list.reserve(merged.Inclusions.size());
    for (qsizetype i = 0; i < merged.Inclusions.size(); ++i) {
        checkBudget();
        list.push_back({entryText(merged.Inclusions[i]), int(i)});
    }
    ExcludedTexts excluded(math);
    for (TTDXExpression* e : merged.Exclusions) {
        checkBudget();
        excluded.insert(entryText(e));
    }
    excluded.removeFrom(list);
    // An empty list, whether given empty or emptied by exclusions, fails for good for a symbolic
    // variable; for the other kinds it is an ordinary constraint failure.
    if (list.empty()) {
        if (symbolic)
            throw TTDXConstraintFatalException(QStringLiteral("No items found in inclusion set for variable <%1>").arg(Name()));
        throw TTDXConstraintException(QStringLiteral("Inclusion set for <%1> is empty.").arg(Name()));
    }
    // Text, symbolic and math items are picked uniformly, with no range check.
    const Candidate& chosen = list[std::size_t(Random::instance().uniformIndex(std::int64_t(list.size())))];
    m_drawIndex = chosen.index;
    setChosen(chosen.text);

    // As with numbers, a variable that joins an existing group takes the item at the group's
    // position, converted the same way, and that item must not be excluded.
    if (const int index = groupIndex(merged); index >= 0) {
        TTDXExpression* item = merged.Inclusions[index];
        if (symbolic)
            setSymbolicText(problem->ExpandText(item->Text()));
        else if (math)
            setMathValue(item->EvaluateValue().toText());
        else
            m_value = item->EvaluateValue();
        if (excluded.contains(m_value.toText()))
            throw TTDXConstraintException(
                QStringLiteral("Value for <%1> determined by groupId is excluded base on exclusion list").arg(Name()));
    }
}

} // namespace rir
