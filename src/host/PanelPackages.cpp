// The problem panel's content packages: a ZIP with a manifest naming the exercise, its
// guided solution and its sample problem, the media beside it and its book reference.
#include "host/PackageManifest.h"
#include "host/RIRProblemPanelBase.h"

#include "platform/Exception.h"
#include "platform/zip/ZipArchive.h"
#include "problem/ContentOrigin.h"
#include "problem/RIRProblem.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QScopedValueRollback>
#include <QtGlobal>

#include <utility>

namespace rir {

namespace {

QString tempPrefix()
{
    return QStringLiteral("rir");
}

// Deletes the file when the scope ends, whatever happens.
class RemoveFileScope {
public:
    explicit RemoveFileScope(QString name) : m_name(std::move(name)) {}
    ~RemoveFileScope()
    {
        if (!m_name.isEmpty())
            QFile::remove(m_name);
    }

private:
    QString m_name;
};

} // namespace

bool TTDXProblemPanelBase::ReadManifest(const zip::ZipArchive& zip)
{
    BookRef.clear();
    ExerciseMember.clear();
    GuidedMember.clear();
    SampleMember.clear();
    MediaGroups.clear();
    if (m_problem)
        m_problem->BookRef.clear();
    TPackageManifest manifest;
    QString why;
    if (!TPackageManifestReader::Read(zip, manifest, &why)) {
        LastPackageError = QStringLiteral("The package has no valid manifest: %1.").arg(why);
        return false;
    }
    ExerciseMember = manifest.ExerciseMember;
    GuidedMember = manifest.GuidedMember;
    SampleMember = manifest.SampleMember;
    MediaGroups = std::move(manifest.MediaGroups);
    BookRef = manifest.Correlation;
    if (m_problem)
        m_problem->BookRef = manifest.BookRef;
    return true;
}

void TTDXProblemPanelBase::LoadPackageMember(const zip::ZipArchive& zip, const QString& member,
                                             const QString& packageFile)
{
    if (member.isEmpty())
        throw zip::EZipError(QStringLiteral("The package names no exercise."));
    const QString file = zip.extractToTempFile(member, tempPrefix());
    RemoveFileScope remove(file);
    // The member reads the files its text names beside the package.
    contentorigin::Note(file, contentorigin::Of(packageFile));
    m_problem->LoadFromFile(file);
    m_problem->SourceId = member;
}

bool TTDXProblemPanelBase::OpenPackage(const QString& fileName)
{
    LastPackageError.clear();
    if (!zip::ZipArchive::looksLikeZip(fileName))
        return false;
    try {
        const auto zip = zip::ZipArchive::openFile(fileName);
        if (zip->entryCount() == 0)
            LastPackageError = QStringLiteral("The package holds no members.");
        else if (ReadManifest(*zip)) {
            LoadPackageMember(*zip, ExerciseMember, fileName);
            return true;
        }
    } catch (const std::exception& e) {
        const auto* ours = dynamic_cast<const Exception*>(&e);
        LastPackageError = ours ? ours->message() : QString::fromUtf8(e.what());
    }
    // Named as the content was given (a copy fetched to a temporary file is no name of it).
    qWarning("Content package %s refused: %s", qUtf8Printable(ContentAddress.isEmpty() ? fileName : ContentAddress),
             qUtf8Printable(LastPackageError));
    return false;
}

int TTDXProblemPanelBase::GetMediaCount(const QString& contentType) const
{
    const TTDXMediaGroup* group = FindMediaGroup(MediaGroups, contentType);
    return group ? int(group->Entries.size()) : 0;
}

QString TTDXProblemPanelBase::GetMedia(const QString& contentType, int index) const
{
    const TTDXMediaGroup* group = FindMediaGroup(MediaGroups, contentType);
    if (!group)
        return QString();
    if (index < 0 || index >= group->Entries.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return group->Entries[index];
}

QString TTDXProblemPanelBase::extractMember(const QString& member) const
{
    const auto zip = zip::ZipArchive::openFile(ContentFile);
    const QString file = zip->extractToTempFile(member, tempPrefix());
    contentorigin::Note(file, contentorigin::Of(ContentFile));
    return file;
}

bool TTDXProblemPanelBase::OpenExercise()
{
    // An item that could not be shown has no exercise of its own to open (nor one of the
    // item shown before).
    if (!m_problem && CurrentIndex >= 0 && CurrentIndex < ItemCount())
        throw Exception(QStringLiteral("There is no exercise to open: %1")
                            .arg(LoadError.isEmpty() ? itemFailureName(CurrentIndex) + QStringLiteral(" could not be shown.")
                                                     : LoadError));
    if (ExerciseMember.isEmpty())
        return true;
    // The state of the problem shown goes (the exercise loaded again, or its guided solution):
    // what the student did that the server lacks is stored first; it stops there when that
    // store fails.
    if (!storeBeforeLettingGo(false))
        return false;
    // A test item's exercise stays in its slot while its guided solution shows: it comes back
    // as the student left it, the answer as it stands.
    if (TestMode && m_problem && m_problem->IsItemView() && CurrentIndex >= 0
        && CurrentIndex < int(ItemProblems.size()) && ItemProblems[size_t(CurrentIndex)]) {
        ShowTestItem();
        return true;
    }
    // After a guided solution a homework exercise comes back without its stored review data.
    const QScopedValueRollback suspend(m_suspendReviewData,
                                       m_suspendReviewData || (HomeworkMode && GuidedSolutionActive));
    GuidedSolutionActive = false;
    if (HomeworkMode && CurrentIndex >= 0 && CurrentIndex < int(ItemPackages.size()) && ItemPackages[size_t(CurrentIndex)])
        ItemPackages[size_t(CurrentIndex)]->GuidedSolutionActive = false;
    const QString file = extractMember(ExerciseMember);
    RemoveFileScope remove(file);
    ClearDisplay();
    // The exercise comes back as a problem of its own in place of a guided solution, a
    // problem of the current item as the guided solution was (its values' mode kept).
    if (!m_problem || m_problem->ProblemType == rirGuidedSolution) {
        std::unique_ptr<TTDXProblem> back = CreateItemProblem();
        if (m_problem) {
            back->UsingInitialValues = m_problem->UsingInitialValues;
            back->ShareRecord(m_problem->SharedRecord());
        }
        replaceCurrentProblem(std::move(back));
    }
    m_problem->SetStyleSheet(GetStyleSheet());
    m_problem->SourceId = ExerciseMember;
    m_problem->LoadFromFile(file);
    AfterLoadProblem();
    return true;
}

bool TTDXProblemPanelBase::OpenGuidedSolution()
{
    if (GuidedMember.isEmpty() || GuidedSolutionActive)
        return true;
    const QString file = extractMember(GuidedMember);
    RemoveFileScope remove(file);
    return LoadGuidedSolutionFile(file);
}

bool TTDXProblemPanelBase::LoadGuidedSolutionFile(const QString& file, bool hostsLoad)
{
    if (!m_problem)
        throw Exception(QStringLiteral("There is no exercise to open a guided solution for."));
    // The exercise's state goes (its problem, or its version in a homework): what the student
    // did there that the server lacks is stored first (a test's answer as it stands); a host's
    // load goes on where that store failed, the item keeping what it lacks.
    const QPointer<QObject> alive(this);
    if (!storeBeforeLettingGo(hostsLoad, true) && (!hostsLoad || !alive))
        return false;
    TTDXProblem* exercise = m_problem;
    if (!exercise)
        throw Exception(QStringLiteral("There is no exercise to open a guided solution for."));
    if (HomeworkMode && exercise->HomeworkReviewMode)
        exercise->RegenerateValues();
    std::unique_ptr<TTDXProblem> guided = CreateItemProblem();
    guided->SourceId = GuidedMember;
    guided->BookRef = exercise->BookRef;
    guided->LoadFromFile(file);
    guided->ProblemType = rirGuidedSolution;
    guided->Import(exercise);
    // A view of the item: what the item keeps stays kept through it.
    guided->ShareRecord(exercise->SharedRecord());
    // The exercise starts a new version: reloaded with new values, and its not-complete
    // result posted (its finished version is not posted again as wrong); a post of it that
    // fails stays with the item, and the road says so. It may be gone afterwards: nothing
    // reads it from here on.
    const quint64 stoppedBefore = m_roadsStopped;
    const bool versionPosted = !HomeworkMode || startNewVersion();
    if (!alive)
        return false;
    exercise = nullptr;
    // The guided solution takes the exercise's place, also in its item's cache slot; in a
    // test the exercise stays there (the item's answer is the question as it stands).
    ClearDisplay();
    TTDXProblem* const view = guided.get();
    if (TestMode)
        showProblem(view, std::move(guided));
    else if (replaceCurrentProblem(std::move(guided)) && CurrentIndex < int(ItemPackages.size())
             && ItemPackages[size_t(CurrentIndex)])
        ItemPackages[size_t(CurrentIndex)]->GuidedSolutionActive = true;
    GuidedSolutionActive = true;
    AfterLoadProblem();
    if (!versionPosted && m_roadsStopped == stoppedBefore && !hostsLoad)
        ++m_roadsStopped;
    return versionPosted;
}

bool TTDXProblemPanelBase::replaceCurrentProblem(std::unique_ptr<TTDXProblem> problem)
{
    TTDXProblem* const shown = problem.get();
    const int slot = CurrentIndex;
    const bool inSlot =
        m_problem && slot >= 0 && slot < int(ItemProblems.size()) && ItemProblems[size_t(slot)].get() == m_problem;
    if (!inSlot) {
        showProblem(shown, std::move(problem));
        return false;
    }
    // The item's problem before goes once the tools follow the new one.
    const std::unique_ptr<TTDXProblem> before = std::exchange(ItemProblems[size_t(slot)], std::move(problem));
    showProblem(shown, nullptr);
    return true;
}

void TTDXProblemPanelBase::OpenSampleProblem(const QString& title)
{
    if (SampleMember.isEmpty())
        return;
    const QString file = extractMember(SampleMember);
    RemoveFileScope remove(file);
    ShowSampleProblemFile(file, title);
}

void TTDXProblemPanelBase::ShowSampleProblemFile(const QString& file, const QString& title)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the sample problem ") + file);
    QBuffer buffer;
    buffer.setData(f.readAll());
    buffer.open(QIODevice::ReadOnly);
    // Read from memory, it reads the files its text names where the file would.
    buffer.setProperty("contentFile", file);
    ShowSampleProblem(buffer, title);
}

void TTDXProblemPanelBase::SampleWindowClosed()
{
    if (m_problem)
        m_problem->FocusFirstInput();
}

void TTDXProblemPanelBase::LoadProblemStream(QIODevice& stream, bool test, bool homework, int mode, int index)
{
    ClearDisplay();
    if (!m_problem)
        SetProblem(CreateProblem());
    m_problem->SetStyleSheet(GetStyleSheet());
    TestMode = test;
    HomeworkMode = homework;
    m_problem->TestMode = test;
    m_problem->HomeworkMode = homework;
    GuidedSolutionActive = false;
    m_problem->LoadFromStream(stream);
    if (mode != -1)
        m_problem->UsingInitialValues = TTDXUsingInitialValues(mode);
    if (index != -1)
        m_problem->InitialValueIndex = index;
    AfterLoadProblem();
}

} // namespace rir
