/*
 * Tells whether a tab's category mirrors select anything at all, and shows the modal browse dialog
 * of the backup. The object starts with null pointers and an empty mirror table, so m_manager,
 * m_panel and m_categoryConf must be filled before its answers mean anything.
 */
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"

#include "gui/backup/C_KVBackupBrowseTreeDlg.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupSaveRestoPanel.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/widgets/C_KVMessageBox.h"

#include <QCoreApplication>

#include <memory>

C_KVBackupSaveRestoPanelBehavior::C_KVBackupSaveRestoPanelBehavior(E_KVBackupGUIType type)
    : C_KVBackupPanelBehavior(type)
{
}

I_KVBackupTab* C_KVBackupSaveRestoPanelBehavior::GetTab() const
{
    return m_panel;
}

bool C_KVBackupSaveRestoPanelBehavior::IsSelectionEmpty() const
{
    // The first category that settles the question ends the loop, so the order counts: with
    // documents manual and empty and the pictures mirror gone, the answer is true even if music is
    // automatic.
    for (const e_KVBackupCategory category :
        { KVCATEGORY_DOCUMENTS, KVCATEGORY_PICTURES, KVCATEGORY_MUSIC, KVCATEGORY_MAIL, KVCATEGORY_FILES }) {
        const C_KVBackupCategoryConf* mirror = m_categoryConf.value(category);
        if (!mirror)
            return true;
        if (mirror->GetAutoManualMode() == KVSELECT_AUTOMATIC)
            return false;
        // Excluded items alone select nothing.
        if (mirror->GetAutoManualMode() == KVSELECT_MANUAL && !mirror->GetSelection().included.isEmpty())
            return false;
    }
    return true;
}

void C_KVBackupSaveRestoPanelBehavior::ShowSavedFilesDialog(C_KVBackupGUI* gui)
{
    if (!m_manager || !gui || !m_manager->GetBehaviorByType(KVGUITYPE_SAVE))
        return;
    auto* main = static_cast<C_KVBackupMainPanelBehavior*>(m_manager->GetBehaviorByType(KVGUITYPE_MAIN));
    if (!main)
        return;
    gui->SetGUIModalMode(true);
    // Declared outside the block so that it outlives the waiting message, which is destroyed at
    // the closing brace, before the dialog is shown.
    std::unique_ptr<C_KVBackupBrowseTreeDlg> dialog;
    {
        C_KVMessageBox wait(200, 20);
        wait.setParent(gui);
        wait.SetSkin(kvbackup::Pixmap(QStringLiteral("IDRSC_GUI_MessageBox")), C_KVPanelBorder(5, 5, 5, 5));
        wait.SetText(QCoreApplication::translate("C_KVBackupSaveRestoPanelBehavior", "Analysis...\n\nPlease wait..."),
            KVMSGBOX_INFORMATION);
        wait.setVisible(true);
        // Lets the message paint before the constructor below occupies this thread.
        QCoreApplication::processEvents();
        dialog.reset(new C_KVBackupBrowseTreeDlg(nullptr, gui));
        gui->SetGUIModalMode(false);
    }
    // The interface's own modal mode has ended by now; the main controller holds the modal state
    // while exec() runs.
    main->SetGUIModalMode(true);
    dialog->setModal(true);
    dialog->exec();
    main->SetGUIModalMode(false);
}
