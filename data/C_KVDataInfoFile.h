// An ordered list of item records kept on disk (record texts, a 6-byte index entry per position, an
// encrypted count file) so that lists far larger than memory can be built, searched and read by
// index; or, in memory mode, held as record objects.
#pragma once

#include "core/ValueList.h"

#include <QList>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class I_KVDataInfo;
class C_KVDataInfoFileRegistry;

// Disk mode keeps the index and the counts of the list it works on in memory and writes them back
// (index, then count file) at the latest a few seconds after a change, when it is destroyed, when
// Flush is called, and before any other record file object of the process touches the same files.
// The record texts themselves are never held: searches read them from the data file.
class C_KVDataInfoFile
{
public:
    // One index entry: where a record's text lies in the data file.
    struct pos_fichier {
        uint32_t offset = 0;
        uint16_t length = 0;
    };

    explicit C_KVDataInfoFile(const QString& name);
    explicit C_KVDataInfoFile(bool inMemory);
    virtual ~C_KVDataInfoFile();
    C_KVDataInfoFile(const C_KVDataInfoFile&) = delete;
    C_KVDataInfoFile& operator=(const C_KVDataInfoFile&) = delete;

    static constexpr unsigned int kIndexEntrySize = 6;
    static constexpr int kMaxTextLength = 0xFFFF;

    QString nom_fichier() const { return m_name; }
    unsigned int count() const { return m_count.load(); }
    unsigned int getFileCount() const { return m_fileCount.load(); }
    unsigned long long getSize() const { return m_size.load(); }
    // Takes the counts again from the count file, as another object may have written them.
    void Reload();

    bool IsSorted() const { return m_sorted; }
    // Only while the list is empty, before the file is shared.
    void SetSorted(bool sorted) { m_sorted = sorted; }
    bool IsInMemory() const { return m_memory; }
    void SetDeleteOnDestroy(bool on) { m_deleteOnDestroy = on; }

    // True when both the data and the index file went.
    static bool DeleteDataInfoFile(const QString& name);
    // Fails when a destination exists; true when both the data and the index file were copied.
    static bool CopyDataInfoFile(const QString& from, const QString& to);

    // Identifier order: case-insensitive first, as the lists have always been sorted, then
    // case-sensitive, so that "Report.txt" and "report.txt" stay two records.
    static int CompareID(const QString& a, const QString& b);
    // The same order between a UTF-8 identifier and a key given in both forms.
    static int CompareUtf8(const char* a, uint32_t length, const QByteArray& key, const QString& keyText);

    // New records owned by the caller; null when out of range or the text does not rebuild.
    I_KVDataInfo* GetDataInfo(unsigned int index);
    I_KVDataInfo* operator[](unsigned int index) { return GetDataInfo(index); }
    QList<const I_KVDataInfo*> GetAll(bool slow);
    // Searches by identifier; meaningful on sorted files only.
    I_KVDataInfo* Exists(const I_KVDataInfo* record);
    int GetDataInfoIndex(const I_KVDataInfo* record);
    int GetParentDataInfoIndex(const I_KVDataInfo* record);

    // Stores a copy. A sorted file keeps identifier order and never holds one folder twice
    // (a second copy is refused with true). False when nothing could be stored.
    bool Add(const I_KVDataInfo* record);
    // The same, keeping the record itself in memory mode rather than a copy of it.
    bool Add(std::unique_ptr<I_KVDataInfo> record);
    // Takes out the records of oldRecord's and record's identities, when there are, and adds record,
    // in one step: a write-back never catches the list with neither. Sorted files only.
    bool Replace(const I_KVDataInfo* oldRecord, const I_KVDataInfo* record);
    bool Delete(const I_KVDataInfo* record);
    I_KVDataInfo* TakeFirst();
    QList<const I_KVDataInfo*> TakeFirsts(unsigned int n, bool slow);
    // Unsorted files only.
    bool push_front(const I_KVDataInfo* record);
    void Clear();
    void Exchange(unsigned int a, unsigned int b);
    // Adds 1 to the count only: the new last position reads as no record.
    void incCount();
    // Rewrites the data file with exactly the texts of the current entries. The compacted copy
    // replaces the original only once it is complete and on disk; on failure the original stays.
    bool Compact();
    // Writes pending index and count changes now; false when a write failed.
    bool Flush();
    // Flush, then closes the files and gives back the index and what was kept for the next changes
    // (the buffer of texts to write, the cached identifiers), for a list that is not used for a while;
    // they are opened and read again when needed.
    bool Release();

private:
    friend class C_KVDataInfoFileRegistry;

    // A run of consecutive list positions; searches first pick a block by its first identifier.
    struct s_Block {
        std::vector<pos_fichier> entries;
        std::string firstUtf8;
        bool firstKnown = false;
        // The identifiers of all the block's positions as UTF-8, when cached: idEnds[i] is where
        // identifier i ends in ids.
        bool idsKnown = false;
        std::string ids;
        std::vector<uint32_t> idEnds;
    };
    // Cached identifiers of one list stay below this; past it, blocks are forgotten in turn.
    static constexpr size_t kIdCacheBudget = 64u << 20;
    // How long changes may wait in memory before they are written back.
    static constexpr long long kFlushDelayMs = 2000;

    void InitNamed();
    void InitTemporary();
    void Reset();

    // Lets other objects over the same files write back and forget what they hold.
    void SyncOthers();
    // Called for another object: writes back and detaches, or drops everything when discard.
    void SyncForOther(bool discard);

    bool Attach();
    void Detach();
    void CloseFiles();
    bool LoadIndex();
    bool FlushLocked(bool durable);
    bool WritePendingData(bool durable);
    bool WriteIndex(bool durable);
    // indexCopy: the name, after the index's, of an index copy that the saved counts count.
    bool SaveCount(const QString& indexCopy = QString());
    // Puts in place the index copy that the count file names, left by a run killed before it did.
    void FinishIndexSwap();
    void DropFailedCopy();
    // owned: the record to keep in memory mode instead of a copy.
    bool AddLocked(const I_KVDataInfo* record, std::unique_ptr<I_KVDataInfo>* owned = nullptr);
    void MarkDirty(bool appendOnly);
    void FlushIfDue();

    // Position helpers of disk mode.
    void LocatePosition(unsigned int position, size_t& block, size_t& inBlock);
    unsigned int BlockStart(size_t block);
    void InvalidateStarts() { m_startsValid = false; }
    const pos_fichier& EntryAt(unsigned int position);
    // id: the entry's identifier as UTF-8, null when unknown.
    void InsertEntry(size_t block, size_t inBlock, const pos_fichier& entry, const QByteArray* id);
    void EraseEntry(size_t block, size_t inBlock);
    void EraseFront(unsigned int n);

    QString ReadText(const pos_fichier& entry);
    I_KVDataInfo* Rebuild(const QString& text) const;
    I_KVDataInfo* RecordAt(unsigned int position);
    bool BlockFirstID(size_t block, QString& id);
    bool LoadBlockIds(size_t block);
    void DropBlockIds(s_Block& block);
    void TrimIdCache(size_t keep);
    QString CachedID(const s_Block& block, size_t inBlock) const;
    // The identifier a record text was written with, without rebuilding the record when it can.
    bool TextID(const pos_fichier& entry, QString& id);
    bool EntryID(size_t block, size_t inBlock, QString& id);
    // A list position: the position itself in memory mode, its block and place in disk mode.
    struct s_Where {
        unsigned int position = 0;
        size_t block = 0;
        size_t inBlock = 0;
    };
    s_Where AtEnd();
    unsigned int PositionOf(const s_Where& where);
    // First position whose identifier is not below id; false on a record that cannot be read. The
    // record at that position is handed out when it has exactly that identifier.
    bool LowerBound(const QString& id, s_Where& where, std::unique_ptr<I_KVDataInfo>* equal);
    // The same with the identifier's UTF-8 form already made (disk mode searches by it).
    bool LowerBound(const QString& id, const QByteArray& key, s_Where& where, std::unique_ptr<I_KVDataInfo>* equal);
    bool Find(const QString& id, s_Where& where, std::unique_ptr<I_KVDataInfo>* found);
    // The position of an identifier, from the identifiers alone.
    bool FindPosition(const QString& id, unsigned int& position);
    // Appends the text to the data file; the entry that describes it.
    bool AppendText(const QString& text, pos_fichier& entry);
    // key: the record's identifier as UTF-8 when the caller has it.
    bool InsertAt(const s_Where& where, bool atEnd, const I_KVDataInfo* record, const QByteArray* key = nullptr,
        std::unique_ptr<I_KVDataInfo>* owned = nullptr);
    void EraseAt(const s_Where& where);
    void AddAmounts(const I_KVDataInfo* record, bool add);

    bool m_deleteOnDestroy = false;
    QReadWriteLock m_lock;
    std::unique_ptr<ValueList> m_countFile;
    std::atomic<unsigned int> m_count { 0 };
    std::atomic<unsigned int> m_fileCount { 0 };
    std::atomic<unsigned long long> m_size { 0 };
    QString m_name;
    QString m_indexName;

    // Memory mode: owned records in arrival order (a slot empties when its record leaves), and
    // the slot of each list position.
    std::vector<const I_KVDataInfo*> m_records;
    std::vector<unsigned int> m_order;
    bool m_sorted = true;
    bool m_memory = false;

    // Disk mode working state, valid while attached.
    int m_dataFd = -1;
    int m_indexFd = -1;
    bool m_attached = false;
    std::vector<s_Block> m_blocks;
    std::vector<unsigned int> m_starts;
    size_t m_idCacheBytes = 0;
    size_t m_evictHand = 0;
    bool m_startsValid = false;
    // Texts appended but not yet written, beginning at this data-file offset.
    QByteArray m_pendingData;
    unsigned long long m_pendingBase = 0;
    // What the files on disk hold, and what is to be written back.
    unsigned int m_flushedCount = 0;
    bool m_indexDirty = false;
    bool m_appendOnly = true;
    bool m_countDirty = false;
    // An index copy named by the count file that could not replace the index.
    QString m_failedCopy;
    std::atomic<long long> m_dirtySince { 0 };
    // Registry bookkeeping: how many threads are working on this object on another's behalf.
    int m_pins = 0;
    bool m_registered = false;

    static unsigned int m_tempCounter;
    static QMutex m_tempMutex;
};
