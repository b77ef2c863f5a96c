// A row of the vault-content tree built from one data record, which it keeps a copy of: its name and, in
// the multi-column form, its size, modification date and upload date. A file can carry version rows.
#pragma once

#include "gui/widgets/C_KVDataTreeItem.h"

class I_KVDataInfo;

class C_KVDataInfoTreeItem : public C_KVDataTreeItem
{
public:
    enum e_KVRowKind : int {
        KVROW_PLAIN = 0,
        // A file with version rows below it.
        KVROW_VERSIONED_FILE = 1,
        // One stored version of the file row above.
        KVROW_VERSION = 2,
    };

    C_KVDataInfoTreeItem();
    ~C_KVDataInfoTreeItem() override;

    // The record may be null (a placeholder that only makes its parent expandable); the caller keeps it.
    void Init(const I_KVDataInfo* record, int iconIndex, int state, int rank, bool multiColumn);

    I_KVDataInfo* GetDataInfo() const { return m_record; }
    int GetRowKind() const { return m_kind; }
    void SetRowKind(int kind) { m_kind = kind; }

    // Hidden rows first, primary nodes by rank, folders before files, files by the header's sort column;
    // ties between versions of one file put the newest first whatever the direction.
    bool operator<(const QTreeWidgetItem& other) const override;

    // The modification date as shown: the display format, or "unknown" for a date in the future or at
    // the epoch; a text that parses in neither stored form is shown as it stands.
    static QString DisplayDate(const QString& date);
    // An upload date ("yyyy-MM-dd hh:mm:ss") in the display format.
    static QString DisplayUploadDate(const QString& date);

private:
    I_KVDataInfo* m_record = nullptr;
    int m_kind = KVROW_PLAIN;
};
