// The controls of a multiple choice: TTDXMCControl, the choice panel, holds one answer panel
// per answer in rows of columns, each a glyph button (radio or check look, with the answer's
// short label) beside a read-only rich view of the answer's text. The choice panel takes the
// keyboard for its answers: the arrow keys move its mark between them, Space picks, Enter
// checks or moves on as in every answer box. TTDXRichViewPanel shows
// rich-text XML and sizes itself to it. TfrmMultChoiceHint is the rounded "You answered:"
// window that opens below a graded, wrong choice panel while the mouse is over it.
#pragma once

#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"

#include <QAbstractButton>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace rir {

class TTDXMultChoice;
class TTDXProblem;
class TTDXMCControl;

// Cells of the glyph strip: the radio and check looks and the marks after grading.
namespace mcglyph {
enum : int {
    RadioWrong = 0,      // chosen and wrong
    RadioUp = 1,
    RadioDown = 2,
    RadioRight = 3,      // chosen and correct
    RadioDisabled = 4,
    RadioMissed = 6,     // correct, not chosen
    CheckUp = 7,
    CheckDown = 8,
    CheckDisabled = 9,
    CheckWrong = 11,     // checked and wrong
    CheckRight = 12,     // checked and correct
    CheckMissed = 13,    // correct, not checked
};
// Draws one 15 x 15 cell at the rectangle's top left.
void DrawCell(QPainter& painter, const QPoint& topLeft, int cell);
} // namespace mcglyph

// A read-only rich view whose small scroll step is one pixel.
class TMyRichView : public TCustomRichView {
    Q_OBJECT
public:
    explicit TMyRichView(QWidget* parent = nullptr);
};

// The glyph button of an answer: a face cell for each state and the short label beside it.
class TTDXMCGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TTDXMCGlyphButton(QWidget* parent = nullptr);

    int FaceUp = mcglyph::RadioUp;
    int FaceDisabled = mcglyph::RadioDisabled;
    int FaceDown = mcglyph::RadioDown;
    int FaceDisabledDown = mcglyph::RadioDown;
    // The caption drawn in the greyed style while disabled.
    bool GreyedCaption = true;
    // The caption's colour when not greyed.
    QColor CaptionColor = Qt::black;
    // Where the caption's baseline stands (button coordinates), so that the label sits on the
    // answer text's first line; below 0 the caption is centred.
    int CaptionBaseline = -1;
    // The caption's font, kept apart from the widget's font (which a style sheet of the
    // window around may override).
    QFont CaptionFont;
    // The keyboard's mark: the answer the keyboard is on while its panel has the keyboard.
    bool KeyMark = false;
    // The cell the button shows in its present state.
    int CurrentFace() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class TTDXMCAnswerPanel : public QWidget {
    Q_OBJECT
public:
    TTDXMCAnswerPanel(TTDXMCControl* control, int position);

    TTDXMCControl* Control() const { return m_control; }
    QWidget* GlyphPanel() const { return m_glyphPanel; }
    QWidget* TextPanel() const { return m_textPanel; }
    TTDXMCGlyphButton* Button() const { return m_button; }
    TMyRichView* View() const { return m_view; }
    int Position() const { return m_position; }
    void SetPosition(int position) { m_position = position; }

    bool Checked = false;
    bool Resized = false;

    // The short label of the panel's position ("A.", "2." or empty).
    QString GetCaption() const;
    void SetGlyphs();
    // The panel's height at a width: the answer's text height, more when it needs a
    // horizontal scroll range or the label stands above it.
    int HeightForWidth(int width);
    void PlaceButton();
    // The glyph panel to the left, or on top when labels stand above.
    void Arrange();
    // The label's font: the answer text's (the first text style of the view), so that "A."
    // reads like the answer beside it.
    QFont CaptionFont() const;
    // The glyph panel's width beside the text: the glyph and the label in its font.
    int GlyphWidth() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    TTDXMCControl* m_control;
    QWidget* m_glyphPanel;
    QWidget* m_textPanel;
    TTDXMCGlyphButton* m_button;
    TMyRichView* m_view;
    int m_position;
};

class TfrmMultChoiceHint;

class TTDXMCControl : public QWidget {
    Q_OBJECT
public:
    TTDXMCControl(QWidget* parent, TTDXMultChoice* choice);
    ~TTDXMCControl() override;

    TTDXMultChoice* Choice() const { return m_choice.data(); }
    TTDXProblem* GetProblem() const;

    bool Updating = false;
    int Columns = 1;
    int SelectedPosition = -1;
    int LastLayoutWidth = 0;
    // "You answered A." after finishing; empty without labels. The tooltip stays off.
    QString HintText;
    // After every button click (the object sets it to tell the problem the input changed).
    std::function<void(TTDXMultChoice* choice, TTDXMCControl* control)> OnSelectionChange;
    // The widget under the mouse cursor; the hint's timer asks it on every tick.
    std::function<QWidget*()> WidgetUnderMouse;

    int PanelCount() const { return int(m_panels.size()); }
    TTDXMCAnswerPanel* GetPanel(int position) const;
    void SetPanelCount(int count);
    TTDXMCAnswerPanel* AddPanel();
    void UpdateGlyphs();
    void ButtonClick(TTDXMCGlyphButton* button);
    // The marks after grading: right and wrong picks, the missed correct answers.
    void ShowMarks();
    void EnableAnswers();
    void ClearSelection();
    void LayoutPanels(int& width, int& height);
    void AdjustHeight();

    // Opens the "You answered:" window when the mouse enters a graded, wrong panel.
    void ShowResponseHint();
    TfrmMultChoiceHint* HintWindow() const { return m_hintWindow.data(); }
    QTimer* HintTimer() const { return m_hintTimer.data(); }
    // One tick of the hint's timer: the window closes once the mouse is off the panel.
    void HintTick();
    // Where the hint's top left goes: below the panel at (5, height + 5), above it when its
    // bottom would pass the screen's, pulled left when its right edge would pass the screen's.
    static QPoint HintPosition(const QPoint& below, const QSize& hint, int controlHeight, const QRect& screen);

    // The answer the keyboard is on (a display position): the arrow keys move it, Space picks
    // it, and its box shows the keyboard's mark while the panel has the keyboard.
    int KeyPosition() const { return m_keyPosition; }
    void SetKeyPosition(int position);
    // Where the answer with the keyboard stands, for scrolling it into sight.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    static const QColor HighlightColor;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;

private:
    bool choicesEvent(QEvent* e);
    bool filterEvent(QObject* watched, QEvent* e);
    void releaseHint();
    void updateKeyMark();
    // The answer the arrow key leads to from the keyboard's; -1 for a key that moves nothing.
    int keyTarget(int key) const;
    int m_keyPosition = 0;
    QPointer<TTDXMultChoice> m_choice;
    std::vector<TTDXMCAnswerPanel*> m_panels;
    QPointer<TfrmMultChoiceHint> m_hintWindow;
    QPointer<QTimer> m_hintTimer;
};

// A panel with a read-only rich view that shows rich-text XML and sizes itself to it.
class TTDXRichViewPanel : public QFrame {
    Q_OBJECT
public:
    TTDXRichViewPanel(QWidget* parent, TTDXProblem* problem);

    TMyRichView* View() const { return m_view; }
    TRVStyle* StyleSheet() const { return m_sheet.get(); }
    const QString& XML() const { return m_xml; }

    // Clears the view, keeps the text and loads it.
    void SetXML(const QString& text);
    bool Wrap() const { return m_wrap; }
    void SetWrap(bool on);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    // Widths and heights the content asks for.
    int ContentWidth();
    int ContentHeight();
    bool HasPercentWidthControl();
    // Sizes the panel to its content (auto-size).
    void FitContent();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    TTDXProblem* m_problem;
    std::unique_ptr<TRVStyle> m_sheet;
    TMyRichView* m_view;
    QString m_xml;
    bool m_wrap = false;
    bool m_autoSize = false;
    bool m_fitting = false;
};

class TfrmMultChoiceHint : public QWidget {
    Q_OBJECT
public:
    TfrmMultChoiceHint(QWidget* owner, int width, TTDXMultChoice* choice);

    QLabel* Caption() const { return m_lblStatic; }
    TTDXRichViewPanel* Panel() const { return m_panel; }
    int MaxWidth() const { return m_maxWidth; }
    int CornerSize() const { return m_cornerSize; }
    void UpdateContent();

    static const QColor BackColor;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPointer<TTDXMultChoice> m_choice;
    int m_maxWidth;
    int m_cornerSize = 5;
    QLabel* m_lblStatic;
    TTDXRichViewPanel* m_panel;
};

} // namespace rir
