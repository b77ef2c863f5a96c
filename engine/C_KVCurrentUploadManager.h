// The record of the item being uploaded, kept so that an upload cut off by a stop, a crash or a cancel is
// taken up first next time, while the user still wants the item. It changes with every item, so it lives
// in a small file of its own beside the settings rather than in the whole settings file; a record an
// older version left in the setting "current_upload" still counts until the file is first written.
#pragma once

#include <QMutex>
#include <QString>

#include <atomic>

#include "engine/I_KVUploadSelection.h"

enum e_KVCurrentUploadMode : int {
    // No selection change since the record was written.
    KVCURRENTUPLOAD_NORMAL = 0,
    // The selection may have changed: the record is tested against it before it is taken up.
    KVCURRENTUPLOAD_SELECTION_CHANGED = 1,
};

class C_KVCurrentUploadManager
{
public:
    // The selection is not owned; without one no record counts as selected.
    explicit C_KVCurrentUploadManager(const I_KVUploadSelection* selection = nullptr);
    C_KVCurrentUploadManager(const C_KVCurrentUploadManager&) = delete;
    C_KVCurrentUploadManager& operator=(const C_KVCurrentUploadManager&) = delete;

    void SetSelection(const I_KVUploadSelection* selection) { m_selection.store(selection); }

    // Stores the serialised record ("" when the upload has ended) in the record file, replaced whole so
    // that it outlives a killed process; not synced, since it changes with every item. A record returns
    // the mode to normal.
    void SetCurrentUpload(const QString& text);
    QString GetCurrentUpload() const;
    void SetCurrentUploadMode(e_KVCurrentUploadMode mode) { m_mode.store(mode); }
    e_KVCurrentUploadMode GetCurrentUploadMode() const { return m_mode.load(); }
    void NotifyFileSelectionChange() { m_mode.store(KVCURRENTUPLOAD_SELECTION_CHANGED); }

    // True when a record exists, rebuilds, and the backup strategy still selects it.
    bool CheckCurrentUploadExist() const;
    // CheckCurrentUploadExist() when the manager is in that mode, false otherwise.
    bool CheckCurrentUploadExistInMode(e_KVCurrentUploadMode mode) const;

    // The record file in the user data folder: encrypted like the settings, owner only.
    static QString FileName() { return QStringLiteral("CurrentUpload.cfg"); }
    static QString FilePath();

private:
    QMutex m_writeLock;
    // What the file of m_path holds, once read or written by this manager.
    mutable QMutex m_lock;
    mutable QString m_path;
    mutable QString m_text;
    std::atomic<e_KVCurrentUploadMode> m_mode { KVCURRENTUPLOAD_NORMAL };
    std::atomic<const I_KVUploadSelection*> m_selection;
};

// The engine's answer: the strategy of the process's backup selection, as it stands when asked.
class C_KVStrategyUploadSelection : public I_KVUploadSelection
{
public:
    bool IsSelectedForBackup(const I_KVDataInfo* record) const override;
    static const C_KVStrategyUploadSelection* Instance();
};
