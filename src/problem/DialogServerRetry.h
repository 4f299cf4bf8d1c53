// TdlgServerRetry: asked when a result could not be posted to the course server. "Retry"
// (result 4) is both the default and the cancel button, so Enter and Escape both retry;
// "Try Later" gives Cancel (2).
#pragma once

#include <QDialog>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace rir {

class TdlgServerRetry : public QDialog {
    Q_OBJECT
public:
    explicit TdlgServerRetry(QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnTryLater = nullptr;
    QPushButton* btnRetry = nullptr;

    void reject() override; // Escape: the cancel button, which is Retry
};

// The result posting's retry loop: post() is tried; after a failed try the student is asked
// (TdlgServerRetry, modally through the user-interface service) and a Retry tries again, up
// to maxTries tries in all (at least one). "Try Later" gives up at once. After the last failed
// try TdlgServerRetryFinal is shown and its result ignored. True when a try succeeded.
bool PostWithServerRetry(const std::function<bool()>& post, int maxTries, QWidget* parent = nullptr);

// The pieces the two server dialogs share: a fixed client size, stay on top, centred on the
// screen, a framed word-wrapping label, and push buttons that end the dialog with a result.
namespace serverdialog {
void setUp(QDialog& dialog, int clientWidth, int clientHeight);
QLabel* addText(QDialog& dialog, QRect bevel, QRect label, const QStringList& lines, QFrame** bevelOut);
QPushButton* addButton(QDialog& dialog, const QString& caption, QRect bounds, int result);
} // namespace serverdialog

} // namespace rir
