// Static helpers around the record model: empty records by type or vault, roots, local roots of paths,
// conversion between vaults, rebuilding from meta data, and the vault identifiers' captions and log names.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <QString>

#include <cstdint>

class C_KVDataFolderInfo;
class I_KVDataInfo;

// Vault identifiers: the service's roots are below 100000, the local roots 100000 and above.
enum e_KVVaultID : int32_t {
    KVVAULT_ROOT_REMOTE = 0,
    KVVAULT_ROOT_REMOTE_MYBACKUP = 10000,
    KVVAULT_ROOT_LOCAL = 100000,
    KVVAULT_ROOT_LOCAL_MYDOCUMENTS = 100001,
    KVVAULT_ROOT_LOCAL_MYPICTURES = 100002,
    KVVAULT_ROOT_LOCAL_MYVIDEOS = 100003,
    KVVAULT_ROOT_LOCAL_MYMUSICS = 100004,
    KVVAULT_ROOT_LOCAL_DESKTOP = 100006,
};

class C_KVDataUtils
{
public:
    C_KVDataUtils() = delete;

    static bool IsFolder(const I_KVDataInfo* record);
    // A folder whose absolute name is "/".
    static bool IsRoot(const I_KVDataInfo* record);
    // The root folder record of a vault; owned by the caller.
    static C_KVDataFolderInfo* GetRoot(int32_t vaultID);

    // An empty record of a kind (file, mail, folder, bookmark, contact, remote file); null for any
    // other type. Owned by the caller.
    static I_KVDataInfo* NewDataInfo(e_KVType type);
    // An empty record of the kind the vault registry gives for the vault; null without one.
    static I_KVDataInfo* NewDataInfo(int32_t vaultID);

    // What the meta data of each uploaded item holds in its "type" entry.
    static QString TypeToMetaData(e_KVType type);
    // The type named by a meta-data text, kNoType when it names none.
    static int MetaDataToType(const QString& meta);
    // The size of the user's own item: a stored file's meta data keeps it, since the service holds
    // the enciphered copy; the record's size for a record without it (items stored by earlier versions).
    static uint64_t UserSize(const I_KVDataInfo* record);
    // The part of the user's size that `done` of the `whole` stored bytes of a transfer stand for,
    // never above the user's size; `done` capped at the user's size when the whole is not known.
    static uint64_t UserShare(uint64_t done, uint64_t whole, uint64_t userSize);

    // The local root vault that holds a path (pictures, music, videos, documents or desktop, matched
    // without regard to case), with the path made relative to it; 100000 and the path below "/"
    // when none holds it.
    static int32_t FolderToVault(QString& path);

    // The record as the target vault sees it: a record of the target's kind built from it when the
    // two vaults are of different kinds (and it is not a folder), otherwise a copy moved into the
    // target vault, its path made relative to the target's root when it lies below that root.
    static bool BuildDataInfo(const I_KVDataInfo* record, int32_t vaultID, I_KVDataInfo** out);
    // The record of the item's own kind, rebuilt from a stored record's meta data. *out keeps the
    // new record even when the rebuild answers false.
    static bool BuildDataInfoFromMetaData(const I_KVDataInfo* record, I_KVDataInfo** out);

    // The caption shown for a vault, translated; "Unknown Vault" for an identifier without one.
    static QString GetDisplayVaultName(uint32_t vaultID);
    // "Vault: " and the vault's log name, or its number when it has none.
    static QString LogVaultDefine(uint32_t vaultID);

    static constexpr int kNoType = -2;
};
