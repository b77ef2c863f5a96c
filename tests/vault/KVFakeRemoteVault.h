// A remote vault in memory for the tests of the caching proxy: one tree of records keyed by absolute
// name, views of it by vault identifier, a count of every request and scripted listing results. Only
// its init folder and identifier come from the real remote vault; no request reaches a service.
#pragma once

#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/I_KVVaultResult.h"
#include "vault/C_KVVault.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>

#include <atomic>
#include <memory>

// Keeps records in one sorted map and answers vault requests from it directly, on the calling
// thread. Stored records carry the identifier kTree; listings, uploads and folder creations put
// the view's root in front of the caller's path, and listings strip it again from the records they
// return. Tests fill the tree and queue results beforehand, then read the counters or Names.
// Helpers whose names end in Locked expect m_mutex to be held already.
class C_KVFakeRemoteVault : public C_KVVault
{
public:
    static constexpr int32_t kTree = 10000;

    explicit C_KVFakeRemoteVault(long vaultID)
    {
        SetVaultID(vaultID);
        SetInitDir(kTree);
        // The root is a record like the others, so an empty vault still holds one entry, which
        // Req_IS_EMPTY counts on.
        m_tree.insert("/", std::shared_ptr<I_KVDataInfo>(C_KVDataUtils::GetRoot(kTree)));
    }

    e_KVType GetType() const override { return KVTYPE_VAULT_REMOTE_CONFIG; }
    bool Init(const I_KVVaultInfo*) override { return true; }
    bool Shut() override { return true; }
    bool GetVaultCapability(e_KVVaultCap cap) override { return cap == 0; }
    void Cancel(uint64_t) override { }
    void Resume(uint64_t) override { }
    void Pause(uint64_t) override { }

    // A vault identifier whose records are paths below the root in the stored tree.
    void AddView(int32_t vaultID, const QString& root) { m_views.insert(vaultID, root); }

    void AddFile(const QString& name, uint64_t size = 10)
    {
        auto file = std::make_shared<C_KVDataFileInfo>(name, kTree, QStringLiteral("-"));
        file->SetSize(size);
        file->SetDateLastModif("2020-01-01 00:00:00");
        QMutexLocker locker(&m_mutex);
        InsertLocked(file);
    }
    void AddFolder(const QString& name)
    {
        QMutexLocker locker(&m_mutex);
        InsertLocked(std::make_shared<C_KVDataFolderInfo>(name, kTree, QStringLiteral("-")));
    }
    // The next listings answer these results first (with the listing all the same).
    void ScriptListResults(const QList<e_KVNetResult>& results)
    {
        // Each listing uses up one queued result; once the queue is empty, listings answer
        // KVNET_OK.
        QMutexLocker locker(&m_mutex);
        m_listResults.append(results);
    }
    // The per-item result a deletion gives for a name (0 otherwise).
    void ScriptDeleteResult(const QString& name, e_KVNetResult result)
    {
        QMutexLocker locker(&m_mutex);
        // Unlike the listing results this one is not used up: each later deletion of the name
        // gives it again.
        m_deleteResults.insert(name, result);
    }
    QStringList Names() const
    {
        QMutexLocker locker(&m_mutex);
        // The keys come in the map's sorted order, with the root's "/" among them.
        return m_tree.keys();
    }

    // Atomic, so that a test can read them while requests run on other threads. They rise before
    // the request is looked at, so failed requests count too; a move or rename counts once in
    // changes, through Req_COPY.
    std::atomic<int> lists { 0 };
    std::atomic<int> exists { 0 };
    std::atomic<int> changes { 0 };

    e_KVNetResult Req_LIST(
        uint64_t, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override
    {
        ++lists;
        QMutexLocker locker(&m_mutex);
        const e_KVNetResult result = m_listResults.isEmpty() ? KVNET_OK : m_listResults.dequeue();
        const QString root = RootOf(item->GetVaultID());
        const QString name = NameOf(item);
        out = new C_KVDataContainer(true, options.sort);
        // A name without a trailing slash stands for a single record: the listing holds that
        // record, or nothing when the tree lacks it.
        if (!name.endsWith('/')) {
            if (const auto found = m_tree.value(Fold(root + name)))
                out->Add(Relative(found.get(), root).get());
            return result;
        }
        // Depth 0 asks for the whole subtree. It becomes -1, which AddChildren counts further down
        // and so never meets its stopping value 1.
        AddChildren(out, Fold(root + name), root, options.depth == 0 ? -1 : int(options.depth), options);
        return result;
    }

    e_KVNetResult Req_PUT(uint64_t, const QString&, I_KVDataInfo* target, bool, e_KVCrypto) override
    {
        ++changes;
        QMutexLocker locker(&m_mutex);
        // The tree keeps its own clone, so placing it under the view's root leaves the caller's
        // record unchanged.
        std::shared_ptr<I_KVDataInfo> stored(target->Clone());
        Place(stored.get(), RootOf(target->GetVaultID()));
        InsertLocked(stored);
        return KVNET_OK;
    }
    e_KVNetResult Req_CREATE(uint64_t, I_KVDataInfo* folder) override
    {
        ++changes;
        QMutexLocker locker(&m_mutex);
        std::shared_ptr<I_KVDataInfo> stored(folder->Clone());
        Place(stored.get(), RootOf(folder->GetVaultID()));
        InsertLocked(stored);
        return KVNET_OK;
    }
    e_KVNetResult Req_COPY(uint64_t, const I_KVDataInfo* source, I_KVDataInfo* target, bool move) override
    {
        ++changes;
        QMutexLocker locker(&m_mutex);
        const QString from = NameOf(source);
        const QString to = NameOf(target);
        if (!m_tree.contains(from))
            return KVNET_ITEM_MISSING;
        QList<std::shared_ptr<I_KVDataInfo>> moved;
        for (auto it = m_tree.cbegin(); it != m_tree.cend(); ++it) {
            // The slash at the end of a folder's name keeps "/a/" from also matching "/ab/".
            if (it.key() == from || (from.endsWith('/') && it.key().startsWith(from))) {
                std::shared_ptr<I_KVDataInfo> copy(it.value()->Clone());
                // Swaps the leading part of the name: copying "/a/" to "/b/" turns "/a/x.txt" into
                // "/b/" plus "x.txt".
                SetName(copy.get(), to + it.key().mid(from.size()));
                moved << copy;
            }
        }
        // The source goes before the copies come in. Removed afterwards, a move of "/a/" to
        // "/a/b/" would delete its own result.
        if (move)
            RemoveLocked(from);
        for (const auto& copy : moved)
            InsertLocked(copy);
        return KVNET_OK;
    }
    e_KVNetResult Req_MOVE(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target) override
    {
        return Req_COPY(transaction, source, target, true);
    }
    e_KVNetResult Req_RENAME(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo* renamed) override
    {
        return Req_COPY(transaction, item, renamed, true);
    }
    e_KVNetResult Req_DELETE(uint64_t, const QList<const I_KVDataInfo*>& items, bool, I_KVVaultResult* results) override
    {
        ++changes;
        QMutexLocker locker(&m_mutex);
        if (results)
            results->Init(items);
        for (int i = 0; i < items.size(); ++i) {
            const QString name = NameOf(items.at(i));
            const e_KVNetResult result = m_deleteResults.value(name, KVNET_OK);
            // A scripted failure leaves the record in the tree. Deleting a name that is not there
            // counts as done.
            if (result == KVNET_OK)
                RemoveLocked(name);
            if (results)
                results->setResult(static_cast<uint32_t>(i), result);
        }
        // Without a results object the per-item failures are not reported and the call answers
        // KVNET_OK.
        return results ? results->getGlobalResult() : KVNET_OK;
    }
    e_KVNetResult Req_EXIST(uint64_t, const I_KVDataInfo* item, I_KVDataInfo** out) override
    {
        ++exists;
        QMutexLocker locker(&m_mutex);
        // A missing item is no error: the caller sees it from the null record. A found one is
        // handed out as a clone, so the tree's record stays its own.
        const auto found = m_tree.value(NameOf(item));
        *out = found ? found->Clone() : nullptr;
        return KVNET_OK;
    }
    e_KVNetResult Req_IS_EMPTY(bool& empty) override
    {
        QMutexLocker locker(&m_mutex);
        empty = m_tree.size() == 1;
        return KVNET_OK;
    }
    e_KVNetResult Req_INFO(uint64_t, unsigned long long* used, unsigned long long* maximum) override
    {
        *used = 1;
        *maximum = 2;
        return KVNET_OK;
    }

    static QString NameOf(const I_KVDataInfo* record)
    {
        // The casts are unchecked, so a record that is not a folder must derive from
        // C_KVDataWithName.
        if (record->GetType() == KVTYPE_FOLDER)
            return static_cast<const C_KVDataFolderInfo*>(record)->GetAbsoluteName();
        return static_cast<const C_KVDataWithName*>(record)->GetAbsoluteName();
    }

private:
    static QString Fold(QString path)
    {
        // One pass can leave a new pair behind: "///" becomes "//" and only then "/".
        while (path.contains("//"))
            path.replace("//", "/");
        return path;
    }
    static void SetName(I_KVDataInfo* record, const QString& name)
    {
        auto* named = static_cast<C_KVDataWithName*>(record);
        // Folder keys end in a slash, but the name is set without it, as in "/b/sub" for the key
        // "/b/sub/".
        named->SetAbsoluteName(name.endsWith('/') ? name.chopped(1) : name);
    }
    QString RootOf(int32_t vaultID) const { return m_views.value(vaultID, QString()); }
    void Place(I_KVDataInfo* record, const QString& root) const
    {
        record->SetVaultID(kTree);
        // A view's root ends in a slash and the record's path begins with one, so the joint is
        // folded: "/Backup/" and "/a/" give "/Backup/a/".
        if (!root.isEmpty())
            record->SetAbsolutePath(Fold(root + record->GetAbsolutePath()));
    }
    std::unique_ptr<I_KVDataInfo> Relative(const I_KVDataInfo* record, const QString& root) const
    {
        std::unique_ptr<I_KVDataInfo> copy(record->Clone());
        // Undoes Place. For the root "/Backup/", 8 characters long, "/Backup/a/" is cut from
        // position 7 and gives "/a/"; the root's last slash stays as the path's first.
        if (!root.isEmpty())
            copy->SetAbsolutePath(copy->GetAbsolutePath().mid(root.size() - 1));
        return copy;
    }
    void AddChildren(I_KVDataContainer* out, const QString& folder, const QString& root, int depth,
        const s_KVLISTOptions& options) const
    {
        for (auto it = m_tree.cbegin(); it != m_tree.cend(); ++it) {
            // The root is skipped so that it is never listed as its own child. The rest match by
            // the folder they lie in, so one pass finds direct children only.
            if (it.key() == "/" || it.value()->GetAbsolutePath() != folder)
                continue;
            const bool isFolder = it.value()->GetType() == KVTYPE_FOLDER;
            if (!(isFolder ? options.filesOnly : options.foldersOnly))
                out->Add(Relative(it.value().get(), root).get());
            // Folders are entered even when filesOnly keeps them out of the result, so files
            // deeper down are still found. With depth 2 the children are listed, then their
            // children with depth 1, and there it ends.
            if (isFolder && depth != 1)
                AddChildren(out, it.key(), root, depth - 1, options);
        }
    }
    void InsertLocked(const std::shared_ptr<I_KVDataInfo>& record)
    {
        const QString name = NameOf(record.get());
        // Parents first, as the service makes them.
        const QString parent = record->GetAbsolutePath();
        // Calls itself until a parent exists: for "/a/b/c.txt" in an empty tree, "/a/" is stored
        // first, then "/a/b/", then the file.
        if (!parent.isEmpty() && parent != "/" && !m_tree.contains(parent))
            InsertLocked(std::make_shared<C_KVDataFolderInfo>(parent.chopped(1), kTree, QStringLiteral("-")));
        // A record already stored under this name is replaced.
        m_tree.insert(name, record);
    }
    void RemoveLocked(const QString& name)
    {
        for (auto it = m_tree.begin(); it != m_tree.end();) {
            // A folder's name takes everything below it along; a file's name matches only itself.
            if (it.key() == name || (name.endsWith('/') && it.key().startsWith(name)))
                it = m_tree.erase(it);
            else
                ++it;
        }
    }

    // Not recursive, so a method that holds it must not call one that locks it again, such as
    // AddFile. Mutable for the const Names.
    mutable QMutex m_mutex;
    QMap<QString, std::shared_ptr<I_KVDataInfo>> m_tree;
    QHash<int32_t, QString> m_views;
    QQueue<e_KVNetResult> m_listResults;
    QHash<QString, e_KVNetResult> m_deleteResults;
};
