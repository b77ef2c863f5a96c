/*
 * Lays out the settings tab as a title, a warning that starts hidden and a stretch below, and
 * switches the warning on request. Init creates the label; before it has run, ShowSpaceWarning
 * does nothing and SpaceWarningShown answers false.
 */
#include "gui/shell/C_KVBackupConfigPanel.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/KVShellTitle.h"

#include <QLabel>
#include <QVBoxLayout>

C_KVBackupConfigPanel::C_KVBackupConfigPanel()
{
    setObjectName("IDPANEL_CONFIG");
}

bool C_KVBackupConfigPanel::Init(C_KVBackupGUI*)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    auto* title = KVMakeTitle(tr("Settings"), this);
    column->addWidget(title);
    m_warning = new QLabel(tr("Your storage space is insufficient."), this);
    m_warning->setObjectName("IDLBL_CONFIG_SPACE_WARNING");
    m_warning->hide();
    column->addWidget(m_warning);
    column->addStretch();
    if (GetGUICenter())
        GetGUICenter()->CustomizeObject(this);
    return true;
}

void C_KVBackupConfigPanel::ShowSpaceWarning(bool warn)
{
    if (m_warning)
        m_warning->setVisible(warn);
}

bool C_KVBackupConfigPanel::SpaceWarningShown() const
{
    // isHidden reads the label's own flag, so the answer holds even while the settings tab is not
    // on show, when isVisible would be false.
    return m_warning && !m_warning->isHidden();
}
