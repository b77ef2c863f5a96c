// The behaviour manager the engine creates: owns the eleven behaviours, created, told that the
// interface attached and deleted in one fixed order, and lets one behaviour reach another.
#pragma once

#include "behavior/C_KVBehaviorManager.h"

#include <memory>

class C_KVPrivateBehaviorGeneral;
class C_KVPrivateBehaviorAccountInfo;
class C_KVPrivateBehaviorLogin;
class C_KVPrivateBehaviorList;
class C_KVPrivateBehaviorSelection;
class C_KVPrivateBehaviorSave;
class C_KVPrivateBehaviorRestore;
class C_KVPrivateBehaviorCleanup;
class C_KVPrivateBehaviorConf;
class C_KVPrivateBehaviorUpgrade;
class C_KVPrivateBehaviorDataInfoModel;

class C_KVPrivateBehaviorManager : public C_KVBehaviorManager
{
public:
    // Creates the behaviours on the calling (main) thread; sends nothing.
    C_KVPrivateBehaviorManager();
    ~C_KVPrivateBehaviorManager() override;
    C_KVPrivateBehaviorManager(const C_KVPrivateBehaviorManager&) = delete;
    C_KVPrivateBehaviorManager& operator=(const C_KVPrivateBehaviorManager&) = delete;

    void SetCurrentUser(const C_KVDataLoginInfo& login) override;
    void UIConnected() override;

    C_KVBehaviorGeneral* GetBehaviorGeneral() override;
    C_KVBehaviorLogin* GetBehaviorLogin() override;
    C_KVBehaviorAccountInfo* GetBehaviorAccountInfo() override;
    C_KVBehaviorList* GetBehaviorList() override;
    C_KVBehaviorSelection* GetBehaviorSelection() override;
    C_KVBehaviorSave* GetBehaviorSave() override;
    C_KVBehaviorRestore* GetBehaviorRestore() override;
    C_KVBehaviorCleanup* GetBehaviorCleanup() override;
    C_KVBehaviorConf* GetBehaviorConf() override;
    C_KVBehaviorUpgrade* GetBehaviorUpgrade() override;
    C_KVBehaviorDataInfoModel* GetBehaviorDataInfoModel() override;

    // The private halves, for one behaviour calling another.
    C_KVPrivateBehaviorAccountInfo* AccountInfo() const { return m_accountInfo.get(); }
    C_KVPrivateBehaviorLogin* Login() const { return m_login.get(); }

private:
    // Declared in the order of creation; deleted explicitly in the same order.
    std::unique_ptr<C_KVPrivateBehaviorGeneral> m_general;
    std::unique_ptr<C_KVPrivateBehaviorAccountInfo> m_accountInfo;
    std::unique_ptr<C_KVPrivateBehaviorLogin> m_login;
    std::unique_ptr<C_KVPrivateBehaviorList> m_list;
    std::unique_ptr<C_KVPrivateBehaviorSelection> m_selection;
    std::unique_ptr<C_KVPrivateBehaviorSave> m_save;
    std::unique_ptr<C_KVPrivateBehaviorRestore> m_restore;
    std::unique_ptr<C_KVPrivateBehaviorCleanup> m_cleanup;
    std::unique_ptr<C_KVPrivateBehaviorConf> m_conf;
    std::unique_ptr<C_KVPrivateBehaviorUpgrade> m_upgrade;
    std::unique_ptr<C_KVPrivateBehaviorDataInfoModel> m_dataInfoModel;
};
