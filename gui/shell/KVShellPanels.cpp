/*
 * Keeps one maker per panel kind, in a map built at first use.
 */
#include "gui/shell/KVShellPanels.h"

#include <QMap>

namespace {

QMap<int, KVShellPanelMaker>& Makers()
{
    static QMap<int, KVShellPanelMaker> makers;
    return makers;
}

} // namespace

namespace kvshell {

void SetPanelMaker(E_KVBackupGUIType type, const KVShellPanelMaker& maker)
{
    if (maker)
        Makers().insert(int(type), maker);
    else
        Makers().remove(int(type));
}

KVShellPanelMaker PanelMaker(E_KVBackupGUIType type)
{
    // An unregistered kind gives an empty function, to be tested before calling.
    return Makers().value(int(type));
}

} // namespace kvshell
