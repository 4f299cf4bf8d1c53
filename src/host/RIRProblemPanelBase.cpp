#include "host/RIRProblemPanelBase.h"
#include "platform/printing/PagePicture.h"

#include "host/FormVarList.h"
#include "host/RIRFactory.h"
#include "platform/Exception.h"
#include "platform/LogCaught.h"
#include "platform/ui/UiService.h"
#include "problem/LoadNumber.h"
#include "problem/RIRProblem.h"
#include "problem/XMLFormat.h"
#include "utils/KvStrUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QLayout>
#include <QPushButton>

#include <cmath>
#include <utility>

namespace rir {

namespace {

// The problem's load log on the panel for the host's log: the lines of the load as the
// property "loadLog" (those said after it went to the error output) and the load they belong
// to as "loadLogId", so that a host shows each line once per load.
void publishLoadLog(QWidget& panel, TTDXProblem& problem)
{
    panel.setProperty("loadLogId", QVariant::fromValue<qulonglong>(LoadNumber(problem)));
    panel.setProperty("loadLog", problem.LoadNotes());
}

QString errorPageText()
{
    return QStringLiteral(
        "An error occurred while loading this exercise.  Please click below to try loading it again. You can also "
        "work on other exercises and return to this one later.\r\n\r\nIf the exercise does not load after several "
        "attempts, please note the date and time you are attempting the exercise and report this to your "
        "instructor along with the assignment name and exercise number.");
}

QString messageOf(const std::exception& e)
{
    if (auto* r = dynamic_cast<const Exception*>(&e))
        return r->message();
    return QString::fromUtf8(e.what());
}

// Sets a flag for the life of the object and puts the old value back.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

// ---- TTDXExerciseInfo ----

bool TTDXExerciseInfo::IsFullCredit() const
{
    const double tol = std::max(std::min(std::abs(LastCorrect), std::abs(double(Points))) * 1e-12, 1e-12);
    return std::abs(LastCorrect - Points) <= tol;
}

bool TTDXExerciseInfo::IsZeroScore() const
{
    return std::abs(LastCorrect) <= 1e-12;
}

QString TTDXExerciseInfo::GetCaption() const
{
    if (!Title.isEmpty())
        return CutText(Title, MaxShownTitle);
    if (!IdAlias.isEmpty())
        return CutText(IdAlias, MaxShownTitle);
    return QString::number(Id);
}

QString TTDXExerciseInfo::GetHintText() const
{
    if (!FullTitle.isEmpty())
        return CutText(FullTitle, MaxShownTitle);
    return GetCaption();
}

QString TTDXExerciseInfo::NamingTitle() const
{
    return CutText(!Title.isEmpty() ? Title : IdAlias, MaxNamingTitle);
}

TTDXProblemInfo::~TTDXProblemInfo()
{
    if (!ContentFile.isEmpty())
        QFile::remove(ContentFile);
}

// ---- construction ----

TTDXProblemPanelBase::TTDXProblemPanelBase(QWidget* parent) : QWidget(parent)
{
    {
        FlagScope creating(m_creating);
        resize(637, 400);
        DisplayPanel = this;
        SetProblem(CreateProblem());
        SetProcessPrinterLandscape(true);
    }
    UpdateAll();
}

TTDXProblemPanelBase::~TTDXProblemPanelBase()
{
    showProblem(nullptr, nullptr);
    freeItemCaches();
    if (!m_listFile.isEmpty())
        QFile::remove(m_listFile);
}

std::unique_ptr<TTDXProblem> TTDXProblemPanelBase::CreateProblem()
{
    auto p = std::make_unique<TTDXProblem>();
    p->OnChange = [this](TTDXProblem*) { problemChanged(); };
    p->OnLinkClicked = [this](TTDXProblem*, const QString& name, const QString& text) { FireLinkClicked(name, text); };
    p->OnDetourRequest = [this](TTDXProblem*, const QString& step) { RequestDetour(step); };
    p->OnGraphHelp = [this](TTDXProblem*) {
        if (OnGraphHelpCallback)
            OnGraphHelpCallback(this);
    };
    p->PreviewTestItem = PreviewTestItem;
    p->RandomInitialValues = RandomInitialValues;
    p->AggressiveRecording = AggressiveRecording;
    p->PlayerVersion = VersionText;
    p->SICommaFormatting = UseSI;
    p->SICommaDecimal = SICommaDecimal;
    if (!Pondrel.isEmpty())
        p->Pondrel = Pondrel;
    if (ControlRef)
        p->AXControl = ControlRef;
    p->SetStyleSheet(GetStyleSheet());
    p->ReviewFormat = &reviewFormat();
    return p;
}

std::unique_ptr<TRVStyle> TTDXProblemPanelBase::CreateStyleSheet()
{
    return TTDXFactory::instance().CreateStyleSheet();
}

const TRVStyle& TTDXProblemPanelBase::GetStyleSheet()
{
    if (!m_styleSheet)
        m_styleSheet = CreateStyleSheet();
    return *m_styleSheet;
}

TXMLFormat& TTDXProblemPanelBase::reviewFormat()
{
    if (!m_reviewFormat)
        m_reviewFormat = TXMLFormat::CreateReviewDataFormat();
    return *m_reviewFormat;
}

void TTDXProblemPanelBase::SetProblem(std::unique_ptr<TTDXProblem> problem)
{
    TTDXProblem* const shown = problem.get();
    showProblem(shown, std::move(problem));
}

void TTDXProblemPanelBase::showProblem(TTDXProblem* shown, std::unique_ptr<TTDXProblem> own)
{
    // A problem left for another (an item kept for later) takes its popups with it: the
    // feedback popup and the graph interactions window of the item left do not stand over the
    // one shown. A print shows its items in turn and then the student's problem as it was.
    if (m_problem && m_problem != shown && !Printing) {
        m_problem->ClosePopup();
        m_problem->FreeInteractionWindow();
        // Nor does it keep what was decoded of its pictures (a test's or a homework's item
        // stays in its slot): they are decoded again when it shows again.
        m_problem->LetGoOfDecodedPictures();
    }
    // The problem kept before goes last, when nothing points at it any more.
    const std::unique_ptr<TTDXProblem> before = std::exchange(m_ownProblem, std::move(own));
    m_problem = shown;
    toolsFollowProblem();
}

// ---- switches reaching the problem ----

void TTDXProblemPanelBase::SetPrintSwitch(bool TTDXProblemPanelBase::*which, bool value)
{
    const bool changed = this->*which != value;
    this->*which = value;
    // Not while the panel is being built, loads or prints: it arranges itself once that is over.
    if (changed)
        UpdateAll();
}

void TTDXProblemPanelBase::SetPreviewTestItem(bool on)
{
    PreviewTestItem = on;
    if (m_problem)
        m_problem->PreviewTestItem = on;
}

void TTDXProblemPanelBase::SetRandomInitialValues(bool on)
{
    RandomInitialValues = on;
    if (m_problem)
        m_problem->RandomInitialValues = on;
}

void TTDXProblemPanelBase::SetAggressiveRecording(bool on)
{
    AggressiveRecording = on;
    if (m_problem)
        m_problem->AggressiveRecording = on;
}

void TTDXProblemPanelBase::SetSICommaFormatting(bool on)
{
    UseSI = on;
    if (m_problem)
        m_problem->SICommaFormatting = on;
    SetSICommaDecimal(false);
}

void TTDXProblemPanelBase::SetSICommaDecimal(bool on)
{
    SICommaDecimal = on;
    if (m_problem)
        m_problem->SICommaDecimal = on;
}

void TTDXProblemPanelBase::SetPondrel(const QString& url)
{
    Pondrel = url;
    if (m_problem && !url.isEmpty())
        m_problem->Pondrel = url;
}

void TTDXProblemPanelBase::SetControlRef(QObject* control)
{
    ControlRef = control;
    if (m_problem && control)
        m_problem->AXControl = control;
}

// ---- records ----

const TTDXExerciseInfo& TTDXProblemPanelBase::GetItem(int index) const
{
    if (Items.empty()) {
        auto& single = const_cast<TTDXExerciseInfo&>(m_single);
        single = TTDXExerciseInfo();
        single.Id = index + 1;
        return m_single;
    }
    if (index < 0 || index >= ItemCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return Items[size_t(index)];
}

// ---- the cycle ----

void TTDXProblemPanelBase::takeFocus()
{
    // Tab reaches the panel; a click on no control does not take the keyboard from where the
    // student types (the bar's buttons give it to the panel themselves).
    if (focusPolicy() == Qt::NoFocus)
        setFocusPolicy(Qt::TabFocus);
    if (isEnabled() && isVisible())
        setFocus();
}

void TTDXProblemPanelBase::ClearDisplay()
{
    takeFocus();
    m_tryAgain = nullptr;
    m_errorPage = nullptr;
    // What was shown goes; windows the panel owns (the variable window) stay open.
    const auto children = DisplayPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children)
        if (!w->isWindow())
            delete w;
    delete DisplayPanel->layout();
}

QString TTDXProblemPanelBase::BusyRefusal(const TTDXProblem* problem)
{
    if (!problem || !problem->Busy())
        return QString();
    // The words of the problem's own refusal of a load.
    if (problem->Activity() == TTDXProblem::paLoading)
        return QStringLiteral("The problem is being loaded.");
    return QStringLiteral("The problem cannot be loaded while it is busy %1.")
        .arg(TTDXProblem::ActivityText(problem->Activity()));
}

void TTDXProblemPanelBase::OpenFile(const QString& fileName, bool test, bool homework)
{
    // A problem whose work is on the stack (a check with its popup, a step) is not loaded
    // again from under it: refused before anything changes.
    if (const QString why = BusyRefusal(m_problem); !why.isEmpty())
        throw Exception(why);
    if (!Printing) {
        TestMode = test;
        HomeworkMode = homework;
        GuidedSolutionActive = false;
        ContentFile = fileName;
    }
    ClearDisplay();
    if (!m_problem)
        SetProblem(CreateProblem());
    m_problem->TestMode = test;
    m_problem->HomeworkMode = homework;
    ExerciseMember.clear();
    GuidedMember.clear();
    SampleMember.clear();
    MediaGroups.clear();
    BookRef.clear();
    m_problem->BookRef.clear();
    try {
        if (!OpenPackage(fileName)) {
            // A ZIP refused as a package is no problem document either: its reason stands,
            // in the error list as well.
            if (!LastPackageError.isEmpty()) {
                m_problem->ShowError(LastPackageError);
                throw Exception(LastPackageError);
            }
            m_problem->LoadFromFile(fileName);
        }
        AfterLoadProblem();
    } catch (const std::exception& e) {
        m_loading = false;
        // The reason: the error and the lines the problem put into its error list.
        const QString message = messageOf(e);
        QStringList reason{ContentAddress.isEmpty() ? message : ContentAddress + QStringLiteral(": ") + message};
        // What the load logged before it failed goes to the host with the error page.
        if (m_problem)
            publishLoadLog(*this, *m_problem);
        if (m_problem)
            for (const QString& line : m_problem->Log())
                if (!line.trimmed().isEmpty() && line.section(u'\t', 1) != message && !reason.contains(line.section(u'\t', 1)))
                    reason << line.section(u'\t', 1);
        SetProblem(nullptr);
        ShowErrorState(reason.join(QStringLiteral("; ")));
    }
}

void TTDXProblemPanelBase::AfterLoadProblem()
{
    {
        FlagScope loading(m_loading);
        // The lines of the load (its review data and first display too) are told with it once
        // the problem shows (AfterDisplay), or by the print that loads it, naming its item.
        m_problem->HoldLoadNotes();
        if (OnFetchReviewCallback && (TestMode || HomeworkMode) && !GuidedSolutionActive && !m_suspendReviewData) {
            QString file;
            QString reason;
            try {
                // A fetch that failed says why in the same box as data that did not read.
                OnFetchReviewCallback(CurrentIndex, file);
                if (!file.isEmpty())
                    m_problem->LoadReviewDataFromFile(file);
            } catch (const std::exception& e) {
                reason = messageOf(e);
                // Nothing arrived, or nothing of it could be read: the problem stands fresh,
                // but knows that it holds none of the student's saved work.
                if (!m_problem->SavedWorkNotRead())
                    m_problem->MarkSavedWorkNotFetched(reason);
            }
            if (!file.isEmpty())
                QFile::remove(file);
            if (m_problem->SavedWorkNotRead())
                tellSavedWorkNotRead(reason.isEmpty() ? m_problem->SavedWorkReason() : reason);
            else
                noteSavedWorkUnread(false);
        }
        if (!GuidedSolutionActive && !m_suspendReviewData)
            takePrintedState();
        m_problem->Correlation = BookRef;
        m_problem->Display(DisplayPanel);
        if (!Printing)
            AfterDisplay();
    }
    UpdateAll();
}

void TTDXProblemPanelBase::tellSavedWorkNotRead(const QString& reason)
{
    // Nothing of it is posted until the student answers here (the server keeps it as saved);
    // the student, the load log and the host hear so, and how to fetch it again.
    const QString kept = QStringLiteral("Your saved work is kept on the server as it was saved. Answering here will "
                                        "replace it; Try Again fetches it again.");
    const QString what = savedWorkLabel();
    const QString line = QStringLiteral("The saved work of %1 could not be read: %2 It is kept on the server as it was "
                                        "saved: answering here will replace it, and Try Again fetches it again.")
                             .arg(what, EndSentence(reason));
    // The host's log has it from the host's own line: the load log keeps it for the author.
    m_problem->LogWarning(line);
    if (OnSavedWorkNotRead)
        OnSavedWorkNotRead(line);
    noteSavedWorkUnread(true);
    ui::UiService::current().showError(QStringLiteral("Error encountered while attempting to read review data.\r\n")
                                           + reason + QStringLiteral("\r\n\r\n") + kept,
                                       this);
}

QString TTDXProblemPanelBase::savedWorkLabel() const
{
    return CurrentIndex >= 0 && CurrentIndex < ItemCount() ? ItemLabel(CurrentIndex) : QStringLiteral("the problem");
}

void TTDXProblemPanelBase::noteSavedWorkUnread(bool unread)
{
    const QString what = savedWorkLabel();
    if (unread == m_unreadSavedWork.contains(what))
        return;
    if (unread)
        m_unreadSavedWork << what;
    else
        m_unreadSavedWork.removeAll(what);
    if (OnUnreadSavedWorkChanged)
        OnUnreadSavedWorkChanged(m_unreadSavedWork);
}

void TTDXProblemPanelBase::showSavedWorkNotice()
{
    delete m_savedWorkNotice.data();
    if (!m_problem || !m_problem->SavedWorkNotRead() || Printing || !DisplayPanel)
        return;
    // In the problem's bottom right corner (where a problem shows least), as long as it is
    // shown: Try Again reloads the item, whose saved work is fetched again.
    auto* notice = new QFrame(DisplayPanel);
    notice->setObjectName(QStringLiteral("savedWorkNotice"));
    notice->setFrameShape(QFrame::StyledPanel);
    notice->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(notice);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* label = new QLabel(QStringLiteral("Saved work not read"), notice);
    notice->setToolTip(QStringLiteral("Your saved work could not be read; it is kept on the server as it was saved. "
                                      "Answering here will replace it; Try Again fetches it again."));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* button = new QPushButton(QStringLiteral("Try Again"), notice);
    button->setObjectName(QStringLiteral("savedWorkTryAgain"));
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this] { RequestReload(); });
    notice->adjustSize();
    m_savedWorkNotice = notice;
    placeSavedWorkNotice();
    DisplayPanel->installEventFilter(this);
    notice->raise();
    notice->show();
}

void TTDXProblemPanelBase::placeSavedWorkNotice()
{
    if (QWidget* notice = m_savedWorkNotice.data())
        notice->move(std::max(DisplayPanel->width() - notice->width() - 4, 0),
                     std::max(DisplayPanel->height() - notice->height() - 4, 0));
}

bool TTDXProblemPanelBase::ForgetUnreadItem()
{
    // The item shown holds none of its saved work: it goes from its slot, so that showing the
    // item again fetches the saved work anew.
    const int index = CurrentIndex;
    if (!m_problem || !m_problem->SavedWorkNotRead() || index < 0 || index >= int(ItemProblems.size())
        || ItemProblems[size_t(index)].get() != m_problem)
        return false;
    SetProblem(nullptr);
    ClearDisplay();
    ItemProblems[size_t(index)].reset();
    if (index < int(ItemPackages.size()))
        ItemPackages[size_t(index)].reset();
    return true;
}

void TTDXProblemPanelBase::Redisplay()
{
    if (!m_problem)
        return;
    m_problem->Redisplay(DisplayPanel);
    if (!Printing)
        AfterDisplay();
}

void TTDXProblemPanelBase::AfterDisplay()
{
    // An item a print loads has its lines told by the print, named.
    if (m_problem && !Printing)
        publishLoadLog(*this, *m_problem);
    showSavedWorkNotice();
    toolsFollowProblem();
    CloseSampleWindow();
    DisplayHook();
    if (OnProblemLoadedCallback)
        OnProblemLoadedCallback(this);
    UpdateAll();
}

void TTDXProblemPanelBase::UpdateAll()
{
    if (m_updating || m_creating || m_loading || Printing)
        return;
    FlagScope updating(m_updating);
    ++m_updateCount;
    try {
        RefreshButtons();
        UpdateButtonBar();
        UpdateSidePanels();
        // A paused or finished problem has no input to type into: Enter goes to the panel.
        if (m_problem && (m_problem->State() == psPaused || m_problem->State() == psComplete))
            takeFocus();
    } catch (const std::exception& e) {
        ui::UiService::current().showError(
            QStringLiteral("The following error occurred during the update process.\r\n") + messageOf(e), this);
    }
}

void TTDXProblemPanelBase::problemChanged()
{
    if (m_creating || m_loading || Printing)
        return;
    UpdateButtonBar();
    if (m_varList && m_varList->isVisible())
        m_varList->Refresh();
}

void TTDXProblemPanelBase::ShowErrorState(const QString& reason)
{
    showStatePage(reason.isEmpty() ? QStringLiteral("The content could not be loaded.") : reason, errorPageText(), true);
}

void TTDXProblemPanelBase::ShowNoContentState(const QString& reason)
{
    showStatePage(reason, QStringLiteral("There is no exercise to show."), false);
}

void TTDXProblemPanelBase::showStatePage(const QString& reason, const QString& text, bool tryAgain)
{
    LoadError = reason;
    auto* page = new QWidget(DisplayPanel);
    page->setObjectName(QStringLiteral("errorPage"));
    page->setProperty("loadError", LoadError);
    auto* label = new QLabel(text, page);
    label->setWordWrap(true);
    label->setGeometry(10, 10, std::max(DisplayPanel->width() - 20, 100), 80);
    label->setObjectName(QStringLiteral("errorText"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (tryAgain) {
        m_tryAgain = new QPushButton(QStringLiteral("Try Again"), page);
        m_tryAgain->setObjectName(QStringLiteral("tryAgain"));
        m_tryAgain->move(10, 100);
        m_tryAgain->adjustSize();
        connect(m_tryAgain.data(), &QPushButton::clicked, this, [this] { RequestReload(); });
    }
    // The page fills the display panel, over anything shown there, and follows its size.
    m_errorPage = page;
    page->setGeometry(DisplayPanel->rect());
    DisplayPanel->installEventFilter(this);
    page->raise();
    page->show();
    if (!Printing)
        AfterDisplay();
}

void TTDXProblemPanelBase::ShowFetchingSign(const QString& address)
{
    HideFetchingSign();
    auto* sign = new QLabel(QStringLiteral("Loading %1 ...").arg(address), DisplayPanel);
    sign->setObjectName(QStringLiteral("fetchingSign"));
    sign->setProperty("fetching", address);
    sign->setTextFormat(Qt::PlainText);
    sign->setAutoFillBackground(true);
    // The wait disables the window: the sign reads in the text's own colour all the same.
    QPalette palette = sign->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, palette.color(QPalette::Active, QPalette::WindowText));
    sign->setPalette(palette);
    sign->setMargin(4);
    sign->adjustSize();
    sign->resize(std::min(sign->width(), std::max(DisplayPanel->width() - 20, 100)), sign->height());
    sign->move(10, 10);
    sign->raise();
    sign->show();
    m_fetchingSign = sign;
}

void TTDXProblemPanelBase::HideFetchingSign()
{
    delete m_fetchingSign.data();
}

void TTDXProblemPanelBase::RequestReload()
{
    QCoreApplication::postEvent(this, new QEvent(eventType(WM_RELOAD)));
}

void TTDXProblemPanelBase::RequestDetour(const QString& stepName)
{
    m_detourStep = stepName;
    QCoreApplication::postEvent(this, new QEvent(eventType(WM_STARTDETOUR)));
}

bool TTDXProblemPanelBase::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Resize && watched == DisplayPanel)
        placeSavedWorkNotice();
    if (e->type() == QEvent::Resize && watched == DisplayPanel && m_errorPage) {
        m_errorPage->setGeometry(DisplayPanel->rect());
        if (auto* label = m_errorPage->findChild<QLabel*>())
            label->resize(std::max(DisplayPanel->width() - 20, 100), label->height());
    }
    return QWidget::eventFilter(watched, e);
}

// Every event of the panel (its keys, its queued reload and detour, its size) is a door into
// the problem: what it starts ends here.
bool TTDXProblemPanelBase::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] {
        if (e->type() == eventType(WM_RELOAD)) {
            if (OnReloadCallback)
                OnReloadCallback(this);
            return true;
        }
        if (e->type() == eventType(WM_STARTDETOUR)) {
            if (m_problem)
                m_problem->StartDetour(m_detourStep);
            return true;
        }
        return QWidget::event(e);
    });
}

void TTDXProblemPanelBase::ProcessEvent(const QString& event, const QString& params, QString& result, bool& isFile)
{
    result.clear();
    isFile = false;
    if (OnProcessEventCallback)
        OnProcessEventCallback(this, event, params, result, isFile);
}

void TTDXProblemPanelBase::FireLinkClicked(const QString& name, const QString& text)
{
    if (OnLinkClickedCallback)
        OnLinkClickedCallback(this, name, text);
    else
        ui::UiService::current().showInformation(
            QStringLiteral("External link \"%1\" requested\r\n%2").arg(name, text), this);
}

} // namespace rir
