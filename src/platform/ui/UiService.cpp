#include "platform/ui/UiService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include "platform/ui/QtUiService.h"

namespace rir::ui {

namespace {
UiService* g_current = nullptr;
} // namespace

QList<DialogResult> buttonResults(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return {ResultOk};
    case MessageButtons::OkCancel: return {ResultOk, ResultCancel};
    case MessageButtons::YesNo: return {ResultYes, ResultNo};
    case MessageButtons::YesNoCancel: return {ResultYes, ResultNo, ResultCancel};
    case MessageButtons::RetryCancel: return {ResultRetry, ResultCancel};
    case MessageButtons::AbortRetryIgnore: return {ResultAbort, ResultRetry, ResultIgnore};
    case MessageButtons::YesCancel: return {ResultYes, ResultCancel};
    }
    return {ResultOk};
}

DialogResult closeResult(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return ResultOk;
    case MessageButtons::YesNo: return ResultNo;
    case MessageButtons::AbortRetryIgnore: return ResultAbort;
    default: return ResultCancel;
    }
}

QString standardCaption(MessageType type)
{
    switch (type) {
    case MessageType::Information: return QStringLiteral("Information");
    case MessageType::Warning: return QStringLiteral("Warning");
    case MessageType::Error: return QStringLiteral("Error");
    case MessageType::Confirmation: return QStringLiteral("Confirm");
    case MessageType::Plain: break;
    }
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

UiService::~UiService()
{
    if (g_current == this)
        g_current = nullptr;
}

UiService& UiService::current()
{
    if (g_current)
        return *g_current;
    static QtUiService qt;
    return qt;
}

UiService* UiService::setCurrent(UiService* service)
{
    UiService* previous = g_current;
    g_current = service;
    return previous;
}

void UiService::showMessage(const QString& text, QWidget* parent)
{
    messageBox(text, QString(), MessageType::Plain, MessageButtons::Ok, parent);
}

void UiService::showInformation(const QString& text, QWidget* parent)
{
    messageBox(text, QString(), MessageType::Information, MessageButtons::Ok, parent);
}

void UiService::showWarning(const QString& text, QWidget* parent)
{
    messageBox(text, QString(), MessageType::Warning, MessageButtons::Ok, parent);
}

void UiService::showError(const QString& text, QWidget* parent)
{
    messageBox(text, QString(), MessageType::Error, MessageButtons::Ok, parent);
}

bool UiService::confirm(const QString& text, QWidget* parent)
{
    return messageBox(text, QString(), MessageType::Confirmation, MessageButtons::YesNo, parent) == ResultYes;
}

KeyboardComesBack::KeyboardComesBack() : m_widget(QApplication::focusWidget()) {}

KeyboardComesBack::~KeyboardComesBack()
{
    QWidget* w = m_widget.data();
    if (!w || !w->isVisible() || !w->isEnabled() || QApplication::focusWidget() == w)
        return;
    if (!w->isActiveWindow())
        w->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
}

} // namespace rir::ui
