// The remote vault's requests that change the tree stored on the service: folders created, items
// renamed, moved, copied and deleted (for good or into the trash) by record or by the service's
// identifiers, and the stored old versions of files deleted, with one result per item.
#pragma once

#include "vault/C_KVRemoteRequests.h"

#include <QList>
#include <QStringList>

class I_KVDataInfo;
class I_KVVaultResult;

class C_KVRemoteFolderOps : public C_KVRemoteRequests
{
public:
    using C_KVRemoteRequests::C_KVRemoteRequests;

    e_KVNetResult Req_CREATE(quint64 transaction, I_KVDataInfo* folder);
    e_KVNetResult Req_MK_FOLDER(unsigned long long parentID, const QString& name, unsigned long long& newID);
    e_KVNetResult Req_RENAME(quint64 transaction, const I_KVDataInfo* source, I_KVDataInfo* target);
    e_KVNetResult Req_RENAME_BY_ID(unsigned long long id, const QString& name, bool isFolder);
    e_KVNetResult Req_MOVE_BY_ID(unsigned long long id, unsigned long long destinationID, bool isFolder);
    e_KVNetResult Req_COPY(quint64 transaction, const I_KVDataInfo* source, I_KVDataInfo* target, bool move);
    e_KVNetResult Req_MOVE(quint64 transaction, const I_KVDataInfo* source, I_KVDataInfo* target);
    e_KVNetResult Req_DELETE(
        quint64 transaction, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results);
    e_KVNetResult Req_DELETE_BY_ID(const QList<unsigned long long>& ids, const QStringList& types);
    e_KVNetResult Req_DELETEVFILE(
        quint64 transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results);

    static constexpr int kMaxNameLength = 256;

private:
    struct s_Sent {
        uint32_t index = 0;
        QString id;
        QString absoluteName;
        QString described;
    };

    // Posts one deletion text and gives its items their results from the reply.
    e_KVNetResult SendDelete(quint64 transaction, const QString& command, int version, const QString& body, bool byId,
        bool toTrash, const QList<s_Sent>& sent, const QList<uint32_t>& marked, I_KVVaultResult* results);
    // A request built with C_KVDeepwynRequest, read for its global result; 14 for an unreadable reply.
    e_KVNetResult PostBuilder(const QString& text, QString* firstMetaID = nullptr);
};
