// TErrLabel: the label shown in a control item in place of a control that could not be made
// (white, "!ERROR: name") or of an object that does not exist (red, "name not found").
// TObjectValueLabel: the plain text of an object whose kind makes no control of its own yet,
// standing on the text baseline.
#pragma once

#include "platform/richview/ControlDescent.h"

#include <QLabel>

namespace rir {

class TErrLabel : public QLabel, public ControlDescent {
    Q_OBJECT
public:
    explicit TErrLabel(QWidget* parent = nullptr);
    // The object name the control item asked for.
    QString ObjectName;
    std::optional<int> descent() const override;

protected:
    void changeEvent(QEvent* e) override;

private:
    // The descent of the font, known from the first layout until the font changes.
    mutable std::optional<int> m_descent;
};

class TObjectValueLabel : public QLabel, public ControlDescent {
    Q_OBJECT
public:
    explicit TObjectValueLabel(QWidget* parent = nullptr);
    // With an empty text the label has no size at all, so that a value that shows nothing
    // takes no room in the text; otherwise it fits its text.
    bool CollapseWhenEmpty = false;
    void SetText(const QString& text);
    std::optional<int> descent() const override;

protected:
    void changeEvent(QEvent* e) override;

private:
    void fitText();
    mutable std::optional<int> m_descent;
};

} // namespace rir
