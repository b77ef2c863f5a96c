// The tabs' tests over a headless engine: InitCore in a temporary HOME with the stand-in on loopback
// as the service, the engine's behaviours reached as the tabs reach them, and a GUI centre over the
// compiled-in skin.
#pragma once

#include "behavior/C_KVBehaviorManager.h"
#include "behavior/KVBehaviorLayer.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/KVEngineLayer.h"
#include "gui/backup/KVBackupPanels.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/KVInstallPanels.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"

#include <QApplication>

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
        if (m_gui) {
            m_gui->Shut();
            delete m_gui;
            m_gui = nullptr;
        }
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
    // The window over the engine and the shipped skin (or the skin tree given) in that locale, with
    // every panel the client makes; built, not shown. Shut and deleted at tear-down.
    void BuildWindow(const QString& locale = QStringLiteral("en_GB"), const QString& skin = QStringLiteral(":/"))
    {
        m_centre = std::make_unique<C_KVGUICenter>();
        m_centre->SetCustomizable(true, skin);
        ASSERT_TRUE(m_centre->LoadCusto(locale));
        kvbackup::RegisterPanels();
        kvinstall::RegisterPanels();
        m_gui = new C_KVBackupGUI(qApp);
        ASSERT_TRUE(m_gui->Init());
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
    C_KVBackupGUI* m_gui = nullptr;
};

} // namespace kvtabs
