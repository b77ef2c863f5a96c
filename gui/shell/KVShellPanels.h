// The table of panel makers: the tabs and wizards live in libraries above the shell, so they
// register how their panel and controller pair is made, and the window asks the table first.
#pragma once

#include "gui/shell/KVShellTypes.h"

#include <functional>
#include <type_traits>
#include <utility>

class C_KVBackupBehaviorManager;
class C_KVBackupPanelBehavior;
class C_KVPanel;

struct s_KVShellPanelPair {
    C_KVPanel* panel = nullptr;
    C_KVBackupPanelBehavior* behavior = nullptr;
};

// Makes one pair for the given manager; a pair of nulls means this kind has no panel here.
using KVShellPanelMaker = std::function<s_KVShellPanelPair(C_KVBackupBehaviorManager* manager)>;

namespace kvshell {

// An empty maker removes the kind's entry; the shell's own panel is made again.
void SetPanelMaker(E_KVBackupGUIType type, const KVShellPanelMaker& maker);
KVShellPanelMaker PanelMaker(E_KVBackupGUIType type);

template <typename T, typename = void> struct HasBehaviorMember : std::false_type {
};
template <typename T>
struct HasBehaviorMember<T, std::void_t<decltype(std::declval<T&>().m_behavior)>> : std::true_type {
};

// A view and its controller linked to each other (the view's m_behavior where it has one) and to
// the manager.
template <typename Panel, typename Controller> s_KVShellPanelPair MakePanelPair(C_KVBackupBehaviorManager* manager)
{
    auto* panel = new Panel;
    auto* controller = new Controller;
    if constexpr (HasBehaviorMember<Panel>::value)
        panel->m_behavior = controller;
    controller->m_panel = panel;
    controller->m_manager = manager;
    s_KVShellPanelPair pair;
    pair.panel = panel;
    pair.behavior = controller;
    return pair;
}

} // namespace kvshell
