/*
 * Builds requests about the trash, account space, stored files, links and thumbnails, posts them
 * and turns the reply line into output parameters. Requests leave in one of two forms: a FLU text
 * given to PostText, or a list of fields given to PostLegacy; both hand back a status and a reply.
 * Pointer parameters are checked for null before anything is posted, and a reply is parsed only
 * when the status is KVNET_OK. PreviewFileName stands apart: it derives a local file name and
 * contacts nobody.
 */
#include "vault/C_KVRemoteTrashOps.h"

#include "data/C_KVDataRemoteFileInfo.h"
#include "data/I_KVVaultResult.h"
#include "foundation/C_KVFLU.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVServer.h"

#include <QCryptographicHash>

#include <algorithm>
#include <memory>

namespace {
// Takes its text by value because SupprEndL edits in place: the caller's reply stays as received.
QString Line(QString text)
{
    SupprEndL(text);
    return text;
}

// The item must not be null. One that carries no name of its own falls back to its absolute path;
// the result is used for the trace.
QString AbsoluteNameOf(const I_KVDataInfo* item)
{
    const auto* named = dynamic_cast<const C_KVDataWithName*>(item);
    return named ? named->GetAbsoluteName() : item->GetAbsolutePath();
}

// Plain ASCII ranges on purpose: an accented letter fails here, as do "/" and "\", so no path
// separator passes.
bool SafeFileChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_')
        || c == QLatin1Char('-') || c == QLatin1Char(' ');
}
} // namespace

e_KVNetResult C_KVRemoteTrashOps::Req_EMPTY_TRASH(quint64 transaction)
{
    C_KVFLU request;
    request.SetCommand(QStringLiteral("EMPTY_TRASH"));
    const QString text = request.GetFLUString();
    Trace(QStringLiteral("C_KVVault::Req_EMPTY_TRASH() > ") + text, 1);
    // PostText needs somewhere to put the reply, but only the status counts here.
    QString reply;
    return PostText(transaction, text, reply);
}

e_KVNetResult C_KVRemoteTrashOps::Req_RESTORE_TRASH(
    quint64 transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results)
{
    if (items.isEmpty()) {
        Error(QStringLiteral("C_KVVault::Req_RESTORE_TRASH() : par_infos empty"));
        return KVNET_BAD_PARAMETER;
    }
    if (!results) {
        Error(QStringLiteral("C_KVVault::Req_RESTORE_TRASH() : par_result == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    // Taken before Init, so that the result of item i is addressed as base + i: with 3 results
    // already held, the second item is at 3 + 1 = 4.
    const uint32_t base = results->count();
    results->Init(items);
    QList<uint32_t> sent;
    QString ids;
    QString types;
    for (int i = 0; i < items.size(); ++i) {
        const uint32_t index = base + static_cast<uint32_t>(i);
        // A bad item does not stop the batch: it gets its own failure and the loop goes on, so the
        // index must come from i and not from the number of items sent.
        if (!items.at(i)) {
            results->setResult(index, KVNET_BAD_PARAMETER);
            Error(QStringLiteral("C_KVVault::Req_RESTORE_TRASH() > invalid data info"));
            continue;
        }
        std::unique_ptr<C_KVDataRemoteFileInfo> copy(RemoteCopy(items.at(i)));
        if (!copy) {
            results->setResult(index, KVNET_BAD_PARAMETER);
            Error(QStringLiteral("C_KVVault::Req_RESTORE_TRASH() > data cannot be converte to RemoteFile"));
            continue;
        }
        // ids and types grow together, one value each per item sent; a value added to one alone
        // would shift the pairing. Every item is sent as "F".
        ids += FluValue(copy->GetServerDirectoryID());
        types += FluValue(QStringLiteral("F"));
        sent << index;
    }
    // When no item could be converted nothing is posted, and the failures set above make up the
    // global result.
    if (sent.isEmpty())
        return results->getGlobalResult();
    const QString text = Identity(RequestVersion(QStringLiteral("default")))
        + QStringLiteral("command=RESTORE_TRASH#ids=") + ids + QStringLiteral("#types=") + types + QStringLiteral("#;");
    Trace(QStringLiteral(" C_KVVault::Req_RESTORE_TRASH() > ") + text);
    QString reply;
    const e_KVNetResult result = PostText(transaction, text, reply);
    // One request carries all the items, so they share its status. Indexes left out of sent are
    // not touched, which preserves the failures set in the loop.
    for (uint32_t index : qAsConst(sent))
        results->setResult(index, result);
    // A failed request takes precedence; after a successful one the global result can still tell
    // of items that were refused locally.
    return result != KVNET_OK ? result : results->getGlobalResult();
}

e_KVNetResult C_KVRemoteTrashOps::Req_INFO(quint64 transaction, unsigned long long* used, unsigned long long* maximum)
{
    if (!used || !maximum) {
        Error(QStringLiteral("C_KVVault::Req_INFO() > param NULL"));
        return KVNET_BAD_PARAMETER;
    }
    *used = 0;
    *maximum = 0;
    Trace(QStringLiteral(" C_KVVault::Req_INFO()"));
    QString reply;
    const e_KVNetResult result = PostLegacy(transaction, { QStringLiteral("INFO") }, {}, QString(), reply, 1);
    // An empty reply with a good status returns KVNET_OK with both figures left at 0.
    if (result != KVNET_OK || reply.isEmpty())
        return result;
    // The service can refuse in the text of the reply although the post itself succeeded.
    if (reply.left(5) == QLatin1String("ERROR"))
        return KVNET_FAILURE;
    // The figures are found by position and the labels skipped by length, sizeof less the ending
    // null: "SPACE_MAX=1000|SPACE_USED=250" drops 10 and 11 characters and gives maximum 1000 and
    // used 250. The order of the two parts therefore matters.
    const QStringList parts = Line(reply).split(QLatin1Char('|'));
    if (parts.size() < 2)
        return KVNET_FAILURE;
    *maximum = static_cast<unsigned long long>(parts.at(0).mid(int(sizeof("SPACE_MAX=")) - 1).toLongLong());
    *used = static_cast<unsigned long long>(parts.at(1).mid(int(sizeof("SPACE_USED=")) - 1).toLongLong());
    return KVNET_OK;
}

e_KVNetResult C_KVRemoteTrashOps::Req_EXIST(quint64 transaction, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    if (!item || !out) {
        Error(QStringLiteral("C_KVVault::Req_EXIST > param is null"));
        return KVNET_BAD_PARAMETER;
    }
    if (item->GetType() != KVTYPE_REMOTE_FILE) {
        Error(QStringLiteral("C_KVVault::Req_EXIST > param is not a remote file"));
        return KVNET_BAD_PARAMETER;
    }
    *out = nullptr;
    // The type test above is what makes this static_cast valid. From here on every failure leaves
    // *out null, whereas a refused parameter leaves it untouched.
    const auto* remote = static_cast<const C_KVDataRemoteFileInfo*>(item);
    QString reply;
    const e_KVNetResult result = PostLegacy(
        transaction, { QStringLiteral("LSFILE"), remote->GetServerDirectoryID() }, {}, QString(), reply, 1);
    if (result != KVNET_OK)
        return result;
    // Owned here until the import succeeds, so that a bad reply frees the record; after release()
    // the caller has to delete it.
    auto found = std::make_unique<C_KVDataRemoteFileInfo>();
    if (!found->Import(reply, item->GetAbsolutePath(), static_cast<int>(m_vaultID), item->GetApplicationData())) {
        Error(QStringLiteral("C_KVVault::Req_EXIST > unreadable reply"));
        return KVNET_BAD_REPLY;
    }
    *out = found.release();
    return KVNET_OK;
}

e_KVNetResult C_KVRemoteTrashOps::Req_GETSIZE(
    quint64 transaction, const QString& path, const QString& name, unsigned long long* size, bool isFile)
{
    if (!size) {
        Error(QStringLiteral("C_KVVault::Req_GETSIZE() > param NULL"));
        return KVNET_BAD_PARAMETER;
    }
    *size = 0;
    Trace(QStringLiteral(" C_KVVault::Req_GETSIZE() > ") + path);
    QString reply;
    const e_KVNetResult result = PostLegacy(transaction,
        { QStringLiteral("GETSIZE"), WithRoot(path), name, isFile ? QStringLiteral("F") : QStringLiteral("D") }, {},
        QString(), reply, 1);
    // Reads what follows the first "=": "SIZE=1234" gives 1234. Without a "=" indexOf returns -1,
    // so the whole line is read as the number; text that is no number gives 0.
    if (result == KVNET_OK && !reply.isEmpty())
        *size = Line(reply).mid(reply.indexOf(QLatin1Char('=')) + 1).toULongLong();
    return result;
}

e_KVNetResult C_KVRemoteTrashOps::Req_LINK_CREATE(quint64 transaction, const QStringList& ids, const QStringList& types,
    QString& link, QString& second, const QString& comment, bool writable)
{
    // One option per type, in the same order. Files stay read-only even when writable is set:
    // types F and D with writable give R and RW.
    QStringList options;
    for (const QString& type : types)
        options << (type != QLatin1String("F") && writable ? QStringLiteral("RW") : QStringLiteral("R"));
    C_KVFLU request;
    request.SetCommand(QStringLiteral("LINK_CREATE"));
    request.AddParam(QStringLiteral("ids"), ids);
    request.AddParam(QStringLiteral("types"), types);
    request.AddParam(QStringLiteral("options"), options);
    request.AddParam(QStringLiteral("comment"), comment);
    const QString text = request.GetFLUString();
    Trace(QStringLiteral(" C_KVVault::Req_LINK_CREATE() > ") + text);
    QString reply;
    const e_KVNetResult result = PostText(transaction, text, reply);
    if (result != KVNET_OK)
        return result;
    const QStringList fields = Split(Line(reply), QLatin1Char('|'));
    // Field 4 is read, so at least five fields are needed. With fewer, link and second keep the
    // caller's values and the status is still returned.
    if (fields.size() > 4) {
        link = fields.at(1);
        second = fields.at(4);
    }
    return result;
}

e_KVNetResult C_KVRemoteTrashOps::Req_LINK_UPDATE(
    quint64 transaction, const QString& hashCode, const QString& text, bool writable)
{
    C_KVFLU request;
    request.SetCommand(QStringLiteral("LINK_UPDATE"));
    request.AddParam(QStringLiteral("hashcode"), hashCode);
    request.AddParam(QStringLiteral("option"), writable ? QStringLiteral("RW") : QStringLiteral("R"));
    request.AddParam(QStringLiteral("text"), text);
    const QString written = request.GetFLUString();
    Trace(QStringLiteral(" C_KVVault::Req_LINK_UPDATE() > ") + written);
    QString reply;
    return PostText(transaction, written, reply);
}

e_KVNetResult C_KVRemoteTrashOps::Req_GET_PREVIEW(
    quint64 transaction, const I_KVDataInfo* item, const QString& fileName)
{
    if (!item) {
        Error(QStringLiteral("C_KVVault::Req_GET_PREVIEW() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    // Only the id outlives this block: the converted copy is freed before the request starts.
    QString id;
    {
        std::unique_ptr<C_KVDataRemoteFileInfo> copy(RemoteCopy(item));
        if (!copy) {
            Error(QStringLiteral("C_KVVault::Req_GET_PREVIEW() > data cannot be converte to RemoteFile"));
            return KVNET_BAD_PARAMETER;
        }
        id = copy->GetServerDirectoryID();
    }
    Trace(QStringLiteral(" C_KVVault::Req_GET_PREVIEW() > ") + AbsoluteNameOf(item));
    QString reply;
    return PostLegacy(transaction, { QStringLiteral("THUMBNAIL"), id }, { QStringLiteral("#format=120x90xjpg#") },
        fileName, reply, kNoWaitCap);
}

QString C_KVRemoteTrashOps::PreviewFileName(const QString& folder, const QString& itemName)
{
    QString safe;
    // Replaces one character by one, so safe has the length of itemName and differs from it only
    // where something was replaced.
    for (const QChar c : itemName)
        safe += SafeFileChar(c) ? c : QLatin1Char('_');
    // A name of dots alone or starting with one would hide the file or climb out of the folder; a
    // name mostly replaced could stand for many items.
    const int kept = static_cast<int>(std::count_if(itemName.begin(), itemName.end(), SafeFileChar));
    const bool usable
        = !safe.isEmpty() && !safe.startsWith(QLatin1Char('.')) && safe.size() <= 128 && kept * 2 >= itemName.size();
    // A name that was changed also gets 16 hex digits of the SHA-1 of the original, so that two
    // names reduced to the same text stay apart. "photo.jpg" is kept whole; "été.jpg" keeps 5 of 7
    // characters and becomes "_t_.jpg_" plus the digits; ".hidden" is left with the digits alone,
    // as is an empty name.
    if (!usable || safe != itemName)
        safe = (usable ? safe + QLatin1Char('_') : QString())
            + QString::fromLatin1(
                QCryptographicHash::hash(itemName.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    // An empty folder gives a bare file name, not one at the root.
    QString base = folder;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + safe + QStringLiteral(".kvthmb");
}
