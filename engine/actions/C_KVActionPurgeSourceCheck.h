// Whether the purge may believe the local disk when it says an item is gone: only where the folder
// that held the item is there and the volume it lies on is mounted. Anywhere else the absence says
// nothing about the user's wishes, and the service may hold the only copy.
#pragma once

#include <QString>

class C_KVActionPurgeSourceCheck
{
public:
    // The folder (absolute, with its final "/") that held a local file or folder.
    static bool CanBeAbsent(const QString& folder);
    // The volume that holds the folder is mounted; true for folders outside the places where
    // removable, network and other volumes are mounted.
    static bool OnMountedVolume(const QString& folder);
};
