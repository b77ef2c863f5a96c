#include "foundation/C_KVCoreMessageBox.h"

#include "foundation/KVReport.h"
#include "platform/I_KVDesktop.h"

C_KVCoreMessageBox::C_KVCoreMessageBox()
    : m_icon(KVMESSAGEBOX_ICON_NONE)
    , m_button(KVMESSAGEBOX_BUTTON_NONE)
{
}

int C_KVCoreMessageBox::ShowMessageBox() const
{
    if (m_button == KVMESSAGEBOX_BUTTON_NONE)
        return -3;
    if (I_KVDesktop* desktop = GetDesktop()) {
        desktop->ShowAlert(m_title, m_text);
        return 5;
    }
    // Without a desktop the alert still reaches the user where a program without windows would show it.
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
            + QStringLiteral("C_KVCoreMessageBox::ShowMessageBox() > no desktop installed, alert on standard error: ")
            + m_title,
        KVREPORT_ERROR, 2048);
    WriteAlertToStandardError(m_title, m_text);
    return 5;
}
