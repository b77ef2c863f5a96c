// A handful of facts about the client's state (service address, last connection, last backed-up and
// restored file, bandwidth, versioning and archive keeping), shown to the user in the plain report
// "Activity Logs/StateLog.txt" and kept across runs in the encrypted "StateLog.cfg", both under the
// user data folder and both replaced whole, unsynced, whenever a fact changes.
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <atomic>

class C_KVStateLog
{
public:
    // Takes the facts from the settings, then from "StateLog.cfg"; writes both files when that one
    // cannot be read (first run).
    C_KVStateLog();
    C_KVStateLog(const C_KVStateLog&) = delete;
    C_KVStateLog& operator=(const C_KVStateLog&) = delete;

    // False when "StateLog.cfg" is missing or does not read.
    bool Load();
    // Writes the report and "StateLog.cfg". False when either could not be written, and false without
    // writing when another Save runs: that one writes once more, so the change is not left behind.
    bool Save();
    // Rewrites the report alone.
    void WriteLog();

    // Each stores a changed value and saves; the value already held writes nothing.
    void SetBandWithSettings(int bandwidth);
    void SetVersionning(bool enabled, int versions);
    // A negative number of days means the purge is off.
    void SetPurgeDays(int days);
    void SetServerUrl(const QString& url);
    // Each stores the current local time and saves; in the second already held it writes nothing.
    void SetConnexionNow();
    void SetFileBackupNow();
    void SetFileRestoreNow();

    static QString ReportFile();
    static QString FactsFile();

private:
    struct s_Facts {
        QString serverUrl;
        QDateTime lastConnexion;
        QDateTime lastBackup;
        QDateTime lastRestore;
        // Units of 1000 bytes per second; 0 or less is unlimited.
        int bandwidth = 0;
        bool versioning = false;
        int versions = 0;
        int archiveDays = 0;
    };

    s_Facts Facts() const;
    // Applies the change under the facts' lock; saves when it changed something.
    template <typename F> void Change(F change);
    static bool WriteReport(const s_Facts& facts);
    static bool WriteFacts(const s_Facts& facts);

    // Guards m_facts: setters on action threads never change a fact that a Save is reading.
    mutable QMutex m_factsLock;
    s_Facts m_facts;
    // Held by the one Save that writes.
    QMutex m_saveLock;
    std::atomic<bool> m_saveRequested { false };
};
