// The extension lists that define the document, picture, music, video and system file categories:
// built in, or replaced by a core option holding a JSON array of texts.
#pragma once

#include <QString>
#include <QStringList>

enum e_KVExtensionList : int {
    KVEXT_PICTURES = 0,
    KVEXT_VIDEOS = 1,
    KVEXT_MUSIC = 2,
    KVEXT_DOCUMENTS = 3,
    KVEXT_SYSTEM = 4,
    KVEXT_LIST_COUNT = 5,
};

// The built-in list, repeated entries included (the filter texts and the settings carry them).
QStringList KVBuiltInExtensions(e_KVExtensionList list);
// The core option that replaces a list; "" for the system list, which is always built in.
QString KVExtensionOption(e_KVExtensionList list);
// The string elements of the option's JSON array in their order; the built-in list when the option
// is missing, not an array, or holds no string.
QStringList KVExtensionsFromOption(e_KVExtensionList list, const QString& optionText);
