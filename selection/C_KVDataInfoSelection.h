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

    // How a file name appears in the error lines: names over 53 characters lose their first 50.
    static QString ShownName(const QString& fileName);

private:
    using Records = std::vector<std::unique_ptr<I_KVDataInfo>>;

    // The rest take records whose paths are reduced already.
    bool RemoveReduced(const I_KVDataInfo* record);
    bool RemoveChildReduced(const C_KVDataFolderInfo* folder);
    int FindStatus(const I_KVDataInfo* record) const;
    static bool Matches(const Records& list, const I_KVDataInfo* record);
    static bool HasChildren(const Records& list, const I_KVDataInfo* record);
    QByteArray FileContent();
    bool ReadContent(const QByteArray& content, const QString& fileName);

    QMutex m_mutex;
    std::vector<std::unique_ptr<I_KVDataFilter>> m_filters;
    Records m_include;
    Records m_canInclude;
    Records m_exclude;
    int32_t m_id = -1;
    std::atomic<bool> m_loadFailed { false };
};
