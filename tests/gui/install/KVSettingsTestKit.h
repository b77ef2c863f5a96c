// Shared pieces of the settings tests: the real engine over the stand-in on loopback, started as the
// client starts it (GUI centre over the shipped skin, translator, GUI settings), its Conf behaviour,
// and the stored settings read back.
#pragma once

#include "behavior/C_KVBehaviorConf.h"
#include "behavior/C_KVBehaviorManager.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/KVShellStart.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "service/C_KVNet.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVShippedSkin.h"

#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

namespace kvsettingstest {

class SettingsRun : public kvrun::EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(KVInstallWidgetsLayer());
        KVSetShellStartHooks({ {}, m_app });
        QStringList arguments;
        const QByteArray custom = Customisation();
        if (!custom.isEmpty()) {
            // The shipped skin with the entries laid over it in the platform's layer.
            const QString folder = m_app + "custom/";
            ASSERT_TRUE(kvtest::CopyShippedSkin(folder));
            ASSERT_TRUE(QDir().mkpath(folder + "Mac/All"));
            ASSERT_TRUE(kvcentre::WriteFile(folder + "Mac/All/var.ini", custom));
            arguments << "-custom" << folder;
        }
        ASSERT_TRUE(KVStartShell(qApp, arguments));
        ASSERT_NE(GetKVBehaviorManager(), nullptr);
        ASSERT_NE(GetGUICenter(), nullptr);
    }
    void TearDown() override
    {
        C_KVNet::m_useProxy = false;
        C_KVNet::SetProxyConf(QString(), QString());
        C_KVNet::SetProxyAuthentify(QString(), QString());
        KVSetShellStartHooks({});
        EngineRun::TearDown();
        delete GetGUICenter();
    }
    // The entries of a customisation folder's var.ini over the shipped skin; none by default.
    virtual QByteArray Customisation() const { return {}; }
    C_KVBehaviorConf* Conf() const { return GetKVBehaviorManager()->GetBehaviorConf(); }
    // The engine's live value of a setting.
    QString Live(const char* key) const { return GetAppCenter()->GetConf(QLatin1String(key)); }
    void SetLive(const char* key, const QString& value)
    {
        GetAppCenter()->SetConf(QLatin1String(key), value, KVCONF_LOCAL);
    }
};

// The top-level message box that is open now, or null.
inline C_KVMessageBox* OpenMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<C_KVMessageBox*>(widget);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Answers every message box that opens while it lives as a user would: the step sees the box, then its
// first button is pressed. The texts of the boxes answered, in order.
class C_KVBoxAnswerer
{
public:
    explicit C_KVBoxAnswerer(std::function<void(C_KVMessageBox&)> step = {})
        : m_step(std::move(step))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }
    QStringList texts;

private:
    void Poll()
    {
        C_KVMessageBox* box = OpenMessageBox();
        if (!box || box == m_last || box->Buttons().isEmpty() || !box->IsRunning())
            return;
        m_last = box;
        QStringList lines;
        for (C_KVLabel* label : box->Texts())
            lines << label->text();
        texts << lines.join("\n");
        if (m_step)
            m_step(*box);
        QTest::mouseClick(box->Buttons().first(), Qt::LeftButton);
    }
    std::function<void(C_KVMessageBox&)> m_step;
    QTimer m_timer;
    QPointer<C_KVMessageBox> m_last;
};

} // namespace kvsettingstest
