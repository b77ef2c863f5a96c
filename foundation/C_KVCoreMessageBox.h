// A modal stop alert drawn without the client's interface: the application centre uses it before any
// window exists (e.g. "Invalid Core configuration.").
#pragma once

#include <QString>

// Kept with the box but not used by the alert.
enum e_KVCoreMessageBoxIcon : int {
    KVMESSAGEBOX_ICON_NONE = 0,
    KVMESSAGEBOX_ICON_INFORMATION = 1,
    KVMESSAGEBOX_ICON_WARNING = 2,
    KVMESSAGEBOX_ICON_CRITICAL = 3,
};

enum e_KVCoreMessageBoxButtonType : int {
    KVMESSAGEBOX_BUTTON_NONE = 0,
    KVMESSAGEBOX_BUTTON_OK = 1,
};

class C_KVCoreMessageBox
{
public:
    C_KVCoreMessageBox();

    void SetText(const QString& text) { m_text = text; }
    void SetTitle(const QString& title) { m_title = title; }
    void SetIcon(e_KVCoreMessageBoxIcon icon) { m_icon = icon; }
    void SetButton(e_KVCoreMessageBoxButtonType button) { m_button = button; }

    // -3 and nothing shown for a box without buttons; otherwise the installed desktop shows the title in
    // bold over the text, waits until the user dismisses it, and gives 5. Without a desktop the texts go
    // to the standard error output, with an error line.
    int ShowMessageBox() const;

private:
    QString m_text;
    QString m_title;
    e_KVCoreMessageBoxIcon m_icon;
    e_KVCoreMessageBoxButtonType m_button;
};
