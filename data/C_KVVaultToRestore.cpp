/*
 * Keeps the remote-to-local pairs twice: a vector that fixes the order for the text and the
 * reverse lookup, and a hash for the remote lookup. AddVaultToRestore() is the one place that
 * fills both, and DeSerialize() goes through it too, so its rules also hold for pairs read from
 * text.
 */
#include "data/C_KVVaultToRestore.h"

#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

#include <QStringList>

C_KVVaultToRestore::C_KVVaultToRestore() = default;

const QVector<QPair<int32_t, int32_t>>& C_KVVaultToRestore::BuiltInPairs()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. No remote or local ID occurs twice here, so both lookups are unambiguous for these
    // pairs.
    static const QVector<QPair<int32_t, int32_t>> pairs {
        { 11300, 101200 }, // Thunderbird
        { 11100, 101300 }, // Outlook
        { 11200, 101100 }, // Outlook Express
        { 11400, 101500 }, // Windows Mail
        { 13000, 100001 }, // My Documents
        { 17000, 100006 }, // Desktop
        { 14000, 100002 }, // My Pictures
        { 15000, 100004 }, // My Music
        { 16000, 100003 }, // My Videos
        { 19000, 100000 }, // the computer
        { 18100, 100005 }, // IE Favorites
        { 18200, 100007 }, // Firefox bookmarks, whole file
        { 18300, 100008 }, // Safari bookmarks
        { 18400, 100009 }, // Chrome bookmarks
        { 21000, 110100 }, // Outlook Express contacts
        { 22000, 110200 }, // Thunderbird contacts
        { 23000, 110300 }, // Outlook contacts
        { 24000, 110400 }, // Windows contacts
        { 11600, 101600 }, // Mac Mail
        { 25000, 110500 }, // Mac contacts
        { 18500, 100013 }, // Firefox 3 bookmarks, one by one
    };
    return pairs;
}

C_KVVaultToRestore::~C_KVVaultToRestore() = default;

void C_KVVaultToRestore::AddVaultToRestore(long remote, long local)
{
    if (remote < 0 || local < 0 || m_byRemote.contains(static_cast<int32_t>(remote)))
        return;
    // Both containers must change together, or the two lookups and the text would disagree.
    m_byRemote.insert(static_cast<int32_t>(remote), static_cast<int32_t>(local));
    m_pairs.append({ static_cast<int32_t>(remote), static_cast<int32_t>(local) });
}

long C_KVVaultToRestore::GetVaultToRestoreID(long remote) const
{
    if (remote < 0)
        return -1;
    // Stored IDs are not negative when added, which leaves -1 free to mean "no pair".
    return m_byRemote.value(static_cast<int32_t>(remote), -1);
}

long C_KVVaultToRestore::GetVaultRemoteFromLocal(long local) const
{
    // Several remote IDs may share a local one; the pair added first wins. With the built-in
    // pairs, 101200 gives 11300.
    for (const auto& pair : m_pairs) {
        if (pair.second == local)
            return pair.first;
    }
    return -1;
}

QString C_KVVaultToRestore::Serialize() const
{
    QStringList fields { C_KVSerialize::Serialize(GetType(), 0), QString::number(m_pairs.size()) };
    for (const auto& pair : m_pairs) {
        fields.append(QString::number(pair.first));
        fields.append(QString::number(pair.second));
    }
    return Join(fields, QLatin1Char('|'));
}

bool C_KVVaultToRestore::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < 2)
        return false;
    const long long count = KVStrToInt(fields.at(1));
    // An empty table writes the count 0, which is valid and leaves the present pairs alone.
    if (count <= 0)
        return true;
    // Six fields leave (6 - 2) / 2 = 2 whole pairs, so a count of 3 is refused. Dividing the field
    // count avoids doubling a huge count from the text.
    if (count > (fields.size() - 2) / 2)
        return false;
    for (int i = 0; i < count; ++i) {
        // Pair 0 sits at fields 2 and 3, pair 1 at 4 and 5. A remote ID already in the table is
        // skipped and still counts as success.
        AddVaultToRestore(static_cast<int32_t>(KVStrToInt(fields.at(2 + 2 * i))),
            static_cast<int32_t>(KVStrToInt(fields.at(3 + 2 * i))));
    }
    return true;
}
