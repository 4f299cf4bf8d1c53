#include "problem/FormPopupMsg.h"
#include "platform/LogCaught.h"

#include "problem/RIRResources.h"
#include "platform/Exception.h"
#include "platform/Random.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"
#include "platform/ui/DrawnPictures.h"
#include "platform/ui/UiService.h"
#include "problem/RIRMessage.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/TDXFramePanel.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rir {

namespace {

const QColor PanelColor(0xFF, 0xFF, 0xD9);
constexpr int TopHeight = 51;
constexpr int BottomHeight = 38;

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QSize& size)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setFixedSize(size);
    // At the screen's pixel density as well as at one pixel a unit.
    b->setIcon(drawn::Icon([&](qreal ratio) { return resources::ButtonFace(size, caption, false, ratio); },
                           drawn::ScreenRatio(parent)));
    b->setIconSize(size);
    b->setAccessibleName(caption);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"
                                    "QPushButton:disabled { color: gray; }"));
    return b;
}

QWidget* makePanel(QWidget* parent, const char* name, int height)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedHeight(height);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, PanelColor);
    panel->setPalette(pal);
    return panel;
}

} // namespace

// ================================================================ TfrmPopupMsg

TfrmPopupMsg::TfrmPopupMsg(QWidget* owner, TTDXMessage* message, bool rightAnswer, bool thirdPicture, bool hideTop,
                           bool noHelp)
    : TfrmPopupMsg(owner, message ? message->Problem() : nullptr, message, QString(), rightAnswer, thirdPicture,
                   hideTop, noHelp, message ? message->Width : 70)
{
}

TfrmPopupMsg* TfrmPopupMsg::CreateWithText(QWidget* owner, TTDXProblem* problem, const QString& text, bool rightAnswer,
                                           int width)
{
    return new TfrmPopupMsg(owner, problem, nullptr, text, rightAnswer, false, false, false, width < 1 ? 70 : width);
}

TfrmPopupMsg::TfrmPopupMsg(QWidget* owner, TTDXProblem* problem, TTDXMessage* message, const QString& text,
                           bool rightAnswer, bool thirdPicture, bool hideTop, bool noHelp, int width)
    : QDialog(owner, Qt::Tool), m_message(message), m_problem(problem), m_text(text), m_rightAnswer(rightAnswer),
      m_widthChars(width), m_thirdPicture(message && thirdPicture), m_noHelp(noHelp)
{
    setObjectName(message ? QStringLiteral("PopupMessage") : QStringLiteral("PopupText"));
    setWindowTitle(QStringLiteral("Feedback"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // 1. The header pictures.
    m_pnlTop = makePanel(this, "pnlTop", hideTop ? 10 : TopHeight);
    auto* topLayout = new QVBoxLayout(m_pnlTop);
    topLayout->setContentsMargins(0, 0, 0, 1);
    topLayout->setSpacing(0);
    m_image1 = new QLabel(m_pnlTop);
    m_image2 = new QLabel(m_pnlTop);
    m_image3 = new QLabel(m_pnlTop);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image3->setObjectName(QStringLiteral("Image3"));
    for (QLabel* image : {m_image1, m_image3, m_image2}) {
        image->setAlignment(Qt::AlignCenter);
        topLayout->addWidget(image);
    }
    m_image1->setVisible(!m_rightAnswer && !m_thirdPicture);
    m_image2->setVisible(m_rightAnswer && !m_thirdPicture);
    m_image3->setVisible(m_thirdPicture);
    layout->addWidget(m_pnlTop);
    m_pnlTop->setVisible(!hideTop);

    // 2. The frame panel bound to the problem.
    m_panel = new TTDXFramePanel(this);
    m_panel->SetProblem(m_problem);
    layout->addWidget(m_panel, 1);

    m_pnlBottom = makePanel(this, "pnlBottom", BottomHeight);
    layout->addWidget(m_pnlBottom);
    m_btnContinue = makeButton(m_pnlBottom, "btnContinue", QStringLiteral("Continue"), QSize(97, 25));
    m_btnDone = makeButton(m_pnlBottom, "btnDone", QStringLiteral("Done"), QSize(97, 25));
    m_btnNeedHelp = makeButton(m_pnlBottom, "btnNeedHelp", QStringLiteral("Need Help"), QSize(92, 25));
    connect(m_btnContinue, &QPushButton::clicked, this,
            guarded("A message's Continue button", [this] { ShowNextPage(); }));
    connect(m_btnDone, &QPushButton::clicked, this, [this] { done(ui::ResultOk); });
    connect(m_btnNeedHelp, &QPushButton::clicked, this,
            guarded("A message's Need Help button", [this] { btnNeedHelpClick(); }));

    // 3. Need Help only without the right-answer flag, for a current step with a detour.
    bool help = false;
    if (!m_rightAnswer && !m_noHelp && m_problem)
        if (TTDXStep* step = m_problem->CurrentStep(); step && step->HasDetour()) {
            help = true;
            m_helpStep = step->Name();
        }
    m_btnNeedHelp->setVisible(help);
    // The pages: the message's steps; a right answer's leaves out those that are no step (a
    // page saying to try again would tell the student the answer was wrong).
    if (m_message)
        for (const QString& name : m_message->Steps)
            if (!m_rightAnswer || (m_problem && m_problem->FindStep(name)))
                m_pages << name;
    m_btnContinue->setVisible(m_message && m_pages.size() > 1);

    // 4. The size of "x" in the first text style.
    QFont font;
    if (m_problem && m_problem->StyleSheet() && m_problem->StyleSheet()->textStyleCount() > 0)
        font = m_problem->StyleSheet()->textStyle(0).font();
    const QFontMetrics fm(font);
    m_xWidth = std::max(1, fm.horizontalAdvance(u'x'));
    m_xHeight = std::max(1, fm.height());

    // The header strips at the screen's pixel density.
    const int headerWidth = FormWidth();
    const qreal ratio = drawn::ScreenRatio(this);
    m_image1->setPixmap(resources::HeaderPicture(resources::PopupHeader::Plain, headerWidth, ratio));
    m_image2->setPixmap(resources::HeaderPicture(resources::PopupHeader::RightAnswer, headerWidth, ratio));
    m_image3->setPixmap(resources::HeaderPicture(resources::PopupHeader::Third, headerWidth, ratio));

    // 5. The first page, the buttons and the place.
    ShowNextPage();
    LayoutButtons();
    PositionForm();
}

TfrmPopupMsg::~TfrmPopupMsg() = default;

int TfrmPopupMsg::FormWidth() const
{
    // A message's window is at least 38 characters wide, and no wider than the screen it shows
    // on, its frame included (its text wraps there).
    const QWidget* owner = parentWidget();
    const QRect work = ui::UiService::current().availableGeometry(owner ? ui::shownPart(*owner).center() : QPoint());
    const QMargins frame = ui::windowFrame(this, owner);
    return std::min((m_message ? std::max(38, m_widthChars) : m_widthChars) * m_xWidth,
                    std::max(work.width() - frame.left() - frame.right(), 1));
}

QStringList TfrmPopupMsg::Steps() const
{
    return m_message ? m_message->Steps : QStringList();
}

TCustomRichView* TfrmPopupMsg::View() const
{
    return m_panel->View();
}

int TfrmPopupMsg::HeaderShown() const
{
    if (m_pnlTop->isHidden())
        return 0;
    if (!m_image1->isHidden())
        return 1;
    if (!m_image2->isHidden())
        return 2;
    return m_image3->isHidden() ? 0 : 3;
}

void TfrmPopupMsg::ShowNextPage()
{
    const int count = m_message ? int(m_pages.size()) : 1;
    if (m_page + 1 >= count)
        return;
    ++m_page;
    QString page;
    if (m_message) {
        const QString name = m_pages.at(m_page);
        TTDXStep* step = m_problem ? m_problem->FindStep(name) : nullptr;
        if (step) {
            page = step->Text();
        } else {
            if (m_problem)
                m_problem->ShowError(QStringLiteral("Step with the name ") + name + QStringLiteral(" can not be found."));
            page = QStringLiteral("<rvxml><document><text textstyle=\"Bold\" parastyle=\"Center\">Please try again.</text>"
                                  "</document></rvxml>");
        }
    } else {
        page = m_text.trimmed().startsWith(QStringLiteral("<rvxml"), Qt::CaseInsensitive)
            ? m_text
            : QStringLiteral("<rvxml><document>") + m_text + QStringLiteral("</document></rvxml>");
    }
    try {
        if (m_problem)
            m_panel->AppendText(page, m_page == 0 ? nlNextLine : nlAddBlank);
    } catch (const std::exception& e) {
        // A page that cannot be read is left out and reported.
        if (m_problem)
            m_problem->ShowError(QStringLiteral("Error showing a popup page: ") + exceptionText(e));
    }
    SizeForm();
    m_btnContinue->setEnabled(m_page + 1 < count);
    LayoutButtons();
}

void TfrmPopupMsg::SizeForm()
{
    const int width = FormWidth();
    // The content is measured at the popup's own width: the first page gives the form its
    // width, and the panel takes it, before the text is laid out for its height.
    if (m_page == 0) {
        resize(width, this->height());
        if (layout()) {
            layout()->setGeometry(rect());
            layout()->activate();
        }
        // Laid out at once, also while the popup is still hidden: the text was read into the
        // view before the view had its width.
        const QRect at = m_panel->geometry();
        m_panel->SetBounds(at.x(), at.y(), width, at.height());
        m_panel->View()->format();
    }
    int height;
    const int content = m_panel->GetContentHeight();
    if (m_message && m_message->Height >= 1)
        height = m_message->Height * m_xHeight;
    else
        height = std::max(content - m_contentHeight - 10, m_xHeight);
    m_contentHeight = content;
    const int top = m_pnlTop->isHidden() ? 0 : m_pnlTop->height();
    int clientHeight = height + top + m_pnlBottom->height() + 10;
    if (m_page > 0)
        clientHeight = std::max(clientHeight, this->height());
    if (m_page == 0)
        resize(width, clientHeight);
    else
        resize(this->width(), clientHeight);
    // The panel takes its new size now, so that the scroll bar decision sees it.
    if (layout()) {
        layout()->setGeometry(rect());
        layout()->activate();
    }
    m_panel->AdjustScrollBar(true);
}

void TfrmPopupMsg::PositionForm()
{
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    // Centred on the part of the owner the student sees.
    const QRect seen = ui::shownPart(*owner);
    int left = seen.x() + (seen.width() - width()) / 2;
    int top = seen.y() + (seen.height() - height()) / 2;
    const QRect work = ui::UiService::current().availableGeometry(seen.center());
    const QMargins frame = ui::windowFrame(this, owner);
    if (top < work.top())
        top = work.top();
    if (top + height() + frame.top() + frame.bottom() > work.bottom() + 1)
        resize(width(), std::max(1, work.bottom() + 1 - top - frame.top() - frame.bottom()));
    // Whole on the screen with its frame, also beside a panel wider than the screen (scrolled
    // in its window).
    move(ui::keptOnScreen({left, top}, size().grownBy(frame), work));
}

void TfrmPopupMsg::LayoutButtons()
{
    std::vector<QPushButton*> shown;
    for (QPushButton* b : {m_btnContinue, m_btnDone, m_btnNeedHelp})
        if (!b->isHidden())
            shown.push_back(b);
    int total = 0;
    for (QPushButton* b : shown)
        total += b->width();
    total += 10 * int(shown.size() - 1);
    int x = (m_pnlBottom->width() - total) / 2;
    const int y = (m_pnlBottom->height() - m_btnDone->height()) / 2;
    for (QPushButton* b : shown) {
        b->move(x, y);
        x += b->width() + 10;
    }
}

void TfrmPopupMsg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    LayoutButtons();
}

void TfrmPopupMsg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A held Enter (the press that checked and opened the popup) closes nothing: the popup
        // waits for a press of its own.
        if (e->isAutoRepeat()) {
            e->accept();
            return;
        }
        if (!m_btnContinue->isHidden() && m_btnContinue->isEnabled())
            ShowNextPage();
        else
            done(ui::ResultOk);
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmPopupMsg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The popup takes the keyboard while it shows, so that Enter closes it (or pages on)
    // and never reaches the answer box that would check the answer again.
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void TfrmPopupMsg::btnNeedHelpClick()
{
    if (m_problem && !m_helpStep.isEmpty())
        m_problem->StartDetour(m_helpStep);
    if (isModal())
        done(PopupResultHelp);
    else
        close();
}

void TfrmPopupMsg::done(int result)
{
    QDialog::done(result);
    closed();
}

void TfrmPopupMsg::closeEvent(QCloseEvent* e)
{
    QDialog::closeEvent(e);
    closed();
}

void TfrmPopupMsg::closed()
{
    if (m_closed)
        return;
    m_closed = true;
    if (!m_problem)
        return;
    if (m_problem->OpenPopup() == this)
        m_problem->SetOpenPopup(nullptr);
    // Not while the problem's parts are going (its objects close their popups then).
    if (!m_problem->ObjectManager())
        return;
    // The keyboard goes to the first input of the step (the window the popup covered becomes
    // active again first, or the focus would wait for it).
    if (QWidget* panel = m_problem->DisplayPanel(); panel && panel->isVisible())
        panel->activateWindow();
    try {
        m_problem->FocusFirstInputAfterPopup();
    } catch (const std::exception&) {
        // Closing the popup never fails for the focus: the keyboard stays where it is.
    }
}

// ================================================================ TfrmPopupCorrect

TfrmPopupCorrect::TfrmPopupCorrect(QWidget* owner)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("PopupCorrect"));
    m_picture = int(Random::instance().uniformIndex(resources::CorrectPictureCount - 2));
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("imgMessage"));
    // Drawn at the screen's pixel density; the window's shape is taken at its own size.
    QPixmap picture = resources::CorrectPicture(m_picture, drawn::ScreenRatio(this));
    const QPixmap plain = resources::CorrectPicture(m_picture);
    // Olive is see-through: the window takes the picture's shape, which every X server draws
    // (a translucent window shows black corners where no compositor blends it).
    picture.setMask(picture.createMaskFromColor(QColor(128, 128, 0)));
    const QBitmap shape = plain.createMaskFromColor(QColor(128, 128, 0));
    image->setPixmap(picture);
    image->resize(plain.size());
    setFixedSize(plain.size());
    setMask(shape);
    m_btnOK = makeButton(this, "btnOK", QStringLiteral("OK"), QSize(92, 25));
    m_btnOK->move(81, 67);
    connect(m_btnOK, &QPushButton::clicked, this, [this] { done(ui::ResultOk); });
}

void TfrmPopupCorrect::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (e->isAutoRepeat()) {
            e->accept();
            return;
        }
        done(ui::ResultOk);
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TfrmPopupMsg::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QDialog::event(e); });
}

bool TfrmPopupCorrect::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QDialog::event(e); });
}

} // namespace rir
