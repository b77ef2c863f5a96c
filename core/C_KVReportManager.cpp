/*
 * Turns report calls into log lines and gathers the logs for support. A line goes from Report
 * through FormatLine either to the flushing thread or straight to DoReport, which offers it to the
 * reporters plugged for its level. The identity and the quiet level are read when a reporter is
 * plugged, so both have to be set before PlugReporter. SendLog works under one lock: it builds a
 * bundle in m_sendLogFile, compresses it and hands it to the form poster with a query naming
 * product, version, mode and user.
 */
#include "core/C_KVReportManager.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVFlushingThread.h"
#include "core/C_KVReportFile.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/I_KVReporter.h"
#include "core/KVCentreHooks.h"
#include "core/KVSecretMask.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVToolGzip.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVSystemInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QReadLocker>
#include <QThread>
#include <QUrl>
#include <QWriteLocker>

namespace {
const char* const kFieldSeparator = "#>";
// Writes and reads back "last_send_crash"; after a change the stored time no longer parses and
// counts as no earlier upload.
const char* const kDateFormat = "yyyy-MM-dd hh:mm:ss";
constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;
constexpr unsigned char kClientApp = 15;

// The local time of the line, formatted once per second and thread.
QString LineTime()
{
    // Each thread has its own pair, so no lock is needed. The start value -1 makes the first call
    // format, and the test for inequality also refreshes the text after the clock is set back.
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
    // Comes after the removal, so that no report call can still be appending to the thread deleted
    // here.
    StopFlushing();
}

// The interval goes to 0 first, which turns new lines to direct writing before the thread goes.
// The exchange gives the pointer to one caller only, so a second call deletes null, which does
// nothing. Lines stay direct until SetReportFlushTimer gets a positive value again.
void C_KVReportManager::StopFlushing()
{
    m_flushInterval.store(0);
    delete m_thread.exchange(nullptr);
}

// Reaches only reporters plugged afterwards; those already plugged keep the identity they were
// given.
void C_KVReportManager::Init(long identity)
{
    m_identity = identity;
}

// Joins flag, tag, time and text: flag 0, tag 1 and "start" give "0#>1#>", the time, then
// "#>start" and the line end. The length limit counts the text alone, and what lifts it is the tag
// KVTAG_ERROR, not the level.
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
    // HTTP records skip the line head, the length limit and the flushing thread. Being written at
    // once, they can land in a log ahead of lines reported earlier that still wait in the thread.
    if (tag == KVTAG_HTTP_RECORD) {
        DoReport(MaskSecretsInJson(text) + QLatin1Char('\n'), level, tag);
        return;
    }
    const QString line = FormatLine(text, tag, flag);
    C_KVFlushingThread* thread = m_thread.load();
    // Both tests are needed: SetReportFlushTimer(0) leaves the thread in place, and only the
    // interval then tells that lines go out directly.
    if (m_flushInterval.load() > 0 && thread) {
        thread->Append(level, line);
        return;
    }
    DoReport(line, level, tag);
}

// Does not compare the line's level with m_level; callers ask GetReportTypeLevel before they
// report, as SendLog does. The list lock is held for reading while reporters write, so a reporter
// that called PlugReporter from its Report would deadlock.
void C_KVReportManager::DoReport(const QString& line, e_KVReportType level, unsigned long tag)
{
    // The level indexes m_byLevel, so a value outside the range, KVREPORT_NONE included, has to
    // stop here.
    if (level < KVREPORT_ERROR || level > KVREPORT_FULL)
        return;
    const bool quiet = m_level.load() <= KVREPORT_PRIMARY;
    QReadLocker locker(&m_listLock);
    for (I_KVReporter* reporter : m_byLevel[level]) {
        // PlugReporter turns such reporters away only if the level is quiet at that moment. One
        // plugged at KVREPORT_SECONDARY is still listed after the level drops to KVREPORT_PRIMARY,
        // and this test keeps error and primary lines out of it.
        if ((level == KVREPORT_ERROR || level == KVREPORT_PRIMARY) && quiet
            && reporter->IsReporting(KVREPORT_FULL_ERROR))
            continue;
        if (reporter->IsTagReporting(tag))
            reporter->Report(line);
    }
}

// A reporter turned away here gets no Init, no lines and no place in the bundle. Nothing here
// deletes an accepted one, so it must stay alive as long as lines or bundles can reach it.
// Plugging the same reporter twice would write its lines twice.
void C_KVReportManager::PlugReporter(I_KVReporter* reporter)
{
    if (!reporter)
        return;
    // With a quiet level, the files that take full errors would only duplicate the short log.
    if (m_level.load() <= KVREPORT_PRIMARY && reporter->IsReporting(KVREPORT_FULL_ERROR))
        return;
    // Done before the reporter is listed, so that no line reaches it without its identity.
    reporter->Init(m_identity);
    QWriteLocker locker(&m_listLock);
    m_reporters.append(reporter);
    // IsReporting is asked once per level and the answer is kept in the lists; a later change in
    // what the reporter takes would not be noticed.
    for (int level = KVREPORT_ERROR; level <= KVREPORT_FULL; ++level)
        if (reporter->IsReporting(static_cast<e_KVReportType>(level)))
            m_byLevel[level].append(reporter);
}

void C_KVReportManager::SetReportTypeLevel(e_KVReportType level)
{
    // Raising the level does not bring back reporters that PlugReporter turned away while it was
    // quiet.
    m_level.store(level);
}

e_KVReportType C_KVReportManager::GetReportTypeLevel() const
{
    return static_cast<e_KVReportType>(m_level.load());
}

void C_KVReportManager::SetReportFlushTimer(int milliseconds)
{
    m_flushInterval.store(milliseconds);
    // A running thread is kept and only told the new interval, even when that is 0; StopFlushing
    // is what ends it.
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

// Takes the digit or the name in any case: "3" and "ErrFull" both give KVREPORT_FULL_ERROR.
// Nothing is trimmed, so " 3" matches no entry and, like an empty or unknown option, gives
// KVREPORT_SECONDARY.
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

QString C_KVReportManager::ProductCode(unsigned char app)
{
    return app == kClientApp ? QStringLiteral("KVBACKUP") : QString();
}

QString C_KVReportManager::ModeText(e_KVSendReportMode mode)
{
    switch (mode) {
    case KVSENDREPORT_MANUAL:
        return QStringLiteral("_SEND_MANUAL_");
    case KVSENDREPORT_CRM:
        return QStringLiteral("_SEND_CRM_");
    case KVSENDREPORT_CRASH:
        return QStringLiteral("_SEND_CRASH_");
    case KVSENDREPORT_APP:
        return QStringLiteral("_SEND_APP_");
    case KVSENDREPORT_HTTP_TIMEOUT:
        return QStringLiteral("_SEND_HTTP_TIMEOUT_");
    }
    // Reached only by a value outside the cases. Without a default label, compilers can warn when
    // a new mode has no text.
    return QString();
}

// For KVBACKUP, version 1.2, a crash, login "a b", user "joe" and application "Drive & Co" this
// gives "?src=KVBACKUP&id=V1.2_SEND_CRASH_KV_a%20b_MAC_joe&software=Drive_n_Co". The query brings
// its own "?", so the address it is added to must not have one.
QString C_KVReportManager::UploadQuery(const QString& productCode, const QString& version, e_KVSendReportMode mode,
    const QString& login, const QString& systemUser, const QString& appName)
{
    QString software = appName;
    software.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('&'), QLatin1Char('n'));
    // The login and the user name come from outside the client's own texts: they must not break the query.
    return QStringLiteral("?src=") + productCode + QStringLiteral("&id=V") + version + ModeText(mode)
        + QStringLiteral("KV_") + QString::fromLatin1(QUrl::toPercentEncoding(login)) + QStringLiteral("_MAC_")
        + QString::fromLatin1(QUrl::toPercentEncoding(systemUser)) + QStringLiteral("&software=") + software;
}

// Masks before scrambling, since secrets can be recognised only in plain text. The text is
// scrambled whatever form the plugged logs use, and is dropped when no bundle is open.
void C_KVReportManager::AddToSendLog(const QString& text)
{
    if (m_sendLogFile.isOpen())
        m_sendLogFile.write(C_KVReportFile::toCrypt(MaskSecretsInText(text)));
}

// Lists full paths, not contents: first the files of a folder by name, then each subfolder in the
// same way. Hidden entries are left out because the filters do not ask for them.
void C_KVReportManager::AddDirToLog(const QString& folder)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QDir dir(base);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        AddToSendLog(base + name + QLatin1Char('\n'));
    // A linked folder could lead back up the tree and never end.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        AddDirToLog(base + name + QLatin1Char('/'));
}

// A yes also records the present time, so this is to be asked once per upload; the interval then
// runs even if a later step of SendLog fails. With no interval set, or no centre, it allows the
// upload and records nothing.
bool C_KVReportManager::CrashIntervalAllows()
{
    const int interval = m_sendLogInterval.load();
    C_KVAppCenter* centre = GetAppCenter();
    if (interval <= 0 || !centre)
        return true;
    const QDateTime now = QDateTime::currentDateTime();
    const QString nowText = now.toString(QLatin1String(kDateFormat));
    const QDateTime last
        = QDateTime::fromString(centre->GetConf(QStringLiteral("last_send_crash")), QLatin1String(kDateFormat));
    // An unreadable time counts as none, or it would hold back every crash upload from then on.
    if (last.isValid() && qAbs(last.secsTo(now)) < static_cast<qint64>(interval) * 60) {
        // A missing count reads as 0, so the first upload held back stores "1"; BuildBundle
        // reports the count and resets it.
        const qint64 missed = centre->GetConf(QStringLiteral("last_send_crash_miss")).toLongLong();
        centre->SetConf(QStringLiteral("last_send_crash_miss"), QString::number(missed + 1), KVCONF_LOCAL);
        centre->SaveConf(false);
        return false;
    }
    centre->SetConf(QStringLiteral("last_send_crash"), nowText, KVCONF_LOCAL);
    centre->SaveConf(false);
    return true;
}

// Needs the centre, which SendLog has checked, and SendLog's lock, because m_sendLogFile is a
// member. The bundle holds the facts about client and computer first, then the folder listing, the
// plugged logs and the end of the install log.
bool C_KVReportManager::BuildBundle(const QString& bundlePath, e_KVSendReportMode mode, const QString& login)
{
    C_KVAppCenter* centre = GetAppCenter();
    m_sendLogFile.close();
    m_sendLogFile.setFileName(bundlePath);
    // The old bundle goes first, so that neither its content nor its permissions carry over.
    QFile::remove(bundlePath);
    if (!OpenPrivate(m_sendLogFile, QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The bundle names the account.
    m_sendLogFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const QString code = ProductCode(C_IDDravonix(static_cast<int32_t>(m_identity)).GetApp());
    AddToSendLog(code + QStringLiteral(" Version : ") + centre->GetVersion() + QLatin1Char('\n'));
    const QString missed = centre->GetConf(QStringLiteral("last_send_crash_miss"));
    // The reset stores "0" rather than nothing, so later bundles carry this line too, with the
    // count 0.
    if (!missed.isEmpty()) {
        AddToSendLog(QStringLiteral("Missed crash SendLog : ") + missed + QLatin1Char('\n'));
        centre->SetConf(QStringLiteral("last_send_crash_miss"), QStringLiteral("0"), KVCONF_LOCAL);
        centre->SaveConf(false);
    }
    AddToSendLog(QStringLiteral("User : ") + GetUserName() + QLatin1Char('\n'));
    AddToSendLog(QStringLiteral("Login : ") + login + QLatin1Char('\n'));
    AddToSendLog(GetOS());
    AddToSendLog(QStringLiteral("Installation path : ") + centre->GetAppPath() + QLatin1Char('\n'));
    AddToSendLog(QStringLiteral("Temporary path : ") + centre->GetTmpPath() + QLatin1Char('\n'));
    AddToSendLog(GetDiskSpace());
    AddToSendLog(GetRam());
    if (mode != KVSENDREPORT_CRASH)
        AddDirToLog(centre->GetAppPath());

    // From now on every line is written at once, so that the bundle holds all of them.
    StopFlushing();
    {
        // Shared with DoReport, so lines can still be written meanwhile, while plugging waits.
        // Reporters write to the bundle themselves, past AddToSendLog, so they do their own
        // masking; C_KVReportFile also keeps a plain log plain.
        QReadLocker locker(&m_listLock);
        for (I_KVReporter* reporter : qAsConst(m_reporters))
            reporter->AddSendLog(&m_sendLogFile);
    }

    QFile installLog(centre->GetUserPath() + QStringLiteral("InstallLog.log"));
    if (installLog.open(QIODevice::ReadOnly)) {
        const qint64 size = installLog.size();
        // A log 10 bytes over the limit is read from offset 10, a shorter one from its start.
        installLog.seek(size > kInstallLogTail ? size - kInstallLogTail : 0);
        const QByteArray tail = installLog.read(kInstallLogTail);
        AddToSendLog(QStringLiteral("\n\n-------- InstallLog --------\n\n"));
        // Latin-1 gives every byte a character, so a tail that starts inside a multi-byte
        // character still converts; a byte such as 0xE9 then takes two bytes in the bundle.
        AddToSendLog(QString::fromLatin1(tail));
    }
    // Asked before close(), which can clear the error state.
    const bool written = m_sendLogFile.error() == QFileDevice::NoError;
    m_sendLogFile.close();
    return written;
}

// Returns 0 both after posting and when a step fails, so 0 does not mean that the logs arrived.
// The one other result is the connection type less one, for types above KVCONNEXION_WLAN, and then
// nothing is built.
int C_KVReportManager::SendLog(const QString& folder, const QString& url, e_KVSendReportMode mode)
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return 0;
    if (I_KVInternetCheckConnexion* check = centre->GetInternetCheckConnexion()) {
        const int type = check->GetCurrentType();
        if (type > KVCONNEXION_WLAN)
            return type - 1;
    }
    // Held until the return: the bundle member and the fixed names SendLog.log and SendLog.gz are
    // shared by all calls, so a second one waits.
    QMutexLocker locker(&m_sendLock);
    if (GetReportTypeLevel() >= KVREPORT_SECONDARY)
        Report(QStringLiteral("C_KVReportManager::SendLog() ") + QString::number(m_sendLogInterval.load()),
            KVREPORT_SECONDARY, kGeneralTag, 0);
    if (mode == KVSENDREPORT_CRASH && !CrashIntervalAllows())
        return 0;

    const KVLoginNameReader reader = GetLoginNameReader();
    if (!reader) {
        if (GetReportTypeLevel() >= KVREPORT_ERROR)
            Report(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                    + QStringLiteral("C_KVReportManager::SendLog() > no login name reader"),
                KVREPORT_ERROR, kErrorTag, 0);
        return 0;
    }
    const QString record = centre->GetConf(QStringLiteral("LoginInfo"));
    // The reader is called only with a record; without one the bundle is still built, with an
    // empty login.
    const QString login = record.isEmpty() ? QString() : reader(record);
    if (!BuildBundle(centre->GetLogPath() + QStringLiteral("SendLog.log"), mode, login))
        return 0;
    const QString fullUrl = url
        + UploadQuery(ProductCode(C_IDDravonix(static_cast<int32_t>(m_identity)).GetApp()), centre->GetVersion(), mode,
            login, GetUserName(), centre->GetAppName());

    const QString compressed = centre->GetUserPath() + QStringLiteral("SendLog.gz");
    QFile::remove(compressed);
    C_KVToolGzip gzip;
    // BuildBundle has closed the bundle, so its buffered end is on disk before it is read here;
    // the file object still knows its name.
    if (!gzip.gzip(m_sendLogFile.fileName(), compressed, false, false)) {
        if (GetReportTypeLevel() >= KVREPORT_ERROR)
            Report(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                    + QStringLiteral("C_KVReportManager::SendLog() > cannot compress ") + m_sendLogFile.fileName(),
                KVREPORT_ERROR, kErrorTag, 0);
        return 0;
    }
    QFile::setPermissions(compressed, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QMap<QString, QString> files { { QStringLiteral("tmp_name"), compressed } };
    const QString dump
        = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + QStringLiteral("dump.dmp");
    // Added in any mode, and only if it is a regular file, so a missing dump does not stop the
    // logs from going out.
    if (QFileInfo(dump).isFile())
        files.insert(QStringLiteral("dump"), dump);
    if (GetReportTypeLevel() >= KVREPORT_PRIMARY)
        Report(QStringLiteral("C_KVReportManager::SendLog() > ") + fullUrl, KVREPORT_PRIMARY, kGeneralTag, 0);
    if (const KVFormPoster post = GetFormPoster())
        post(fullUrl, files, QMap<QString, QString>());
    else if (GetReportTypeLevel() >= KVREPORT_ERROR)
        Report(
            QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVReportManager::SendLog() > no transport"),
            KVREPORT_ERROR, kErrorTag, 0);
    return 0;
}

// Posts one file of the user folder as it is, neither masked nor compressed here, to the address
// without an added query. Null fields are sent as an empty map.
void C_KVReportManager::SendDebugLog(const QString& url, const QString& fileName, const QMap<QString, QString>* fields)
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return;
    if (GetReportTypeLevel() >= KVREPORT_SECONDARY)
        Report(QStringLiteral("C_KVReportManager::SendDebugLog()"), KVREPORT_SECONDARY, kGeneralTag, 0);
    if (GetReportTypeLevel() >= KVREPORT_PRIMARY)
        Report(QStringLiteral("C_KVReportManager::SendDebugLog() > ") + url, KVREPORT_PRIMARY, kGeneralTag, 0);
    const QString path = centre->GetUserPath() + fileName;
    if (const KVFormPoster post = GetFormPoster())
        post(url, { { QStringLiteral("tmp_name"), path } }, fields ? *fields : QMap<QString, QString>());
    else if (GetReportTypeLevel() >= KVREPORT_ERROR)
        Report(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVReportManager::SendDebugLog() > no transport"),
            KVREPORT_ERROR, kErrorTag, 0);
    // The file goes even when there was no poster to take it, so a caller has to write it anew
    // before trying again.
    QFile::remove(path);
}
