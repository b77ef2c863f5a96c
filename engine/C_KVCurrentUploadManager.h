// The record of the item being uploaded, kept so that an upload cut off by a stop, a crash or a cancel is
// taken up first next time, while the user still wants the item. It lives in the setting
// "current_upload", in memory, and reaches the disk with the next save of the settings; a record that an
// earlier version kept in a file of its own is moved into the setting when first asked for.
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

    // Stores the serialised record ("" when the upload has ended) in the setting, without saving the
    // settings: it changes with every item. A record returns the mode to normal.
    void SetCurrentUpload(const QString& text);
    QString GetCurrentUpload() const;
    void SetCurrentUploadMode(e_KVCurrentUploadMode mode) { m_mode.store(mode); }
    e_KVCurrentUploadMode GetCurrentUploadMode() const { return m_mode.load(); }
    void NotifyFileSelectionChange() { m_mode.store(KVCURRENTUPLOAD_SELECTION_CHANGED); }

    // True when a record exists, rebuilds, and the backup strategy still selects it.
    bool CheckCurrentUploadExist() const;
    // CheckCurrentUploadExist() when the manager is in that mode, false otherwise.
    bool CheckCurrentUploadExistInMode(e_KVCurrentUploadMode mode) const;

    // The record file an earlier version kept in the user data folder, encrypted like the settings.
    static QString FileName() { return QStringLiteral("CurrentUpload.cfg"); }
    static QString FilePath();

private:
    // Moves the record of an earlier version's file into the setting, once per user data folder.
    void TakeOverRecordFile() const;

    mutable QMutex m_lock;
    // The record file looked at already, for this user data folder.
    mutable QString m_takenOver;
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
