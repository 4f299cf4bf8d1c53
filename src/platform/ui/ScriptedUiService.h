// A user-interface service for tests: boxes and dialogs answer from queues set up by the test,
// and everything shown is recorded. Nothing is ever shown on the screen and nothing waits.
#pragma once

#include <QStringList>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/ui/UiService.h"

namespace rir::ui {

class ScriptedUiService : public UiService {
public:
    struct ShownMessage {
        QString caption; // as shown (the standard caption when none was given)
        QString text;
        MessageType type;
        MessageButtons buttons;
        DialogResult result; // the answer given
    };
    struct ShownDialog {
        QString title;
        QString objectName;
        int result;
    };
    // Drives a dialog in place of a person (fills its fields) and returns the result code.
    using DialogScript = std::function<int(QDialog&)>;

    ScriptedUiService();

    // The next box answers with this result; a result that is not a button of that box raises.
    void answer(DialogResult result);
    // The next dialog ends with this code, or as the script decides.
    void answerDialog(int result);
    void answerDialog(DialogScript script);
    qsizetype pendingAnswers() const { return qsizetype(m_answers.size()); }
    qsizetype pendingDialogAnswers() const { return qsizetype(m_dialogAnswers.size()); }

    // With no answer queued a box answers with its first button and a dialog with Rejected (0),
    // unless strict is on: then the box or dialog raises rir::Exception.
    void setStrict(bool on) { m_strict = on; }

    const std::vector<ShownMessage>& messages() const { return m_messages; }
    QStringList messageTexts() const;
    const std::vector<ShownDialog>& dialogs() const { return m_dialogs; }
    // Every delay asked for, in milliseconds.
    const std::vector<int>& delays() const { return m_delays; }
    void clearRecords();

    void setScreenGeometry(const QRect& r) { m_screen = r; }
    void setAvailableGeometry(const QRect& r) { m_available = r; }

    QString clipboardText() override { return m_clipboard; }
    // Plain text replaces whatever form the clipboard held besides, as another program's would.
    void setClipboardText(const QString& text) override
    {
        m_clipboard = text;
        m_clipboardForm = {};
    }
    void setClipboardData(const QString& text, const QString& mimeType, const QByteArray& data) override
    {
        m_clipboard = text;
        m_clipboardForm = {mimeType, data};
    }
    QByteArray clipboardData(const QString& mimeType) override
    {
        return m_clipboardForm.first == mimeType ? m_clipboardForm.second : QByteArray();
    }
    void setClipboardImage(const QImage& image) override { m_clipboardImage = image; }
    const QImage& clipboardImage() const { return m_clipboardImage; }
    // Answers the next file question with the name (empty: the user cancels); with none
    // queued the answer is empty. Every question asked is recorded as its title.
    void answerFileName(const QString& name) { m_fileNames.push_back(name); }
    const QStringList& fileQuestions() const { return m_fileQuestions; }
    QRect screenGeometry(const QPoint& at = QPoint()) override { return m_screen; }
    QRect availableGeometry(const QPoint& at = QPoint()) override { return m_available; }
    // Records the address; nothing is opened.
    void openUrl(const QString& url) override { m_urls << url; }
    // Every web page asked for, in order.
    const QStringList& openedUrls() const { return m_urls; }

protected:
    DialogResult showMessageBox(const QString& text, const QString& caption, MessageType type, MessageButtons buttons,
                                QWidget* parent) override;
    int runDialog(QDialog& dialog) override;
    QString askSaveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                            QWidget* parent) override;
    // Records the delay and handles pending events, without waiting.
    void runDelay(int milliseconds) override;

private:
    std::deque<DialogResult> m_answers;
    std::deque<DialogScript> m_dialogAnswers;
    bool m_strict = false;
    std::vector<ShownMessage> m_messages;
    std::vector<ShownDialog> m_dialogs;
    std::vector<int> m_delays;
    QString m_clipboard;
    std::pair<QString, QByteArray> m_clipboardForm;
    QImage m_clipboardImage;
    std::deque<QString> m_fileNames;
    QStringList m_fileQuestions;
    QStringList m_urls;
    QRect m_screen{0, 0, 1280, 1024};
    QRect m_available{0, 0, 1280, 984};
};

} // namespace rir::ui
