#include "problem/RIRPopup.h"

#include "platform/richview/CustomRichView.h"
#include "platform/ui/UiService.h"
#include "problem/FormHintConfirmation.h"
#include "problem/RIRMessage.h"
#include "richtext/RichViewXML.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QVBoxLayout>

namespace rir {

namespace {

// The editor of a popup form: message steps clear it before they render into it.
class TPopupRichEdit : public TCustomRichView {
public:
    using TCustomRichView::TCustomRichView;
    bool isEditor() const override { return true; }
};

TTDXPopupService& defaultService()
{
    static TTDXPopupService service;
    return service;
}

TTDXPopupService*& currentService()
{
    static TTDXPopupService* service = nullptr;
    return service;
}

} // namespace

// ---------------------------------------------------------------- TTDXPopupForm

TTDXPopupForm::TTDXPopupForm(QWidget* owner, Kind kind) : QDialog(owner), m_kind(kind)
{
    static const char* const names[] = {"PopupMessage", "PopupText", "PopupCorrect"};
    setObjectName(QString::fromLatin1(names[kind]));
    setWindowTitle(QStringLiteral("Feedback"));
    auto* layout = new QVBoxLayout(this);
    m_view = new TPopupRichEdit(this);
    layout->addWidget(m_view);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(ui::ResultOk); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(ui::ResultCancel); });
    layout->addWidget(buttons);
    ApplyWidth(PopupWidth);
}

TTDXPopupForm::~TTDXPopupForm() = default;

void TTDXPopupForm::ApplyWidth(int width)
{
    PopupWidth = width < 1 ? 70 : width;
    const int charWidth = std::max(1, QFontMetrics(font()).averageCharWidth());
    resize(std::min(PopupWidth, 400) * charWidth, std::max(120, height()));
}

void TTDXPopupForm::LoadText(const QString& rvxml)
{
    m_view->clear();
    if (rvxml.trimmed().isEmpty())
        return;
    // A fragment is wrapped into a document; a whole document is read as it is.
    const QString document = rvxml.trimmed().startsWith(QStringLiteral("<rvxml"), Qt::CaseInsensitive)
        ? rvxml
        : QStringLiteral("<rvxml><document>") + rvxml + QStringLiteral("</document></rvxml>");
    try {
        TRichViewXML reader;
        reader.RichView = m_view;
        reader.StyleLoadingMode = slmIgnore;
        reader.LoadFromBytes(document.toUtf8());
    } catch (const std::exception&) {
        m_view->clear();
    }
    m_view->format();
}

void ClosePopupForm(QDialog* form)
{
    if (!form)
        return;
    form->close();
    if (!form->testAttribute(Qt::WA_DeleteOnClose))
        form->deleteLater();
}

// ---------------------------------------------------------------- TTDXPopupService

TTDXPopupService::~TTDXPopupService() = default;

TTDXPopupService& TTDXPopupService::current()
{
    TTDXPopupService* s = currentService();
    return s ? *s : defaultService();
}

TTDXPopupService* TTDXPopupService::setCurrent(TTDXPopupService* service)
{
    TTDXPopupService* previous = currentService();
    currentService() = service;
    return previous;
}

QDialog* TTDXPopupService::CreateMessagePopup(QWidget* owner, TTDXMessage& message, const TTDXPopupSwitches& switches)
{
    auto* form = new TTDXPopupForm(owner, TTDXPopupForm::MessagePopup);
    form->Steps = message.Steps;
    form->Switches = switches;
    form->ApplyWidth(message.Width);
    message.RenderSteps(form->View());
    return form;
}

QDialog* TTDXPopupService::CreateTextPopup(QWidget* owner, int width, bool picture, const QString& rvxml, TTDXProblem*)
{
    auto* form = new TTDXPopupForm(owner, TTDXPopupForm::TextPopup);
    form->Text = rvxml;
    form->Picture = picture;
    form->ApplyWidth(width);
    form->LoadText(rvxml);
    return form;
}

int TTDXPopupService::ShowPopup(QDialog* form, bool modal)
{
    if (!form)
        return 0;
    if (modal) {
        QPointer<QDialog> guard(form);
        const int result = ui::UiService::current().execDialog(*form);
        delete guard.data();
        return result;
    }
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setModal(false);
    form->show();
    return 0;
}

void TTDXPopupService::ShowPopupCorrect(QWidget* control)
{
    auto* form = new TTDXPopupForm(control, TTDXPopupForm::CorrectPopup);
    form->Picture = true;
    form->ApplyWidth(20);
    form->LoadText(QStringLiteral("<text textstyle=\"Bold\" parastyle=\"Center\">Correct!</text>"));
    if (control) {
        const QPoint centre = control->mapToGlobal(control->rect().center());
        form->move(centre - QPoint(form->width() / 2, form->height() / 2));
    }
    ShowPopup(form, true);
}

int TTDXPopupService::ConfirmHint(QWidget* owner, const QString& rvxml, int width, TTDXProblem* problem)
{
    auto* form = new TfrmHintConfirmation(owner, width, rvxml, problem);
    const int result = ShowPopup(form, true);
    return result == ui::ResultOk ? ui::ResultOk : ui::ResultCancel;
}

} // namespace rir
