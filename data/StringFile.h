// An on-disk list of strings that grows to millions of entries without holding them: the UTF-8 bytes in
// a data file, one 6-byte index entry per string in a second file. Mail sources' scratch lists and the
// vault listing file stand on it. Used by one thread at a time; no lock.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <vector>

class C_KVDurableFile;

class StringFile
{
public:
    // One index entry. On disk: offset (4 bytes) then length (2 bytes), little-endian. In memory-only
    // mode the offset is the string's position in the list of strings.
    struct pos_fichier {
        uint32_t offset;
        uint32_t length;
    };

    // Opens the existing list of that name, or creates it afresh with truncate or when no data file
    // exists. A list kept after its destruction (deleteOnDestroy false) keeps its count on disk after
    // every change, so a run that ends without destroying it leaves a list that reopens whole.
    StringFile(const QString& name, bool truncate, bool deleteOnDestroy, bool stayOnDisk);
    // A new temporary list "S" + a number in the temporary folder.
    StringFile(bool deleteOnDestroy, bool stayOnDisk);
    virtual ~StringFile();
    StringFile(const StringFile&) = delete;
    StringFile& operator=(const StringFile&) = delete;

    unsigned count() const { return m_count; }
    QString nom_fichier() const { return m_name; }

    // False, with the count unchanged, when the list is closed or a write fails. A string of more than
    // 65,535 UTF-8 bytes is cut at the last whole character that fits (the index holds 16-bit lengths).
    bool Add(const QString& s);
    // Adds each string as Add does, in two writes for the whole batch: a list that keeps its count
    // on disk has it after the batch, not after each string. False, with the count unchanged, when
    // the list is closed or a write fails.
    bool AddAll(const QStringList& strings);
    // The same after reopening the data file for appending.
    bool VF_Add(const QString& s);
    QString Get(unsigned i);
    QString operator[](unsigned i) { return Get(i); }
    QString _Get(const pos_fichier& entry); // NOLINT(bugprone-reserved-identifier): the system's own name
    void Exchange(unsigned a, unsigned b);
    // s stands at i and the string that stood there moves to the end.
    void Insert(unsigned i, const QString& s);
    // The former last string takes index i.
    void Delete(unsigned i);
    void Sort(bool caseSensitive);
    // Sorts entries first..last of the sort buffer; a subclass may compare a part of each string.
    virtual void MergeSort(unsigned first, unsigned last);
    // By binary search, with the sort's case sensitivity, while the list is still as Sort left it;
    // otherwise by a scan with exact equality.
    int IndexOf(const QString& s);
    int find(const QString& s, unsigned first, unsigned last);
    void Clear();
    // Rewrites the list without the bytes no entry refers to. The old files stay whole until the
    // compacted ones are complete.
    void Compact();

    bool IsOpen() const { return m_data && m_index; }
    bool IsSorted() const { return m_sorted; }
    QString IndexName() const { return m_indexName; }
    // Whether the data and index files go with the list.
    void SetDeleteOnDestroy(bool remove) { m_deleteOnDestroy = remove; }

    static constexpr unsigned off_size = 6;

protected:
    // trace: log the level-5 trace line.
    bool _open(bool trace, bool create);
    void _close();

    // Takes up a data file written elsewhere with an index of count entries that a subclass built
    // into IndexName(): the list's own files are closed, the data file is opened for reading and the
    // index for reading and writing. False, the list then closed, when either does not open.
    bool TakeOver(const QString& dataPath, unsigned count);
    std::vector<pos_fichier>& SortBuffer() { return m_sortBuffer; }
    Qt::CaseSensitivity CaseSensitivity() const { return m_caseSensitivity; }

private:
    bool InRam() const { return m_inRam; }
    bool KeepsCount() const { return !m_deleteOnDestroy && !m_inRam; }
    bool ReadEntry(unsigned i, pos_fichier& entry, QString& reason);
    bool WriteEntry(unsigned i, const pos_fichier& entry, QString& reason);
    bool WriteCount(unsigned count, QString& reason);
    bool AddBytes(const QString& s);
    // The UTF-8 bytes a string is kept as: cut at its first zero and to the 16-bit length.
    QByteArray StoredBytes(const QString& s) const;
    void CountReadError(const char* where);
    // Number of leading entries that lie inside the data file, of places read from the index.
    unsigned RecoverCount(unsigned places);
    bool CompactInto(C_KVDurableFile& data, C_KVDurableFile& index, QString& reason);
    void ReportError(const QString& text) const;
    QString Identity() const;

    bool m_deleteOnDestroy;
    FILE* m_data;
    FILE* m_index;
    unsigned m_count;
    QString m_name;
    QString m_indexName;
    std::vector<pos_fichier> m_sortBuffer;
    QStringList m_strings;
    QList<unsigned> m_positions;
    int m_readErrors;
    Qt::CaseSensitivity m_caseSensitivity;
    bool m_sorted;
    // Chosen once at construction from the application centre's switch.
    bool m_inRam;
    // Entry places the index file holds; the count stands behind the last of them.
    unsigned m_slots;
};
