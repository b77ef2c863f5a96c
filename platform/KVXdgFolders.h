// The user's configuration folder as desktop programs find it: an absolute XDG_CONFIG_HOME, else
// ~/.config. A relative XDG_CONFIG_HOME is ignored, as every XDG-aware program ignores it.
#pragma once

#include <QString>

QString KVXdgConfigHome();
