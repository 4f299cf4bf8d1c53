// The user-interface service on Qt Widgets: QMessageBox, QDialog::exec, QClipboard, QScreen.
#pragma once

#include "platform/ui/UiService.h"

namespace rir::ui {

// The service UiService::current falls back to when none is set: a function-local static there, so
// one instance lives until the program exits.
class QtUiService : public UiService {
public:
    QString clipboardText() override;
    void setClipboardText(const QString& text) override;
    void setClipboardImage(const QImage& image) override;
    void setClipboardData(const QString& text, const QString& mimeType, const QByteArray& data) override;
    QByteArray clipboardData(const QString& mimeType) override;
    // Default arguments bind statically: a call through a QtUiService reference uses these
    // defaults, and a call through a UiService reference uses the base's own.
    QRect screenGeometry(const QPoint& at = QPoint()) override;
    QRect availableGeometry(const QPoint& at = QPoint()) override;
    void openUrl(const QString& url) override;

protected:
    // Reached only from UiService's public calls, which wrap each in a NestedLoop; all but
    // runDelay are skipped when the owner's boxes are answered at once.
    DialogResult showMessageBox(const QString& text, const QString& caption, MessageType type, MessageButtons buttons,
                                QWidget* parent) override;
    int runDialog(QDialog& dialog) override;
    QString askSaveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                            QWidget* parent) override;
    void runDelay(int milliseconds) override;
};

} // namespace rir::ui
