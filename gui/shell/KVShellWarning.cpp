/*
 * Holds one dialog maker in a function-local static, so a library may register it during early
 * start-up.
 */
#include "gui/shell/I_KVBackupWarningDlg.h"

namespace {

KVShellWarningMaker& Maker()
{
    static KVShellWarningMaker maker;
    return maker;
}

} // namespace

namespace kvshell {

void SetWarningDialogMaker(KVShellWarningMaker maker)
{
    Maker() = std::move(maker);
}

KVShellWarningMaker WarningDialogMaker()
{
    return Maker();
}

} // namespace kvshell
