#include "platform/ui/QtUiService.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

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

// The keys of a box: the box ends with the key that answers it. A button's letter (Y, or Alt+Y)
// presses the button at once, as Enter and Escape do, rather than through the button's animated
// press, during which a key typed next would still reach the closing box instead of the answer
// box the keyboard goes back to. A key held down (its repeats, from a press before the box, such
// as the Enter that opened it) answers nothing: the box waits for a key pressed for it.
class BoxKeys : public QObject {
public:
    explicit BoxKeys(QMessageBox& box) : QObject(&box), m_box(box)
    {
        box.installEventFilter(this);
        for (QWidget* w : box.findChildren<QWidget*>())
            w->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        // Answered, the box is gone: a key typed right after its answer (read from the window
        // system with it) is the next box's, and goes there once the box has returned.
        if (!m_box.isVisible()) {
            e->accept();
            if (e->type() == QEvent::KeyPress)
                m_after.emplace_back(key->clone());
            return true;
        }
        QAbstractButton* button = key->isAutoRepeat() ? nullptr : buttonOfLetter(*key);
        if (!key->isAutoRepeat() && !button)
            return false;
        // Taken here: a shortcut of the letter, or of the held key, never fires.
        e->accept();
        if (button && e->type() == QEvent::KeyPress)
            button->click();
        return true;
    }

    // Hands the keys typed after the answer to the widget that has the keyboard once the work
    // that asked the box has gone on (it gives the keyboard back to an answer box).
    void passOn(QWidget* owner)
    {
        for (std::unique_ptr<QKeyEvent>& kept : m_after) {
            std::shared_ptr<QKeyEvent> key(kept.release());
            QTimer::singleShot(0, qApp, [key, owner = QPointer<QWidget>(owner)] {
                QWidget* to = QApplication::focusWidget();
                if (!to && owner)
                    to = owner->window()->focusWidget();
                if (to)
                    QCoreApplication::sendEvent(to, key.get());
            });
        }
        m_after.clear();
    }

private:
    QAbstractButton* buttonOfLetter(const QKeyEvent& key) const
    {
        if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return nullptr;
        for (QAbstractButton* b : m_box.buttons()) {
            const QKeySequence letter = QKeySequence::mnemonic(b->text());
            if (!letter.isEmpty() && b->isVisible() && b->isEnabled() && letter[0].key() == key.key())
                return b;
        }
        return nullptr;
    }

    QMessageBox& m_box;
    std::vector<std::unique_ptr<QKeyEvent>> m_after;
};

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
    auto* keys = new BoxKeys(box);
    NestedLoop::showing(&box);
    box.exec();
    keys->passOn(box.parentWidget());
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
