// Shared pieces of the behaviours' tests: a real application centre over a temporary HOME, the
// behaviour manager on its switch, a recorder of what the behaviours send, and a marker that tells
// when every command sent so far has been delivered (signals emitted on the delivery thread included).
#pragma once

#include "behavior/C_KVPrivateBehaviorManager.h"
#include "behavior/KVBridgeConverters.h"
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataWithName.h"
#include "data/KVDataTypes.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "tests/support/KVWaitUntil.h"

#include <QMutex>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

// Readable failures for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kvbehaviortest {

// A core option entry of the given JSON value ("true", "5", "\"text\"").
inline QString Option(const QString& name, const QString& json)
{
    return QStringLiteral(R"({"name": "%1", "description": "", "value": %2})").arg(name, json);
}

// No receiver of it exists in the client: the tests' marker.
constexpr uint32_t kMarker = CMD_TOOL_OVERLAY_DISPLAY;

class BehaviorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        ASSERT_TRUE(kvtest::InstallSelectionLayer());
        RegisterDataTypes();
        StartCentre({});
    }
    void TearDown() override
    {
        m_manager.reset();
        m_recorder.reset();
        m_capture.reset();
        delete GetAppCenter();
    }

    // A new centre over the same HOME with these core options; the manager and recorder go first.
    void StartCentre(const QStringList& options, const QString& serverUrl = "http://127.0.0.1:1/base")
    {
        m_manager.reset();
        m_recorder.reset();
        m_capture.reset();
        delete GetAppCenter();
        m_app = m_appDir.path() + "/";
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "CoreConf.ini", kvcentre::CoreConf(options, serverUrl)));
        CreateAppCenter(15, 0x27, m_app);
        ASSERT_NE(GetAppCenter(), nullptr);
        m_capture = std::make_unique<C_KVReportCapture>();
    }
    // The recorder listens for these identifiers and the marker; created before the manager so that
    // the behaviours' own commands are seen.
    C_KVCommandRecorder& Record(QList<uint32_t> ids)
    {
        ids << kMarker;
        m_recorder = std::make_unique<C_KVCommandRecorder>(Switch(), ids);
        return *m_recorder;
    }
    C_KVPrivateBehaviorManager& Manager()
    {
        if (!m_manager)
            m_manager = std::make_unique<C_KVPrivateBehaviorManager>();
        return *m_manager;
    }
    I_KVCommandSwitch* Switch() const { return GetAppCenter()->GetCmdSwitch(); }
    void Send(C_KVCommand& command) { ASSERT_TRUE(Switch()->SendCommand(&command)); }
    // Returns once everything sent before has been delivered to every receiver.
    void Drain()
    {
        if (!m_recorder)
            Record({});
        // The overlay notice shares the marker's identifier, so only the marker's own text says that
        // it came through: a count would be met by a notice still on its way before it.
        static int markers = 0;
        const QString tag = QStringLiteral("marker %1").arg(++markers);
        C_KVCommand marker(kMarker);
        marker.AddParam(false);
        marker.AddParam(tag);
        Send(marker);
        ASSERT_TRUE(m_recorder->WaitUntil([&tag](const QList<C_KVCommandRecorder::s_Received>& received) {
            return std::any_of(received.begin(), received.end(), [&tag](const C_KVCommandRecorder::s_Received& one) {
                return one.id == kMarker && one.texts.contains(tag);
            });
        }));
    }
    // Also what the behaviours sent while handling those commands has been delivered.
    void Settle()
    {
        Drain();
        Drain();
    }
    QString UserPath() const { return m_home.DataHome() + "KVClient/KVBackup/"; }
    // The stored settings file's value of a key, read through a centre of its own once this one is gone.
    QString Conf(const char* key) const { return GetAppCenter()->GetConf(QLatin1String(key)); }
    void SetConf(const char* key, const QString& value)
    {
        GetAppCenter()->SetConf(QLatin1String(key), value, KVCONF_LOCAL);
    }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    QString m_app;
    std::unique_ptr<C_KVReportCapture> m_capture;
    std::unique_ptr<C_KVCommandRecorder> m_recorder;
    std::unique_ptr<C_KVPrivateBehaviorManager> m_manager;
};

// Over the real backup selection of the temporary HOME as well.
class SelectionBehaviorTest : public BehaviorTest
{
protected:
    void SetUp() override
    {
        BehaviorTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(CreateBackupSelection(), nullptr);
        InitBackupSelection();
    }
    void TearDown() override
    {
        m_manager.reset();
        DeleteBackupSelection();
        BehaviorTest::TearDown();
    }
};

// What a behaviour emitted, from whichever thread, as short texts in order.
class C_EventLog
{
public:
    void Note(const QString& event)
    {
        QMutexLocker lock(&m_mutex);
        m_events << event;
    }
    QStringList Events()
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    QStringList Take()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_events, {});
    }

private:
    QMutex m_mutex;
    QStringList m_events;
};

// The arguments of every emission of a spy, the first one read as T.
template <typename T> QList<T> First(const QSignalSpy& spy)
{
    QList<T> values;
    for (const QList<QVariant>& arguments : spy)
        values << arguments.value(0).value<T>();
    return values;
}

// The absolute names of the items, rebuilt from their data ("<none>" for one that does not rebuild).
inline QStringList Names(const QList<s_KVData>& items)
{
    QStringList names;
    for (const s_KVData& item : items) {
        std::unique_ptr<I_KVDataInfo> record(StructToDataInfo(item));
        auto* named = dynamic_cast<C_KVDataWithName*>(record.get());
        names << (named ? named->GetAbsoluteName() : QStringLiteral("<none>"));
    }
    return names;
}

} // namespace kvbehaviortest
