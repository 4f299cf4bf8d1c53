/*
 * Implements a popup step, an element of a problem that reads and writes its settings as XML. It
 * appears as either a link label (TTDXVarLabel) or an icon button (TTDXPopupStepButton) inside a
 * TTDXPopupStepPanel. A click either opens a web address or shows the step's message. The message
 * is shown either in a modeless window made through the current popup service or, for rollover
 * steps, in a TfrmStepsRollover. Hovering opens that rollover form, and a 100 ms timer closes it
 * once the mouse is no longer over the panel. CreateControl and InitControl call MakeContent and
 * then UpdateState, and the panel can also draw its content for printing.
 */
#include "problem/RIRPopupStep.h"
#include "platform/LogCaught.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/richview/RVReportHelper.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/ui/DrawnPictures.h"
#include "platform/ui/UiService.h"
#include "problem/FormStepsRollover.h"
#include "problem/RIRElement.h"
#include "problem/RIRPopup.h"
#include "problem/RIRPopupImages.h"
#include "problem/RIRProblem.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace rir {

namespace {

// The picture a popup icon shows: its index within the icons, else picture 0.
int pictureFor(int iconIndex)
{
    // For example, index 7 and index -1 both give picture 0, which matches the clamping in
    // PopupIcon.
    return iconIndex >= 0 && iconIndex < popupimages::PopupIconCount ? iconIndex : 0;
}

} // namespace

// ---------------------------------------------------------------- TTDXPopupStep

TTDXPopupStep::TTDXPopupStep(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
{
    ElementName = QStringLiteral("popupstep");
}

TTDXPopupStep::~TTDXPopupStep() = default;

TTDXMessage& TTDXPopupStep::GetMessage()
{
    // The message is made on first use with the step's problem at that time and is owned by the
    // step; SetProblem keeps the two in step afterwards.
    if (!m_message)
        m_message = std::make_unique<TTDXMessage>(Problem());
    return *m_message;
}

void TTDXPopupStep::SetProblem(TTDXProblem* problem)
{
    TTDXNamedObject::SetProblem(problem);
    if (m_message)
        m_message->SetProblem(problem);
}

QString TTDXPopupStep::GetTooltip()
{
    // Without a tooltip of its own, the step is titled by caption 0.
    if (!TooltipText.isEmpty())
        return Problem() ? Problem()->ExpandText(TooltipText) : TooltipText;
    return popupimages::PopupCaption(0);
}

bool TTDXPopupStep::IsActive() const
{
    // A step is inactive only when it is hidden in tests and its problem is in test mode; a step
    // with no problem is always active.
    return !(InvisibleTest && Problem() && Problem()->TestMode);
}

QString TTDXPopupStep::WebURL() const
{
    const QString url = URL.trimmed();
    if (url.isEmpty())
        return QString();
    if (url.startsWith(u"http://", Qt::CaseInsensitive) || url.startsWith(u"https://", Qt::CaseInsensitive))
        return url;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then a colon that does not
    // begin a port number ("example.org:8080/x" has none).
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:(?![0-9])"));
    if (scheme.match(url).hasMatch())
        return QString();
    return QStringLiteral("http://") + url;
}

QString TTDXPopupStep::LinkText()
{
    return Problem() ? Problem()->ExpandText(HyperlinkText) : HyperlinkText;
}

void TTDXPopupStep::PaintControl(TTDXControlInfo& info, QImage& bitmap)
{
    // Controls that are not popup-step panels are painted by the base class.
    auto* panel = qobject_cast<TTDXPopupStepPanel*>(info.Control.data());
    if (!panel) {
        TTDXNamedObject::PaintControl(info, bitmap);
        return;
    }
    // The picture is drawn at the ratio of the target bitmap, so a high-density report gets sharp
    // pixels.
    bitmap = panel->PaperPicture(TRVReportHelper::pictureRatio(bitmap));
    if (bitmap.isNull()) {
        qWarning("The control of %s could not be drawn for printing: a crossed box stands in its place.",
                 qUtf8Printable(Name()));
        bitmap = TRVReportHelper::fallbackPicture(panel->size());
    }
}

QString TTDXPopupStep::PaperContent(TTDXControlInfo& info)
{
    auto* panel = qobject_cast<TTDXPopupStepPanel*>(info.Control.data());
    // A panel without room shows nothing (an icon a test hides).
    if (!panel || panel->width() <= 0 || panel->height() <= 0)
        return QString();
    // A link is described by its expanded text, and a whitespace-only link gives nothing.
    if (panel->Label()) {
        const QString text = LinkText();
        return text.trimmed().isEmpty() ? QString() : QStringLiteral("the link \"%1\"").arg(text);
    }
    return panel->Button() ? QStringLiteral("its icon") : QString();
}

void TTDXPopupStep::Click(TTDXPopupStepPanel* panel)
{
    // While inactive, a click is ignored entirely, even for web links.
    if (!IsActive())
        return;
    if (IsWebLink) {
        const QString url = WebURL();
        if (url.isEmpty()) {
            // The warning tells an empty address apart from one with a scheme that WebURL refuses.
            const QString text = URL.trimmed().isEmpty()
                ? QStringLiteral("No web address is associated with this link")
                : QStringLiteral("Only web addresses (http or https) can be opened: ") + URL.trimmed();
            ui::UiService::current().showWarning(text, panel);
            return;
        }
        // The host opens the page when it listens; otherwise the browser is asked directly.
        if (Problem() && Problem()->OnLinkClicked)
            Problem()->LinkClicked(url, HyperlinkText);
        else
            ui::UiService::current().openUrl(url);
        return;
    }
    // Without a panel, a message step has nowhere to anchor its popup and does nothing.
    if (panel)
        panel->ShowPopup();
}

void TTDXPopupStep::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    // Only the attribute for the chosen kind is read, so the other field keeps its earlier value.
    IsHyperlink = AttrToBool(element.getAttribute(u"ishyperlink"), false);
    if (IsHyperlink)
        HyperlinkText = element.getAttribute(u"hyperlinktext");
    else
        IconIndex = AttrToInt(element.getAttribute(u"iconindex"), 0);
    TooltipText = element.getAttribute(u"tooltiptext");
    URL = element.getAttribute(u"url");
    IsWebLink = AttrToBool(element.getAttribute(u"isweblink"), false);
    InvisibleTest = AttrToBool(element.getAttribute(u"invisibletest"), false);
    Rollover = AttrToBool(element.getAttribute(u"rollover"), false);
    OverrideTooltip = AttrToBool(element.getAttribute(u"overridetooltip"), false);
    NoPrint = AttrToBool(element.getAttribute(u"noprint"), false);
    // Every "message" child is read into the same message object.
    for (const auto& child : element.children())
        if (child->isElement() && child->name() == u"message")
            GetMessage().ReadXML(*child);
}

void TTDXPopupStep::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    if (IsHyperlink) {
        element.setAttribute(QStringLiteral("ishyperlink"), QStringLiteral("1"));
        element.setAttribute(QStringLiteral("hyperlinktext"), HyperlinkText);
    } else {
        // Flags are written only when true, and ReadXML defaults each missing flag to false, so a
        // write followed by a read keeps them unchanged.
        element.setAttribute(QStringLiteral("iconindex"), numtext::formatInt(IconIndex));
    }
    element.setAttribute(QStringLiteral("tooltiptext"), TooltipText);
    element.setAttribute(QStringLiteral("url"), URL);
    const std::pair<const char*, bool> flags[] = {{"isweblink", IsWebLink}, {"invisibletest", InvisibleTest},
                                                  {"rollover", Rollover},   {"overridetooltip", OverrideTooltip},
                                                  {"noprint", NoPrint}};
    for (const auto& [name, on] : flags)
        if (on)
            element.setAttribute(QString::fromLatin1(name), QStringLiteral("1"));
    // A message with no steps writes no child element, and reading it back leaves the message
    // unmade.
    if (m_message && m_message->StepCount() > 0)
        m_message->WriteXML(*element.appendElement(QStringLiteral("message")));
}

void TTDXPopupStep::RenameElement(const QString& oldName, const QString& newName)
{
    // Only step references inside the message follow a rename; nothing is done when no message was
    // made.
    if (m_message)
        m_message->RenameStep(oldName, newName);
}

void TTDXPopupStep::AddMetaEntries()
{
    // Meta entries are recorded only for web links that have an address and a problem to hold
    // them.
    if (!IsWebLink || URL.trimmed().isEmpty() || !Problem())
        return;
    const QString url = WebURL();
    if (url.isEmpty())
        return; // an address that is never opened is not announced either
    // For a step named "s1", the keys are "url.s1" and, when there is a title, "url.s1.title".
    Problem()->SetMetaValue(QStringLiteral("url.") + Name(), url);
    if (!HyperlinkText.trimmed().isEmpty())
        Problem()->SetMetaValue(QStringLiteral("url.") + Name() + QStringLiteral(".title"), HyperlinkText);
}

QWidget* TTDXPopupStep::CreateControl(TCustomRichView*, const QStringList&, const QString&)
{
    // The panel is made without a parent and given its content and state before it is returned.
    auto* panel = new TTDXPopupStepPanel(nullptr, this);
    panel->MakeContent();
    panel->UpdateState();
    return panel;
}

void TTDXPopupStep::InitControl(TCustomRichView*, QWidget* control, int&)
{
    auto* panel = qobject_cast<TTDXPopupStepPanel*>(control);
    if (!panel)
        return;
    // The control is re-enabled and its content rebuilt, so it reflects any change made to the
    // step since it was created.
    panel->setEnabled(true);
    panel->MakeContent();
    panel->UpdateState();
}

// ---------------------------------------------------------------- TTDXPopupStepButton

TTDXPopupStepButton::TTDXPopupStepButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: white; }"));
    setIconSize(QSize(25, 25));
    // The fixed 25 x 25 size matches the drawn icons, so the picture fills the button with no
    // scaling.
    setFixedSize(25, 25);
}

void TTDXPopupStepButton::SetImageIndex(int index)
{
    ImageIndex = index;
    // A drawing callback is passed instead of a pixmap, with the ratio of the screen the button is
    // on.
    setIcon(drawn::Icon([index](qreal ratio) { return popupimages::PopupIcon(pictureFor(index), ratio); },
                        drawn::ScreenRatio(this)));
}

void TTDXPopupStepButton::DrawLook(QPainter& painter) const
{
    // As the button's style draws it: a white face without border, the picture at the size
    // of the button (at most the icon size) in its middle, at the pixels the painter has.
    painter.fillRect(rect(), Qt::white);
    const QIcon picture = icon();
    if (picture.isNull())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    // The pixmap is asked for at the painter's device ratio, for example 50 x 50 pixels for a 25 x
    // 25 button at ratio 2.
    const QPixmap pixmap = picture.pixmap(rect().size().boundedTo(iconSize()), ratio,
                                          isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
    const qreal scale = pixmap.devicePixelRatio();
    // Dividing by the pixmap's own ratio turns its pixels back into button units before centring,
    // so 50 x 50 at ratio 2 fills the 25 x 25 rect.
    const QRect aligned = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, pixmap.size() / scale, rect());
    const QRect inter = aligned.intersected(rect());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(inter.x(), inter.y(), pixmap, inter.x() - aligned.x(), inter.y() - aligned.y(),
                       qRound(inter.width() * scale), qRound(inter.height() * scale));
    painter.restore();
}

// ---------------------------------------------------------------- TTDXVarLabel

TTDXVarLabel::TTDXVarLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void TTDXVarLabel::SetActiveLook(bool active)
{
    m_active = active;
    QFont f = font();
    f.setUnderline(active);
    setFont(f);
    update();
}

QColor TTDXVarLabel::TextColor() const
{
    // An active link is drawn in pure blue, whatever palette it inherits.
    return m_active ? QColor(0, 0, 255) : palette().color(QPalette::WindowText);
}

void TTDXVarLabel::DrawLook(QPainter& painter, const QString& text) const
{
    painter.fillRect(rect(), Qt::white);
    painter.setFont(font());
    painter.setPen(TextColor());
    painter.drawText(contentsRect(), int(alignment()), text);
}

void TTDXVarLabel::paintEvent(QPaintEvent*)
{
    // Drawn here, so that the colour holds whatever palette the text around it passes on.
    QPainter painter(this);
    DrawLook(painter, text());
}

void TTDXVarLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // A click counts only when the left button is released inside the label, so dragging off
    // cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick();
}

// ---------------------------------------------------------------- TTDXPopupStepPanel

TTDXPopupStepPanel::TTDXPopupStepPanel(QWidget* parent, TTDXPopupStep* step) : QFrame(parent), m_step(step)
{
    setObjectName(QStringLiteral("PopupStepPanel"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // RolloverTick reads the widget under the mouse through this function rather than asking the
    // application directly, so the lookup can be replaced.
    WidgetUnderMouse = [] { return QApplication::widgetAt(QCursor::pos()); };
}

TTDXPopupStepPanel::~TTDXPopupStepPanel()
{
    // Any open popup or rollover form goes with the panel.
    HidePopups();
}

TfrmStepsRollover* TTDXPopupStepPanel::RolloverForm() const
{
    return qobject_cast<TfrmStepsRollover*>(m_rolloverForm.data());
}

void TTDXPopupStepPanel::MakeContent()
{
    TTDXPopupStep* step = m_step.data();
    if (!step)
        return;
    // Switching kind deletes the other widget; the QPointer makes that a no-op when it is absent
    // and clears itself afterwards.
    if (step->IsHyperlink) {
        delete m_button.data();
        if (!m_label) {
            m_label = new TTDXVarLabel(this);
            m_label->installEventFilter(this);
            // The callback checks the step through its QPointer, because the step may be destroyed
            // before the label.
            m_label->OnClick = [this] {
                if (TTDXPopupStep* s = m_step.data())
                    s->Click(this);
            };
        }
        m_label->setText(step->LinkText());
        m_label->adjustSize();
        m_label->move(0, 0);
        m_label->show();
        resize(m_label->size());
    } else {
        delete m_label.data();
        if (!m_button) {
            m_button = new TTDXPopupStepButton(this);
            m_button->installEventFilter(this);
            connect(m_button.data(), &QToolButton::clicked, this, guarded("A popup step's button", [this] {
                if (TTDXPopupStep* s = m_step.data())
                    s->Click(this);
            }));
        }
        // The icon is redrawn only when the index changed or no icon was set yet.
        if (m_button->ImageIndex != step->IconIndex || m_button->icon().isNull())
            m_button->SetImageIndex(step->IconIndex);
        m_button->move(0, 0);
        m_button->show();
        resize(m_button->size());
    }
}

QImage TTDXPopupStepPanel::PaperPicture(double ratio) const
{
    return TRVReportHelper::drawnPicture(size(), ratio, [this](QPainter& painter) {
        painter.fillRect(rect(), Qt::white);
        // When both could exist, the label wins, as in UpdateState.
        QWidget* content = m_label ? static_cast<QWidget*>(m_label.data()) : static_cast<QWidget*>(m_button.data());
        if (!content)
            return;
        // Where the content stands in the panel, cut to the panel as the screen cuts it.
        painter.save();
        // The clip is the content's rectangle cut to the panel, so content larger than the panel
        // is cut as it is on screen.
        painter.setClipRect(content->geometry().intersected(rect()));
        painter.translate(content->pos());
        if (m_label) {
            // The words the label was sized for; the step's own when the label holds none.
            TTDXPopupStep* step = m_step.data();
            // The label's own text is used unless it is empty and a step exists, in which case the
            // step's expanded link text is used.
            const QString text = !m_label->text().isEmpty() || !step ? m_label->text() : step->LinkText();
            m_label->DrawLook(painter, text);
        } else {
            m_button->DrawLook(painter);
        }
        painter.restore();
    });
}

void TTDXPopupStepPanel::UpdateState()
{
    TTDXPopupStep* step = m_step.data();
    if (!step)
        return;
    const bool active = step->IsActive();
    QString hint;
    // Rollover steps get no tooltip, since hovering already opens their form; inactive steps get
    // none either.
    if (active && !step->Rollover && !step->TooltipText.isEmpty())
        hint = step->Problem() ? step->Problem()->ExpandText(step->TooltipText) : step->TooltipText;
    QWidget* content = m_label ? static_cast<QWidget*>(m_label.data()) : static_cast<QWidget*>(m_button.data());
    if (content)
        content->setToolTip(hint);
    setToolTip(hint);
    if (m_label)
        m_label->SetActiveLook(active);
    if (active) {
        setCursor(Qt::PointingHandCursor);
        if (content)
            content->setCursor(Qt::PointingHandCursor);
    } else if (m_label) {
        // An inactive link keeps its size and its text but loses the hand cursor and the
        // underline.
        unsetCursor();
        m_label->unsetCursor();
    } else {
        // An inactive icon takes no room at all.
        resize(0, 0);
    }
}

void TTDXPopupStepPanel::ShowPopup()
{
    TTDXPopupStep* step = m_step.data();
    if (!step)
        return;
    TTDXMessage& message = step->GetMessage();
    if (message.IsEmpty()) {
        // Nothing opens for a popup whose message has no steps; the student is told instead.
        ui::UiService::current().showMessage(QStringLiteral("No steps are associated with this popup"), this);
        return;
    }
    TTDXProblem* problem = step->Problem();
    QWidget* displayPanel = problem ? problem->DisplayPanel() : nullptr;
    if (step->Rollover) {
        // Only one rollover form per panel is kept; opening again replaces the earlier one.
        delete m_rolloverForm.data();
        auto* form = new TfrmStepsRollover(displayPanel ? displayPanel : this, &message);
        m_rolloverForm = form;
        const QRect screen = ui::UiService::current().screenGeometry(mapToGlobal(QPoint(0, 0)));
        const QPoint topLeft = mapToGlobal(QPoint(0, 0));
        int top = topLeft.y() + height() + 20;
        // The form goes 20 pixels below the panel unless it would pass the screen bottom and fits
        // above. For example, a screen 0 to 1079, a panel at y 1000 with height 20 and a form 200
        // tall give 1040, and 1240 > 1080 with 200 < 1000, so the form moves to 800.
        if (top + form->height() > screen.bottom() + 1 && form->height() < topLeft.y() - screen.top())
            top = topLeft.y() - form->height();
        form->move(ui::keptOnScreen({topLeft.x(), top}, form->size().grownBy(ui::windowFrame(form, this)), screen));
        form->show();
        if (!m_timer) {
            m_timer = new QTimer(this);
            connect(m_timer, &QTimer::timeout, this, guarded("A popup step's rollover", [this] { RolloverTick(); }));
        }
        // The timer is made once and restarted each time; RolloverTick closes the form when the
        // mouse goes elsewhere.
        m_timer->start(100);
        return;
    }
    QDialog* open = m_popupForm.data();
    // Any earlier window is closed before a new one opens, so each panel has at most one open.
    m_popupForm = nullptr;
    ClosePopupForm(open);
    // The popup window leaves out steps that do not exist; the load log named each.
    TTDXPopupSwitches switches;
    switches.HideTopPanel = true;
    switches.ExtraFlag = true;
    TTDXPopupService& service = TTDXPopupService::current();
    // The form is parented to the display panel, or to no widget when the step has no problem.
    QDialog* form = service.CreateMessagePopup(displayPanel, message, switches);
    if (!form)
        return;
    m_popupForm = form;
    form->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    form->setWindowTitle(step->GetTooltip());
    const QWidget* main = displayPanel ? displayPanel->window() : window();
    const QPoint centre = main->mapToGlobal(main->rect().center());
    // The form is centred on the main window, for example a 400 x 300 form around centre (960,
    // 540) starts at (760, 390), and is then kept within the available screen together with its
    // frame.
    form->move(ui::keptOnScreen(centre - QPoint(form->width() / 2, form->height() / 2),
                                form->size().grownBy(ui::windowFrame(form, main)),
                                ui::UiService::current().availableGeometry(centre)));
    // The modeless form frees itself when closed, and m_popupForm then reads null.
    service.ShowPopup(form, false);
}

void TTDXPopupStepPanel::HidePopups()
{
    QDialog* open = m_popupForm.data();
    m_popupForm = nullptr;
    ClosePopupForm(open);
    // The timer is deleted only together with a rollover form, so a new one is made on the next
    // rollover.
    if (m_rolloverForm) {
        delete m_rolloverForm.data();
        delete m_timer;
        m_timer = nullptr;
    }
}

void TTDXPopupStepPanel::Enter()
{
    // Hovering opens or closes only active rollover steps; other steps react only to clicks.
    if (m_step && m_step->Rollover && m_step->IsActive())
        ShowPopup();
}

void TTDXPopupStepPanel::Leave()
{
    if (m_step && m_step->Rollover && m_step->IsActive())
        HidePopups();
}

void TTDXPopupStepPanel::RolloverTick()
{
    QWidget* under = WidgetUnderMouse ? WidgetUnderMouse() : nullptr;
    // The form closes when the mouse is over no widget of the application or over one outside this
    // panel.
    if (under != this && !isAncestorOf(under))
        HidePopups();
}

std::optional<int> TTDXPopupStepPanel::descent() const
{
    if (m_label)
        return QFontMetrics(m_label->font()).descent();
    // The button reports a fixed descent of 7, and a panel with neither widget reports none.
    if (m_button)
        return 7;
    return std::nullopt;
}

bool TTDXPopupStepPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The mouse over the step's label or button shows the step: what that starts ends here.
    if (watched == m_label.data() || watched == m_button.data()) {
        // Enter and Leave on the label or the button start and end the rollover, so the panel's
        // own margins do not count.
        if (event->type() == QEvent::Enter)
            guardedStep("A popup step's rollover", [this] { Enter(); });
        else if (event->type() == QEvent::Leave)
            guardedStep("A popup step's rollover", [this] { Leave(); });
    }
    // The event is always passed on and never consumed, so the label and the button still get it.
    return QFrame::eventFilter(watched, event);
}

bool TTDXPopupStepButton::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QToolButton::event(e); });
}

bool TTDXPopupStepPanel::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QFrame::event(e); });
}

} // namespace rir
