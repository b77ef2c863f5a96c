/*
 * Keeps a small set of facts about the client in memory and mirrors them in two files: a readable
 * report and an encrypted list that a restart reads back. The constructor fills the facts from the
 * settings, then lets the list override what it holds. The setters go through Change(), which
 * edits the facts under m_factsLock and calls Save() only when something differed. Save() writes
 * both files from one snapshot, with m_saveLock keeping a single writer at a time.
 */
#include "engine/C_KVStateLog.h"

#include "core/C_KVAppCenter.h"
#include "core/ValueList.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QMutexLocker>

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kBandwidth = QStringLiteral("bandwith");
const QString kUrl = QStringLiteral("url");
const QString kConnexion = QStringLiteral("connexionDate");
const QString kBackup = QStringLiteral("connexionBackup");
const QString kRestore = QStringLiteral("connexionRestore");
// Crypt-buffer version of "StateLog.cfg": bound to this computer.
constexpr int kCryptVersion = 3;

void ReportError(const QString& text)
{
    KVReport(
        QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVStateLog::") + text, KVREPORT_ERROR, 2048);
}

QString Setting(const QString& key)
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetConf(key) : QString();
}

QDateTime Now()
{
    // The files keep whole seconds; so does the fact, and a reload gives the same value.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

// The files keep whole seconds: a second time in the same second changes nothing, so a stream of items
// rewrites them at most once a second.
bool Stamp(QDateTime& date)
{
    // Stamps at 10:00:05.120 and 10:00:05.900 both become 10:00:05, so the second returns false
    // and no file is written.
    const QDateTime now = Now();
    if (date == now)
        return false;
    date = now;
    return true;
}

QString DateLine(const QString& label, const QDateTime& date, const QString& never)
{
    return label + (date.isValid() ? date.toString(kDateFormat) : never);
}

} // namespace

// The versioning and purge facts come from the settings at each start, as the list does not store
// them. Bandwidth, address and dates are replaced by Load(); if there is no readable list, both
// files are written at once.
C_KVStateLog::C_KVStateLog()
{
    m_facts.versioning = StrToBool(Setting(QStringLiteral("versioning_enable")));
    m_facts.versions = static_cast<int>(KVStrToInt(Setting(QStringLiteral("max_versioning"))));
    // Purge switched off is held as -1, which keeps it apart from a limit of 0 days.
    m_facts.archiveDays = StrToBool(Setting(QStringLiteral("purge_enabled")))
        ? static_cast<int>(KVStrToInt(Setting(QStringLiteral("purge_min_days"))))
        : -1;
    m_facts.bandwidth = static_cast<int>(KVStrToInt(Setting(kBandwidth)));
    if (C_KVAppCenter* centre = GetAppCenter())
        m_facts.serverUrl = centre->GetUrl(KVGATE_LOGIN);
    if (!Load())
        Save();
}

QString C_KVStateLog::ReportFile()
{
    // The name is appended directly, so userpath() has to end with a separator.
    return userpath() + QStringLiteral("Activity Logs/StateLog.txt");
}

QString C_KVStateLog::FactsFile()
{
    return userpath() + QStringLiteral("StateLog.cfg");
}

C_KVStateLog::s_Facts C_KVStateLog::Facts() const
{
    QMutexLocker locker(&m_factsLock);
    return m_facts;
}

bool C_KVStateLog::Load()
{
    // The file is read before the lock is taken, so that callers of Facts() do not wait for the
    // disk.
    ValueList list(FactsFile());
    if (!list.Load(true))
        return false;
    QMutexLocker locker(&m_factsLock);
    // In a list that loads, a missing bandwidth or address resets the constructor's value to 0 or
    // empty, while a missing date leaves the field as it was.
    m_facts.bandwidth = list.Exists(kBandwidth) ? static_cast<int>(KVStrToInt(list[kBandwidth])) : 0;
    m_facts.serverUrl = list.Exists(kUrl) ? list[kUrl] : QString();
    // Each row pairs a key with a pointer to the member it fills, so one loop serves the three
    // dates. A text that does not parse gives an invalid date, which the report shows as "never".
    const struct {
        const QString& key;
        QDateTime s_Facts::*date;
    } dates[] = { { kConnexion, &s_Facts::lastConnexion }, { kBackup, &s_Facts::lastBackup },
        { kRestore, &s_Facts::lastRestore } };
    for (const auto& entry : dates)
        if (list.Exists(entry.key))
            m_facts.*entry.date = QDateTime::fromString(list[entry.key], kDateFormat);
    return true;
}

// False means that a write failed or that another thread holds the lock and will do the writing,
// so it is not proof of an error. The result covers the last round written.
bool C_KVStateLog::Save()
{
    // Set before the lock is tried: a caller that finds it taken can leave, because the holder
    // will see the request.
    m_saveRequested.store(true);
    bool ok = true;
    // The Save that holds the lock writes again for every request that came while it wrote.
    while (m_saveRequested.load()) {
        if (!m_saveLock.tryLock())
            return false;
        // The flag is cleared before the snapshot is taken, so a change made after the snapshot
        // raises it again and brings another round.
        while (m_saveRequested.exchange(false)) {
            const s_Facts facts = Facts();
            const bool report = WriteReport(facts);
            // WriteFacts() stands first in the condition so that it runs even when the report
            // failed.
            ok = WriteFacts(facts) && report;
        }
        // A request can arrive after the inner loop saw none and before this unlock; its caller
        // has left by then, and the outer loop's test picks it up.
        m_saveLock.unlock();
    }
    return ok;
}

// Renews the report alone; the encrypted list is left untouched.
void C_KVStateLog::WriteLog()
{
    WriteReport(Facts());
}

bool C_KVStateLog::WriteReport(const s_Facts& facts)
{
    const QString rule(63, QLatin1Char('-'));
    QStringList lines;
    lines << rule << QStringLiteral("SOFTWARE INFORMATIONS") << rule;
    lines << QStringLiteral("Application setup path : ") + appath();
    lines << QStringLiteral("Configuration files path : ") + userpath();
    lines << QStringLiteral("Server url : ") + facts.serverUrl;
    lines << DateLine(QStringLiteral("Last connexion : "), facts.lastConnexion, QStringLiteral("never connected"));
    lines << DateLine(QStringLiteral("Last file backup : "), facts.lastBackup, QStringLiteral("never backup"));
    lines << DateLine(QStringLiteral("Last file restore : "), facts.lastRestore, QStringLiteral("never restore"));
    // Shown in units of 1024 bytes: the setting counts in 1000.
    lines << (facts.bandwidth > 0 ? QStringLiteral("Bandwith Settings : ")
                + QString::number(static_cast<long long>(facts.bandwidth) * 1024 / 1000) + QStringLiteral(" KB/s")
                                  : QStringLiteral("Bandwith Settings : unlimited"));
    lines << (facts.versioning ? QStringLiteral("Versioning : activated for ") + QString::number(facts.versions)
                + QStringLiteral(" versions")
                               : QStringLiteral("Versioning : disabled"));
    lines << QStringLiteral("Keep archives for : ") + QString::number(facts.archiveDays) + QStringLiteral(" days");
    lines << rule;

    const QString file = ReportFile();
    // The report sits in a subfolder that may not exist yet, so the folder is made before the file
    // is opened.
    if (!ForcePrivateDirectory(ExtractPath(file))) {
        ReportError(QStringLiteral("WriteLog() > cannot create the folder of ") + file);
        return false;
    }
    // Replaced whole but not synced: every fact in it is rewritten at the next change.
    C_KVDurableFile report(file, 0600);
    report.SetSynced(false);
    // The order matters: the first step that fails stops the chain, so Commit() is reached only
    // after the whole text has been written.
    if (!report.Open() || !report.Write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8())
        || !report.Commit()) {
        ReportError(QStringLiteral("WriteLog() > ") + file + QStringLiteral(" not written: ") + report.ErrorString());
        return false;
    }
    return true;
}

bool C_KVStateLog::WriteFacts(const s_Facts& facts)
{
    // A new list: what the file held before is not merged.
    ValueList list(FactsFile());
    list[kBandwidth] = QString::number(facts.bandwidth);
    list[kUrl] = facts.serverUrl;
    // A date that is not set is left out instead of stored as an empty text; Load() then finds no
    // key and the field stays invalid.
    if (facts.lastConnexion.isValid())
        list[kConnexion] = facts.lastConnexion.toString(kDateFormat);
    if (facts.lastBackup.isValid())
        list[kBackup] = facts.lastBackup.toString(kDateFormat);
    if (facts.lastRestore.isValid())
        list[kRestore] = facts.lastRestore.toString(kDateFormat);
    // Dates a restart shows as they were at most a few seconds before a power cut: not synced.
    return list.Save(true, kCryptVersion, false);
}

// The callback edits the facts and returns whether anything changed. It runs under the lock, so it
// must not call Facts() or a setter.
template <typename F> void C_KVStateLog::Change(F change)
{
    bool changed = false;
    {
        QMutexLocker locker(&m_factsLock);
        // The lock ends with this block because Save() takes it again through Facts(), and because
        // readers should not wait for file writes.
        changed = change(m_facts);
    }
    if (changed)
        Save();
}

void C_KVStateLog::SetBandWithSettings(int bandwidth)
{
    Change([bandwidth](s_Facts& facts) {
        if (facts.bandwidth == bandwidth)
            return false;
        facts.bandwidth = bandwidth;
        return true;
    });
}

void C_KVStateLog::SetVersionning(bool enabled, int versions)
{
    // Both values are compared together, so a new version count is saved even when the switch
    // stays the same.
    Change([enabled, versions](s_Facts& facts) {
        if (facts.versioning == enabled && facts.versions == versions)
            return false;
        facts.versioning = enabled;
        facts.versions = versions;
        return true;
    });
}

void C_KVStateLog::SetPurgeDays(int days)
{
    Change([days](s_Facts& facts) {
        if (facts.archiveDays == days)
            return false;
        facts.archiveDays = days;
        return true;
    });
}

void C_KVStateLog::SetServerUrl(const QString& url)
{
    // Capturing the address by reference is enough, as Change() runs the callback before it
    // returns.
    Change([&url](s_Facts& facts) {
        if (facts.serverUrl == url)
            return false;
        facts.serverUrl = url;
        return true;
    });
}

void C_KVStateLog::SetConnexionNow()
{
    Change([](s_Facts& facts) { return Stamp(facts.lastConnexion); });
}

// Can be called for each item of a run: Stamp() limits the rewriting to one per second.
void C_KVStateLog::SetFileBackupNow()
{
    Change([](s_Facts& facts) { return Stamp(facts.lastBackup); });
}

void C_KVStateLog::SetFileRestoreNow()
{
    Change([](s_Facts& facts) { return Stamp(facts.lastRestore); });
}
