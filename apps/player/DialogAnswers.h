// Answers the modal dialogs of the control that nobody can answer: with no display (or while
// taking a screenshot) every modal dialog gets its default answer (a message box its default
// button, any other dialog what Escape gives it, named by the button that gives the same
// result, else Cancel), so a run always ends; with a print file, the print dialog
// prints to that PDF file, once a run: a second print that would replace what an earlier one
// wrote there is refused, naming the file. Each answer is logged as a line.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDialog;

namespace rir::player {

class DialogAnswers : public QObject {
    Q_OBJECT
public:
    explicit DialogAnswers(std::function<void(const QString&)> log, QObject* parent = nullptr);

    // Every modal dialog is answered with its default.
    bool AnswerAll = false;
    // Not empty: print dialogs are answered with printing to this PDF file.
    QString PrintFile;
    // How many print dialogs were answered with printing to PrintFile, how many were refused
    // because the file holds an earlier print of the run, and the text of the last message box
    // answered or of the last refusal (what a print that made nothing said).
    int PrintsToFile = 0;
    int PrintsRefused = 0;
    QString LastMessage;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QDialog* dialog);
    // Why a print to PrintFile now would replace an earlier print of the run; empty when it
    // would not (no print went there yet, or the last one left the file as it was).
    QString replacesEarlierPrint() const;

    std::function<void(const QString&)> m_log;
    // What PrintFile was when the last print to it was let go: a print that wrote the file
    // changed it.
    struct FileState {
        bool exists = false;
        qint64 device = 0, inode = 0, size = 0, modifiedNs = 0;
        bool operator==(const FileState&) const = default;
    };
    static FileState stateOf(const QString& path);
    std::optional<FileState> m_beforeLastPrint;
};

} // namespace rir::player
