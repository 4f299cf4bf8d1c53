// Review data: how far a student got in a problem and what the student answered, written as a
// "kvxreviewdata" document and read back into a freshly loaded problem.
#include "problem/RIRProblem.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRController.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRWindowManager.h"
#include "problem/XMLFormat.h"
#include "utils/KvStrUtils.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rir {

namespace {
const QString RootName = QStringLiteral("kvxreviewdata");
// Most navigation entries one document may hold; the rest are not read.
constexpr int MaxNavigationEntries = 10000;

// The points spent up to the last restart (noted in the points list under the restart's name).
int spentBeforeRestart(const TTDXSocPointList* points)
{
    if (!points)
        return 0;
    long long spent = 0, before = 0;
    for (const auto& p : *points) {
        spent += p->Points;
        if (p->Name == TTDXSocraticState::RestartEntry)
            before = spent;
    }
    return int(std::clamp<long long>(before, 0, std::numeric_limits<int>::max()));
}
} // namespace

TTDXProblemState TTDXProblem::StoredState() const
{
    return TTDXProblemState(NameIndex(m_storedState, StateNames(), psNotStarted));
}

void TTDXProblem::GetReviewDataText(QString& text)
{
    text = QString::fromUtf8(GetReviewDataBytes());
}

QByteArray TTDXProblem::GetReviewDataBytes()
{
    // Review data read (whole, in part or refused) are written back as the bytes that were read
    // (never decoded and written again, their time stamp kept) while nothing changed since the
    // display.
    if (KeepsSavedWork())
        return m_reviewDataRead;
    return reviewDataText(true).toUtf8();
}

bool TTDXProblem::KeepsSavedWork()
{
    return (m_reviewDataRefused || !m_reviewDataRead.isEmpty()) && !m_reviewDataShown.isEmpty() && reviewDataText(false) == m_reviewDataShown;
}

void TTDXProblem::MarkSavedWorkNotFetched(const QString& reason)
{
    m_reviewDataLoaded = false;
    m_reviewDataRead.clear();
    m_reviewDataRefused = true;
    m_reviewDataShown.clear();
    m_savedWorkNotFetched = true;
    m_savedWorkReason = reason;
}

void TTDXProblem::noteReviewDataShown()
{
    if ((m_reviewDataRefused || !m_reviewDataRead.isEmpty()) && m_reviewDataShown.isEmpty())
        m_reviewDataShown = reviewDataText(false);
}

void TTDXProblem::refuseReviewData(const QString& reason)
{
    m_reviewDataRefused = true;
    LogBoundReached(reason);
}

QString TTDXProblem::reviewDataText(bool withTime)
{
    xml::XmlDocument doc(RootName);
    xml::XmlNode& root = *doc.documentElement();
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    if (withTime)
        root.setAttribute(QStringLiteral("time"), DateTimeToUtcText(QDateTime::currentDateTime()));
    if (!PlayerVersion.isEmpty())
        root.setAttribute(QStringLiteral("player"), EditionWord() + u'_' + PlayerVersion);
    if (SICommaFormatting)
        root.setAttribute(QStringLiteral("usesi"), QStringLiteral("1"));
    if (!TestMode) {
        // A problem not shown whole is not complete (its result says so too): its saved work
        // has it paused at the step it reached, from where the student goes on.
        const TTDXProblemState state = m_state == psComplete && m_stepNotShown ? psPaused : m_state;
        root.setAttribute(QStringLiteral("state"), StateNames().at(state));
        if (Attempted)
            root.setAttribute(QStringLiteral("attempted"), QStringLiteral("1"));
        if (m_currentStep)
            root.setAttribute(QStringLiteral("step"), state == psComplete ? QStringLiteral("$$$") : m_currentStep->Name());
        if (state == psWaitingInput)
            root.setAttribute(QStringLiteral("tries"), numtext::formatInt(Tries));
    }
    if (!SourceId.isEmpty())
        root.setAttribute(QStringLiteral("srcid"), SourceId);
    if (ProblemType == rirSocraticEx) {
        root.setAttribute(QStringLiteral("socmaxpoints"), numtext::formatInt(m_socratic.MaxPoints()));
        root.setAttribute(QStringLiteral("soclastsolstep"), m_socratic.LastSolutionStep());
        root.setAttribute(QStringLiteral("socpointmult"), numtext::formatGeneral(PointMultiplier));
        // What the student spent before starting over: the navigation list below holds only
        // the choices after the last restart.
        if (const int spent = spentBeforeRestart(m_socratic.Points()); spent > 0)
            root.setAttribute(QStringLiteral("socrestartpoints"), numtext::formatInt(spent));
        if (const TTDXSocNavigationList* navigation = m_socratic.Navigation()) {
            xml::XmlNode* steps = root.appendElement(QStringLiteral("socraticsteps"));
            for (const auto& entry : *navigation)
                steps->appendElement(QStringLiteral("socstep"))->setAttribute(QStringLiteral("navto"), entry->Target);
        }
    }
    m_objectManager->WriteReviewData(root);
    const QByteArray bytes = ReviewFormat ? ReviewFormat->WriteDocumentToBytes(doc) : doc.toBytes();
    return QString::fromUtf8(bytes);
}

void TTDXProblem::LoadReviewDataFromFile(const QString& fileName)
{
    m_reviewDataLoaded = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadReviewDataFromStream(file);
}

void TTDXProblem::LoadReviewDataFromStream(QIODevice& stream)
{
    m_reviewDataLoaded = false;
    QByteArray bytes = stream.read(MaxReviewDataBytes + 1);
    // Review data past the limit are not read, but kept whole to be written back.
    if (bytes.size() > MaxReviewDataBytes)
        bytes += stream.readAll();
    LoadReviewDataFromBytes(bytes);
}

void TTDXProblem::LoadReviewDataFromBytes(const QByteArray& bytes)
{
    m_reviewDataLoaded = false;
    m_savedWorkNotFetched = false;
    m_savedWorkReason.clear();
    // Nothing at all is nothing saved (a student who has not begun): no data to refuse.
    if (bytes.isEmpty()) {
        m_reviewDataRead.clear();
        m_reviewDataRefused = false;
        m_reviewDataShown.clear();
    } else {
        readReviewData(bytes);
    }
    // A socratic homework problem without review data draws its first values as its
    // initial-value setting says (not when reading raised: the host reports that first).
    if (ProblemType == rirSocraticEx && HomeworkMode && !m_reviewDataLoaded)
        UsingInitialValues = RandomInitialValues ? rirRandomInitialValues : rirDefaultInitialValues;
}

void TTDXProblem::readReviewData(const QByteArray& bytes)
{
    m_reviewDataRead = bytes;
    m_reviewDataRefused = false;
    m_reviewDataShown.clear();
    const QString kept = QStringLiteral(" They are kept as they were saved.");
    if (bytes.size() > MaxReviewDataBytes) {
        const QString text = QStringLiteral("Review data larger than %1 bytes are not read.")
                                 .arg(numtext::formatInt(MaxReviewDataBytes));
        ShowError(text);
        m_savedWorkReason = text;
        refuseReviewData(text + kept);
        throw Exception(text);
    }
    std::unique_ptr<xml::XmlDocument> doc;
    try {
        xml::XmlParser parser;
        parser.setMaxInputSize(MaxReviewDataBytes);
        doc = parser.parse(bytes);
    } catch (const Exception& e) {
        ShowError(QStringLiteral("Review data cannot be read: ") + e.message());
        m_savedWorkReason = QStringLiteral("Review data cannot be read: ") + e.message();
        refuseReviewData(QStringLiteral("Review data cannot be read: ") + e.message() + u'.' + kept);
        throw;
    }
    const xml::XmlNode* root = doc->documentElement();
    if (!root || !ascii::equal(root->name(), RootName)) {
        ShowError(QStringLiteral("Review data ignored: the root element is not %1.").arg(RootName));
        m_savedWorkReason = QStringLiteral("Review data ignored: the root element is not %1.").arg(RootName);
        refuseReviewData(QStringLiteral("Review data ignored: the root element is not %1.").arg(RootName) + kept);
        return;
    }

    if (!m_objectManager->ReadReviewData(*root))
        m_reviewDataRefused = true;
    m_storedStepName = root->getAttribute(u"step");
    m_storedTries = std::max(0, AttrToInt(root->getAttribute(u"tries"), 0));
    m_storedState = StateNames().at(NameIndex(root->getAttribute(u"state"), StateNames(), psNotStarted));
    Attempted = AttrToBool(root->getAttribute(u"attempted"), false);
    if (!TestMode && m_storedStepName.isEmpty() && StoredState() != psNotStarted)
        ShowError(QStringLiteral("Review data name no step; the problem starts at its first step."));
    else if (!m_storedStepName.isEmpty() && m_storedStepName != u"$$$" && !FindStep(m_storedStepName))
        ShowError(QStringLiteral("Review data name the step <%1>, which does not exist.").arg(m_storedStepName));

    if (m_unroll && HomeworkMode && StoredState() != psComplete && m_controller->ActionCount() > 0) {
        if (auto* display = dynamic_cast<TTDXDisplayAction*>(m_controller->GetAction(m_controller->ActionCount() - 1)))
            m_storedStepName = display->StepName;
    }
    if (ProblemType == rirSocraticEx) {
        const double multiplier = AttrToFloat(root->getAttribute(u"socpointmult"), 1.0);
        if (std::isfinite(multiplier) && multiplier >= 0)
            PointMultiplier = multiplier;
        else
            ShowError(QStringLiteral("Review data ignored: the point multiplier %1 is not usable.")
                          .arg(root->getAttribute(u"socpointmult")));
        // Counted as one entry under the restart's name, as a restart notes it.
        const int spent = AttrToInt(root->getAttribute(u"socrestartpoints"), 0);
        if (spent > 0) {
            ClearSocraticPoints();
            AddSocraticPoints(TTDXSocraticState::RestartEntry, spent);
        }
    }
    for (const xml::XmlNode* steps : root->childElementsIgnoreCase(u"socraticsteps")) {
        m_socratic.StartNavigation();
        int read = 0;
        for (const xml::XmlNode* entry : steps->childElementsIgnoreCase(u"socstep")) {
            if (read++ >= MaxNavigationEntries) {
                const QString text = QStringLiteral("Review data hold more than %1 socratic steps; the rest are ignored.")
                                         .arg(numtext::formatInt(MaxNavigationEntries));
                ShowError(text);
                refuseReviewData(QStringLiteral("Review data hold more than %1 socratic steps; only the first %1 are "
                                                "replayed.")
                                     .arg(numtext::formatInt(MaxNavigationEntries))
                                 + kept);
                break;
            }
            AddSocraticNavigation(entry->getAttribute(u"navto"));
        }
    }
    m_reviewDataLoaded = true;
}

} // namespace rir
