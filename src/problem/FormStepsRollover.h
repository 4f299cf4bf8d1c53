// TfrmStepsRollover: the small borderless window of a rollover popup step. It shows the
// steps of the popup's message on a light yellow rounded card, stays on top, never takes the
// focus and lets the pointer pass through to the window below.
#pragma once

#include <QWidget>

namespace rir {

class TTDXMessage;
class TTDXFramePanel;

class TfrmStepsRollover : public QWidget {
    Q_OBJECT
public:
    // The window is owned by the owner control's window.
    TfrmStepsRollover(QWidget* owner, TTDXMessage* message);
    ~TfrmStepsRollover() override;

    TTDXMessage* Message = nullptr;
    TTDXFramePanel* TextPanel = nullptr;
    int Current = -1;
    int CharWidth = 10;
    int LineHeight = 10;
    int WidthChars = 70;
    int CornerSize = 6;

    // The rich text a step name that is no step shows in its place.
    static QString MissingStepText(const QString& name);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void measure();
    void resizeToContent();
};

} // namespace rir
