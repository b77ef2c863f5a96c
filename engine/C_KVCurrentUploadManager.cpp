#include "engine/C_KVCurrentUploadManager.h"

#include "core/C_KVAppCenter.h"
#include "core/ValueList.h"
#include "data/C_KVBackupStrategy.h"
#include "data/I_KVDataInfo.h"
#include "engine/I_KVUploadSelection.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVReport.h"
#include "selection/C_KVBackupSelection.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <memory>

namespace {
const QString kCurrentUpload = QStringLiteral("current_upload");
// Encrypted and bound to this computer, as the settings are.
constexpr int kCryptVersion = 3;
} // namespace

C_KVCurrentUploadManager::C_KVCurrentUploadManager(const I_KVUploadSelection* selection)
    : m_selection(selection)
{
}

QString C_KVCurrentUploadManager::FilePath()
{
    const C_KVAppCenter* centre = GetAppCenter();
    const QString folder = centre ? centre->GetUserPath() : QString();
    return folder.isEmpty() ? QString() : folder + FileName();
}

void C_KVCurrentUploadManager::TakeOverRecordFile() const
{
    C_KVAppCenter* centre = GetAppCenter();
    const QString path = FilePath();
    if (!centre || path.isEmpty())
        return;
    QMutexLocker locker(&m_lock);
    if (m_takenOver == path)
        return;
    m_takenOver = path;
    if (!QFileInfo::exists(path))
        return;
    // That version cleared the setting once its file was written: the file holds the record.
    ValueList file(path);
    if (!file.Load(true) || !file.Exists(kCurrentUpload)) {
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVCurrentUploadManager::GetCurrentUpload() > cannot read ") + path,
            KVREPORT_ERROR, 2048);
        return;
    }
    centre->SetConf(kCurrentUpload, file[kCurrentUpload], KVCONF_KEEP);
    // The file goes only once the settings hold its record on the disk.
    if (centre->SaveConf(false))
        QFile::remove(path);
}

void C_KVCurrentUploadManager::SetCurrentUpload(const QString& text)
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return;
    // Before the write: a record file read later would bring back an upload that has ended.
    TakeOverRecordFile();
    // Kept in memory until the next save of the settings: each item's own save cost a new file.
    centre->SetConf(kCurrentUpload, text, KVCONF_KEEP);
    if (!text.isEmpty())
        m_mode.store(KVCURRENTUPLOAD_NORMAL);
}

QString C_KVCurrentUploadManager::GetCurrentUpload() const
{
    const C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return QString();
    TakeOverRecordFile();
    return centre->GetConf(kCurrentUpload);
}

bool C_KVCurrentUploadManager::CheckCurrentUploadExist() const
{
    QString text = GetCurrentUpload();
    if (text.isEmpty())
        return false;
    I_KVSerialize* built = nullptr;
    if (!C_KVSerialize::BuildOject(text, &built) || !built)
        return false;
    std::unique_ptr<I_KVSerialize> object(built);
    const auto* record = dynamic_cast<const I_KVDataInfo*>(object.get());
    if (!record)
        return false;
    const I_KVUploadSelection* selection = m_selection.load();
    if (!selection) {
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVCurrentUploadManager::CheckCurrentUploadExist() > no backup selection"),
            KVREPORT_ERROR, 2048);
        return false;
    }
    return selection->IsSelectedForBackup(record);
}

bool C_KVCurrentUploadManager::CheckCurrentUploadExistInMode(e_KVCurrentUploadMode mode) const
{
    return mode == m_mode.load() && CheckCurrentUploadExist();
}

bool C_KVStrategyUploadSelection::IsSelectedForBackup(const I_KVDataInfo* record) const
{
    const C_KVBackupSelection* selection = GetBackupSelection();
    if (!selection || !record)
        return false;
    const std::shared_ptr<C_KVBackupStrategy> strategy = selection->GetStrategyToBackup();
    return strategy && strategy->IsSelected(record);
}

const C_KVStrategyUploadSelection* C_KVStrategyUploadSelection::Instance()
{
    static const C_KVStrategyUploadSelection instance;
    return &instance;
}
