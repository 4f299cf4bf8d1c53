#include "DialogAnswers.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include <sys/stat.h>

namespace rir::player {

namespace {
const char* const AnsweredProperty = "playerDialogAnswered";

QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    return text.simplified();
}
// The caption of the button whose choice a closed dialog's result is (its buttons say what
// they choose in "dialogResult"); "Cancel" for a plain rejection or a result no button gives.
QString chosenCaption(const QDialog& dialog)
{
    if (dialog.result() != QDialog::Rejected)
        for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
            const QVariant chooses = b->property("dialogResult");
            if (chooses.isValid() && chooses.toInt() == dialog.result())
                return oneLine(b->text()).remove(u'&');
        }
    return QStringLiteral("Cancel");
}
} // namespace

DialogAnswers::DialogAnswers(std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent), m_log(std::move(log))
{
}

bool DialogAnswers::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && (dialog->isModal() || dialog->windowModality() != Qt::NonModal) &&
            !dialog->property(AnsweredProperty).toBool()) {
            const bool printing = qobject_cast<QPrintDialog*>(dialog) && !PrintFile.isEmpty();
            if (AnswerAll || printing) {
                dialog->setProperty(AnsweredProperty, true);
                // Once the dialog's own event loop runs.
                QPointer<QDialog> guard(dialog);
                QTimer::singleShot(0, dialog, [this, guard] {
                    if (guard)
                        answer(guard);
                });
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void DialogAnswers::answer(QDialog* dialog)
{
    const QString title = dialog->windowTitle();
    if (auto* print = qobject_cast<QPrintDialog*>(dialog); print && !PrintFile.isEmpty()) {
        // The file holds what an earlier print of the run wrote: the first print stays whole.
        if (const QString why = replacesEarlierPrint(); !why.isEmpty()) {
            LastMessage = why;
            ++PrintsRefused;
            m_log(QStringLiteral("dialog \"%1\": Cancel: %2 holds this run's earlier print").arg(title, PrintFile));
            print->done(QDialog::Rejected);
            return;
        }
        m_beforeLastPrint = stateOf(PrintFile);
        QPrinter* printer = print->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(PrintFile);
        // The file holds a PDF whatever its name says: a name that says otherwise is told so.
        const bool namedPdf = QFileInfo(PrintFile).suffix().compare(u"pdf", Qt::CaseInsensitive) == 0;
        m_log(QStringLiteral("dialog \"%1\": printing to %2%3")
                  .arg(title, PrintFile, namedPdf ? QString() : QStringLiteral(" (the file is a PDF, whatever its name)")));
        ++PrintsToFile;
        // done() keeps the printer as set here (accept() would take the dialog's fields).
        print->done(QDialog::Accepted);
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        LastMessage = oneLine(box->text());
        QAbstractButton* button = box->defaultButton();
        if (!button)
            button = box->escapeButton();
        m_log(QStringLiteral("dialog \"%1\": %2 -> %3")
                  .arg(title, oneLine(box->text()), button ? oneLine(button->text()).remove(u'&') : QStringLiteral("closed")));
        if (button)
            button->click();
        else
            box->reject();
        return;
    }
    // Escape's answer: the dialog's own (a dialog may take Escape for one of its buttons).
    QPointer<QDialog> guard(dialog);
    dialog->reject();
    m_log(QStringLiteral("dialog \"%1\": %2").arg(title, guard ? chosenCaption(*guard) : QStringLiteral("Cancel")));
}

DialogAnswers::FileState DialogAnswers::stateOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString DialogAnswers::replacesEarlierPrint() const
{
    if (!m_beforeLastPrint || stateOf(PrintFile) == *m_beforeLastPrint)
        return QString();
    return QStringLiteral("the file %1 holds this run's earlier print, which a second print would replace (a run "
                          "prints once to its --print-to file: print again in a run of its own, to another file)")
        .arg(PrintFile);
}

} // namespace rir::player
