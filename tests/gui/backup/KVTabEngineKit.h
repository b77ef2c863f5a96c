// The tabs' tests over a headless engine: InitCore in a temporary HOME with the stand-in on loopback
// as the service, the engine's behaviours reached as the tabs reach them, and a GUI centre over the
// compiled-in skin.
#pragma once

#include "behavior/C_KVBehaviorManager.h"
#include "behavior/KVBehaviorLayer.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/KVEngineLayer.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"

#include <memory>

namespace kvtabs {

class TabEngineTest : public kvrun::EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(KVInstallWidgetsLayer());
        if (!KVGetEngineParts()) {
            ASSERT_TRUE(KVInstallBehaviorLayer());
        }
        WriteOptions({ kvengine::Option("MANUAL_UPGRADE", "true") });
    }
    void TearDown() override
    {
        m_centre.reset();
        EngineRun::TearDown();
    }
    // The engine built (not started) with these core options, and the GUI centre over the shipped skin.
    void Build(const QStringList& options = {})
    {
        m_centre.reset();
        Shut();
        QStringList all = options;
        all << kvengine::Option("MANUAL_UPGRADE", "true");
        WriteOptions(all);
        ASSERT_TRUE(Init());
        ASSERT_NE(GetKVBehaviorManager(), nullptr);
        m_centre = std::make_unique<C_KVGUICenter>();
        m_centre->SetCustomizable(true, ":/");
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    }
    QString Setting(const QString& key) const { return GetAppCenter()->GetConf(key); }
    // An account with its backup set on the stand-in, uploads allowed, nothing selected yet; written
    // before the engine is built.
    void SeedAccount(const QString& login, const QString& password)
    {
        ASSERT_TRUE(m_standin.AddAccount(login, password));
        SeedAccountWithSet(login, password);
    }

    std::unique_ptr<C_KVGUICenter> m_centre;
};

} // namespace kvtabs
