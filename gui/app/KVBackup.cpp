// The client program KVBackup: the interface and the engine in one process.
#include "gui/backup/KVBackupPanels.h"
#include "gui/install/KVInstallPanels.h"
#include "gui/shell/C_KVApplication.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/KVShellStart.h"

#include <malloc.h>

int main(int argc, char** argv)
{
    // Every action runs on a thread of its own; glibc would give each its own arena, which keeps the
    // pages it once used, and the client's size would follow the number of threads that ever ran.
    mallopt(M_ARENA_MAX, 2);
    QApplication* app = InitCustomGUISDK(argc, argv);
    if (!app)
        return 0;
    kvbackup::RegisterPanels();
    kvinstall::RegisterPanels();
    auto* gui = new C_KVBackupGUI(app);
    static_cast<C_KVApplication*>(app)->m_gui = gui;
    return RunApplication(app, gui);
}
