// Answers the modal dialogs of the control that nobody can answer: with no display (or while
// taking a screenshot) every modal dialog gets its default answer (a message box its default
// button, any other dialog what Escape gives it, named by the button that gives the same
// result, else Cancel), so a run always ends; with a print file, the print dialog
// prints to that PDF file. Each answer is logged as a line.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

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
    // How many print dialogs were answered with printing to PrintFile, and the text of the
    // last message box answered (what a print that made nothing said).
    int PrintsToFile = 0;
    QString LastMessage;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QDialog* dialog);

    std::function<void(const QString&)> m_log;
};

} // namespace rir::player
