/*
 * Creates the behaviours, passes on the interface's arrival to each of them and hands them out to
 * callers. Requests made on a behaviour do not pass through here, apart from SetCurrentUser, which
 * forwards a login record to the login behaviour. The same order, general first and data model
 * last, is used for creation, connection and deletion; a new behaviour has to be added at all
 * three places.
 */
#include "behavior/C_KVPrivateBehaviorManager.h"

#include "behavior/C_KVPrivateBehaviorAccountInfo.h"
#include "behavior/C_KVPrivateBehaviorCleanup.h"
#include "behavior/C_KVPrivateBehaviorConf.h"
#include "behavior/C_KVPrivateBehaviorDataInfoModel.h"
#include "behavior/C_KVPrivateBehaviorGeneral.h"
#include "behavior/C_KVPrivateBehaviorList.h"
#include "behavior/C_KVPrivateBehaviorLogin.h"
#include "behavior/C_KVPrivateBehaviorRestore.h"
#include "behavior/C_KVPrivateBehaviorSave.h"
#include "behavior/C_KVPrivateBehaviorSelection.h"
#include "behavior/C_KVPrivateBehaviorUpgrade.h"
#include "behavior/KVBehaviorBus.h"
#include "behavior/KVBridgeConverters.h"
#include "core/command/C_KVCommand.h"
#include "engine/KVEngine.h"
#include "foundation/KVCommandID.h"

// Gives null when the engine's current manager is absent or of another type, so callers must check
// the result.
C_KVBehaviorManager* GetKVBehaviorManager()
{
    return dynamic_cast<C_KVBehaviorManager*>(GetBehaviorManager());
}

C_KVPrivateBehaviorManager::C_KVPrivateBehaviorManager()
{
    m_general = std::make_unique<C_KVPrivateBehaviorGeneral>();
    m_accountInfo = std::make_unique<C_KVPrivateBehaviorAccountInfo>();
    m_login = std::make_unique<C_KVPrivateBehaviorLogin>();
    m_list = std::make_unique<C_KVPrivateBehaviorList>();
    m_selection = std::make_unique<C_KVPrivateBehaviorSelection>();
    m_save = std::make_unique<C_KVPrivateBehaviorSave>();
    m_restore = std::make_unique<C_KVPrivateBehaviorRestore>();
    m_cleanup = std::make_unique<C_KVPrivateBehaviorCleanup>();
    m_conf = std::make_unique<C_KVPrivateBehaviorConf>();
    m_upgrade = std::make_unique<C_KVPrivateBehaviorUpgrade>();
    m_dataInfoModel = std::make_unique<C_KVPrivateBehaviorDataInfoModel>();
}

// The explicit resets set the order: left to themselves, the members would be destroyed in reverse
// order of declaration. The destructor also has to stay in this file, where the behaviour classes
// are complete types, as unique_ptr needs that to delete them.
C_KVPrivateBehaviorManager::~C_KVPrivateBehaviorManager()
{
    m_general.reset();
    m_accountInfo.reset();
    m_login.reset();
    m_list.reset();
    m_selection.reset();
    m_save.reset();
    m_restore.reset();
    m_cleanup.reset();
    m_conf.reset();
    m_upgrade.reset();
    m_dataInfoModel.reset();
}

// Converts the record to the interface's structure, so an engine-side login takes the same path as
// one entered by the user, repeated sign-in included.
void C_KVPrivateBehaviorManager::SetCurrentUser(const C_KVDataLoginInfo& login)
{
    m_login->SetCurrentUser(DataLoginToStruct(&login));
}

// The command goes out before the behaviours are told, and each of them may then emit its starting
// state, as the login behaviour does.
void C_KVPrivateBehaviorManager::UIConnected()
{
    kvbehavior::Log(QStringLiteral("C_KVPrivateBehaviorManager::UIConnected() > starting..."));
    C_KVCommand connected(CMD_TOOL_UI_CONNECTED);
    kvbehavior::Send(connected);
    m_general->UIConnected();
    m_accountInfo->UIConnected();
    m_login->UIConnected();
    m_list->UIConnected();
    m_selection->UIConnected();
    m_save->UIConnected();
    m_restore->UIConnected();
    m_cleanup->UIConnected();
    m_conf->UIConnected();
    m_upgrade->UIConnected();
    m_dataInfoModel->UIConnected();
    kvbehavior::Log(QStringLiteral("C_KVPrivateBehaviorManager::UIConnected() > connected !"));
}

// This getter and those below lend a pointer to the base class; the manager keeps ownership, so
// the pointer is valid only as long as the manager lives.
C_KVBehaviorGeneral* C_KVPrivateBehaviorManager::GetBehaviorGeneral()
{
    return m_general.get();
}
C_KVBehaviorLogin* C_KVPrivateBehaviorManager::GetBehaviorLogin()
{
    return m_login.get();
}
C_KVBehaviorAccountInfo* C_KVPrivateBehaviorManager::GetBehaviorAccountInfo()
{
    return m_accountInfo.get();
}
C_KVBehaviorList* C_KVPrivateBehaviorManager::GetBehaviorList()
{
    return m_list.get();
}
C_KVBehaviorSelection* C_KVPrivateBehaviorManager::GetBehaviorSelection()
{
    return m_selection.get();
}
C_KVBehaviorSave* C_KVPrivateBehaviorManager::GetBehaviorSave()
{
    return m_save.get();
}
C_KVBehaviorRestore* C_KVPrivateBehaviorManager::GetBehaviorRestore()
{
    return m_restore.get();
}
C_KVBehaviorCleanup* C_KVPrivateBehaviorManager::GetBehaviorCleanup()
{
    return m_cleanup.get();
}
C_KVBehaviorConf* C_KVPrivateBehaviorManager::GetBehaviorConf()
{
    return m_conf.get();
}
C_KVBehaviorUpgrade* C_KVPrivateBehaviorManager::GetBehaviorUpgrade()
{
    return m_upgrade.get();
}
C_KVBehaviorDataInfoModel* C_KVPrivateBehaviorManager::GetBehaviorDataInfoModel()
{
    return m_dataInfoModel.get();
}
