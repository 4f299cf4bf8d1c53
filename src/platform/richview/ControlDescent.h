// The baseline query between a rich-text view and the controls standing in its lines: a
// control that knows where its own text baseline is answers how many pixels of it reach
// below that baseline, and the view puts that baseline on the line's baseline. A control
// that does not answer stands on the baseline.
#pragma once

#include <optional>

class QPainter;
class QRect;
class QWidget;

namespace rir {

class ControlDescent {
public:
    virtual ~ControlDescent() = default;
    // Pixels below the control's baseline, or nullopt when it does not know.
    virtual std::optional<int> descent() const = 0;
};

// The printing query between a rich-text view and its controls: a control that draws its own
// printed form says so and is asked to draw it; every other control is printed as a picture
// of its widget.
class ControlItemPrint {
public:
    virtual ~ControlItemPrint() = default;
    virtual bool printsItem() const = 0;
    // Draws the printed form into `rect` of the painter; `preview` for a print preview.
    virtual void printItem(QPainter& painter, const QRect& rect, bool preview) = 0;
};

// The control's answer: through ControlDescent, else through an int dynamic property
// "descent"; nullopt when it gives none. Never throws.
std::optional<int> queryControlDescent(const QWidget* control);
// The same for a control whose cast to ControlDescent is known (`known`, null when it has none).
std::optional<int> queryControlDescent(const QWidget* control, const ControlDescent* known);

} // namespace rir
