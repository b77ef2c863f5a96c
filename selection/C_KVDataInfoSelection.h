// The selection of one category: its include, exclude and can-include records and its filters, the
// verdict the scanner asks and the check state the trees show, and the selection file it is kept in.
#pragma once

#include "data/I_KVDataInfoSelection.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class C_KVDataInfoSelection : public I_KVDataInfoSelection
{
public:
    C_KVDataInfoSelection();
    ~C_KVDataInfoSelection() override;
    C_KVDataInfoSelection(const C_KVDataInfoSelection&) = delete;
    C_KVDataInfoSelection& operator=(const C_KVDataInfoSelection&) = delete;

    // A file that exists but cannot be read (not opened, no header or another version than 2, cut
    // short) leaves the selection empty, answers false and sets LoadFailed.
    bool FromFiles(const QString& fileName) override;
    // Header and lines, written beside the file and renamed over it. Refused while LoadFailed, so
    // that an unreadable file is never replaced by the empty selection its failure left.
    bool ToFiles(const QString& fileName) override;
    // Records are kept with their paths reduced (KVPathReduction.h); an include or exclude first
    // removes every entry of the same item.
    bool AddDataInfo(const I_KVDataInfo* record, e_KVSelectionMode mode) override;
    bool AddSelection(const I_KVDataInfoSelection* other) override;
    // Takes no lock: it runs inside AddDataInfo's.
    bool RemoveDataInfo(const I_KVDataInfo* record) override;
    bool RemoveChild(const C_KVDataFolderInfo* folder) override;
    bool AddFilter(const I_KVDataFilter* filter) override;
    bool RemoveFilter(const I_KVDataFilter* filter) override;
    void Clear() override;
    void ClearKeepFilter();
    void ClearFilter();
    // The record is judged with its path reduced, so that ".." never climbs into an included folder.
    int GetSelectedStatus(const I_KVDataInfo* record) override;
    // What a walk learnt of one folder: the verdict of the lists for the folder and those above it,
    // which every record listed in it inherits; it holds while the selection's lists do not change.
    struct s_FolderVerdict {
        QString path;
        int32_t vault = 0;
        int status = 0;
        uint32_t changes = 0;
        bool known = false;
    };
    // The same verdict, with the record's folder judged once for all the records of that folder: a
    // walk would otherwise make and judge every folder up to the root again for each file.
    int GetSelectedStatus(const I_KVDataInfo* record, s_FolderVerdict& folder);
    int GetGUISelectedStatus(const I_KVDataInfo* record) override;
    long GetID() override { return m_id; }
    QList<long> GetVaultList() override;
    void SetID(long id) override { m_id = static_cast<int32_t>(id); }
    bool IsSelectionEmpty() override { return m_include.empty(); }
    QList<I_KVDataInfo*> GetRootSelectedList() const override;
    QList<I_KVDataInfo*> GetIncludeList() const override;
    QList<I_KVDataInfo*> GetExcludeList() const override;
    QList<I_KVDataInfo*> GetCanIncludeList() const override;
    bool LoadFailed() const override { return m_loadFailed.load(); }
    // Judged with the folder's path reduced.
    bool HasChildrenInclude(const I_KVDataInfo* record) override;

    // How a file name appears in the error lines: names over 53 characters lose their first 50.
    static QString ShownName(const QString& fileName);

private:
    using Records = std::vector<std::unique_ptr<I_KVDataInfo>>;

    // The rest take records whose paths are reduced already.
    bool RemoveReduced(const I_KVDataInfo* record);
    bool RemoveChildReduced(const C_KVDataFolderInfo* folder);
    // reduced: the record's own path is reduced already. folder: where the verdict of the record's
    // folder is learnt and found again.
    int FindStatus(const I_KVDataInfo* record, bool reduced = false, s_FolderVerdict* folder = nullptr) const;
    // The verdict of the folder made from the record's path, through the memo; -1 when the record's
    // folder is one of its own.
    int InheritedStatus(const I_KVDataInfo* record, s_FolderVerdict& folder) const;
    static bool Matches(const Records& list, const I_KVDataInfo* record);
    static bool HasChildren(const Records& list, const I_KVDataInfo* record);
    // A change of the lists: the load failure is forgotten and learnt folder verdicts no longer hold.
    void MarkChanged()
    {
        m_loadFailed = false;
        ++m_changes;
    }
    QByteArray FileContent();
    bool ReadContent(const QByteArray& content, const QString& fileName);

    QMutex m_mutex;
    std::vector<std::unique_ptr<I_KVDataFilter>> m_filters;
    Records m_include;
    Records m_canInclude;
    Records m_exclude;
    int32_t m_id = -1;
    std::atomic<bool> m_loadFailed { false };
    std::atomic<uint32_t> m_changes { 0 };
};
