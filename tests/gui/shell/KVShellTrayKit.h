// Pieces of the tray, pause and help tests: a GUI centre over a temporary HOME, optionally with a
// customisation folder of a few switches.
#pragma once

#include "gui/custo/C_KVGUICenter.h"
#include "gui/custo/C_KVTranslator.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/shell/KVShellHands.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVWaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>

namespace kvshell {

// The application's translator while it lives: source texts read as the skin's texts.
class C_KVInstalledTranslator
{
public:
    C_KVInstalledTranslator()
        : m_translator(new C_KVTranslator(qApp))
    {
        QApplication::installTranslator(m_translator);
    }
    ~C_KVInstalledTranslator()
    {
        QApplication::removeTranslator(m_translator);
        delete m_translator;
    }

private:
    C_KVTranslator* m_translator;
};

class ShellTrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KVInstallWidgetsLayer());
        QDir().mkpath(m_home.Path() + "/user/");
        m_centre = std::make_unique<C_KVGUICenter>();
        ASSERT_EQ(GetGUICenter(), m_centre.get());
    }
    void TearDown() override { m_centre.reset(); }

    // The shipped skin, or a customisation folder holding only these var.ini entries.
    void LoadSkin(const QByteArray& varEntries = QByteArray())
    {
        if (!varEntries.isEmpty()) {
            kvgui::WriteText(m_home.Path() + "/custom/All/All/var.ini", varEntries);
            m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
        }
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    }

    C_KVTempHome m_home;
    C_KVTestCentre m_access;
    kvgui::C_KVTestFolders m_folders { m_home.Path() + "/user/" };
    std::unique_ptr<C_KVGUICenter> m_centre;
    C_KVInstalledTranslator m_translator;
};

} // namespace kvshell
