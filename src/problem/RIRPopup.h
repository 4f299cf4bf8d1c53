// The popup forms of feedback: a message's steps (or one rich-text fragment) shown over the
// problem's display panel, the right-answer popup and the hint confirmation. The problem makes
// and shows them through the current popup service, so that tests can answer them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

namespace rir {

class TTDXMessage;
class TTDXProblem;

// The modal result of a popup whose help button was pressed (the student went to help).
inline constexpr int PopupResultHelp = 123;

// What a popup form of a message shows besides the message: the right-answer picture, the
// third picture, the top panel hidden, and no Need Help button.
struct TTDXPopupSwitches {
    bool RightPicture = false;
    bool ThirdPicture = false;
    bool HideTopPanel = false;
    bool ExtraFlag = false; // no Need Help
};

class TTDXPopupService {
public:
    virtual ~TTDXPopupService();

    // The instance in use: the one set last, or the default one.
    static TTDXPopupService& current();
    // Installs an instance (not owned); nullptr goes back to the default. Returns the previous one.
    static TTDXPopupService* setCurrent(TTDXPopupService* service);

    // A popup form for a message's steps, not yet shown; it pages through the steps itself.
    virtual QDialog* CreateMessagePopup(QWidget* owner, TTDXMessage& message, const TTDXPopupSwitches& switches);
    // A popup form for one rich-text fragment, not yet shown; width below 1 means 70.
    virtual QDialog* CreateTextPopup(QWidget* owner, int width, bool picture, const QString& rvxml, TTDXProblem* problem);
    // Shows a form made above. Modal: runs it, frees it and returns its result. Otherwise shows
    // it without waiting (it frees itself when closed) and returns 0.
    virtual int ShowPopup(QDialog* form, bool modal);
    // The right-answer popup, centred over the control when one is given, shown modally.
    virtual void ShowPopupCorrect(QWidget* control);
    // The hint confirmation (TfrmHintConfirmation): the rich-text body and the width in
    // characters (below 1 means 70), shown modally; the result is OK (1) or Cancel (2).
    virtual int ConfirmHint(QWidget* owner, const QString& rvxml, int width, TTDXProblem* problem = nullptr);
};

// Closes a popup form that is open; a form that does not free itself when closed is freed
// later. Nothing happens for none.
void ClosePopupForm(QDialog* form);

// Installs a popup service for the lifetime of the object, then puts the previous one back.
class ScopedPopupService {
public:
    explicit ScopedPopupService(TTDXPopupService& service) : m_previous(TTDXPopupService::setCurrent(&service)) {}
    ~ScopedPopupService() { TTDXPopupService::setCurrent(m_previous); }
    ScopedPopupService(const ScopedPopupService&) = delete;
    ScopedPopupService& operator=(const ScopedPopupService&) = delete;

private:
    TTDXPopupService* m_previous;
};

} // namespace rir
