// The key=value file behind most of the engine's state: ordered string pairs bound to one file, read and
// written whole, as plain UTF-8 or encrypted whole as one crypt buffer.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class ValueList
{
public:
    explicit ValueList(const QString& fileName);
    ~ValueList();
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;

    void SetFileName(const QString& fileName);
    QString GetFileName() const;

    // Appends the key with an empty value when it is missing. The reference stays valid until the key is
    // deleted or the list cleared, whatever else is added meanwhile.
    QString& operator[](const QString& key);
    bool Exists(const QString& key) const;
    void Delete(const QString& key);
    QStringList GetKeys() const;
    void Clear();

    // Merges the file's pairs into the list; false (list unchanged) when the file is missing, unreadable or
    // does not decrypt.
    bool Load(bool crypted, bool latin1 = false);
    // Load, unless the file is the one this list last read or wrote (same file, size and times): a
    // list read again and again costs a look at the file, not a read and a decryption. True when the
    // list holds the file's pairs.
    bool LoadIfChanged(bool crypted, bool latin1 = false);
    // Replaces the file atomically (temporary file beside it, synced, renamed over it; mode 0600). False when
    // anything fails, the old file then being left as it was. Progress that a restart can rebuild is not
    // synced: a kill still finds the old file or the new one, only a power cut may lose the latest.
    bool Save(bool crypted, int version = 3, bool synced = true);

private:
    QString& ValueLocked(const QString& key);
    // What identifies the file's content as last read or written; empty when unknown.
    static QByteArray StampOf(int fd);
    static QByteArray StampOf(const QString& fileName);
    static QByteArray Stamp(const struct stat& info);
    QString BuildText() const;

    // Values live behind pointers so that references handed out survive later additions.
    std::vector<std::unique_ptr<QString>> m_values;
    QStringList m_keys;
    QHash<QString, int> m_index;
    QString m_fileName;
    QByteArray m_stamp;
    mutable QMutex m_mutex;
};
