// TdlgServerRetryFinal: shown after the last failed attempt to post a result; it tells the
// student to close the assignment. Its one button, "Close", is the cancel button (result 2).
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace rir {

class TdlgServerRetryFinal : public QDialog {
    Q_OBJECT
public:
    explicit TdlgServerRetryFinal(QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnClose = nullptr;

    void reject() override; // Escape: Close
};

} // namespace rir
