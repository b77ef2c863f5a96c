// What the lower layers need of the application centre (settings store, core options), which
// lives above them. The centre installs its implementation while it initialises; until then
// GetCentreAccess() is null and callers use their documented fallbacks.
#pragma once

#include <QString>

class I_KVCommandSwitch;

class I_KVCentreAccess
{
public:
    virtual ~I_KVCentreAccess() = default;
    // A setting of the local settings store; "" when absent.
    virtual QString GetConfValue(const QString& key) const = 0;
    // Stores a setting of the given kind (one-digit setting kind); false when it could not be stored.
    virtual bool SetConfValue(const QString& key, const QString& value, int kind) = 0;
    // A core option in text form; "" when absent.
    virtual QString GetCoreOptionText(const QString& name) const = 0;
    // The centre's command bus, for the layers that send on it; null while the centre has none.
    virtual I_KVCommandSwitch* GetCmdSwitch() const { return nullptr; }
    // A debug option of the plain options file beside the application, read afresh; "" when absent.
    // Not abstract, so that centres without such a file need not answer it.
    virtual QString GetDebugOption(const QString& name) const
    {
        Q_UNUSED(name);
        return QString();
    }
    // Whether the engine keeps its string lists and record files in memory instead of files.
    virtual bool ListInRAM() const { return false; }
};

void SetCentreAccess(I_KVCentreAccess* access);
I_KVCentreAccess* GetCentreAccess();
