// Hands a link's target to the desktop's default application; the toolkit's links reach the desktop only
// through the opener installed here, which tests replace to record the calls.
#pragma once

#include <QString>

class I_KVLinkOpener
{
public:
    virtual ~I_KVLinkOpener() = default;
    // The target as one argument, no shell involved; false when it could not be opened.
    virtual bool Open(const QString& target) = 0;
};

// The installed opener, the desktop's by default; never null.
I_KVLinkOpener* GetLinkOpener();
// Installs an opener (null puts the desktop's back) and returns the one it replaces; not owned.
I_KVLinkOpener* SetLinkOpener(I_KVLinkOpener* opener);
