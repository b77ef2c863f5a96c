// When the upload worker may start an upload: user pause, connection types, forbidden hours, the
// service's load, and pacing by pauses between files.
#include "engine/actions/C_KVActionBackupParallel.h"

#include "core/command/C_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVServer.h"

#include <QStringList>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <limits>

namespace {

constexpr unsigned long kGeneralTag = 1;

// Milliseconds since midnight; a text that is no "hh:mm" time gives -1, earlier than any time.
int DayMs(const QString& text)
{
    const QTime time = QTime::fromString(text, QStringLiteral("hh:mm"));
    return time.isValid() ? time.msecsSinceStartOfDay() : -1;
}

struct s_Window {
    int start = 0;
    int end = 0;
    QString endText;
};

// The window of the setting; false for "0", "" or a text that is not two parts.
bool ReadWindow(const QString& setting, s_Window& window)
{
    if (setting.isEmpty() || setting == QLatin1String("0"))
        return false;
    const QStringList parts = setting.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return false;
    window.start = DayMs(parts.at(0));
    window.end = DayMs(parts.at(1));
    window.endText = parts.at(1);
    return true;
}

bool Inside(const s_Window& window, int now)
{
    // An end that does not parse (-1) never matches; nor does a window over midnight.
    return window.start <= now && now <= window.end;
}

} // namespace

void C_KVActionBackupParallel::TestForPause()
{
    while (m_pause.load() && !IsCancel())
        Sleep(250);
    while (!IsCancel()) {
        const QString key = QStringLiteral("upload_type") + QString::number(m_connectionType.load());
        if (StrToBool(kvupload::Conf(key)))
            break;
        Sleep(250);
    }
    const auto dayKey = [this] { return QStringLiteral("exclude_day") + QString::number(m_now().date().dayOfWeek()); };
    s_Window window;
    if (!ReadWindow(kvupload::Conf(dayKey()), window))
        return;
    int now = m_now().time().msecsSinceStartOfDay();
    if (Inside(window, now))
        KVReport(QStringLiteral("C_KVActionBackupParallel::TestForPause() pause until ") + window.endText
                + QStringLiteral(" (user conf)"),
            KVREPORT_PRIMARY, kGeneralTag);
    while (!IsCancel() && Inside(window, now)) {
        Sleep(333);
        now = m_now().time().msecsSinceStartOfDay();
        const QString setting = kvupload::Conf(dayKey());
        if (setting.isEmpty() || setting == QLatin1String("0"))
            return;
        s_Window changed;
        if (ReadWindow(setting, changed))
            window = changed;
    }
}

int C_KVActionBackupParallel::ServerLoad()
{
    const QString forced = kvupload::DebugOption(QStringLiteral("ServerLoad"));
    if (!forced.isEmpty())
        return static_cast<int>(KVStrToInt(forced));
    C_KVServer server;
    return server.GetLoad();
}

bool C_KVActionBackupParallel::RegulateServer()
{
    const int state = ServerLoad();
    long long delay = 0;
    if (state >= 1 && state <= 5)
        delay = std::max(0LL, KVStrToInt(kvupload::Conf(QStringLiteral("morvexload_%1_delay").arg(state))));
    if (state >= 2 && state <= 4)
        KVReport(QStringLiteral(" C_KVActionBackupParallel::CanUpload > Morvex State %1 : Delay = %2 ms")
                     .arg(state)
                     .arg(delay),
            KVREPORT_PRIMARY, kGeneralTag);
    if (state == 5) {
        KVReport(QStringLiteral(" C_KVActionBackupParallel::CanUpload > Morvex State 5 : file won't be uploaded. "
                                "Ckeck Morvex in %1 ms")
                     .arg(delay),
            KVREPORT_PRIMARY, kGeneralTag);
        C_KVCommand notice(CMD_TOOL_GUI_NOTIFY);
        notice.AddParam(static_cast<int16_t>(0));
        kvupload::SendOnSwitch(&notice);
    }
    if (!kvupload::SleepSteps(static_cast<uint64_t>(delay), 100, m_cancel, m_sleep))
        return false;
    return state != 5;
}

uint32_t C_KVActionBackupParallel::PauseFor(uint64_t size, int32_t elapsedMs, double limit)
{
    if (!(limit > 0))
        return 0;
    const uint64_t elapsed = elapsedMs <= 0 ? 1 : static_cast<uint64_t>(elapsedMs);
    // NOLINTNEXTLINE(bugprone-integer-division): whole bytes per millisecond, as the throttle has always counted
    const double rate = static_cast<double>(size / elapsed);
    if (!(rate > limit))
        return 0;
    const double whole = static_cast<double>(size) / limit;
    const uint64_t total = whole >= double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                                 : static_cast<uint64_t>(whole);
    // The upload itself counts towards the pause.
    return total > elapsed ? static_cast<uint32_t>(total - elapsed) : 0;
}

void C_KVActionBackupParallel::PauseBetweenUpload(uint64_t size, int32_t elapsedMs)
{
    // A sleep of no length, not a yield: on a busy machine a yield queues the worker behind the running
    // tasks for a whole time slice, a sleep gives the processor up for a moment only.
    QThread::usleep(0);
    const QString mode = QStringLiteral("bandwidth_overwrite_mode");
    const QString limitKey = QStringLiteral("bandwidth_overwrite");
    if (KVStrToInt(kvupload::Conf(limitKey)) == 0 || kvupload::Conf(mode) != QLatin1String("pause"))
        return;
    if (kvupload::Conf(mode) != QLatin1String("pause"))
        return;
    const QString limitText = kvupload::Conf(limitKey);
    if (limitText.isEmpty() || limitText == QLatin1String(" "))
        return;
    const double limit = limitText.toDouble();
    const QString message = QStringLiteral("C_KVActionBackupParallel::PauseBetweenUpload() > Use "
                                           "bandwidth_overwrite in pause mode (")
        + limitText + QStringLiteral(" B/ms)");
    if (!(limit > 0))
        return;
    const uint32_t pause = PauseFor(size, elapsedMs, limit);
    if (pause == 0) {
        KVReport(message + QStringLiteral(" no need of pause"), KVREPORT_PRIMARY, kGeneralTag);
        return;
    }
    KVReport(message + QStringLiteral(" need a pause of ") + QString::number(pause) + QStringLiteral(" ms"),
        KVREPORT_PRIMARY, kGeneralTag);
    kvupload::SleepSteps(pause, 100, m_cancel, m_sleep);
}
