// The user's login items (programs started when the user logs in), kept as XDG autostart entries:
// one "<name>.desktop" file per item in $XDG_CONFIG_HOME/autostart (~/.config/autostart). A fresh
// account has no such folder yet: it is made by the first entry written.
#pragma once

#include <QList>
#include <QString>

class C_KVLoginItemList
{
public:
    struct s_Item {
        QString path;
        bool hide = false;
        // The entry file that holds the item.
        QString file;
    };

    // $XDG_CONFIG_HOME + "/autostart" when that is an absolute path, else HOME + "/.config/autostart".
    static QString Folder();
    // The items, oldest entry file first; false when there is no login-item folder.
    static bool Read(QList<s_Item>& items);
    // Writes a new entry file for the item (its file field is ignored), making the missing folders
    // (mode 0700); false when it was not written.
    static bool Append(const s_Item& item);
    // Deletes the entry file of an item given by Read.
    static bool Remove(const s_Item& item);
};
