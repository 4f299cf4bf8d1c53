// The feedback window: shows a feedback message by paging through the steps it names (each
// Continue appends the next step below the ones shown), or one piece of rich text, under a
// header picture, with Continue, Done and Need Help buttons below. It sizes itself in
// characters of the problem's first text style and centres itself over its owner.
#pragma once

#include "problem/RIRPopup.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

namespace rir {

class TTDXFramePanel;
class TTDXMessage;
class TTDXProblem;
class TCustomRichView;

class TfrmPopupMsg : public QDialog {
    Q_OBJECT
public:
    enum Kind { MessagePopup, TextPopup };

    // A popup for a message's steps.
    TfrmPopupMsg(QWidget* owner, TTDXMessage* message, bool rightAnswer, bool thirdPicture, bool hideTop, bool noHelp);
    // A popup for one rich-text fragment (the items of a document, or a whole rich-text
    // document); width in characters, 70 when below 1.
    static TfrmPopupMsg* CreateWithText(QWidget* owner, TTDXProblem* problem, const QString& text, bool rightAnswer,
                                        int width);
    ~TfrmPopupMsg() override;

    Kind PopupKind() const { return m_message ? MessagePopup : TextPopup; }
    TTDXProblem* Problem() const { return m_problem; }
    // The fragment of a text popup; the steps of a message popup.
    const QString& Text() const { return m_text; }
    QStringList Steps() const;
    // The width in characters asked for (a message's cw).
    int PopupWidth() const { return m_widthChars; }
    // The client width: the characters (for a message at least 38) times the width of "x".
    int FormWidth() const;
    bool RightAnswer() const { return m_rightAnswer; }
    bool ThirdPicture() const { return m_thirdPicture; }
    // The index of the page shown last (-1 before the first).
    int Page() const { return m_page; }
    // The step whose detour Need Help starts (empty when it is hidden).
    const QString& HelpStep() const { return m_helpStep; }
    // The view that holds the pages.
    TCustomRichView* View() const;
    TTDXFramePanel* FramePanel() const { return m_panel; }
    QWidget* TopPanel() const { return m_pnlTop; }
    QWidget* BottomPanel() const { return m_pnlBottom; }
    QPushButton* ContinueButton() const { return m_btnContinue; }
    QPushButton* DoneButton() const { return m_btnDone; }
    QPushButton* NeedHelpButton() const { return m_btnNeedHelp; }
    // Which header picture shows: 1 plain, 2 right answer, 3 third; 0 none.
    int HeaderShown() const;
    // The width and height of "x" in the problem's first text style.
    int CharWidth() const { return m_xWidth; }
    int CharHeight() const { return m_xHeight; }

    // Appends the next page (Continue).
    void ShowNextPage();
    void btnNeedHelpClick();

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int result) override;

private:
    TfrmPopupMsg(QWidget* owner, TTDXProblem* problem, TTDXMessage* message, const QString& text, bool rightAnswer,
                 bool thirdPicture, bool hideTop, bool noHelp, int width);
    void SizeForm();
    void PositionForm();
    void LayoutButtons();
    void closed();

    TTDXMessage* m_message = nullptr;
    QStringList m_pages;   // the step of each page
    TTDXProblem* m_problem = nullptr;
    TTDXFramePanel* m_panel = nullptr;
    int m_page = -1;
    QString m_text;
    int m_xWidth = 7;
    int m_xHeight = 16;
    int m_contentHeight = 0;
    bool m_rightAnswer = false;
    int m_widthChars = 70;
    bool m_thirdPicture = false;
    QString m_helpStep;
    bool m_noHelp = false;
    bool m_closed = false;
    // The control that had the keyboard when the popup came up; it gets it back on close.
    QWidget* m_pnlTop = nullptr;
    QWidget* m_pnlBottom = nullptr;
    QLabel* m_image1 = nullptr;
    QLabel* m_image2 = nullptr;
    QLabel* m_image3 = nullptr;
    QPushButton* m_btnContinue = nullptr;
    QPushButton* m_btnDone = nullptr;
    QPushButton* m_btnNeedHelp = nullptr;
};

// The small borderless popup that tells the student the answer is right: one of the shared
// right-answer pictures, chosen at random, with an OK button. OK and Enter close it.
class TfrmPopupCorrect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPopupCorrect(QWidget* owner);
    // The index of the picture shown (0 .. picture count - 3).
    int PictureIndex() const { return m_picture; }
    QPushButton* OKButton() const { return m_btnOK; }

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int m_picture = 0;
    QPushButton* m_btnOK = nullptr;
};

} // namespace rir
