// The interface's entry into the engine: one behaviour per area, each a public half whose slots are
// requests and whose signals are answers. Reached through GetKVBehaviorManager().
#pragma once

#include "engine/I_KVBehaviorManager.h"

class C_KVBehaviorGeneral;
class C_KVBehaviorLogin;
class C_KVBehaviorAccountInfo;
class C_KVBehaviorList;
class C_KVBehaviorSelection;
class C_KVBehaviorSave;
class C_KVBehaviorRestore;
class C_KVBehaviorCleanup;
class C_KVBehaviorConf;
class C_KVBehaviorUpgrade;
class C_KVBehaviorDataInfoModel;

class C_KVBehaviorManager : public I_KVBehaviorManager
{
public:
    ~C_KVBehaviorManager() override = default;
    // Once, on the main thread, when the interface is up: the behaviours emit again what they hold.
    virtual void UIConnected() = 0;
    virtual C_KVBehaviorGeneral* GetBehaviorGeneral() = 0;
    virtual C_KVBehaviorLogin* GetBehaviorLogin() = 0;
    virtual C_KVBehaviorAccountInfo* GetBehaviorAccountInfo() = 0;
    virtual C_KVBehaviorList* GetBehaviorList() = 0;
    virtual C_KVBehaviorSelection* GetBehaviorSelection() = 0;
    virtual C_KVBehaviorSave* GetBehaviorSave() = 0;
    virtual C_KVBehaviorRestore* GetBehaviorRestore() = 0;
    virtual C_KVBehaviorCleanup* GetBehaviorCleanup() = 0;
    virtual C_KVBehaviorConf* GetBehaviorConf() = 0;
    virtual C_KVBehaviorUpgrade* GetBehaviorUpgrade() = 0;
    virtual C_KVBehaviorDataInfoModel* GetBehaviorDataInfoModel() = 0;
};

// The engine's behaviour manager as the interface uses it; null without the behaviour layer and from
// the moment ShutCore begins.
C_KVBehaviorManager* GetKVBehaviorManager();
