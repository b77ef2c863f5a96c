// Shared pieces of the tile, options-dialog and cleanup tests: the real engine initialised (not run)
// in a temporary HOME beside the stand-in on loopback, the shell's start with the shipped skin, the
// main window over it, a skin copy with switches of the test's choice, and the engine's commands.
#pragma once

#include "core/command/C_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "gui/backup/KVBackupPanels.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/KVShellStart.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVShippedSkin.h"

#include <QApplication>
#include <QFile>
#include <QtTest/QTest>

#include <memory>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kvtiles {

class TilesGuiTest : public kvrun::EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        BeforeStart();
        if (HasFatalFailure())
            return;
        KVSetShellStartHooks({ {}, m_app });
        ASSERT_TRUE(KVStartShell(qApp, {}));
        ASSERT_NE(GetGUICenter(), nullptr);
        if (!Switches().isEmpty())
            UseSwitches(Switches());
        if (HasFatalFailure())
            return;
        kvbackup::RegisterPanels();
        m_gui = new C_KVBackupGUI(qApp);
        ASSERT_TRUE(m_gui->Init());
    }
    void TearDown() override
    {
        if (m_gui) {
            m_gui->Shut();
            delete m_gui;
            m_gui = nullptr;
        }
        KVSetShellStartHooks({});
        EngineRun::TearDown();
        delete GetGUICenter();
    }

    // What the engine finds when it starts: settings, files, the service's accounts.
    virtual void BeforeStart() { }
    // Switches of the skin the window is built with, on top of the shipped ones.
    virtual QMap<QString, bool> Switches() const { return {}; }

    // The shipped skin copied beside the application with these switches on top, loaded as a
    // customisation; outside HOME, so that its images are not the user's pictures.
    void UseSwitches(const QMap<QString, bool>& switches)
    {
        const QString root = m_app + "skin/";
        ASSERT_TRUE(kvtest::CopyShippedSkin(root)) << root.toStdString();
        QStringList entries;
        for (auto one = switches.begin(); one != switches.end(); ++one)
            entries << QString(R"({"name": "%1", "description": "", "value": %2})")
                           .arg(one.key(), one.value() ? "true" : "false");
        QDir().mkpath(root + "Mac/All");
        QFile var(root + "Mac/All/var.ini");
        ASSERT_TRUE(var.open(QIODevice::WriteOnly | QIODevice::Truncate));
        var.write(("[\n" + entries.join(",\n") + "\n]\n").toUtf8());
        var.close();
        GetGUICenter()->SetCustomizable(true, root);
        ASSERT_TRUE(GetGUICenter()->LoadCusto("en_GB"));
        ASSERT_TRUE(GetGUICenter()->IsCustom()) << "the copy did not load";
        for (auto one = switches.begin(); one != switches.end(); ++one)
            ASSERT_EQ(GetGUICenter()->GetBool(one.key()), one.value()) << one.key().toStdString();
    }

    C_KVBackupBehaviorManager* Manager() const { return m_gui->GetBehaviorManager(); }
    C_KVBackupMainPanelBehavior* MainController() const
    {
        return dynamic_cast<C_KVBackupMainPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_MAIN));
    }
    I_KVCommandSwitch* Switch() const { return GetAppCenter()->GetCmdSwitch(); }
    void Send(C_KVCommand& command) { ASSERT_TRUE(Switch()->SendCommand(&command)); }

    C_KVBackupGUI* m_gui = nullptr;
};

// What the purge in confirmation mode tells the Cleanup behaviour.
class CleanupGuiTest : public TilesGuiTest
{
protected:
    void PurgeStarted()
    {
        C_KVCommand command(CMD_TOOL_PURGE_START);
        command.AddParam(true);
        Send(command);
    }
    void Counted(int32_t category, uint32_t count, uint64_t size)
    {
        C_KVCommand command(CMD_TOOL_PURGE_CALC_PROGRESS);
        command.AddParam(category);
        command.AddParam(count);
        command.AddParam(size);
        Send(command);
    }
    void Ready()
    {
        C_KVCommand command(CMD_TOOL_PURGE_READY);
        Send(command);
    }
    void Deleted(uint32_t category, uint64_t size, uint32_t count)
    {
        C_KVCommand command(CMD_TOOL_PURGE_COUNTERS);
        command.AddParam(uint16_t(0));
        command.AddParam(category);
        command.AddParam(size);
        command.AddParam(count);
        Send(command);
    }
    void PurgeEnded()
    {
        C_KVCommand command(CMD_TOOL_PURGE_END);
        command.AddParam(true);
        command.AddParam(true);
        Send(command);
    }
};

} // namespace kvtiles
