#include "core/C_KVReportManager.h"

#include "core/C_KVFlushingThread.h"
#include "core/I_KVReporter.h"
#include "core/KVSecretMask.h"

#include <QDateTime>
#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

namespace {
const char* const kFieldSeparator = "#>";

// The local time of the line, formatted once per second and thread.
QString LineTime()
{
    thread_local qint64 second = -1;
    thread_local QString text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        second = now;
        text = QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return text;
}
} // namespace

C_KVReportManager::C_KVReportManager()
{
    SetReportSink(this);
}

C_KVReportManager::~C_KVReportManager()
{
    // Once removed, no KVReport call is still inside this manager.
    RemoveReportSink(this);
    StopFlushing();
}

void C_KVReportManager::StopFlushing()
{
    m_flushInterval.store(0);
    delete m_thread.exchange(nullptr);
}

void C_KVReportManager::Init(long identity)
{
    m_identity = identity;
}

QString C_KVReportManager::FormatLine(const QString& text, unsigned long tag, unsigned long flag)
{
    const QString head = QString::number(flag) + QLatin1String(kFieldSeparator) + QString::number(tag)
        + QLatin1String(kFieldSeparator) + LineTime() + QLatin1String(kFieldSeparator);
    // Error lines are kept whole: they are what a support reader needs in full.
    const QString body = tag == KVTAG_ERROR ? text : text.left(kMaxLineLength);
    return head + body + QLatin1String("\r\n");
}

void C_KVReportManager::Report(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag)
{
    if (tag == KVTAG_HTTP_RECORD) {
        DoReport(MaskSecretsInJson(text) + QLatin1Char('\n'), level, tag);
        return;
    }
    const QString line = FormatLine(text, tag, flag);
    C_KVFlushingThread* thread = m_thread.load();
    if (m_flushInterval.load() > 0 && thread) {
        thread->Append(level, line);
        return;
    }
    DoReport(line, level, tag);
}

void C_KVReportManager::DoReport(const QString& line, e_KVReportType level, unsigned long tag)
{
    if (level < KVREPORT_ERROR || level > KVREPORT_FULL)
        return;
    const bool quiet = m_level.load() <= KVREPORT_PRIMARY;
    QReadLocker locker(&m_listLock);
    for (I_KVReporter* reporter : m_byLevel[level]) {
        if ((level == KVREPORT_ERROR || level == KVREPORT_PRIMARY) && quiet
            && reporter->IsReporting(KVREPORT_FULL_ERROR))
            continue;
        if (reporter->IsTagReporting(tag))
            reporter->Report(line);
    }
}

void C_KVReportManager::PlugReporter(I_KVReporter* reporter)
{
    if (!reporter)
        return;
    // With a quiet level, the files that take full errors would only duplicate the short log.
    if (m_level.load() <= KVREPORT_PRIMARY && reporter->IsReporting(KVREPORT_FULL_ERROR))
        return;
    reporter->Init(m_identity);
    QWriteLocker locker(&m_listLock);
    m_reporters.append(reporter);
    for (int level = KVREPORT_ERROR; level <= KVREPORT_FULL; ++level)
        if (reporter->IsReporting(static_cast<e_KVReportType>(level)))
            m_byLevel[level].append(reporter);
}

void C_KVReportManager::SetReportTypeLevel(e_KVReportType level)
{
    m_level.store(level);
}

e_KVReportType C_KVReportManager::GetReportTypeLevel() const
{
    return static_cast<e_KVReportType>(m_level.load());
}

void C_KVReportManager::SetReportFlushTimer(int milliseconds)
{
    m_flushInterval.store(milliseconds);
    if (C_KVFlushingThread* thread = m_thread.load()) {
        thread->SetInterval(milliseconds);
        return;
    }
    if (milliseconds <= 0)
        return;
    auto* thread = new C_KVFlushingThread(this, milliseconds);
    m_thread.store(thread);
    thread->start(QThread::LowestPriority);
}

int C_KVReportManager::GetReportFlushTimer() const
{
    return m_flushInterval.load();
}

e_KVReportType C_KVReportManager::LevelFromOption(const QString& option)
{
    if (option.isEmpty())
        return KVREPORT_SECONDARY;
    static const struct {
        const char* digit;
        const char* name;
        e_KVReportType level;
    } levels[] = {
        { "0", "disable", KVREPORT_NONE },
        { "1", "err", KVREPORT_ERROR },
        { "2", "primary", KVREPORT_PRIMARY },
        { "3", "errfull", KVREPORT_FULL_ERROR },
        { "4", "secondary", KVREPORT_SECONDARY },
        { "5", "full", KVREPORT_FULL },
    };
    for (const auto& entry : levels)
        if (option == QLatin1String(entry.digit) || option.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.level;
    return KVREPORT_SECONDARY;
}
