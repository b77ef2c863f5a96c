// The three steps by which a new version adapts what the old one left in the settings, one for each
// moment of its first start: after the local settings are loaded, before the service's settings are
// asked for, and after they have arrived.
#pragma once

class I_KVMigrateConf
{
public:
    virtual void MigrateConfAfterLoadingLocal() = 0;
    virtual void MigrateConfBeforeLoadingRemote() = 0;
    virtual void MigrateConfAfterLoadingRemote() = 0;
    virtual ~I_KVMigrateConf() = default;
};
