// The equation label and editor that problem objects place in rich text. Both answer the
// descent query, so that a view puts the equation's baseline on the line's baseline.
#pragma once

#include "equation/KvEqEditor.h"
#include "equation/KvEqLabel.h"
#include "platform/richview/ControlDescent.h"

namespace rir {

class TTDXEqLabel : public TKvEqLabel, public ControlDescent {
    Q_OBJECT
public:
    explicit TTDXEqLabel(QWidget* parent = nullptr) : TKvEqLabel(parent) {}
    // The object property that the label shows (empty for the object's value).
    QString PropertyName;
    // The label's Descent; none when it cannot be measured.
    std::optional<int> descent() const override;
};

class TTDXEqEditor : public TKvEqEditor, public ControlDescent {
    Q_OBJECT
public:
    explicit TTDXEqEditor(QWidget* parent = nullptr) : TKvEqEditor(parent) {}
    TTDXEqEditor(QWidget* parent, const Framing& frame) : TKvEqEditor(parent, frame) {}
    // The equation's baseline above the bottom edge, frame included; none when it cannot be
    // measured.
    std::optional<int> descent() const override;
};

} // namespace rir
