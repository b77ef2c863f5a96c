// The remote vault's tree, trash, information and link requests: each runs on the vault's own
// service session, with its root, init folder and identifier.
#include "vault/C_KVVault.h"

#include "vault/C_KVRemoteFolderOps.h"
#include "vault/C_KVRemoteTrashOps.h"

namespace {
// Root path, init folder and identifier are read from the vault anew for each request, so a change
// to them counts from the next request on. The object is returned by value and lives just until
// the calling return statement ends; nothing is kept in it between requests.
C_KVRemoteFolderOps Folders(C_KVVault& vault)
{
    return C_KVRemoteFolderOps(vault, vault.GetRootPath(), vault.GetInitDir(), vault.GetVaultID());
}

C_KVRemoteTrashOps Trash(C_KVVault& vault)
{
    // Same arguments in the same order as for the folder requests, so both kinds address the same
    // tree.
    return C_KVRemoteTrashOps(vault, vault.GetRootPath(), vault.GetInitDir(), vault.GetVaultID());
}
} // namespace

// One request covers both cases: with move false the source is copied, with move true it is moved.
e_KVNetResult C_KVVault::Req_COPY(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target, bool move)
{
    return Folders(*this).Req_COPY(transaction, source, target, move);
}

e_KVNetResult C_KVVault::Req_RENAME(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo* renamed)
{
    return Folders(*this).Req_RENAME(transaction, item, renamed);
}

e_KVNetResult C_KVVault::Req_DELETE(
    uint64_t transaction, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results)
{
    return Folders(*this).Req_DELETE(transaction, items, toTrash, results);
}

e_KVNetResult C_KVVault::Req_CREATE(uint64_t transaction, I_KVDataInfo* folder)
{
    return Folders(*this).Req_CREATE(transaction, folder);
}

// Has no trash flag, unlike Req_DELETE, so a caller cannot choose between trash and removal here.
e_KVNetResult C_KVVault::Req_DELETEVFILE(
    uint64_t transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results)
{
    return Folders(*this).Req_DELETEVFILE(transaction, items, results);
}

// The requests by identifier carry no transaction and no record; the new folder's identifier comes
// back through newID, so check the result before using it.
e_KVNetResult C_KVVault::Req_MK_FOLDER(unsigned long long parentID, const QString& name, unsigned long long& newID)
{
    return Folders(*this).Req_MK_FOLDER(parentID, name, newID);
}

e_KVNetResult C_KVVault::Req_RENAME_BY_ID(unsigned long long id, const QString& name, bool isFolder)
{
    return Folders(*this).Req_RENAME_BY_ID(id, name, isFolder);
}

e_KVNetResult C_KVVault::Req_MOVE_BY_ID(unsigned long long id, unsigned long long destinationID, bool isFolder)
{
    return Folders(*this).Req_MOVE_BY_ID(id, destinationID, isFolder);
}

// Identifiers and types travel as two separate lists, and their lengths are not compared here.
e_KVNetResult C_KVVault::Req_DELETE_BY_ID(const QList<unsigned long long>& ids, const QStringList& types)
{
    return Folders(*this).Req_DELETE_BY_ID(ids, types);
}

// The found record comes back through a pointer to the caller's pointer, which is passed on as it
// is, without a null check at this level.
e_KVNetResult C_KVVault::Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    return Trash(*this).Req_EXIST(transaction, item, out);
}

// No vault identifier is needed, as this object is the vault; the meta vault's request of the same
// name takes one to find it.
e_KVNetResult C_KVVault::Req_INFO(uint64_t transaction, unsigned long long* used, unsigned long long* maximum)
{
    return Trash(*this).Req_INFO(transaction, used, maximum);
}

e_KVNetResult C_KVVault::Req_GETSIZE(
    uint64_t transaction, const QString& path, const QString& name, unsigned long long* size, bool isFile)
{
    return Trash(*this).Req_GETSIZE(transaction, path, name, size, isFile);
}

// The two lists come by value, while link and second are references that carry the answer back.
e_KVNetResult C_KVVault::Req_LINK_CREATE(uint64_t transaction, QStringList ids, QStringList types, QString& link,
    QString& second, const QString& comment, bool writable)
{
    return Trash(*this).Req_LINK_CREATE(transaction, ids, types, link, second, comment, writable);
}

e_KVNetResult C_KVVault::Req_LINK_UPDATE(
    uint64_t transaction, const QString& hashCode, const QString& text, bool writable)
{
    return Trash(*this).Req_LINK_UPDATE(transaction, hashCode, text, writable);
}

// Takes no record: the meta vault asks for one just to find the vault, and here that is already
// settled.
e_KVNetResult C_KVVault::Req_EMPTY_TRASH(uint64_t transaction)
{
    return Trash(*this).Req_EMPTY_TRASH(transaction);
}

e_KVNetResult C_KVVault::Req_RESTORE_TRASH(
    uint64_t transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results)
{
    return Trash(*this).Req_RESTORE_TRASH(transaction, items, results);
}

// The file name is const, so the caller chooses it and cannot be told of a different one.
e_KVNetResult C_KVVault::Req_GET_PREVIEW(uint64_t transaction, const I_KVDataInfo* item, const QString& fileName)
{
    return Trash(*this).Req_GET_PREVIEW(transaction, item, fileName);
}
