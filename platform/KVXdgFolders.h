// The user's base folders as desktop programs find them: each XDG variable when it holds an absolute
// path, else its default below HOME. A relative value is ignored, as every XDG-aware program ignores it.
// Read on every call: the callers keep what they need.
#pragma once

#include <QString>

// ${XDG_CONFIG_HOME:-~/.config}, without a final "/".
QString KVXdgConfigHome();
// ${XDG_DATA_HOME:-~/.local/share}, without a final "/".
QString KVXdgDataHome();
// ${XDG_CACHE_HOME:-~/.cache}, without a final "/".
QString KVXdgCacheHome();
// ${XDG_STATE_HOME:-~/.local/state}, without a final "/".
QString KVXdgStateHome();

// The user's folders of "user-dirs.dirs", as xdg-user-dirs keeps them.
enum e_KVUserDir {
    KVUSERDIR_DESKTOP,
    KVUSERDIR_DOCUMENTS,
    KVUSERDIR_PICTURES,
    KVUSERDIR_MUSIC,
    KVUSERDIR_VIDEOS,
};

// The folder ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs names ("$HOME/Vidéos", "/data/films"),
// without a final "/"; "" when the file is missing or has no usable line for it.
QString KVXdgUserDir(e_KVUserDir dir);
// The XDG default of a user folder below HOME ("Desktop", "Documents", "Pictures", "Music", "Videos").
QString KVXdgDefaultUserDirName(e_KVUserDir dir);
