// The kinds of the window's panel and controller pairs, the interface states the behaviour manager
// switches between, and the font roles panels ask the window for.
#pragma once

enum E_KVBackupGUIType : int {
    KVGUITYPE_MAIN = 0,
    KVGUITYPE_CONFIG = 1,
    KVGUITYPE_INSTALL = 2,
    KVGUITYPE_RESTORE = 3,
    KVGUITYPE_SAVE = 4,
};

enum E_KVBackupGUIState : int {
    KVGUISTATE_BACKUP = 1,
    KVGUISTATE_RESTORE = 2,
    KVGUISTATE_CONFIG = 3,
    KVGUISTATE_INSTALL = 4,
    KVGUISTATE_HELP = 5,
    KVGUISTATE_INITIAL = 6,
};

// A font role of the window's table; 51, 52 and every number outside 0 to 74 name no font.
typedef int e_KVFont;
