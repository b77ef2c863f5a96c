#include "core/C_KVLocalConfig.h"

#include "core/KVSecretMask.h"
#include "core/ValueList.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/KVReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QReadLocker>
#include <QWriteLocker>

namespace {

// Crypt-buffer version of the settings file: bound to this computer.
constexpr int kCryptVersion = 3;

void ReportError(const QString& text)
{
    KVReport(
        QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVLocalConfig::") + text, KVREPORT_ERROR, 2048);
}

// The kind of a stored entry from its first character: a digit of a known kind, else "keep".
e_KVConfType StoredKind(QChar c)
{
    const int digit = c.digitValue();
    return digit >= KVCONF_KEEP && digit <= KVCONF_MEMORY ? static_cast<e_KVConfType>(digit) : KVCONF_KEEP;
}

bool Readable(const QString& path)
{
    ValueList list(path);
    return list.Load(true);
}

} // namespace

void C_KVLocalConfig::SetFolder(const QString& folder)
{
    QWriteLocker locker(&m_lock);
    m_folder = folder;
}

QString C_KVLocalConfig::GetFolder() const
{
    QReadLocker locker(&m_lock);
    return m_folder;
}

QString C_KVLocalConfig::GetFileName() const
{
    return GetFolder() + FileName();
}

void C_KVLocalConfig::SetConfLocked(const QString& key, const QString& value, e_KVConfType kind)
{
    auto it = m_table.find(key);
    if (it != m_table.end()) {
        it->value = value;
        return;
    }
    if (kind == KVCONF_KEEP) {
        if (key.isEmpty() || key == QLatin1String(" "))
            return;
        kind = KVCONF_LOCAL;
    }
    m_table.insert(key, s_KVConf { kind, value });
}

bool C_KVLocalConfig::GuardAdmits(const QString& key, const QString& offered) const
{
    const KVConfReplaceGuard guard = m_guards.value(key, nullptr);
    if (!guard)
        return true;
    const auto it = m_table.constFind(key);
    return guard(it != m_table.cend() ? it->value : QString(), offered);
}

void C_KVLocalConfig::SetReplaceGuard(const QString& key, KVConfReplaceGuard guard)
{
    QWriteLocker locker(&m_lock);
    if (guard)
        m_guards.insert(key, guard);
    else
        m_guards.remove(key);
}

void C_KVLocalConfig::SetConf(const QString& key, const QString& value, e_KVConfType kind)
{
    QWriteLocker locker(&m_lock);
    SetConfLocked(key, value, kind);
    m_setAt.insert(key, ++m_sets);
}

quint64 C_KVLocalConfig::SetCount() const
{
    QReadLocker locker(&m_lock);
    return m_sets;
}

QString C_KVLocalConfig::GetConf(const QString& key) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_table.constFind(key);
    return it != m_table.cend() ? it->value : QString();
}

QHash<QString, QString> C_KVLocalConfig::GetConfByType(e_KVConfType kind) const
{
    QReadLocker locker(&m_lock);
    QHash<QString, QString> result;
    for (auto it = m_table.cbegin(); it != m_table.cend(); ++it)
        if (it->type == kind)
            result.insert(it.key(), it->value);
    return result;
}

bool C_KVLocalConfig::ConfExists(const QString& key) const
{
    QReadLocker locker(&m_lock);
    return m_table.contains(key);
}

e_KVConfType C_KVLocalConfig::GetConfType(const QString& key) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_table.constFind(key);
    return it != m_table.cend() ? it->type : KVCONF_KEEP;
}

bool C_KVLocalConfig::Save()
{
    m_saveRequested.store(true);
    bool ok = true;
    // Whoever holds the lock writes again for every request that arrived while it wrote, so a value
    // set during a save is never left only in memory.
    while (m_saveRequested.load()) {
        if (!m_saveLock.tryLock())
            return ok;
        while (m_saveRequested.exchange(false))
            ok = WriteFile();
        m_saveLock.unlock();
    }
    return ok;
}

bool C_KVLocalConfig::WriteFile()
{
    const QString folder = GetFolder();
    if (folder.isEmpty())
        return false;
    const QString file = folder + FileName();
    const QString tmp = file + TmpSuffix();

    ValueList list(tmp);
    quint64 sets = 0;
    {
        QReadLocker locker(&m_lock);
        sets = m_sets;
        for (auto it = m_table.cbegin(); it != m_table.cend(); ++it)
            if (it->type != KVCONF_MEMORY)
                list[QString::number(it->type) + it.key()] = it->value;
    }
    // Written whole and synced before it can replace anything: a failure here leaves the settings
    // file as it was.
    if (!list.Save(true, kCryptVersion)) {
        ReportError(
            QStringLiteral("Save() > ") + tmp + QStringLiteral(" not written, ") + file + QStringLiteral(" kept"));
        return false;
    }
    if (!C_KVDurableFile::Rename(tmp, file)) {
        ReportError(QStringLiteral("Save() > ") + tmp + QStringLiteral(" cannot replace ") + file);
        return false;
    }
    // The settings file now holds the newest content: an older copy left by an interrupted swap is stale.
    QFile::remove(file + PreviousSuffix());
    m_written = sets;
    return true;
}

void C_KVLocalConfig::RecoverFile(const QString& file)
{
    if (QFileInfo::exists(file))
        return;
    // The newer content first; a copy that does not read (cut off by a crash) never replaces a good one.
    for (const QString& suffix : { TmpSuffix(), PreviousSuffix() }) {
        const QString candidate = file + suffix;
        if (!QFileInfo::exists(candidate) || !Readable(candidate))
            continue;
        if (C_KVDurableFile::Rename(candidate, file)) {
            KVReport(
                QStringLiteral("C_KVLocalConfig::Load() > settings recovered from ") + candidate, KVREPORT_PRIMARY, 1);
        }
        return;
    }
}

void C_KVLocalConfig::ApplyFile(ValueList& list, bool kindDigits, const QString& caller, quint64 readAt)
{
    QStringList guarded;
    {
        QWriteLocker locker(&m_lock);
        for (const QString& stored : list.GetKeys()) {
            if (kindDigits && stored.size() <= 2)
                continue;
            const QString key = kindDigits ? stored.mid(1) : stored;
            const QString& value = list[stored];
            // Set after what the file holds: the value in memory is the newer one.
            if (m_setAt.value(key) > readAt)
                continue;
            if (!GuardAdmits(key, value)) {
                guarded.append(key + QStringLiteral(" = \"") + LoggableValue(key, value)
                    + QStringLiteral("\" refused, \"") + LoggableValue(key, m_table.value(key).value)
                    + QStringLiteral("\" kept"));
                continue;
            }
            SetConfLocked(key, value, kindDigits ? StoredKind(stored.at(0)) : KVCONF_LOCAL);
        }
    }
    for (const QString& line : guarded)
        ReportError(caller + QStringLiteral(" > stored setting ") + line);
}

bool C_KVLocalConfig::Load()
{
    const QString file = GetFileName();
    ValueList list(file);
    bool loaded = false;
    // What the file holds: what this object last wrote there, or else what was set before the read.
    quint64 readAt = SetCount();
    {
        // No save may swap files while they are being recovered and read.
        QMutexLocker saving(&m_saveLock);
        RecoverFile(file);
        loaded = list.Load(true);
        if (m_written > 0)
            readAt = m_written;
    }
    // A save that came while the files were being read was left to this holder of the lock.
    if (m_saveRequested.load())
        Save();
    if (!loaded)
        return false;
    ApplyFile(list, true, QStringLiteral("Load()"), readAt);
    return true;
}

bool C_KVLocalConfig::Migrate(const QString& path)
{
    const quint64 readAt = SetCount();
    ValueList list(path);
    if (!list.Load(true))
        return false;
    ApplyFile(list, false, QStringLiteral("Migrate()"), readAt);
    return true;
}

QStringList C_KVLocalConfig::TakeKeysToAsk()
{
    QWriteLocker locker(&m_lock);
    QStringList mirrored;
    QStringList fromService;
    for (auto it = m_table.cbegin(); it != m_table.cend(); ++it) {
        if (it->type == KVCONF_MIRRORED)
            mirrored.append(it.key());
        else if (it->type == KVCONF_FROM_SERVICE)
            fromService.append(it.key());
    }
    QStringList keys = mirrored + fromService;
    for (const QString& key : keys)
        m_asked.insert(key);
    m_sentSinceAsk.clear();
    return keys;
}

KVConfPairs C_KVLocalConfig::TakePairsToSend(bool force)
{
    QWriteLocker locker(&m_lock);
    KVConfPairs pairs;
    for (auto it = m_table.cbegin(); it != m_table.cend(); ++it) {
        if (it->type != KVCONF_MIRRORED || it->value.isEmpty())
            continue;
        const auto last = m_exchanged.constFind(it.key());
        if (!force && last != m_exchanged.cend() && last.value() == it->value)
            continue;
        pairs.append({ it.key(), it->value });
        m_exchanged.insert(it.key(), it->value);
        m_sentSinceAsk.insert(it.key());
    }
    return pairs;
}

QList<C_KVLocalConfig::s_Applied> C_KVLocalConfig::ApplyServiceCopy(
    const KVConfPairs& pairs, QStringList* refused, KVConfPairs* guarded, KVConfPairs* older)
{
    QWriteLocker locker(&m_lock);
    QList<s_Applied> applied;
    for (const auto& pair : pairs) {
        const QString& key = pair.first;
        if (key.isEmpty() || key == QLatin1String(" "))
            continue;
        // The service answers for the keys it was asked about, and never for local or memory-only
        // settings, whatever it sends.
        const auto it = m_table.find(key);
        const bool accepted = m_asked.contains(key) && it != m_table.end()
            && (it->type == KVCONF_MIRRORED || it->type == KVCONF_FROM_SERVICE);
        if (!accepted) {
            if (refused)
                refused->append(key);
            continue;
        }
        if (!GuardAdmits(key, pair.second)) {
            if (guarded)
                guarded->append(pair);
            continue;
        }
        const bool changed = it->value != pair.second;
        if (changed && m_sentSinceAsk.contains(key)) {
            if (older)
                older->append(pair);
            continue;
        }
        it->value = pair.second;
        m_exchanged.insert(key, pair.second);
        applied.append(s_Applied { key, pair.second, changed });
    }
    return applied;
}
