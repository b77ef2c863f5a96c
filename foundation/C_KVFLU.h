// The FLU keyed text record: an optional command name and ordered keys with string values, written
// length-prefixed so values may hold any character. Service requests and replies, record texts and
// item meta data are made of it.
#pragma once

#include "foundation/KVNetResult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

class C_KVFLU
{
public:
    C_KVFLU();
    ~C_KVFLU();

    void SetCommand(const QString& command);
    QString GetCommand() const;
    // Version written into this record's header; 0 uses m_version.
    void SetSpecificVersion(int version);

    // Neither looks for an existing entry: a key may repeat.
    void AddParam(const QString& key, const QString& value);
    void AddParam(const QString& key, const QStringList& values);

    int GetNbParam() const;
    QString GetParam(const QString& key) const;
    void GetParam(const QString& key, QStringList& values) const;
    // Leaves key unchanged for an index out of range.
    void GetParam(int index, QString& key, QStringList& values) const;

    // The text last given to SetFLUString when there is one, otherwise the written form.
    QString GetFLUString() const;
    // Writers with fixed, valid keys append their entries straight to one text, in the form
    // GetFLUString writes (an empty value writes nothing), and close it with AppendEnd.
    static void AppendParam(QString& text, const QString& key, const QString& value);
    static void AppendParam(QString& text, const QString& key, unsigned long long value);
    static void AppendEnd(QString& text) { text += QLatin1String("#;"); }
    // Adds the parsed entries to this record; KVNET_OK, or KVNET_BAD_REPLY for a malformed text.
    e_KVNetResult SetFLUString(const QString& text);
    // Parses one reply record from the front of bytes and removes what it consumed.
    bool SetResultString(QByteArray& bytes);
    // The same from position pos, which is moved past what was consumed: a reply of many records
    // is read in one pass, without shifting the rest of the buffer after every record.
    bool SetResultString(const QByteArray& bytes, int& pos);

    // Process-wide default header version, set by the service client from the session version of
    // the request name "default". Read by every writer, on any thread.
    static std::atomic<int> m_version;

    // Lowest version a header carries.
    static constexpr int kMinVersion = 4;
    // Application code of the header's format identity.
    static constexpr unsigned char kIdentityApp = 5;

private:
    enum class e_Mode { Text, Reply };
    enum class e_Outcome { Done, Malformed, Truncated };

    e_Outcome Parse(const QByteArray& bytes, int& pos, e_Mode mode);

    QString m_raw;
    QString m_command;
    QStringList m_keys;
    QList<QStringList> m_values;
    int m_specificVersion;
};
