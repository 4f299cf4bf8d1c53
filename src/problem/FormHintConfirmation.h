// TfrmHintConfirmation: the modal window that asks whether a hint (or a restart) may cost the
// student points: a short rich text between a coloured top bar and a bottom bar with OK and
// Cancel. Its result is OK (1) or Cancel (2).
#pragma once

#include <QDialog>

class QFrame;
class QPushButton;

namespace rir {

class TTDXProblem;
class TTDXFramePanel;

class TfrmHintConfirmation : public QDialog {
    Q_OBJECT
public:
    // Width in characters of text style 0 (below 1 means 70); body is rich-text XML elements
    // that go into one document. The window is placed centred over the owner, inside the
    // work area of the screen.
    TfrmHintConfirmation(QWidget* owner, int widthChars, const QString& body, TTDXProblem* problem);
    ~TfrmHintConfirmation() override;

    QFrame* pnlTop = nullptr;
    QFrame* pnlBottom = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    TTDXFramePanel* TextPanel = nullptr;
    QString Text;
    int CharWidth = 10;
    int LineHeight = 10;
    int WidthChars = 70;
    int ShownHeight = 0;

    // Centres the two buttons, 10 pixels apart, in the bottom bar.
    void PlaceButtons();

    void reject() override; // Escape and the close button: Cancel

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void measure(TTDXProblem* problem);
    void sizeAndPlace(QWidget* owner);
    // The bars at the top and bottom, the text between them, the buttons in the bottom bar.
    void arrange();
};

} // namespace rir
