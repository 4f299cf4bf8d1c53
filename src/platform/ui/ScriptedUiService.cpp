/*
 * Answers message boxes, dialogs and file questions from queues that a test fills, taking the
 * front entry of the matching queue on each call, and records every box, dialog, delay and
 * address. With an empty queue a box takes its first offered button and a dialog Rejected; when
 * strict is on, the call records the item and then throws rir::Exception.
 */
#include "platform/ui/ScriptedUiService.h"

#include <QCoreApplication>
#include <QDialog>

#include "platform/Exception.h"

namespace rir::ui {

ScriptedUiService::ScriptedUiService() = default;

void ScriptedUiService::answer(DialogResult result)
{
    m_answers.push_back(result);
}

void ScriptedUiService::answerDialog(int result)
{
    m_dialogAnswers.push_back([result](QDialog&) { return result; });
}

void ScriptedUiService::answerDialog(DialogScript script)
{
    m_dialogAnswers.push_back(std::move(script));
}

QStringList ScriptedUiService::messageTexts() const
{
    QStringList r;
    for (const ShownMessage& m : m_messages)
        r << m.text;
    return r;
}

// Queued answers, file questions and the clipboard stay as they are.
void ScriptedUiService::clearRecords()
{
    m_messages.clear();
    m_dialogs.clear();
    m_delays.clear();
    m_urls.clear();
}

DialogResult ScriptedUiService::showMessageBox(const QString& text, const QString& caption, MessageType type,
                                           MessageButtons buttons, QWidget*)
{
    const QList<DialogResult> offered = buttonResults(buttons);
    // The result starts as the first offered button, so a box with no queued answer and strict off
    // answers with it, e.g. Ok for OkCancel.
    ShownMessage shown{caption.isEmpty() ? standardCaption(type) : caption, text, type, buttons, offered.first()};
    if (!m_answers.empty()) {
        shown.result = m_answers.front();
        m_answers.pop_front();
    } else if (m_strict) {
        // Recorded before throwing, so the test still sees which box came unexpectedly.
        m_messages.push_back(shown);
        throw Exception(QStringLiteral("Unexpected message box: ") + text);
    }
    m_messages.push_back(shown);
    // Checked after recording: a scripted Retry for a YesNo box is both recorded and raised.
    if (!offered.contains(shown.result))
        throw Exception(QStringLiteral("The scripted answer is not a button of the message box: ") + text);
    return shown.result;
}

int ScriptedUiService::runDialog(QDialog& dialog)
{
    ShownDialog shown{dialog.windowTitle(), dialog.objectName(), QDialog::Rejected};
    if (!m_dialogAnswers.empty()) {
        DialogScript script = std::move(m_dialogAnswers.front());
        m_dialogAnswers.pop_front();
        shown.result = script(dialog);
    } else if (m_strict) {
        m_dialogs.push_back(shown);
        throw Exception(QStringLiteral("Unexpected dialog: ") + shown.title);
    }
    m_dialogs.push_back(shown);
    // Sets the dialog's result and ends it as its exec would, though no event loop ever ran.
    dialog.done(shown.result);
    return shown.result;
}

void ScriptedUiService::runDelay(int milliseconds)
{
    m_delays.push_back(milliseconds);
    QCoreApplication::processEvents();
}

QString ScriptedUiService::askSaveFileName(const QString& title, const QString&, const QString&, QWidget*)
{
    m_fileQuestions << title;
    // An empty queue answers as a cancel, the same as a queued empty name.
    if (m_fileNames.empty())
        return QString();
    QString name = m_fileNames.front();
    m_fileNames.pop_front();
    return name;
}

} // namespace rir::ui
