// TTDXFramePanel: a panel with a one-pixel border holding one read-only rich-text view. The
// problem appends each step's rich text to the panel of the frame that shows the step's
// window; the same panel is the text area of popups and dialogs.
#pragma once

#include "platform/Color.h"
#include "problem/RIRProblem.h"

#include <QFrame>
#include <QPointer>

namespace rir {

class TCustomRichView;
class TTDXStep;

class TTDXFramePanel : public QFrame {
    Q_OBJECT
public:
    explicit TTDXFramePanel(QWidget* owner = nullptr);
    ~TTDXFramePanel() override;

    TCustomRichView* View() const { return m_view; }
    TTDXProblem* Problem() const { return m_problem; }
    // Gives the view the problem's style sheet and control callbacks; none detaches it.
    void SetProblem(TTDXProblem* problem);

    // The item index at which the text appended last begins.
    int Mark = 0;

    // Appends rich-text XML and returns the index of its first item; unless the problem is
    // initialising or in test mode the view scrolls to it.
    int AppendText(const QString& text, TTDXNewLineMode mode);
    // The same with a step's text.
    int AppendText(const TTDXStep& step, TTDXNewLineMode mode);
    // Document height + 4.
    int GetContentHeight();
    // Shows the vertical scroll bar only when the content does not fit.
    void AdjustScrollBar(bool reformat);
    void HideVScrollBar();
    bool VScrollBarShown() const { return m_vScrollShown; }
    void ClearText();
    // Deletes the items from Mark to the end.
    void DeleteFromMark();

    TColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(TColor color);
    // The panel's own colour (the border in it vanishes).
    TColor PanelColor() const;

    // Places the panel and lays its view out at the new size at once, also while hidden.
    void SetBounds(int left, int top, int width, int height);

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The view scrolls to the text appended from item `first` on (see AppendText); `first`.
    int scrolledTo(int first);
    void placeView();
    void linkClicked(int itemNo, class TCustomRVData* data);

    TCustomRichView* m_view = nullptr;
    TTDXProblem* m_problem = nullptr;
    TColor m_borderColor = clSilver;
    bool m_vScrollShown = false;
    bool m_arrowQueued = false; // a placing of the arrow after a scroll waits in the queue
};

} // namespace rir
