/*
 * Keeps a socratic run's record in lists that are made only on their first write. AddNavigation
 * appends targets but treats the restart entry as an emptying of the navigation list, and
 * AddPoints and AddGroupPoints add up costs. RemainingPoints subtracts every spent entry from the
 * rounded problem total, and UpdatePoints follows the points still reachable on one solution path.
 * ClearCosts and FreshCopy rely on the zero-point restart entry that AddNavigation writes into the
 * points list, which tells costs spent before the last restart apart from those a replay counts
 * again.
 */
#include "problem/RIRSocraticState.h"

#include "platform/AsciiCase.h"
#include "problem/RIRSocratic.h"

#include <algorithm>
#include <climits>

namespace rir {

const QString TTDXSocraticState::NextStepEntry = QStringLiteral("<nextstep>");
const QString TTDXSocraticState::RestartEntry = QStringLiteral("<restart>");
const QString TTDXSocraticState::SolutionEntry = QStringLiteral("<solution>");
// Same text as SocraticClearedEntry, so both name one navigation entry.
const QString TTDXSocraticState::ClearedEntry = QStringLiteral("<clearanswers>");

// A restart is also noted in the points list, as an entry of no points under the restart's
// name: what was spent before it stays told apart from what a replay of the navigation list
// (which begins after it) counts again.
void TTDXSocraticState::AddNavigation(const QString& target)
{
    if (target == RestartEntry) {
        StartNavigation();
        // The marker goes in only when something was already spent; a missing or empty points list
        // stays so, and ClearCosts then finds no restart and drops all points.
        if (m_points && !m_points->empty())
            AddPoints(RestartEntry, 0);
        return;
    }
    if (!m_navigation)
        m_navigation = std::make_unique<TTDXSocNavigationList>();
    m_navigation->push_back(std::make_unique<TTDXSocStepReviewInfo>(target));
}

void TTDXSocraticState::StartNavigation()
{
    if (m_navigation)
        m_navigation->clear();
    else
        m_navigation = std::make_unique<TTDXSocNavigationList>();
}

QStringList TTDXSocraticState::NavigationTargets() const
{
    QStringList r;
    if (m_navigation)
        for (const auto& e : *m_navigation)
            r << e->Target;
    return r;
}

void TTDXSocraticState::AddPoints(const QString& name, int points)
{
    if (!m_points)
        m_points = std::make_unique<TTDXSocPointList>();
    m_points->push_back(std::make_unique<TTDXSocPointInfo>(name, points));
}

int TTDXSocraticState::RemainingPoints(int maxPoints, double multiplier) const
{
    // Example: 10 points at multiplier 1.25 gives 12.5, which rounds half to even to 12; spent
    // entries of 3 and 4 leave 5. The sum runs in long long so that many entries cannot overflow
    // before the clamp at 0.
    long long remaining = SocraticRound(double(maxPoints) * multiplier);
    if (m_points)
        for (const auto& p : *m_points)
            remaining -= p->Points;
    return int(std::max(0LL, remaining));
}

void TTDXSocraticState::AddGroupPoints(const QString& group, int points)
{
    if (!m_groupPoints)
        m_groupPoints = std::make_unique<QMap<QString, int>>();
    // Lowering the ASCII letters makes "Alg" and "alg" one group; operator[] creates a missing
    // entry at 0.
    int& charged = (*m_groupPoints)[ascii::toLower(group)];
    // Negative points add nothing, and the sum stops at INT_MAX instead of wrapping.
    charged = int(std::min<long long>(INT_MAX, (long long)charged + std::max(0, points)));
}

int TTDXSocraticState::GetGroupPoints(const QString& group) const
{
    return m_groupPoints ? m_groupPoints->value(ascii::toLower(group), 0) : 0;
}

void TTDXSocraticState::UpdatePoints(const QString& solutionStep, int reachable, int points)
{
    // The comparison ignores ASCII case. Example: with a maximum of 8, a charge of 3 leaves 5,
    // while a charge of 0 or less leaves 8.
    if (ascii::equal(solutionStep, m_lastSolutionStep)) {
        // The points still reachable never go below nothing.
        if (points >= 1)
            m_maxPoints = std::max(0, m_maxPoints - points);
        return;
    }
    // A new solution step, or the first one after ResetResult, Clear or ClearCosts emptied the
    // name, replaces the maximum with the reachable points and ignores `points`.
    m_maxPoints = reachable;
    m_lastSolutionStep = solutionStep;
}

void TTDXSocraticState::ResetResult()
{
    m_maxPoints = 0;
    m_lastSolutionStep.clear();
}

void TTDXSocraticState::Clear(bool groupPoints)
{
    m_navigation.reset();
    m_points.reset();
    m_lastSolutionStep.clear();
    if (groupPoints)
        m_groupPoints.reset();
}

void TTDXSocraticState::ClearCosts()
{
    // What was spent before the last restart stays: no replay counts it again.
    if (m_points) {
        // Searching from the back finds the last restart, and base() of that reverse iterator
        // points just past it, so the erase keeps the restart and everything before it. Example:
        // [a 2, <restart> 0, b 3] becomes [a 2, <restart> 0].
        const auto restart = std::find_if(m_points->rbegin(), m_points->rend(),
                                          [](const auto& p) { return p->Name == RestartEntry; });
        if (restart == m_points->rend())
            m_points.reset();
        else
            m_points->erase(restart.base(), m_points->end());
    }
    m_groupPoints.reset();
    m_lastSolutionStep.clear();
}

TTDXSocraticState TTDXSocraticState::FreshCopy() const
{
    // The copy takes only the points list, entry by entry as new objects, then cuts it back to the
    // last restart; navigation, group points and the maximum start empty.
    TTDXSocraticState fresh;
    if (m_points)
        for (const auto& p : *m_points)
            fresh.AddPoints(p->Name, p->Points);
    fresh.ClearCosts();
    return fresh;
}

} // namespace rir
