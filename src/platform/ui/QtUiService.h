// The user-interface service on Qt Widgets: QMessageBox, QDialog::exec, QClipboard, QScreen.
#pragma once

#include "platform/ui/UiService.h"

namespace rir::ui {

class QtUiService : public UiService {
public:
    DialogResult messageBox(const QString& text, const QString& caption, MessageType type, MessageButtons buttons,
                            QWidget* parent = nullptr) override;
    int execDialog(QDialog& dialog) override;
    QString clipboardText() override;
    void setClipboardText(const QString& text) override;
    void setClipboardImage(const QImage& image) override;
    void setClipboardData(const QString& text, const QString& mimeType, const QByteArray& data) override;
    QByteArray clipboardData(const QString& mimeType) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                         QWidget* parent = nullptr) override;
    QRect screenGeometry(const QPoint& at = QPoint()) override;
    QRect availableGeometry(const QPoint& at = QPoint()) override;
    void delay(int milliseconds) override;
    void openUrl(const QString& url) override;
};

} // namespace rir::ui
