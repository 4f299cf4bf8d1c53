#include "problem/RIRSocratic.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRExpressionEngine.h"
#include "problem/RIRProblem.h"
#include "problem/RIRWindowManager.h"
#include "expr/RIRExprVariable.h"
#include "expr/RIRExpression.h"
#include "platform/Exception.h"
#include "richtext/XMLTree.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace rir {

int SocraticRound(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double Bound = 1e9;
    value = std::clamp(value, -Bound, Bound);
    const double floor = std::floor(value);
    const double diff = value - floor;
    double r = floor;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0))
        r = floor + 1.0;
    return int(r);
}

// ---------------------------------------------------------------- TTDXSocraticHint

TTDXSocraticHint::TTDXSocraticHint(TTDXSocraticData* data) : Data(data) {}

TTDXSocraticHint::~TTDXSocraticHint() = default;

void TTDXSocraticHint::ReadXML(const TDomElement& element)
{
    Text = element.getAttribute(u"text");
    Summary = element.getAttribute(u"summary");
    m_condition = element.getAttribute(u"cond");
    Nav = element.getAttribute(u"nav");
    Points = AttrToInt(element.getAttribute(u"points"), 0);
    Link = AttrToBool(element.getAttribute(u"link"), false);
    Group = element.getAttribute(u"group");
}

void TTDXSocraticHint::Assign(const TTDXSocraticHint& source)
{
    if (&source == this)
        return;
    Text = source.GetText();
    m_condition = source.m_condition;
    Nav = source.Nav;
    Points = source.GetRemainingPoints();
    Summary = source.GetSummary();
    Link = source.Link;
    Used = source.Used;
    Group = source.Group;
    Data = source.Data;
}

bool TTDXSocraticHint::IsConditionTrue() const
{
    if (m_condition.isEmpty())
        return true;
    TTDXProblem* problem = GetProblem();
    TTDXExpressionEngine* engine = problem ? problem->ExpressionEngine() : nullptr;
    if (!engine)
        return false;
    try {
        return engine->EvaluateCondition(*problem, m_condition, true);
    } catch (const std::exception& e) {
        // A condition that reads and names what the problem holds fails for the values drawn;
        // the load named the others.
        if (ConditionFault().isEmpty())
            problem->LogEvaluationMistake(QStringLiteral("%1, cond \"%2\"").arg(Label(), QuotedText(m_condition.trimmed())),
                                          e, QStringLiteral("the hint is not offered"));
        return false;
    } catch (...) {
        return false;
    }
}

QString TTDXSocraticHint::Label() const
{
    QString kind = QStringLiteral("hint");
    int index = 0;
    if (Data) {
        for (int i = 0; i < Data->HintCount(); ++i)
            if (Data->GetHint(i) == this)
                index = i;
        for (int i = 0; i < Data->IncHintCount(); ++i)
            if (Data->GetIncHint(i) == this) {
                kind = QStringLiteral("hintinc");
                index = i;
            }
    }
    const QString summary = GetSummary();
    const QString label = summary.isEmpty() ? QStringLiteral("%1 %2").arg(kind).arg(index + 1)
                                            : QStringLiteral("%1 \"%2\"").arg(kind, summary);
    return Data && Data->Step ? QStringLiteral("Step <%1>, %2").arg(Data->Step->Name(), label) : label;
}

QString TTDXSocraticHint::ConditionFault() const
{
    TTDXProblem* problem = GetProblem();
    if (!problem || m_condition.trimmed().isEmpty())
        return QString();
    TTDXExpression expression(problem);
    expression.EmptyIsZero = true;
    expression.SetText(m_condition);
    try {
        expression.Parse();
    } catch (const std::exception& e) {
        // One line, as the load log prints its lines.
        static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
        return exceptionText(e).replace(breaks, QStringLiteral(" "));
    }
    // Every object the condition names must exist.
    QStringList missing;
    const std::function<void(const TTDXExpr*)> walk = [&](const TTDXExpr* node) {
        if (!node)
            return;
        QString name;
        if (const auto* variable = dynamic_cast<const TTDXExprVariable*>(node))
            name = variable->name();
        else if (const auto* object = dynamic_cast<const TTDXExprObject*>(node))
            name = object->name();
        if (!name.isEmpty() && !problem->FindObject(name) && !missing.contains(name))
            missing << name;
        for (int i = 0; i < node->GetChildCount(); ++i)
            walk(node->GetChild(i));
    };
    walk(expression.Tree());
    if (missing.isEmpty())
        return QString();
    for (QString& name : missing)
        name = QStringLiteral("~") + name;
    return QStringLiteral("%1 names no object of the problem").arg(missing.join(QStringLiteral(", ")));
}

bool TTDXSocraticHint::LeadsNowhere() const
{
    if (Link || IsSolution() || Nav == TTDXSocraticState::RestartEntry)
        return false;
    TTDXProblem* problem = GetProblem();
    return !problem || !problem->FindStep(Nav);
}

bool TTDXSocraticHint::IsSolution() const
{
    return Data && Data->SolutionHint() == this;
}

TTDXProblem* TTDXSocraticHint::GetProblem() const
{
    return Data && Data->Step ? Data->Step->GetProblem() : nullptr;
}

QString TTDXSocraticHint::GetText() const
{
    if (IsSolution() && Text.isEmpty())
        return QStringLiteral("Show the complete solution");
    return Text;
}

QString TTDXSocraticHint::GetSummary() const
{
    QString s = Summary.isEmpty() ? Text : Summary;
    if (s.isEmpty() && IsSolution())
        s = QStringLiteral("Solution");
    return s;
}

int TTDXSocraticHint::GetRemainingPoints() const
{
    int p = Points;
    if (!Group.isEmpty()) {
        if (TTDXProblem* problem = GetProblem())
            p -= problem->GetGroupPoints(Group);
    }
    return std::max(0, p);
}

int TTDXSocraticHint::GetPoints() const
{
    TTDXProblem* problem = GetProblem();
    if (!problem)
        return std::max(0, Points);
    // A group never costs more than its dearest hint: each of its hints costs what the group
    // was not charged yet.
    long long p = SocraticRound(double(Points) * problem->PointMultiplier);
    if (!Group.isEmpty())
        p -= problem->GetGroupPoints(Group);
    if (IsSolution() && Data && Data->GetSolutionStep())
        p = std::min<long long>(p, problem->SocraticMaxPoints());
    p = std::min<long long>(p, problem->GetRemainingPoints());
    return int(std::max(0LL, p));
}

QString TTDXSocraticHint::ChoiceText(int points) const
{
    const QString summary = xmltext::encodeText(GetSummary());
    QString text = QStringLiteral("<rvxml><document><text textstyle=\"HintHeader\" parastyle=\"HintHeader\">") + summary
        + u'(' + numtext::formatInt(points) + QStringLiteral(" points)") + QStringLiteral("</text>");
    if (Link)
        text += QStringLiteral("<text textstyle=\"_Hyperlink\" hint=\"") + xmltext::encodeAttrValue(Nav)
            + QStringLiteral("\">") + summary + QStringLiteral("</text>");
    return text + QStringLiteral("</document></rvxml>");
}

namespace {

// The solution hint of a step that has no solution step finishes the step itself.
bool solvesInStep(const TTDXSocraticHint& hint)
{
    return hint.IsSolution() && hint.Data && !hint.Data->GetSolutionStep();
}

} // namespace

int TTDXSocraticHint::charge(TTDXProblem& problem)
{
    const int pts = GetPoints();
    if (!Group.isEmpty())
        problem.AddGroupPoints(Group, pts);
    problem.AddSocraticPoints(GetText(), pts);
    problem.AddSocraticNavigation(solvesInStep(*this) ? TTDXSocraticState::SolutionEntry : Nav);
    return pts;
}

void TTDXSocraticHint::Choose()
{
    TTDXProblem* problem = GetProblem();
    if (!problem || LeadsNowhere())
        return;
    const int pts = charge(*problem);
    problem->StoreResponses();
    const QString text = ChoiceText(pts);
    if (Link) {
        problem->ShowHintText(text, pts);
        Used = true;
        Charged = pts;
    } else if (solvesInStep(*this)) {
        problem->SolveSocraticStep(text, pts);
    } else {
        problem->NavigateSocratic(Nav, pts, text, IsSolution());
    }
}

void TTDXSocraticHint::RenderChoice(TCustomRichView* view)
{
    TTDXProblem* problem = GetProblem();
    if (!problem || LeadsNowhere())
        return;
    const int pts = charge(*problem);
    const QString text = ChoiceText(pts);
    if (Link || solvesInStep(*this)) {
        problem->RenderHintText(view, text, pts);
        if (Link && !problem->Printing) {
            Used = true;
            Charged = pts;
        }
    } else {
        problem->RenderSocraticNavigation(view, Nav, text, IsSolution(), pts);
    }
}

// ---------------------------------------------------------------- TTDXSocraticData

TTDXSocraticData::TTDXSocraticData(TTDXStep* step)
    : Step(step), m_extraHint(std::make_unique<TTDXSocraticHint>(this)),
      m_solutionHint(std::make_unique<TTDXSocraticHint>(this))
{
    m_solutionHint->Points = 100;
}

TTDXSocraticData::~TTDXSocraticData() = default;

void TTDXSocraticData::ReadXML(const TDomElement& element)
{
    NavTo = element.getAttribute(u"navto");
    if (Step && ascii::equal(NavTo, Step->Name()))
        NavTo.clear();
    m_solutionHint->Points = AttrToInt(element.getAttribute(u"solnpts"), 100);
    m_solutionHint->Nav = element.getAttribute(u"solnstep");
    m_solutionHint->Text = element.getAttribute(u"solntext");
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement())
            continue;
        const bool hint = ascii::equal(child.name(), u"hint");
        const bool incHint = !hint && ascii::equal(child.name(), u"hintinc");
        if (!hint && !incHint)
            continue;
        if (HintCount() + IncHintCount() >= MaxHints) {
            if (TTDXProblem* problem = Step ? Step->GetProblem() : nullptr)
                problem->LogWarning(QStringLiteral("Step <%1> has more than %2 hints; the rest are not read.")
                                        .arg(Step->Name(), numtext::formatInt(MaxHints)));
            break;
        }
        (hint ? AddHint(-1) : AddIncHint(-1))->ReadXML(child);
    }
}

namespace {
TTDXSocraticHint* addTo(std::vector<std::unique_ptr<TTDXSocraticHint>>& list, TTDXSocraticData* data, int index)
{
    auto hint = std::make_unique<TTDXSocraticHint>(data);
    TTDXSocraticHint* raw = hint.get();
    if (index < 0 || size_t(index) >= list.size())
        list.push_back(std::move(hint));
    else
        list.insert(list.begin() + index, std::move(hint));
    return raw;
}
} // namespace

TTDXSocraticHint* TTDXSocraticData::AddHint(int index)
{
    return addTo(m_hints, this, index);
}

TTDXSocraticHint* TTDXSocraticData::AddIncHint(int index)
{
    return addTo(m_incHints, this, index);
}

TTDXSocraticHint* TTDXSocraticData::FindHint(const QString& nav) const
{
    for (const auto& h : m_hints)
        if (ascii::equal(h->Nav, nav))
            return h.get();
    for (const auto& h : m_incHints)
        if (ascii::equal(h->Nav, nav))
            return h.get();
    if (ascii::equal(m_extraHint->Nav, nav))
        return m_extraHint.get();
    if (ascii::equal(m_solutionHint->Nav, nav) || nav == TTDXSocraticState::SolutionEntry)
        return m_solutionHint.get();
    return nullptr;
}

TTDXElement* TTDXSocraticData::GetSolutionStep() const
{
    TTDXProblem* problem = Step ? Step->GetProblem() : nullptr;
    return problem ? problem->FindStep(m_solutionHint->Nav) : nullptr;
}

QString TTDXSocraticData::NextStepName() const
{
    TTDXProblem* problem = Step ? Step->GetProblem() : nullptr;
    return problem && problem->FindStep(NavTo) ? NavTo : QString();
}

void TTDXSocraticData::ResetHints()
{
    for (const auto* list : {&m_hints, &m_incHints})
        for (const auto& h : *list) {
            h->Used = false;
            h->Charged = 0;
        }
}

bool TTDXSocraticData::IsSocraticEnd() const
{
    if (!m_hints.empty() || !Step || Step->HasInputs)
        return false;
    const QString next = NextStepName();
    return next.isEmpty() || ascii::equal(next, Step->Name());
}

} // namespace rir
