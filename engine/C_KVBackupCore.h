// The engine's core object, one per process and reached through GetBackupCore(): it gives every user
// setting of the engine its kind and default, and owns the record of the interrupted upload.
#pragma once

#include <memory>

class C_KVCurrentUploadManager;

class C_KVBackupCore
{
public:
    // Becomes the process's core.
    C_KVBackupCore();
    ~C_KVBackupCore();
    C_KVBackupCore(const C_KVBackupCore&) = delete;
    C_KVBackupCore& operator=(const C_KVBackupCore&) = delete;

    // Writes every engine setting's default with its kind, then takes over an older client's
    // "config.cfg". Runs before the saved settings are loaded, so the kinds given here hold for the run.
    void ResetConf();

    C_KVCurrentUploadManager* GetCurrentUploadManager() const { return m_currentUpload.get(); }

private:
    std::unique_ptr<C_KVCurrentUploadManager> m_currentUpload;
};

// The core; null before it is created and once it is gone.
C_KVBackupCore* GetBackupCore();
