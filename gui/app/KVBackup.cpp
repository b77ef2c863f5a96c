// The client program KVBackup: the interface and the engine in one process.
#include "gui/backup/KVBackupPanels.h"
#include "gui/install/KVInstallPanels.h"
#include "gui/shell/C_KVApplication.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/KVShellStart.h"

int main(int argc, char** argv)
{
    QApplication* app = InitCustomGUISDK(argc, argv);
    if (!app)
        return 0;
    kvbackup::RegisterPanels();
    kvinstall::RegisterPanels();
    auto* gui = new C_KVBackupGUI(app);
    static_cast<C_KVApplication*>(app)->m_gui = gui;
    return RunApplication(app, gui);
}
