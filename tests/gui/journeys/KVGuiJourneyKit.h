// What every journey through the whole client shares: a temporary HOME with the user's files, the
// stand-in on loopback, the client started as the program starts it (with the real panels of the tabs
// and wizards), widgets found as a user finds them (by what they show), screenshots under
// screenshots/journeys/, and on failure the client's and the stand-in's logs with the passwords masked.
#pragma once

#include "gui/backup/KVBackupPanels.h"
#include "gui/install/KVInstallPanels.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/KVShellStart.h"
#include "tests/support/KVComputerRoot.h"
#include "tests/support/KVJourneyLogs.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVWaitUntil.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace kvjourneys {

constexpr int kStartMs = 120000;
constexpr int kBackupMs = 110000;

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The screenshots this program wrote, listed once its tests are over.
class C_KVShotList : public ::testing::Environment
{
public:
    static QStringList& Shots()
    {
        static QStringList shots;
        return shots;
    }
    void TearDown() override
    {
        if (Shots().isEmpty())
            return;
        std::cout << "Screenshots of the journeys:" << std::endl;
        for (const QString& shot : Shots())
            std::cout << "  " << shot.toStdString() << std::endl;
    }
};

inline const bool kShotListRegistered = (::testing::AddGlobalTestEnvironment(new C_KVShotList), true);

// The visible widgets of that type below root that the test accepts, in the order they were made.
template <typename T> QList<T*> Visible(QWidget* root, const std::function<bool(T*)>& accept = {})
{
    QList<T*> found;
    if (!root)
        return found;
    for (T* widget : root->findChildren<T*>())
        if (widget->isVisible() && (!accept || accept(widget)))
            found << widget;
    return found;
}

class GuiJourney : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The platform settings the engine keeps land in the temporary HOME too.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        ASSERT_TRUE(m_standin.Start(StandinArguments())) << m_standin.Output().toStdString();
        // The program's own core options, pointed at this stand-in.
        QFile shipped(QStringLiteral(KV_TEST_PROGRAM_DIR "/CoreConf.ini"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << shipped.fileName().toStdString();
        QByteArray options = shipped.readAll();
        ASSERT_TRUE(options.contains("http://127.0.0.1:8711/"));
        options.replace("http://127.0.0.1:8711/", m_standin.BaseUrl().toUtf8());
        m_app = m_appDir.path() + "/";
        ASSERT_TRUE(WriteFile(m_app + "CoreConf.ini", kvtest::WithComputerRoot(options, m_home.Path())));
        ASSERT_TRUE(WriteFile(m_app + "options.txt", "WaitBeforeCompare=0\n"));
        kvbackup::RegisterPanels();
        kvinstall::RegisterPanels();
    }

    void TearDown() override
    {
        if (HasFailure())
            PrintLogs();
        m_capture.reset();
        if (m_gui)
            KVEndRun(m_gui);
        m_gui = nullptr;
        KVSetShellStartHooks({});
    }

    // The stand-in's own options beyond the test hooks.
    virtual QStringList StandinArguments() const { return {}; }

    // An account on the stand-in; its password never shows in a printed log.
    void AddAccount(const QString& login, const QString& password)
    {
        m_secrets << password;
        ASSERT_TRUE(m_standin.AddAccount(login, password));
    }
    void AddSecret(const QString& secret) { m_secrets << secret; }

    // The client as the program starts it, over this HOME and these core options, with the program's
    // arguments given.
    void StartClient(const QStringList& arguments = {})
    {
        KVSetShellStartHooks({ {}, m_app });
        ASSERT_TRUE(KVStartShell(qApp, arguments));
        // What the client logs from its start on, to print should the journey fail.
        m_capture = std::make_unique<C_KVReportCapture>();
        m_gui = new C_KVBackupGUI(qApp);
        KVBeginRun(m_gui);
    }
    C_KVBackupBehaviorManager* Manager() const { return m_gui->GetBehaviorManager(); }
    // The one panel, dialog part or widget of that type the client made.
    template <typename T> T* Find() const { return m_gui ? m_gui->findChild<T*>() : nullptr; }
    // A click on the tab's button, then the tab on show.
    ::testing::AssertionResult OpenTab(E_KVBackupGUIState state)
    {
        QWidget* button = m_gui->GetMainPanel()->TabButton(state);
        if (!button || !button->isVisible())
            return ::testing::AssertionFailure() << "no tab button " << state;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        if (!kvtest::WaitUntil([&] { return Manager()->GetState() == state; }, kStartMs))
            return ::testing::AssertionFailure() << "tab " << state << " not shown";
        return ::testing::AssertionSuccess();
    }
    bool WaitForState(E_KVBackupGUIState state, int ms = kStartMs)
    {
        return kvtest::WaitUntil([&] { return Manager()->GetState() == state; }, ms);
    }
    // The tab or wizard panel on show in the central area.
    QWidget* ShownPanel() const
    {
        for (QObject* child : m_gui->GetMainPanel()->children()) {
            auto* panel = qobject_cast<C_KVPanel*>(child);
            if (panel && panel->isVisible() && panel->geometry().top() > 0
                && panel != m_gui->GetMainPanel()->CentralPanel() && panel != m_gui->GetMainPanel()->TabBarPanel()
                && panel != m_gui->GetMainPanel()->FooterPanel() && panel != m_gui->GetMainPanel()->HeaderPanel())
                return panel;
        }
        return nullptr;
    }

    // The grab of the whole window as screenshots/journeys/<journey>-<step>.png.
    // A dialog has a window of its own: its grab is taken instead.
    void Shot(const QString& journey, const QString& step, QWidget* window = nullptr)
    {
        QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/journeys"));
        dir.mkpath(QStringLiteral("."));
        const QString path = dir.absoluteFilePath(journey + "-" + step + ".png");
        EXPECT_TRUE((window ? window : m_gui)->grab().save(path)) << path.toStdString();
        C_KVShotList::Shots() << QDir::cleanPath(path);
    }

    // Every item named is on the service for this login.
    bool Stored(const QString& login, const QStringList& names, int times = 1)
    {
        const QMap<QString, int> uploads = m_standin.Uploads(login);
        for (const QString& name : names)
            if (uploads.value(name) < times)
                return false;
        return true;
    }
    QString StoredNames(const QString& login) { return QStringList(m_standin.Uploads(login).keys()).join(", "); }

    // What the client logged and the stand-in's output, passwords masked.
    void PrintLogs() { kvtest::PrintJourneyLogs(m_capture.get(), m_standin.Output(), m_secrets); }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    QString m_app;
    C_KVStandinLauncher m_standin;
    C_KVBackupGUI* m_gui = nullptr;
    QStringList m_secrets;
    std::unique_ptr<C_KVReportCapture> m_capture;
};

// The entry of that text chosen as a user does: a click opens the list, a click on the entry in the
// open popup closes it.
inline ::testing::AssertionResult Choose(QComboBox* combo, const QString& text)
{
    const int index = combo ? combo->findText(text) : -1;
    if (index < 0)
        return ::testing::AssertionFailure() << "no entry " << text.toStdString();
    QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier, combo->rect().center());
    QAbstractItemView* view = combo->view();
    if (!kvtest::WaitUntil([&] { return view->isVisible() && QApplication::activePopupWidget(); }, 30000))
        return ::testing::AssertionFailure() << "the list did not open";
    const QModelIndex entry = view->model()->index(index, combo->modelColumn(), view->rootIndex());
    view->scrollTo(entry);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(entry).center());
    // A release too soon after the list opened is taken for the opening click's: the entry the
    // click made current is then taken with the return key.
    if (view->isVisible() && view->currentIndex() == entry)
        QTest::keyClick(view, Qt::Key_Return);
    if (!kvtest::WaitUntil([&] { return !view->isVisible(); }, 30000))
        return ::testing::AssertionFailure() << "the list stayed open";
    if (combo->currentIndex() != index)
        return ::testing::AssertionFailure() << "chosen " << combo->currentText().toStdString();
    return ::testing::AssertionSuccess();
}

// The texts of every visible label below root.
inline QStringList LabelTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : Visible<QLabel>(root))
        texts << label->text();
    return texts;
}

} // namespace kvjourneys
