// Pieces of the tray, pause and help tests: a GUI centre over a temporary HOME, optionally with a
// customisation folder of a few switches, and the hand that chooses an entry of the next open popup menu as a user
// would.
#pragma once

#include "gui/custo/C_KVGUICenter.h"
#include "gui/custo/C_KVTranslator.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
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

// Waits for the next open popup menu and clicks the entry of that text (a submenu's entry opens the
// submenu, whose entries are then chosen by the next hand). Runs from a timer, so that the menu's own
// event loop carries it. onOpen runs first, with the open menu (for screenshots).
class C_KVMenuHand : public QObject
{
public:
    explicit C_KVMenuHand(QString entry, std::function<void(QMenu*)> onOpen = {})
        : m_entry(std::move(entry))
        , m_onOpen(std::move(onOpen))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
        m_age.start();
    }
    bool Clicked() const { return m_clicked; }
    QStringList Entries() const { return m_entries; }

private:
    void Poll()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || m_clicked || !menu->isVisible())
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->isVisible() && action->text() == m_entry)
                chosen = action;
        if (!chosen) {
            // A menu without the entry would wait for ever: close it, the test sees nothing clicked.
            if (m_age.elapsed() > kvtest::kWaitUntilMs) {
                m_timer.stop();
                menu->close();
            }
            return;
        }
        for (QAction* action : menu->actions())
            if (action->isVisible())
                m_entries << action->text();
        m_timer.stop();
        m_clicked = true;
        if (m_onOpen)
            m_onOpen(menu);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
    }

    QString m_entry;
    std::function<void(QMenu*)> m_onOpen;
    QTimer m_timer;
    QElapsedTimer m_age;
    bool m_clicked = false;
    QStringList m_entries;
};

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
