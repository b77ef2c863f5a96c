#include "foundation/C_KVCoreMessageBox.h"

#include "platform/C_KVPreGuiAlert.h"

C_KVCoreMessageBox::C_KVCoreMessageBox()
    : m_icon(KVMESSAGEBOX_ICON_NONE)
    , m_button(KVMESSAGEBOX_BUTTON_NONE)
{
}

int C_KVCoreMessageBox::ShowMessageBox() const
{
    if (m_button == KVMESSAGEBOX_BUTTON_NONE)
        return -3;
    C_KVPreGuiAlert::Show(m_title, m_text);
    return 5;
}
