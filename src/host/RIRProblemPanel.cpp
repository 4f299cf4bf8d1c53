#include "host/RIRProblemPanel.h"
#include "platform/printing/PagePicture.h"

#include "equation/KvEqEditor.h"
#include "host/ActiveControlManager.h"
#include "host/FormNavigation.h"
#include "host/FormSideStrip.h"
#include "host/FormToolPalette.h"
#include "host/HintChoice.h"
#include "platform/LogCaught.h"
#include "platform/ui/DrawnPictures.h"
#include "platform/ui/KeyUse.h"
#include "platform/ui/UiService.h"
#include "equation/RIREqLabel.h"
#include "objects/RIREssay.h"
#include "problem/KeyboardFollow.h"
#include "problem/RIRNamedObject.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRController.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "utils/KvStrUtils.h"

#include <QApplication>
#include <QScopeGuard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace rir {

namespace {

const QColor NormalFormColor(154, 176, 218);
const QColor TestFormColor(107, 162, 156);
const QColor TestTopColor(70, 143, 129);
const QColor SampleColor(120, 147, 195);
constexpr int BannerMaxWidth = 300;

// Check Answer checks once per click the student means: the second press of a double click,
// the third of a triple one (a press less than a double click's time after the press that
// checked, by the window system's clock), and a press that comes while the answer is checked,
// are not passed to the button. A click once the feedback shows ("Please try again." waits
// beside the problem) checks again. A press that is not passed on leaves the keyboard with the
// popup that its click opened: the window system gave the keyboard to the window under the
// mouse, and the popup takes it back, so that its Enter only closes it.
class OneCheckPerClick : public QObject {
public:
    OneCheckPerClick(QPushButton* button, const TTDXProblemPanelBase* panel) : QObject(button), m_panel(panel)
    {
        button->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        return deliverGuarded(*this, *e, [&] { return filter(e); });
    }

private:
    bool filter(QEvent* e)
    {
        if (e->type() == QEvent::MouseButtonDblClick)
            return passedOver();
        if (e->type() != QEvent::MouseButtonPress)
            return false;
        if (m_panel->CheckInProgress())
            return passedOver();
        const quint64 at = static_cast<QMouseEvent*>(e)->timestamp();
        if (m_pressed && at >= m_lastPress && at - m_lastPress < quint64(QApplication::doubleClickInterval()))
            return passedOver();
        m_pressed = true;
        m_lastPress = at;
        return false;
    }

    // A press passed over is a click that does nothing.
    bool passedOver() const
    {
        if (TTDXProblem* problem = m_panel->Problem())
            KeyboardBackToPopup(*problem);
        return true;
    }

    const TTDXProblemPanelBase* m_panel;
    bool m_pressed = false;
    quint64 m_lastPress = 0;
};

// A press on a button of the bar gives the keyboard to the panel, as a click on a control
// does: an editor inside the problem ends its edit before the button acts. A press on a
// greyed button leaves the keyboard where it is.
class BarPressTakesKeyboard : public QObject {
public:
    BarPressTakesKeyboard(QWidget* bar, std::function<void()> take) : QObject(bar), m_take(std::move(take)) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // A greyed button does nothing: the keyboard stays where it was.
        if (e->type() == QEvent::MouseButtonPress && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isEnabled())
            return deliverGuarded(*this, *e, [&] {
                m_take();
                return false;
            });
        return false;
    }

private:
    std::function<void()> m_take;
};

// A button of the bar: in a test and a homework the keyboard reaches it by Tab, and Enter or
// Space presses it (a held Enter presses it once). Enter is its own while it has the keyboard.
class TBarButton : public QPushButton, public ui::KeyUser {
public:
    using QPushButton::QPushButton;
    bool UsesKeyItself(int key) const override
    {
        return hasFocus() && (key == Qt::Key_Return || key == Qt::Key_Enter);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            if (!e->isAutoRepeat() && isEnabled())
                click();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
};

QString updatedByPublisherText()
{
    return QStringLiteral("This problem has been updated by the Publisher since your\r\nstudent's test was submitted.  "
                          "The student's answer is now\r\naccepted as correct.  You may want to change his or her "
                          "grade.");
}

void fillColor(QWidget* w, const QColor& c)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

QWidget* panel(QWidget* parent, const char* name, const QColor& c)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    fillColor(w, c);
    return w;
}

// Faces of the bar: white rounded buttons with dark text; the hand-in buttons stand out.
const char* BarStyle =
    "QPushButton { font-family: Verdana; font-size: 13px; color: rgb(24,36,66); padding: 0 10px;"
    " border: 1px solid rgb(44,60,100); border-radius: 11px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 rgb(208,220,242)); }"
    "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(255,250,225),"
    " stop:1 rgb(255,222,150)); }"
    "QPushButton:pressed { background: rgb(170,190,225); }"
    "QPushButton:disabled { color: rgb(150,156,170); border-color: rgb(150,160,180); background: rgb(226,230,238); }"
    "QPushButton#btnSubmitTest, QPushButton#btnSubmitWork { font-weight: bold; color: white;"
    " border-color: rgb(120,60,0); background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(255,180,70),"
    " stop:1 rgb(220,120,20)); }";

bool shown(const QWidget* w)
{
    return w && !w->isHidden();
}

bool usable(const QWidget* w)
{
    return shown(w) && w->isEnabled();
}

// The red arrow that points at the step being answered, with `ratio` pixels to each of its own.
QPixmap stepArrowPicture(qreal ratio)
{
    QPixmap img = drawn::Pixmap(QSize(12, 12), ratio, Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(1, 1);
    path.lineTo(11, 6);
    path.lineTo(1, 11);
    path.closeSubpath();
    p.fillPath(path, QColor(220, 40, 30));
    return img;
}

} // namespace

// ---- TProgressMeter ----

void TProgressMeter::SetPosition(int percent)
{
    m_position = std::clamp(percent, 0, 100);
    update();
}

void TProgressMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int w = (width() - 2) * m_position / 100;
    p.fillRect(1, 1, w, height() - 2, QColor(255, 187, 51));
    p.setPen(QColor(77, 77, 77));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- construction ----

TTDXProblemPanel::TTDXProblemPanel(QWidget* parent) : TTDXProblemPanelBase(parent)
{
    setObjectName(QStringLiteral("TDXProblemPanel"));
    buildFace();
    DisplayPanel = pnlMain;
    // The panel leaves the printer printing upright.
    SetProcessPrinterLandscape(false);
    wireProblem(Problem());
    OnKeyDown = [this](int key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); };
    TActiveControlManager::instance().Register(this);
    SetEnableDiag(false);
    resize(882, 523);
    UpdateAll();
}

TTDXProblemPanel::~TTDXProblemPanel()
{
    TActiveControlManager::instance().Unregister(this);
    // The palette watches editors inside the display: it goes first.
    delete m_palette;
    m_palette = nullptr;
}

QPushButton* TTDXProblemPanel::barButton(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new TBarButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Reached by Tab in a test and a homework only (layoutButtons).
    b->setFocusPolicy(Qt::NoFocus);
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(13);
    // The hand-in buttons are drawn bold (see the bar's style).
    f.setBold(qstrcmp(name, "btnSubmitTest") == 0 || qstrcmp(name, "btnSubmitWork") == 0);
    b->setFont(f);
    const int w = QFontMetrics(f).horizontalAdvance(caption) + 26;
    b->resize(std::max(w, 60), 24);
    b->hide();
    return b;
}

void TTDXProblemPanel::buildFace()
{
    m_formColor = NormalFormColor;
    fillColor(this, m_formColor);
    buildTopStrip();
    buildProblemFrame();
    buildButtonBar();
    buildProgressMeter();
    // The equation tool palette on the left.
    m_palette = new TfrmToolPalette(pnlLeft);
    m_palette->move(4, 60);
    m_palette->OnHelp = [this](TfrmToolPalette*) { PaletteHelp(); };
    m_palette->hide();
    buildPopupMenu();
    buildHintStrip();
}

// The strip at the top: the navigation strip's title and the banner's title.
void TTDXProblemPanel::buildTopStrip()
{
    pnlTop = panel(this, "pnlTop", m_formColor);
    lblNavTitle = new QLabel(QStringLiteral("  Exercises"), pnlTop);
    lblNavTitle->setObjectName(QStringLiteral("lblNavTitle"));
    QFont navFont(QStringLiteral("Arial"));
    navFont.setPixelSize(15);
    navFont.setBold(true);
    lblNavTitle->setFont(navFont);
    QPalette navPal = lblNavTitle->palette();
    navPal.setColor(QPalette::WindowText, QColor(44, 50, 60));
    lblNavTitle->setPalette(navPal);
    pnlBannerHolder = new QWidget(pnlTop);
    pnlBannerHolder->setObjectName(QStringLiteral("pnlBannerHolder"));
    lblBannerTitle = new QLabel(pnlBannerHolder);
    lblBannerTitle->setObjectName(QStringLiteral("lblBannerTitle"));
    QFont bannerFont(QStringLiteral("Arial"));
    bannerFont.setPixelSize(15);
    bannerFont.setBold(true);
    lblBannerTitle->setFont(bannerFont);
    QPalette whiteText = lblBannerTitle->palette();
    whiteText.setColor(QPalette::WindowText, Qt::white);
    lblBannerTitle->setPalette(whiteText);
}

// The panels around the problem and its white frame, holding the display, the status line
// with its correctness mark and the arrow at the current step.
void TTDXProblemPanel::buildProblemFrame()
{
    pnlTopSpacer = panel(this, "pnlTopSpacer", m_formColor);
    pnlTopSpacer->setAutoFillBackground(false);
    pnlLeft = new QWidget(this);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeftSample = panel(this, "pnlLeftSample", SampleColor);
    pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    pnlRightBorder = new QWidget(this);
    pnlRightBorder->setObjectName(QStringLiteral("pnlRightBorder"));
    pnlMainFrame = panel(this, "pnlMainFrame", Qt::white);
    pnlTopWhite = panel(pnlMainFrame, "pnlTopWhite", Qt::white);
    pnlMain = panel(pnlMainFrame, "pnlMain", Qt::white);
    pnlBottomWhite = panel(pnlMainFrame, "pnlBottomWhite", Qt::white);
    lblStatus = new QLabel(pnlBottomWhite);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    QFont statusFont(QStringLiteral("Verdana"));
    statusFont.setPixelSize(11);
    lblStatus->setFont(statusFont);
    QPalette statusPal = lblStatus->palette();
    statusPal.setColor(QPalette::WindowText, QColor(64, 64, 64));
    lblStatus->setPalette(statusPal);
    imgCorrect = new QLabel(pnlBottomWhite);
    imgCorrect->setObjectName(QStringLiteral("imgCorrect"));
    imgCorrect->resize(23, 23);
    imgCorrect->hide();
    // Over the display, not in it: clearing the display frees what it holds.
    pnlArrowMarker = new QWidget(pnlMainFrame);
    pnlArrowMarker->setObjectName(QStringLiteral("pnlArrowMarker"));
    pnlArrowMarker->resize(12, 12);
    {
        auto* arrow = new QLabel(pnlArrowMarker);
        arrow->setPixmap(stepArrowPicture(drawn::ScreenRatio(this)));
        arrow->resize(12, 12);
    }
    pnlArrowMarker->hide();
}

// The button bar with every button it may show, made hidden: the mode and the problem's state
// decide which show.
void TTDXProblemPanel::buildButtonBar()
{
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setStyleSheet(QString::fromLatin1(BarStyle));
    // The bar's buttons in the order they are made: the member, its name, its caption and what
    // a click does.
    using Panel = TTDXProblemPanel;
    struct BarButton {
        QPushButton* Panel::*Member;
        const char* Name;
        const char* Caption;
        void (*Click)(Panel&);
    };
    static const BarButton bar[] = {
        {&Panel::btnCheckAnswer, "btnCheckAnswer", "Check Answer", [](Panel& p) { p.CheckAnswer(); }},
        {&Panel::btnStartOver, "btnStartOver", "Start Over",
         [](Panel& p) {
             p.ClearAnswers();
             p.UpdateAll();
             // The student stays in the step: its first answer box takes the keyboard, and the
             // arrow stays beside it.
             if (p.Problem() && p.Problem()->State() == psWaitingInput) {
                 p.Problem()->FocusFirstInput();
                 p.Problem()->UpdateFrameHighlight();
             }
         }},
        {&Panel::btnSimilarExercise, "btnSimilarExercise", "Similar Exercise", [](Panel& p) { p.StartNewVersion(); }},
        {&Panel::btnContinue, "btnContinue", "Continue", [](Panel& p) { p.CheckAnswer(); }},
        {&Panel::btnNextExercise, "btnNextExercise", "Next Exercise",
         [](Panel& p) {
             if (p.OnNextExerciseCallback)
                 p.OnNextExerciseCallback(&p);
         }},
        {&Panel::btnBackToEx, "btnBackToEx", "Back to Exercise", [](Panel& p) { p.StartNewVersion(); }},
        {&Panel::btnDone, "btnDone", "Done",
         [](Panel& p) {
             if (p.OnDoneCallback)
                 p.OnDoneCallback(&p);
         }},
        {&Panel::btnNextObjective, "btnNextObjective", "Next Objective",
         [](Panel& p) {
             if (p.OnNextObjectiveCallback)
                 p.OnNextObjectiveCallback(&p);
         }},
        {&Panel::btnNextQuestion, "btnNextQuestion", "Next Question", [](Panel& p) { p.NextQuestion(); }},
        {&Panel::btnPrevQuestion, "btnPrevQuestion", "Previous Question", [](Panel& p) { p.PreviousQuestion(); }},
        {&Panel::btnReviewTest, "btnReviewTest", "Review Test", [](Panel& p) { p.ReviewTest(); }},
        {&Panel::btnCheckAnswerTest, "btnCheckAnswerTest", "Check Answer", [](Panel& p) { p.ShowCheckResult(); }},
        {&Panel::btnReload, "btnReload", "Reload", [](Panel& p) { p.ReloadProblem(); }},
        {&Panel::btnShowAnswer, "btnShowAnswer", "Show Answer",
         [](Panel& p) {
             if (p.PreviewTestItem && p.Problem() && p.Problem()->HasEssay())
                 p.ShowSampleAnswer();
             else
                 p.ForceAnswer();
         }},
        {&Panel::btnPrintTest, "btnPrintTest", "Print Test",
         [](Panel& p) { p.printFromBar(QStringLiteral("printtest")); }},
        {&Panel::btnPrintHomework, "btnPrintHomework", "Print",
         [](Panel& p) { p.printFromBar(QStringLiteral("printhomework")); }},
        {&Panel::btnSubmitTest, "btnSubmitTest", "Submit Test", [](Panel& p) { p.ConfirmSubmitTest(); }},
        {&Panel::btnSubmitWork, "btnSubmitWork", "Submit Work",
         [](Panel& p) {
             if (p.OnSubmitHomeworkCallback)
                 p.OnSubmitHomeworkCallback(&p);
         }},
        {&Panel::btnShowSampleAnswer, "btnShowSampleAnswer", "Show Sample Answer",
         [](Panel& p) { p.ShowSampleAnswer(); }},
        {&Panel::btnPrintQuestion, "btnPrintQuestion", "Print Question",
         [](Panel& p) {
             const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
             p.printFromBar(ctrl ? QStringLiteral("printquestionpreview") : QStringLiteral("printquestion"));
         }},
        {&Panel::btnPrintSummary, "btnPrintSummary", "Print Summary",
         [](Panel& p) { p.printFromBar(QStringLiteral("printsummary")); }},
        {&Panel::btnClose, "btnClose", "Close", [](Panel& p) { p.RequestLearningAide(QStringLiteral("close")); }},
    };
    auto* pressTakes = new BarPressTakesKeyboard(pnlBottom, [this] {
        m_keyboardBeforeBarPress = QApplication::focusWidget();
        takeFocus();
    });
    for (const BarButton& row : bar) {
        QPushButton* button = barButton(row.Name, QString::fromLatin1(row.Caption), pnlBottom);
        this->*row.Member = button;
        button->installEventFilter(pressTakes);
        // The button's click is a door into the problem: what it starts ends there.
        const bool moves = row.Member == &Panel::btnNextQuestion || row.Member == &Panel::btnPrevQuestion
            || row.Member == &Panel::btnNextExercise || row.Member == &Panel::btnNextObjective;
        connect(button, &QPushButton::clicked, this, [this, click = row.Click, caption = row.Caption, moves] {
            studentClick(moves, [&] {
                guardedStep(QStringLiteral("The %1 button").arg(QString::fromLatin1(caption)), [&] { click(*this); });
            });
        });
    }
    new OneCheckPerClick(btnCheckAnswer, this);
}

void TTDXProblemPanel::studentClick(bool moves, const std::function<void()>& work)
{
    ++StudentClicks;
    const QPointer<TTDXProblemPanel> alive(this);
    const auto clicked = qScopeGuard([&] {
        if (alive)
            --StudentClicks;
    });
    const int shown = CurrentIndex;
    const quint64 failures = OnPostFailureCount ? OnPostFailureCount() : 0;
    const quint64 roadsStopped = RoadsStopped();
    const quint64 boxes = ui::UiService::boxesClosed();
    work();
    // A box the click opened (a warning, a question, the result of a preview's check) had the
    // keyboard, and the press had given it to the panel: however the box was answered, the
    // keyboard goes to the first unfinished answer box of the item shown, as after a feedback
    // popup. Where the work gave it elsewhere (an item shown anew, the console line that
    // clicked) it stays there.
    if (alive && ui::UiService::boxesClosed() != boxes && Problem()) {
        QWidget* keys = window()->focusWidget();
        if (!keys || keys == this || keys == Problem()->DisplayPanel() || pnlBottom->isAncestorOf(keys))
            KeyboardBackToFirstInput(*Problem());
    }
    // A move that stopped because the post of the item left failed (the student was told) is
    // the click's failure; a student who chose to stay (Yes to finishing the item) is not one.
    // So is a road that stopped at the store before it let go of the item's state (Similar
    // Exercise, Back to Exercise, Reload, the guided solution).
    const bool stopped = alive && ((moves && CurrentIndex == shown) || RoadsStopped() != roadsStopped);
    if (stopped && OnPostFailureCount && OnPostFailureCount() != failures && OnStudentWorkFailed)
        OnStudentWorkFailed(OnPostFailureReason ? OnPostFailureReason() : QString());
}

// A print asked for from the bar: the press ended any edit; the keyboard goes back to the box
// the student typed in, so that it is there again once the print and its dialog are over.
void TTDXProblemPanel::printFromBar(const QString& aide)
{
    QWidget* before = m_keyboardBeforeBarPress.data();
    m_keyboardBeforeBarPress = nullptr;
    if (before && before != this && isAncestorOf(before) && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
    RequestLearningAide(aide);
}

// The progress meter of the bar with its caption, hidden until a problem shows its progress.
void TTDXProblemPanel::buildProgressMeter()
{
    mtrProgress = new TProgressMeter(pnlBottom);
    mtrProgress->setObjectName(QStringLiteral("mtrProgress"));
    mtrProgress->resize(155, 7);
    lblProgress = new QLabel(QStringLiteral("Problem Progress"), pnlBottom);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    QFont progressFont(QStringLiteral("Verdana"));
    progressFont.setPixelSize(11);
    progressFont.setItalic(true);
    lblProgress->setFont(progressFont);
    // In the banner's white text.
    lblProgress->setPalette(lblBannerTitle->palette());
    lblProgress->resize(155, 14);
    mtrProgress->hide();
    lblProgress->hide();
}

// The popup menu: Preferences, Show Variables, About.
void TTDXProblemPanel::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    mniPopupPrefs = PopupMenu1->addAction(QStringLiteral("Preferences"));
    mniPopupPrefs->setObjectName(QStringLiteral("mniPopupPrefs"));
    mniShowVariables = PopupMenu1->addAction(QStringLiteral("Show Variables"));
    mniShowVariables->setObjectName(QStringLiteral("mniShowVariables"));
    mniPopupSep = PopupMenu1->addSeparator();
    About1 = PopupMenu1->addAction(QStringLiteral("About"));
    About1->setObjectName(QStringLiteral("About1"));
    connect(mniPopupPrefs, &QAction::triggered, this, guarded("The Preferences menu item", [this] {
        if (TdlgDmPrefs::Execute(this) == QDialog::Accepted)
            ReloadProblem();
    }));
    connect(mniShowVariables, &QAction::triggered, this,
            guarded("The Show Variables menu item", [this] { ShowVariableList(); }));
    connect(About1, &QAction::triggered, this, guarded("The About menu item", [this] { AboutClick(); }));
}

void TTDXProblemPanel::AboutClick()
{
    const auto mods = QApplication::keyboardModifiers();
    if ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier)) {
        ShowVariableList();
        return;
    }
    QString text = QStringLiteral("Exercise player");
    if (!VersionText.isEmpty())
        text += QStringLiteral("\r\nVersion ") + VersionText;
    ui::UiService::current().messageBox(text, QStringLiteral("About"), ui::MessageType::Information,
                                        ui::MessageButtons::Ok, this);
}

void TTDXProblemPanel::SetEnableDiag(bool on)
{
    EnableDiag = on;
    mniPopupPrefs->setVisible(on);
    mniShowVariables->setVisible(on);
    mniPopupSep->setVisible(on);
}

void TTDXProblemPanel::SetMoreButtons(const QString& commaText)
{
    MoreButtons = commaText;
    QStringList names;
    for (const QString& n : commaText.split(u',', Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            names.append(n.trimmed());
    m_palette->SetMoreButtons(names);
}

std::unique_ptr<TTDXProblem> TTDXProblemPanel::CreateProblem()
{
    std::unique_ptr<TTDXProblem> p = TTDXProblemPanelBase::CreateProblem();
    wireProblem(p.get());
    return p;
}

void TTDXProblemPanel::wireProblem(TTDXProblem* p)
{
    // The base constructor makes its first problem before this face exists.
    if (!p || !pnlArrowMarker)
        return;
    p->InputMarker = pnlArrowMarker;
    // Ctrl+Tab past the step's last box goes on to the bar's buttons in a test and a homework.
    p->OnKeyboardPastInputs = [this](bool forward) { return keyboardToBar(forward); };
    // An answer control's request (Enter in an answer box) is a door into the check.
    p->OnCheckAnswerRequest = [this](QObject*) {
        guardedStep("The check an answer box asked for", [this] { CheckAnswer(); });
    };
    p->OnLinkClicked = [this](TTDXProblem*, const QString& name, const QString& text) { hintLinkClicked(name, text); };
    p->ShowToolButtons = true;
}

// ---- layout ----

void TTDXProblemPanel::resizeEvent(QResizeEvent*)
{
    arrange();
    if (!pnlBottom->isHidden())
        UpdateAll();
}

void TTDXProblemPanel::showEvent(QShowEvent* e)
{
    TTDXProblemPanelBase::showEvent(e);
    if (Problem())
        Problem()->FocusFirstInput();
}

void TTDXProblemPanel::arrange()
{
    int top = 0, bottom = height(), left = 0, right = width();
    if (shown(pnlTop)) {
        pnlTop->setGeometry(0, top, width(), 38);
        top += 38;
    }
    if (shown(pnlTopSpacer)) {
        pnlTopSpacer->setGeometry(0, top, width(), 10);
        top += 10;
    }
    pnlBottom->setGeometry(0, bottom - 34, width(), 34);
    bottom -= 34;
    if (shown(pnlLeft)) {
        pnlLeft->setGeometry(left, top, 67, bottom - top);
        left += 67;
    }
    if (shown(pnlLeftSample)) {
        pnlLeftSample->setGeometry(left, top, 12, bottom - top);
        left += 12;
    }
    if (shown(pnlRightBorder)) {
        pnlRightBorder->setGeometry(right - 12, top, 12, bottom - top);
        right -= 12;
    }
    if (shown(pnlRight)) {
        pnlRight->setGeometry(right - 152, top, 152, bottom - top);
        right -= 152;
    }
    pnlMainFrame->setGeometry(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    const int fw = pnlMainFrame->width(), fh = pnlMainFrame->height();
    pnlTopWhite->setGeometry(0, 0, fw, 11);
    pnlBottomWhite->setGeometry(0, std::max(fh - 32, 11), fw, 32);
    // The hints, when offered, stand between the problem and the status line.
    const int hintsHeight = hintStripHeight(fw - 16);
    pnlMain->setGeometry(8, 11, std::max(fw - 16, 0), std::max(fh - 11 - 32 - hintsHeight, 0));
    if (hintsHeight > 0)
        m_hintStrip->setGeometry(8, pnlMain->geometry().bottom() + 1, std::max(fw - 16, 0), hintsHeight);
    imgCorrect->move(8, 4);
    lblStatus->setGeometry(36, 0, std::max(fw - 44, 0), 32);
    // Top strip: the title on the left, the banner on the right, the navigation between.
    const int navTitleWidth = lblNavTitle->text().isEmpty() ? 0 : 110;
    lblNavTitle->setGeometry(0, 0, navTitleWidth, 38);
    const int bannerWidth = lblBannerTitle->text().isEmpty() ? 0 : lblBannerTitle->width() + 10;
    pnlBannerHolder->setGeometry(pnlTop->width() - bannerWidth, 0, bannerWidth, 38);
    lblBannerTitle->move(5, (38 - lblBannerTitle->height()) / 2);
    if (m_navigation)
        m_navigation->setGeometry(navTitleWidth, 0, std::max(pnlTop->width() - navTitleWidth - bannerWidth, 0), 38);
    if (Problem())
        Problem()->UpdateLayout();
}

bool TTDXProblemPanel::isExercise() const
{
    return Problem() && (Problem()->ProblemType == rirExercise || Problem()->ProblemType == rirSocraticEx);
}

void TTDXProblemPanel::setColors(const QColor& form, const QColor& top)
{
    m_formColor = form;
    fillColor(this, form);
    fillColor(pnlTop, top);
    if (m_navigation)
        m_navigation->SetBackground(top);
}

// ---- RefreshButtons ----

void TTDXProblemPanel::RefreshButtons()
{
    TTDXProblem* p = Problem();
    const bool sample = p && p->ProblemType == rirSampleProblem;
    updateLearningAides();
    if (TestMode) {
        pnlLeft->show();
        pnlLeftSample->hide();
        setColors(TestFormColor, TestTopColor);
        pnlRight->setVisible(!HideExtraPanels);
        pnlRightBorder->show();
        pnlTop->setVisible(!HideExtraPanels);
        pnlTopSpacer->show();
    } else if (sample) {
        pnlLeft->hide();
        pnlLeftSample->show();
        setColors(SampleColor, SampleColor);
        pnlRight->hide();
        pnlRightBorder->hide();
        pnlTop->hide();
        pnlTopSpacer->hide();
    } else {
        pnlLeftSample->hide();
        pnlLeft->show();
        setColors(NormalFormColor, NormalFormColor);
        pnlRight->setVisible(!HideExtraPanels);
        pnlRightBorder->show();
        pnlTop->setVisible(!HideExtraPanels);
        pnlTopSpacer->show();
    }
    if (m_palette)
        m_palette->SetTestStyle(TestMode);
    if (!p)
        UpdateToolPalette();
    // The host may set the switch directly.
    if (mniPopupPrefs->isVisible() != EnableDiag)
        SetEnableDiag(EnableDiag);

    // Banner: grows with the title up to its limit, then ends with an ellipsis.
    lblBannerTitle->setToolTip(QString());
    const QFontMetrics fm(lblBannerTitle->font());
    const int full = fm.horizontalAdvance(BannerTitle);
    if (full >= BannerMaxWidth) {
        lblBannerTitle->setText(fm.elidedText(BannerTitle, Qt::ElideRight, BannerMaxWidth));
        lblBannerTitle->resize(BannerMaxWidth, fm.height());
        lblBannerTitle->setToolTip(BannerTitle);
    } else {
        lblBannerTitle->setText(BannerTitle);
        lblBannerTitle->resize(full, fm.height());
    }

    // Navigation title and the next buttons.
    if (!CurrentItem()) {
        lblNavTitle->clear();
        if (m_navigation)
            m_navigation->hide();
    } else {
        lblNavTitle->setText(TestMode || HomeworkMode || UseOrdinals ? QStringLiteral("  Questions")
                                                                     : QStringLiteral("  Exercises"));
        if (m_navigation) {
            m_navigation->show();
            m_navigation->SetCurrent(CurrentItem()->Ordinal);
        }
        if (TestMode || HomeworkMode) {
            EnableNextExercise = CurrentIndex < ItemCount() - 1;
            EnableNextObjective = false;
        } else if (CurrentIndex < ItemCount() - 1) {
            const bool same = Items[size_t(CurrentIndex + 1)].ObjectiveId == Items[size_t(CurrentIndex)].ObjectiveId;
            EnableNextExercise = same;
            EnableNextObjective = !same;
        } else {
            EnableNextExercise = EnableNextObjective = false;
        }
    }
    arrange();

    // Progress placement.
    if (TestMode || !p) {
        mtrProgress->hide();
        lblProgress->hide();
    } else {
        int x = pnlBottom->width() - mtrProgress->width() - 30;
        if (shown(pnlRight))
            x -= pnlRight->width();
        if (shown(pnlRightBorder))
            x -= pnlRightBorder->width();
        if (ShowPrintHomework)
            x -= btnPrintHomework->width() - 5;
        lblProgress->move(x, 3);
        mtrProgress->move(x, 20);
        mtrProgress->show();
        lblProgress->show();
    }
}

void TTDXProblemPanel::updateLearningAides()
{
    TTDXProblem* p = Problem();
    const bool sample = p && p->ProblemType == rirSampleProblem;
    const bool wantAides = !TestMode && !sample;
    if (!wantAides) {
        delete m_aides;
        m_aides = nullptr;
    } else {
        if (!m_aides) {
            m_aides = new TFrmLearningAides(pnlRight);
            m_aides->move(0, 11);
            // An aide's click is the student's, as a button's of the bar is: what stops it (the
            // guided solution's store before the exercise goes) is the click's failure.
            m_aides->OnAide = [this](const QString& name) { studentClick(false, [&] { RequestLearningAide(name); }); };
        }
        using A = TFrmLearningAides;
        m_aides->Shown[A::GuidedSolution] = CanOpenGuidedSolution() && !HideGuidedSolution;
        m_aides->GuidedSolutionEnabled = !(p && p->ProblemType == rirGuidedSolution);
        m_aides->Shown[A::SampleProblem] = CanOpenSampleProblem() && !HideSampleProblem;
        m_aides->Shown[A::Video] = ShowVideo && GetMediaCount(QStringLiteral("video")) > 0;
        m_aides->Shown[A::Animation] = ShowAnimation && GetMediaCount(QStringLiteral("animation")) > 0;
        m_aides->Shown[A::Textbook] = ShowTextBook && GetMediaCount(QStringLiteral("text")) > 0;
        m_aides->Shown[A::Harbisk] = GetMediaCount(QStringLiteral("numbrook")) > 0 && ShowHarbisk;
        m_aides->Shown[A::AskMyInstructor] = ShowAskInstructor && !HideAskMyInstructor;
        m_aides->Shown[A::Print] = ShowPrint;
        m_aides->ShowScores = HomeworkMode && ItemCount() > 0;
        m_aides->Arrange();
        m_aides->show();
    }
    if (!TestMode) {
        delete m_testStats;
        m_testStats = nullptr;
    }
}

// ---- the button bar ----

void TTDXProblemPanel::UpdateButtonBar()
{
    layoutButtons();
    ShowStatusLine(lblStatus, imgCorrect);
    showProgress();
    updateHints();
    if (m_navigation)
        m_navigation->update();
}

std::array<QPushButton*, 14> TTDXProblemPanel::leftBarButtons() const
{
    return {btnCheckAnswer, btnStartOver, btnSimilarExercise, btnContinue, btnNextExercise,
            btnBackToEx, btnDone, btnNextObjective, btnNextQuestion, btnPrevQuestion, btnReviewTest,
            btnCheckAnswerTest, btnReload, btnShowAnswer};
}

std::vector<QPushButton*> TTDXProblemPanel::testBarButtons(TTDXProblem* p)
{
    const int slots = int(ItemProblems.size());
    std::vector<QPushButton*> list;
    auto questionButtons = [&] {
        setGreyed(btnPrevQuestion, CurrentIndex <= 0, "this is the first question");
        setGreyed(btnNextQuestion, CurrentIndex >= slots - 1, "this is the last question");
        list.push_back(btnPrevQuestion);
        list.push_back(btnNextQuestion);
    };
    if (p) {
        if (p->State() != psNotStarted) {
            if (slots > 0)
                questionButtons();
            else if (PreviewTestItem) {
                list.push_back(btnCheckAnswerTest);
                list.push_back(btnReload);
                list.push_back(btnShowAnswer);
            }
        }
    } else {
        if (slots > 0 && CurrentIndex >= 0)
            questionButtons();
        else {
            if (AllowReview && CurrentIndex < 0)
                list.push_back(btnReviewTest);
            btnPrintSummary->setVisible(HandedInElsewhere.isEmpty());
        }
        pnlArrowMarker->hide();
    }
    // The summary has no question to print (Print Summary prints it): the button is not shown.
    btnPrintQuestion->setVisible(ShowPrint && p);
    btnPrintHomework->hide();
    btnPrintTest->setVisible(ShowPrintTest);
    return list;
}

std::vector<QPushButton*> TTDXProblemPanel::exerciseBarButtons(TTDXProblem& p)
{
    std::vector<QPushButton*> list;
    btnPrintTest->hide();
    btnPrintHomework->setVisible(ShowPrintHomework);
    const TTDXProblemState state = p.State();
    const bool reviewed = p.ReviewMode || p.HomeworkReviewMode;
    if (state == psPaused && !reviewed)
        list.push_back(btnContinue);
    if (state == psComplete || reviewed) {
        if (isExercise()) {
            if (EnableNextExercise)
                list.push_back(btnNextExercise);
            if (EnableNextObjective)
                list.push_back(btnNextObjective);
            list.push_back(btnSimilarExercise);
        } else if (p.ProblemType == rirGuidedSolution && GuidedSolutionActive) {
            list.push_back(btnBackToEx);
        }
    } else {
        if (state == psWaitingInput)
            list.push_back(btnCheckAnswer);
        if (isExercise())
            list.push_back(btnStartOver);
        else if (p.ProblemType == rirGuidedSolution && GuidedSolutionActive)
            list.push_back(btnBackToEx);
    }
    if (p.ProblemType == rirSampleProblem)
        list.push_back(btnDone);
    return list;
}

void TTDXProblemPanel::setGreyed(QPushButton* button, bool greyed, const char* why)
{
    // The host reads why a greyed button does nothing (the player's console says it for a click
    // on one).
    button->setEnabled(!greyed);
    button->setProperty("greyedBecause", greyed && why ? QString::fromLatin1(why) : QString());
}

void TTDXProblemPanel::placeLeftBarButtons(const std::vector<QPushButton*>& list, int x, int y, bool modal)
{
    for (QPushButton* b : list) {
        b->move(x, y);
        x += b->width() + 8;
        b->show();
        if (modal)
            setGreyed(b, true, "a window of the problem is open");
    }
    for (QPushButton* b : leftBarButtons())
        if (std::find(list.begin(), list.end(), b) == list.end())
            b->hide();
    m_barList = list;
}

void TTDXProblemPanel::placeRightBarButtons(TTDXProblem* p, int y)
{
    btnSubmitTest->setVisible(TestMode && !ReviewMode && !PreviewTestItem && !ProfView);
    btnSubmitWork->setVisible(HomeworkMode && ItemCount() > 0 && !ReviewMode && !ProfView);
    btnShowSampleAnswer->setVisible(p && p->HasEssay() && TestMode && (PreviewTestItem || ReviewMode) &&
                                    !shown(btnShowAnswer));
    int right = pnlBottom->width() - 10;
    if (TestMode) {
        if (shown(pnlRight))
            right -= pnlRight->width();
        if (shown(pnlRightBorder))
            right -= pnlRightBorder->width();
    }
    for (QPushButton* b : {btnClose, btnPrintHomework, btnPrintTest, btnShowSampleAnswer, btnPrintSummary,
                           btnPrintQuestion, btnSubmitWork, btnSubmitTest}) {
        if (!shown(b))
            continue;
        right -= b->width();
        b->move(right, y);
        right -= 8;
    }
    // Outside test mode the right end of the bar lies beside the side strip.
    if (!TestMode && shown(btnPrintHomework))
        btnPrintHomework->move(pnlBottom->width() - btnPrintHomework->width() - 10, y);
}

void TTDXProblemPanel::layoutButtons()
{
    TTDXProblem* p = Problem();
    const bool sample = p && p->ProblemType == rirSampleProblem;
    btnPrintSummary->hide();
    btnPrintQuestion->hide();
    btnClose->setVisible(GradeEssay);
    for (QPushButton* b : leftBarButtons())
        setGreyed(b, false, nullptr);
    std::vector<QPushButton*> list;
    if (TestMode) {
        list = testBarButtons(p);
    } else if (p) {
        list = exerciseBarButtons(*p);
    } else {
        btnPrintTest->hide();
        btnPrintHomework->hide();
    }
    if (p) {
        setGreyed(btnCheckAnswer, !AllInputsAnswered(), "not every answer box holds an answer");
        setGreyed(btnStartOver, !p->AnyInputAnswered(), "no answer box holds an answer");
    }
    // A modal window of the problem (its drawing window, a modal popup) holds the bar.
    const bool modal = p && (p->GraphWindowOpen || (p->OpenPopup() && p->OpenPopup()->isModal()));
    const int x = (sample ? pnlLeftSample->width() : pnlLeft->width()) + 10;
    const int y = (pnlBottom->height() - 24) / 2;
    placeLeftBarButtons(list, x, y, modal);
    placeRightBarButtons(p, y);
    // In a test and a homework the keyboard alone moves on and hands in: the bar's buttons are
    // reached by Tab. Elsewhere Enter does what the bar offers.
    const Qt::FocusPolicy keys = TestMode || HomeworkMode ? Qt::TabFocus : Qt::NoFocus;
    for (QPushButton* b : pnlBottom->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        b->setFocusPolicy(keys);
}

std::vector<QPushButton*> TTDXProblemPanel::keyboardBar() const
{
    std::vector<QPushButton*> bar;
    for (QPushButton* b : pnlBottom->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (b->isVisible() && b->isEnabled() && b->focusPolicy() != Qt::NoFocus)
            bar.push_back(b);
    std::sort(bar.begin(), bar.end(), [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    return bar;
}

bool TTDXProblemPanel::keyboardToBar(bool forward)
{
    const std::vector<QPushButton*> bar = keyboardBar();
    if (bar.empty())
        return false;
    (forward ? bar.front() : bar.back())->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool TTDXProblemPanel::focusNextPrevChild(bool next)
{
    // In a test and a homework Tab goes round the step's boxes and the bar's buttons: past the
    // last box to the first button, past the last button back to the boxes.
    const std::vector<QPushButton*> bar = keyboardBar();
    TTDXProblem* p = Problem();
    QWidget* focus = QApplication::focusWidget();
    if (bar.empty() || !focus || !isAncestorOf(focus))
        return TTDXProblemPanelBase::focusNextPrevChild(next);
    const auto at = std::find(bar.begin(), bar.end(), focus);
    const bool inputs = p && p->State() == psWaitingInput && p->ObjectManager() && !p->ObjectManager()->InputControls().empty();
    if (at != bar.end()) {
        const bool pastEnd = next ? at + 1 == bar.end() : at == bar.begin();
        if (pastEnd && inputs) {
            if (next)
                p->FocusFirstInput();
            else
                p->FocusLastInput();
        } else {
            const int n = int(bar.size()), i = int(at - bar.begin());
            bar[size_t((i + (next ? 1 : -1) + n) % n)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        }
        return true;
    }
    // From a box: on past the step's last (or back before its first) to the bar; from the
    // panel itself (no box to type into) to the bar.
    if (!inputs || p->IsEndInput(focus, next) || focus == this)
        return keyboardToBar(next);
    return TTDXProblemPanelBase::focusNextPrevChild(next);
}

void TTDXProblemPanel::showProgress()
{
    if (Printing)
        return;
    TTDXProblem* p = Problem();
    if (!p || (TestMode && p->State() != psNotStarted)) {
        m_progressHidden = true;
        mtrProgress->hide();
        lblProgress->hide();
        return;
    }
    const int progress = p->GetProgress();
    if (p->State() == psWaitingInput && !AllInputsAnswered() && progress == 100)
        m_progressHidden = true;
    const bool show = p->State() != psNotStarted && !m_progressHidden;
    mtrProgress->setVisible(show);
    lblProgress->setVisible(show);
    if (show) {
        // A run that ended with a step not shown stands short of full, and says why.
        lblProgress->setText(p->State() == psComplete && !p->IsComplete() ? QStringLiteral("Cannot be completed")
                                                                        : QStringLiteral("Problem Progress"));
        mtrProgress->SetPosition(progress);
    }
}

// ---- the status line ----

namespace {

QString completeText(TTDXProblem* p)
{
    // A run that ended without showing every step is no complete exercise.
    if (p->StepNotShown())
        return QStringLiteral("A part of this exercise could not be shown, so it cannot be completed.");
    // The pointers to the red marks only where an answer shows its correct answer there. All
    // correct is what the checks found (AllCorrect): a finished answer checked again would
    // grade the correct answer it shows.
    if ((p->AllCorrect && p->IsAllCorrect(true)) || !p->CorrectAnswersShown)
        return QStringLiteral("The exercise is complete.");
    if (p->ReviewMode) {
        if (p->HasEssay())
            return QStringLiteral("Click Show Sample Answer to view a possible answer for this essay question.");
        if (p->HasAccountingTable())
            return QStringLiteral("Roll your mouse over the cells with red arrows to see incorrect answers.");
        return QStringLiteral("Roll your mouse over the red indicators above to see incorrect answers.");
    }
    if (p->HasAccountingTable())
        return QStringLiteral("This question is complete. Roll your mouse over red arrows to see incorrect answers.");
    return QStringLiteral("The exercise is complete. Roll your mouse over the red indicators to see incorrect answers.");
}

} // namespace

QPixmap TTDXProblemPanel::CorrectMark(int index, qreal ratio)
{
    QPixmap img = drawn::Pixmap(QSize(23, 23), ratio, Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(210, 45, 35), QColor(40, 150, 60), QColor(40, 110, 200), QColor(150, 150, 150),
                              QColor(235, 150, 20)};
    const QColor c = colours[std::clamp(index, 0, 4)];
    p.setBrush(c);
    p.setPen(c.darker(130));
    p.drawEllipse(QRectF(1.5, 1.5, 20, 20));
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (index) {
    case 0:
        p.drawLine(QPointF(7.5, 7.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 7.5), QPointF(7.5, 15.5));
        break;
    case 1:
    case 2:
        p.drawPolyline(QPolygonF({QPointF(6.5, 11.5), QPointF(10, 15.5), QPointF(16.5, 7.5)}));
        if (index == 2)
            p.drawLine(QPointF(6, 18.5), QPointF(17, 18.5));
        break;
    case 3:
        for (double x : {7.0, 11.5, 16.0})
            p.drawPoint(QPointF(x, 11.5));
        break;
    default:
        p.drawPolyline(QPolygonF({QPointF(6.5, 11.5), QPointF(10, 15.5), QPointF(16.5, 7.5)}));
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(13, 17), QPointF(18, 17));
        break;
    }
    return img;
}

void TTDXProblemPanel::setMark(int index, const QString& hint)
{
    m_markIndex = index;
    imgCorrect->setPixmap(CorrectMark(index, drawn::ScreenRatio(imgCorrect)));
    imgCorrect->setToolTip(hint);
    if (!hint.isEmpty())
        imgCorrect->setToolTipDuration(-1);
    imgCorrect->show();
}

int TTDXProblemPanel::CorrectMarkIndex() const
{
    return imgCorrect->isHidden() ? -1 : m_markIndex;
}

void TTDXProblemPanel::ShowStatusLine(QLabel* label, QLabel* image)
{
    if (Printing)
        return;
    if (!Items.empty() && !CurrentItem()) {
        label->clear();
        image->hide();
        return;
    }
    TTDXProblem* p = Problem();
    const TTDXExerciseInfo* item = CurrentItem();
    if (!p || p->ReviewMode) {
        label->setText(p ? completeText(p) : QString());
        if (p) {
            if (p->ProblemType == rirSocraticEx) {
                image->hide();
            } else if (item && item->Essay && TestMode) {
                if (!item->Graded) {
                    image->hide();
                    return;
                }
                setMark(item->LastCorrect <= 0 ? 0 : (!item->IsFullCredit() ? 4 : 1));
                return;
            } else {
                image->setToolTip(QString());
                int index;
                QString hint;
                const bool allCorrect = p->IsAllCorrect(true);
                if (HomeworkMode && !p->IsComplete())
                    index = 3;
                else if (allCorrect)
                    index = 1;
                else if (p->EarnedPoints() == 0 || !PartialCredit)
                    index = 0;
                else
                    index = p->EarnedPoints() > 0 ? 4 : 0;
                if (TestMode && item && item->IsFullCredit() != allCorrect) {
                    if (item->IsFullCredit())
                        index = 1;
                    else if (ProfView) {
                        index = 2;
                        hint = updatedByPublisherText();
                    } else if (item->IsPartialCredit() && PartialCredit)
                        index = 4;
                    else
                        index = 0;
                }
                setMark(index, hint);
            }
        }
    } else {
        if (p->HomeworkReviewMode && !p->IsComplete()) {
            label->setText(QStringLiteral("This exercise has not been completed."));
        } else {
            switch (p->State()) {
            case psNotStarted:
                label->clear();
                break;
            case psWaitingInput: {
                QString text;
                p->GetInputInstructions(text);
                label->setText(text);
                break;
            }
            case psPaused:
                label->setText(QStringLiteral("Click Continue to see more."));
                break;
            case psComplete:
                label->setText(completeText(p));
                break;
            case psWaitingHint:
                label->setText(QStringLiteral("Please select a hint to continue."));
                break;
            }
        }
        image->hide();
    }
    if (HomeworkMode && ReviewMode && !SubmitURLSet && p && p->ProblemType != rirSocraticEx) {
        if (!item)
            image->hide();
        else if (item->IsFullCredit())
            setMark(1);
        else if (item->IsPartialCredit() && PartialCredit)
            setMark(4);
        else if (item->IsZeroScore())
            setMark(0);
        else if (item->InProgress == 1)
            setMark(3);
        else
            image->hide();
    }
}

// ---- Enter ----

void TTDXProblemPanel::FormKeyDown(int key, Qt::KeyboardModifiers)
{
    TTDXProblem* p = Problem();
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !p)
        return;
    const TTDXProblemState state = p->State();
    if ((state == psWaitingInput || state == psPaused) && (usable(btnContinue) || usable(btnCheckAnswer))) {
        CheckAnswer();
        return;
    }
    if (state != psComplete)
        return;
    if (usable(btnNextExercise))
        btnNextExercise->click();
    else if (usable(btnNextObjective))
        btnNextObjective->click();
    else if (shown(btnSimilarExercise) || shown(btnBackToEx))
        StartNewVersion();
    else if (shown(btnDone))
        btnDone->click();
}

void TTDXProblemPanel::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A held Enter is one press: its repeats neither check again nor move on.
        if (!e->isAutoRepeat())
            FormKeyDown(e->key(), e->modifiers());
        return;
    }
    // Ctrl+Tab that no box took (a drop-down's, a choice's, a bar button's) goes on as Tab does
    // in a test and a homework.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && (e->modifiers() & Qt::ControlModifier)
        && !keyboardBar().empty() && focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier))) {
        e->accept();
        return;
    }
    TTDXProblemPanelBase::keyPressEvent(e);
}

void TTDXProblemPanel::contextMenuEvent(QContextMenuEvent* e)
{
    PopupMenu1->popup(e->globalPos());
}

// ---- side strips ----

void TTDXProblemPanel::UpdateSidePanels()
{
    const TTDXExerciseInfo* item = CurrentItem();
    if (m_aides && HomeworkMode && ItemCount() > 0) {
        int total = 0;
        double earned = 0;
        for (const auto& it : Items) {
            total += it.Points;
            earned += std::max(0.0, it.LastCorrect);
        }
        const double percent = total == 0 ? 0 : earned * 100 / total;
        m_aides->lblHomeworkScore->setText(QStringLiteral("%1% (%2 of %3 pts)")
                                               .arg(FormatNumberLike(u"#.-", percent), FormatNumberLike(u"#.--", earned))
                                               .arg(total));
        if (item)
            m_aides->lblExercisePoints->setText(QStringLiteral("%1 of %2 pts")
                                                    .arg(FormatNumberLike(u"#.--", std::max(0.0, item->LastCorrect)))
                                                    .arg(item->Points));
    }
    if (TestMode) {
        if (!m_testStats) {
            m_testStats = new TfrmTestStats(pnlRight);
            m_testStats->setGeometry(0, 11, 151, 330);
        }
        if (ReviewMode) {
            if (item) {
                m_testStats->QuestionPoints = item->Points;
                m_testStats->QuestionScore = item->IsUngraded() ? -2 : std::max(item->LastCorrect, 0.0);
                if (GradeEssay && item->Essay)
                    m_testStats->OnGrade = [this](double grade) { return GradeEssayItem(grade); };
                else
                    m_testStats->OnGrade = nullptr;
                m_testStats->ShowReview(ReviewSummary);
                m_testStats->show();
            } else {
                m_testStats->hide();
            }
        } else {
            m_testStats->ItemCount = ItemCount();
            m_testStats->Tried = CountTriedItems();
            m_testStats->QuestionPoints = item ? item->Points : 0;
            m_testStats->TimeLimit = TimeLimit;
            m_testStats->ShowTimeFlag = ShowTime != 0;
            m_testStats->ShowTake();
            m_testStats->TimeSpent = TimeSpent;
            m_testStats->ShowTime();
            m_testStats->show();
        }
    } else {
        delete m_testStats;
        m_testStats = nullptr;
    }
    if (m_navigation)
        m_navigation->update();
}

void TTDXProblemPanel::UpdateTimeDisplay(int)
{
    if (!m_testStats)
        return;
    m_testStats->TimeSpent = TimeSpent;
    m_testStats->ShowTime();
}

bool TTDXProblemPanel::StoreQuestion()
{
    const bool stored = TTDXProblemPanelBase::StoreQuestion();
    if (m_testStats)
        m_testStats->CheckUnsubmittedGrade();
    return stored;
}

void TTDXProblemPanel::ShowTestSummary()
{
    auto* summary = new TfrmTestSummary(pnlMain);
    summary->setGeometry(pnlMain->rect());
    if (HandedInElsewhere.isEmpty())
        summary->ShowSummary(ReviewSummary);
    else
        summary->ShowHandedInError();
    summary->show();
    m_summary = summary;
}

void TTDXProblemPanel::ShowSampleProblem(QIODevice& stream, const QString& title)
{
    // One sample window at a time: a later request loads into the open one.
    if (!m_sample) {
        m_sample = new TfrmRIRSample(this);
        m_sample->OnClosed = [this] {
            m_sample = nullptr;
            SampleWindowClosed();
        };
    }
    TTDXProblemPanel* inner = m_sample->Panel();
    if (!inner->Problem())
        inner->SetProblem(inner->CreateProblem());
    if (TTDXProblem* p = Problem())
        inner->Problem()->BookRef = p->BookRef;
    inner->Problem()->SourceId = SampleMember;
    inner->SetSICommaFormatting(UseSI);
    inner->SetSICommaDecimal(SICommaDecimal);
    inner->SetEnableDiag(EnableDiag);
    m_sample->SetTitle(title);
    m_sample->LoadProblem(stream);
    m_sample->show();
    m_sample->raise();
}

void TTDXProblemPanel::CloseSampleWindow()
{
    if (m_sample)
        m_sample->close();
}

void TTDXProblemPanel::ShowSampleAnswer()
{
    TTDXProblem* p = Problem();
    if (!p)
        return;
    if (auto* essay = dynamic_cast<TTDXEssay*>(p->ObjectManager()->FindEssay()))
        essay->ShowSampleAnswer();
}

// ---- navigation ----

void TTDXProblemPanel::RebuildNavigation()
{
    if (!m_navigation) {
        m_navigation = new TFrmNavigation(pnlTop);
        m_navigation->OnItemClick = [this](QObject* button, const TTDXExerciseInfo& item) {
            if (OnNavItemClickCallback)
                studentClick(true, [&] { OnNavItemClickCallback(button, item); });
        };
        m_navigation->OnNextObjective = [this] {
            if (OnNextObjectiveCallback)
                OnNextObjectiveCallback(this);
        };
        m_navigation->OnPrevObjective = [this] {
            if (OnPrevObjectiveCallback)
                OnPrevObjectiveCallback(this, -1);
        };
    }
    m_navigation->TestMode = TestMode;
    m_navigation->Review = ReviewMode;
    m_navigation->SetBackground(pnlTop->palette().color(QPalette::Window));
    if (TestMode || HomeworkMode) {
        m_navigation->OrdinalCaptions = true;
    } else {
        m_navigation->OrdinalCaptions = UseOrdinals;
        m_navigation->Hints = UseOrdinals;
    }
    m_navigation->ClearItems();
    for (const auto& item : Items) {
        if (ObjectiveId < 0 || item.ObjectiveId == ObjectiveId) {
            m_navigation->AddItem(&item);
        } else if (item.ObjectiveId < ObjectiveId) {
            m_navigation->MoreBefore = true;
        } else {
            m_navigation->MoreAfter = true;
            break;
        }
    }
    arrange();
    m_navigation->Layout();
    m_navigation->show();
}

// ---- the tool palette ----

void TTDXProblemPanel::DisplayHook()
{
    LoadToolPalette();
}

void TTDXProblemPanel::LoadToolPalette()
{
    SetMoreButtons(MoreButtons);
    m_palette->SetEditor(nullptr);
    m_palette->SetDefaultButtons();
    TTDXProblem* p = Problem();
    if (p && p->ShowToolButtons) {
        m_palette->SetTestStyle(TestMode);
        m_palette->SetToolButtons(p->ToolButtonList());
        m_palette->UpdateButtons();
        m_palette->show();
    } else {
        m_palette->hide();
    }
}

void TTDXProblemPanel::UpdateToolPalette()
{
    TTDXProblem* p = Problem();
    if (!p || !p->ShowToolButtons) {
        m_palette->hide();
        m_palette->SetEditor(nullptr);
        return;
    }
    m_palette->show();
    QWidget* active = TActiveControlManager::instance().ActiveControl();
    const bool inside = active && isAncestorOf(active);
    const bool waiting = p->State() == psWaitingInput;
    auto* editor = dynamic_cast<TKvEqEditor*>(active);
    m_palette->SetEditor(waiting && inside && editor ? editor : nullptr);
    // An essay's text takes a new equation at the caret when a symbol is chosen there.
    TTDXEssayControl* essay = nullptr;
    if (waiting && inside && !editor)
        for (QWidget* w = active->parentWidget(); w && w != this && !essay; w = w->parentWidget())
            essay = qobject_cast<TTDXEssayControl*>(w);
    m_palette->SetEnabledWithoutEditor(essay, active);
    if (essay) {
        QPointer<TTDXEssayControl> target = essay;
        m_palette->OnGetEditor = [target](TfrmToolPalette*, TKvEqEditor*& supplied) {
            supplied = target ? target->InsertEquation() : nullptr;
        };
    } else {
        m_palette->OnGetEditor = nullptr;
    }
    m_palette->setEnabled(!p->ObjectManager()->GetActiveSDGraph());
}

void TTDXProblemPanel::PaletteHelp()
{
    if (OnPaletteHelpCallback)
        OnPaletteHelpCallback(this);
}

bool TTDXProblemPanel::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] {
        if (e->type() == TActiveControlManager::noticeType()) {
            UpdateToolPalette();
            return true;
        }
        return TTDXProblemPanelBase::event(e);
    });
}

} // namespace rir
