// Opens a page in the user's browser for the version gate; the platform opener by default, a
// recording one in tests.
#pragma once

#include <QString>

class I_KVUrlLauncher
{
public:
    virtual ~I_KVUrlLauncher() = default;
    virtual bool Launch(const QString& url) = 0;
};
