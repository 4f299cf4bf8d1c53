#include "platform/ui/QtUiService.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace rir::ui {

namespace {

QMessageBox::StandardButton standardButton(DialogResult r)
{
    switch (r) {
    case ResultOk: return QMessageBox::Ok;
    case ResultCancel: return QMessageBox::Cancel;
    case ResultAbort: return QMessageBox::Abort;
    case ResultRetry: return QMessageBox::Retry;
    case ResultIgnore: return QMessageBox::Ignore;
    case ResultYes: return QMessageBox::Yes;
    case ResultNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QMessageBox::Icon icon(MessageType type)
{
    switch (type) {
    case MessageType::Information: return QMessageBox::Information;
    case MessageType::Warning: return QMessageBox::Warning;
    case MessageType::Error: return QMessageBox::Critical;
    case MessageType::Confirmation: return QMessageBox::Question;
    case MessageType::Plain: break;
    }
    return QMessageBox::NoIcon;
}

QScreen* screenAt(const QPoint& at)
{
    QScreen* s = at.isNull() ? nullptr : QGuiApplication::screenAt(at);
    return s ? s : QGuiApplication::primaryScreen();
}

// The text as the box lays it out: a line indented with spaces (an item of a list) is never
// broken, so that a narrow box wraps the sentences round it and keeps each item whole.
QString laidOutText(const QString& text)
{
    QStringList lines = text.split(QStringLiteral("\n"));
    for (QString& line : lines)
        if (line.startsWith(u' '))
            line.replace(u' ', QChar(QChar::Nbsp));
    return lines.join(u'\n');
}

} // namespace

DialogResult QtUiService::showMessageBox(const QString& text, const QString& caption, MessageType type,
                                     MessageButtons buttons, QWidget* parent)
{
    QMessageBox box(icon(type), caption.isEmpty() ? standardCaption(type) : caption, laidOutText(text), QMessageBox::NoButton,
                    parent ? parent : QApplication::activeWindow());
    const QList<DialogResult> results = buttonResults(buttons);
    for (DialogResult r : results)
        box.addButton(standardButton(r));
    box.setDefaultButton(standardButton(results.first()));
    box.setEscapeButton(box.button(standardButton(closeResult(buttons))));
    NestedLoop::showing(&box);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        return closeResult(buttons);
    const QMessageBox::StandardButton which = box.standardButton(clicked);
    for (DialogResult r : results)
        if (standardButton(r) == which)
            return r;
    return closeResult(buttons);
}

int QtUiService::runDialog(QDialog& dialog)
{
    NestedLoop::showing(&dialog);
    return dialog.exec();
}

QString QtUiService::clipboardText()
{
    QClipboard* c = QGuiApplication::clipboard();
    return c ? c->text() : QString();
}

void QtUiService::setClipboardText(const QString& text)
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(text);
}

void QtUiService::setClipboardData(const QString& text, const QString& mimeType, const QByteArray& data)
{
    QClipboard* c = QGuiApplication::clipboard();
    if (!c)
        return;
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setData(mimeType, data);
    c->setMimeData(mime);
}

QByteArray QtUiService::clipboardData(const QString& mimeType)
{
    QClipboard* c = QGuiApplication::clipboard();
    const QMimeData* mime = c ? c->mimeData() : nullptr;
    return mime && mime->hasFormat(mimeType) ? mime->data(mimeType) : QByteArray();
}

QRect QtUiService::screenGeometry(const QPoint& at)
{
    QScreen* s = screenAt(at);
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QRect QtUiService::availableGeometry(const QPoint& at)
{
    QScreen* s = screenAt(at);
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void QtUiService::runDelay(int milliseconds)
{
    if (milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void QtUiService::openUrl(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void QtUiService::setClipboardImage(const QImage& image)
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setImage(image);
}

QString QtUiService::askSaveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                                  QWidget* parent)
{
    // "Name|*.ext" becomes Qt's "Name (*.ext)".
    QString qtFilter = filter;
    const qsizetype bar = filter.indexOf(u'|');
    if (bar >= 0)
        qtFilter = filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + u')';
    QFileDialog dialog(parent, title, QString(), qtFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QString suffix = defaultSuffix;
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    NestedLoop::showing(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace rir::ui
