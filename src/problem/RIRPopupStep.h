// TTDXPopupStep: a problem object (element "popupstep") whose control sits in a step's rich
// text as a small icon button or a hyperlink-like label. Clicking it shows the steps of its
// message in a popup window; a rollover popup shows them while the pointer is over the
// control; a web link asks the host to open its address. TTDXPopupStepPanel is the control.
#pragma once

#include "platform/richview/ControlDescent.h"
#include "problem/RIRMessage.h"
#include "problem/RIRNamedObject.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <functional>

class QTimer;

namespace rir {

class TTDXPopupStepPanel;
class TfrmStepsRollover;

class TTDXPopupStep : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXPopupStep(TTDXObjectHolder* owner);
    ~TTDXPopupStep() override;

    bool IsHyperlink = false;
    QString HyperlinkText;
    int IconIndex = -1;
    QString TooltipText;
    QString URL;
    bool IsWebLink = false;
    bool InvisibleTest = true;
    bool Rollover = false;
    bool OverrideTooltip = false; // kept and written back; changes nothing
    bool NoPrint = false;

    // The steps the popup shows; made on first use.
    TTDXMessage& GetMessage();
    bool HasMessage() const { return m_message != nullptr; }
    // The popup's caption: the tooltip text expanded, or "More Info".
    QString GetTooltip();
    // False while the problem is in test mode and the popup is hidden in tests.
    bool IsActive() const;
    // The address a web link opens: http and https addresses as they are, an address without
    // a scheme with "http://" in front; empty for any other scheme (file:, javascript: ...)
    // and for an empty address, which are never opened.
    QString WebURL() const;
    // A click on the control: a web link opens its address, any other popup shows its steps.
    void Click(TTDXPopupStepPanel* panel);

    void SetProblem(TTDXProblem* problem) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void RenameElement(const QString& oldName, const QString& newName) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    void AddMetaEntries() override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    bool IsInputControl(TTDXControlInfo&) override { return false; }
    // On paper the control is drawn from what it shows (PaperPicture), not from its widget.
    void PaintControl(TTDXControlInfo& info, QImage& bitmap) override;
    QString PaperContent(TTDXControlInfo& info) override;
    // The link's words: HyperlinkText expanded.
    QString LinkText();

private:
    std::unique_ptr<TTDXMessage> m_message;
};

// The icon button of a popup step.
class TTDXPopupStepButton : public QToolButton {
    Q_OBJECT
public:
    explicit TTDXPopupStepButton(QWidget* parent);
    int ImageIndex = -1;
    void SetImageIndex(int index);
    // Draws the button as it looks, in its own pixels: white, its picture in the middle.
    void DrawLook(QPainter& painter) const;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
};

// The label of a hyperlink popup: blue and underlined while its popup is active.
class TTDXVarLabel : public QLabel {
    Q_OBJECT
public:
    explicit TTDXVarLabel(QWidget* parent);
    void SetActiveLook(bool active);
    std::function<void()> OnClick;
    // Blue while the popup is active, else the colour of the text around it.
    QColor TextColor() const;
    // Draws the label as it looks with `text`, in its own pixels: the screen and the paper
    // draw it alike.
    void DrawLook(QPainter& painter, const QString& text) const;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_active = false;
};

class TTDXPopupStepPanel : public QFrame, public ControlDescent {
    Q_OBJECT
public:
    TTDXPopupStepPanel(QWidget* parent, TTDXPopupStep* step);
    ~TTDXPopupStepPanel() override;

    TTDXPopupStep* Step() const { return m_step.data(); }
    // Exactly one of the two exists.
    TTDXPopupStepButton* Button() const { return m_button.data(); }
    TTDXVarLabel* Label() const { return m_label.data(); }
    QDialog* PopupForm() const { return m_popupForm.data(); }
    TfrmStepsRollover* RolloverForm() const;
    QTimer* Timer() const { return m_timer; }

    // Makes the button or the label, whichever the popup asks for, and sizes the panel to it.
    void MakeContent();
    // The panel's picture for paper at `ratio` pixels a pixel of its own, drawn from what it
    // shows (the step's words or picture, the label's font and colour) at the panel's size,
    // whether or not the panel was ever shown, polished or painted.
    QImage PaperPicture(double ratio) const;
    // Sets the hint, the cursor and the look for the popup's present state.
    void UpdateState();

    // Shows the message's steps: a rollover window below (or above) the control, or the
    // popup window at the centre of the main window.
    void ShowPopup();
    Q_INVOKABLE void HidePopups();
    // The pointer entered or left the button or label.
    void Enter();
    void Leave();
    // One tick of the rollover timer: the rollover closes when the pointer is no longer over
    // the panel.
    void RolloverTick();
    // The widget under the pointer (the rollover timer asks); tests may replace it.
    std::function<QWidget*()> WidgetUnderMouse;

    std::optional<int> descent() const override;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TTDXPopupStep> m_step;
    QPointer<TTDXPopupStepButton> m_button;
    QPointer<TTDXVarLabel> m_label;
    QPointer<QDialog> m_popupForm;
    QPointer<QWidget> m_rolloverForm;
    QTimer* m_timer = nullptr;
};

} // namespace rir
