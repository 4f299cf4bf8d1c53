// TTDXSocraticState: what a socratic problem keeps of a student's run: the navigation list of
// chosen hints and advances, the points spent on hints, the points charged per hint group,
// the points still reachable on the current solution path and that path's solution step.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace rir {

// One entry of the socratic navigation list: a hint's target, a step name, or "<nextstep>".
class TTDXSocStepReviewInfo {
public:
    explicit TTDXSocStepReviewInfo(const QString& target) : Target(target) {}
    QString Target;
};

// The points spent on one chosen hint.
class TTDXSocPointInfo {
public:
    TTDXSocPointInfo(const QString& name, int points) : Name(name), Points(points) {}
    QString Name;
    int Points = 0;
};

using TTDXSocNavigationList = std::vector<std::unique_ptr<TTDXSocStepReviewInfo>>;
using TTDXSocPointList = std::vector<std::unique_ptr<TTDXSocPointInfo>>;

class TTDXSocraticState {
public:
    // The entry of an advance past the current step, and the entry that empties the list.
    static const QString NextStepEntry;
    static const QString RestartEntry;
    // The entry of the solution hint of a step that has no solution step: the step is done
    // with its correct answers shown (the "<nextstep>" after it goes on).
    static const QString SolutionEntry;
    // An entry that review data may hold for a Start Over of the answers; it changes nothing.
    static const QString ClearedEntry;

    // ---- navigation list (none until the first entry) ----
    // "<restart>" empties the list; every other target is appended.
    void AddNavigation(const QString& target);
    const TTDXSocNavigationList* Navigation() const { return m_navigation.get(); }
    QStringList NavigationTargets() const;
    // An empty list (made when missing), as review data start one.
    void StartNavigation();
    // The list taken away (a replay builds a new one as it goes).
    std::unique_ptr<TTDXSocNavigationList> TakeNavigation() { return std::move(m_navigation); }

    // ---- points spent (none until the first entry) ----
    void AddPoints(const QString& name, int points);
    const TTDXSocPointList* Points() const { return m_points.get(); }
    void ClearPoints() { m_points.reset(); }
    // The points a problem of that many points gives, less every point spent, not below 0.
    int RemainingPoints(int maxPoints, double multiplier) const;

    // ---- group points (key: the group name without regard to ASCII case) ----
    // What the hints of a group were charged, added up.
    void AddGroupPoints(const QString& group, int points);
    int GetGroupPoints(const QString& group) const;
    void ClearGroupPoints() { m_groupPoints.reset(); }

    // ---- the current solution path ----
    int MaxPoints() const { return m_maxPoints; }
    const QString& LastSolutionStep() const { return m_lastSolutionStep; }
    // On the same solution step the points (when at least 1) are subtracted, never below 0;
    // on another one the reachable points start again at `reachable`.
    void UpdatePoints(const QString& solutionStep, int reachable, int points);
    void ResetResult();

    // The lists and the last solution step emptied (the group points too when asked); the
    // reachable points stay.
    void Clear(bool groupPoints);
    // The points spent, the group points and the last solution step emptied (a redisplay
    // counts them again as it replays the navigation list).
    void ClearCosts();
    // What a rendering for printing starts from: the points spent before the last restart,
    // and nothing else (the rendering counts the choices after it again, as a replay does).
    // This one keeps everything.
    TTDXSocraticState FreshCopy() const;

private:
    std::unique_ptr<TTDXSocNavigationList> m_navigation;
    std::unique_ptr<TTDXSocPointList> m_points;
    std::unique_ptr<QMap<QString, int>> m_groupPoints;
    int m_maxPoints = 0;
    QString m_lastSolutionStep;
};

} // namespace rir
