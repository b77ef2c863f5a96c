// The table of panel makers: the tabs and wizards live in libraries above the shell, so they
// register how their panel and controller pair is made, and the window asks the table first.
#pragma once

#include "gui/shell/KVShellTypes.h"

#include <functional>

class C_KVBackupBehaviorManager;
class C_KVBackupPanelBehavior;
class C_KVPanel;

struct s_KVShellPanelPair
{
    C_KVPanel* panel = nullptr;
    C_KVBackupPanelBehavior* behavior = nullptr;
};

// Makes one pair for the given manager; a pair of nulls means this kind has no panel here.
using KVShellPanelMaker = std::function<s_KVShellPanelPair(C_KVBackupBehaviorManager* manager)>;

namespace kvshell {

// An empty maker removes the kind's entry; the shell's own panel is made again.
void SetPanelMaker(E_KVBackupGUIType type, KVShellPanelMaker maker);
KVShellPanelMaker PanelMaker(E_KVBackupGUIType type);

} // namespace kvshell
