// The remote vault's remaining service requests: the trash emptied and restored from, the account's
// storage figures, one stored file looked up, sizes, sharing links, and the thumbnail of a picture.
#pragma once

#include "vault/C_KVRemoteRequests.h"

#include <QList>
#include <QStringList>

class I_KVDataInfo;
class I_KVVaultResult;

class C_KVRemoteTrashOps : public C_KVRemoteRequests
{
public:
    using C_KVRemoteRequests::C_KVRemoteRequests;

    e_KVNetResult Req_EMPTY_TRASH(quint64 transaction);
    // Items that cannot be sent keep their failure; the others take the request's result.
    e_KVNetResult Req_RESTORE_TRASH(
        quint64 transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results);
    e_KVNetResult Req_INFO(quint64 transaction, unsigned long long* used, unsigned long long* maximum);
    // 14 when the service's line cannot be read into a record: a file taken for stored would never be
    // uploaded.
    e_KVNetResult Req_EXIST(quint64 transaction, const I_KVDataInfo* item, I_KVDataInfo** out);
    e_KVNetResult Req_GETSIZE(
        quint64 transaction, const QString& path, const QString& name, unsigned long long* size, bool isFile);
    e_KVNetResult Req_LINK_CREATE(quint64 transaction, const QStringList& ids, const QStringList& types, QString& link,
        QString& second, const QString& comment, bool writable);
    e_KVNetResult Req_LINK_UPDATE(quint64 transaction, const QString& hashCode, const QString& text, bool writable);
    e_KVNetResult Req_GET_PREVIEW(quint64 transaction, const I_KVDataInfo* item, const QString& fileName);

    // Where the thumbnail of a stored item goes in a folder: its name made safe for a file name (or,
    // when little of it would be left, a digest of it) and ".kvthmb". A name from the service never
    // chooses the folder.
    static QString PreviewFileName(const QString& folder, const QString& itemName);
};
