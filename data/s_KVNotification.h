// One file-system change as the watcher hands it on: what happened, where, and for a rename or a
// move where the item went. Whoever holds a notice owns it.
#pragma once

#include <QString>

#include <cstdint>

struct s_KVNotification {
    enum e_Kind : int32_t {
        KIND_ADDED = 1,
        KIND_REMOVED = 2,
        KIND_RENAMED = 4,
        KIND_MOVED = 8,
        KIND_MODIFIED = 16,
    };

    int32_t kind = 0;
    QString path;
    // The new place of a rename or a move; empty otherwise.
    QString secondPath;
};
