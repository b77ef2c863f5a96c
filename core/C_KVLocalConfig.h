// The user's settings: typed key/value texts kept in memory under one lock and stored, encrypted and
// bound to this computer, in "LocalConfig.cfg" of the user data folder. Each setting's kind decides
// whether it reaches the disk and whether it is exchanged with the service's copy.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>

class ValueList;

enum e_KVConfType : int {
    // Passed to SetConf: keep the kind of an existing setting; a new one becomes local.
    KVCONF_KEEP = 0,
    // Stored, asked from the service after loading and sent to it when changed.
    KVCONF_MIRRORED = 1,
    // Stored and asked from the service, never sent.
    KVCONF_FROM_SERVICE = 2,
    KVCONF_LOCAL = 3,
    // Never stored.
    KVCONF_MEMORY = 4,
};

struct s_KVConf {
    e_KVConfType type = KVCONF_LOCAL;
    QString value;
};

using KVConfPairs = QList<QPair<QString, QString>>;

// Whether a value read back from the settings file or taken from the service's copy may replace the
// value a setting holds now; a refused value is logged and the current one kept.
using KVConfReplaceGuard = bool (*)(const QString& current, const QString& offered);

class C_KVLocalConfig
{
public:
    // One pair of a service copy as it was applied.
    struct s_Applied {
        QString key;
        QString value;
        // The value differs from the one held before.
        bool changed = false;
    };

    C_KVLocalConfig() = default;
    C_KVLocalConfig(const C_KVLocalConfig&) = delete;
    C_KVLocalConfig& operator=(const C_KVLocalConfig&) = delete;

    // The folder of "LocalConfig.cfg" and its companions, with its final "/".
    void SetFolder(const QString& folder);
    QString GetFolder() const;
    QString GetFileName() const;

    // A key's kind is fixed by whoever creates it first; KVCONF_KEEP with an empty or one-blank new
    // key stores nothing.
    void SetConf(const QString& key, const QString& value, e_KVConfType kind);
    QString GetConf(const QString& key) const;
    QHash<QString, QString> GetConfByType(e_KVConfType kind) const;
    bool ConfExists(const QString& key) const;
    // KVCONF_KEEP when the key does not exist.
    e_KVConfType GetConfType(const QString& key) const;
    // Guards one setting against what Load, Migrate and ApplyServiceCopy bring; null removes the guard. Explicit
    // SetConf calls are not guarded.
    void SetReplaceGuard(const QString& key, KVConfReplaceGuard guard);

    // Writes every setting but the memory-only ones: the new content goes to "LocalConfig.cfg.tmp"
    // (synced), which then replaces "LocalConfig.cfg" in one rename. The old file stays whole unless
    // the new one is complete. A save that finds another running leaves the writing to it (the
    // running one writes once more) and returns true.
    bool Save();
    // Restores the file from an interrupted save when needed, then applies its settings. False when
    // no readable file was found (nothing changes then).
    bool Load();
    // Applies an older settings file whose keys carry no kind, as local settings.
    bool Migrate(const QString& path);

    // The keys to ask from the service: the mirrored ones, then those taken from the service. They
    // are remembered: only asked keys may later be changed by the service's copy.
    QStringList TakeKeysToAsk();
    // The mirrored settings to send: non-empty, and (unless force) changed since last exchanged;
    // recorded as exchanged.
    KVConfPairs TakePairsToSend(bool force);
    // Applies the service's copy. Only keys that were asked and are still mirrored or taken from the
    // service change; everything else lands in refused, and the pairs a guard turned down in guarded.
    // A key sent since the last ask keeps its value: the answer may predate what was sent, and a
    // change made here must not be undone by it (those pairs land in older).
    QList<s_Applied> ApplyServiceCopy(
        const KVConfPairs& pairs, QStringList* refused, KVConfPairs* guarded = nullptr, KVConfPairs* older = nullptr);

    static QString FileName() { return QStringLiteral("LocalConfig.cfg"); }
    static QString TmpSuffix() { return QStringLiteral(".tmp"); }
    static QString PreviousSuffix() { return QStringLiteral(".tmp2"); }

private:
    void SetConfLocked(const QString& key, const QString& value, e_KVConfType kind);
    // Applies a file's pairs, the first character of each key being its kind digit when kindDigits is
    // set; pairs a guard refuses are logged and left out.
    void ApplyFile(ValueList& list, bool kindDigits, const QString& caller, quint64 readAt);
    // The count of explicit SetConf calls so far, for ApplyFile's readAt.
    quint64 SetCount() const;
    // Under m_lock: whether the guard of the key, if any, lets the offered value in.
    bool GuardAdmits(const QString& key, const QString& offered) const;
    // Under m_saveLock.
    bool WriteFile();
    void RecoverFile(const QString& file);

    mutable QReadWriteLock m_lock;
    QHash<QString, s_KVConf> m_table;
    QHash<QString, QString> m_exchanged;
    QSet<QString> m_asked;
    QSet<QString> m_sentSinceAsk;
    // For each key, the SetConf count at its last explicit set: a file read before that set is older
    // than the value in memory and does not replace it.
    QHash<QString, quint64> m_setAt;
    quint64 m_sets = 0;
    // Under m_saveLock: the SetConf count of the content last written to the file, 0 before any.
    quint64 m_written = 0;
    QHash<QString, KVConfReplaceGuard> m_guards;
    QString m_folder;

    QMutex m_saveLock;
    std::atomic<bool> m_saveRequested { false };
};
