#include "engine/C_KVCurrentUploadManager.h"

#include "core/C_KVAppCenter.h"
#include "core/ValueList.h"
#include "data/C_KVBackupStrategy.h"
#include "data/I_KVDataInfo.h"
#include "engine/I_KVUploadSelection.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVReport.h"
#include "selection/C_KVBackupSelection.h"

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

void C_KVCurrentUploadManager::SetCurrentUpload(const QString& text)
{
    C_KVAppCenter* centre = GetAppCenter();
    const QString path = FilePath();
    if (!centre || path.isEmpty())
        return;
    {
        // Writes follow each other; readers only wait for the cache, not for the disk.
        QMutexLocker writing(&m_writeLock);
        ValueList file(path);
        file[kCurrentUpload] = text;
        // Replaced whole: a kill leaves the previous record or this one. Not synced: it changes with every
        // item, and the page cache outlives a killed process.
        const bool saved = file.Save(true, kCryptVersion, false);
        {
            QMutexLocker locker(&m_lock);
            // After a failed write the file, whole as it was, is read again when asked.
            m_path = saved ? path : QString();
            m_text = saved ? text : QString();
        }
        if (!saved)
            KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                    + QStringLiteral("C_KVCurrentUploadManager::SetCurrentUpload() > cannot write ") + path,
                KVREPORT_ERROR, 2048);
    }
    // A record of an older version kept in the settings gives way to the file once it is written.
    if (!centre->GetConf(kCurrentUpload).isEmpty() && QFileInfo::exists(path)) {
        centre->SetConf(kCurrentUpload, QString(), KVCONF_KEEP);
        centre->SaveConf(false);
    }
    if (!text.isEmpty())
        m_mode.store(KVCURRENTUPLOAD_NORMAL);
}

QString C_KVCurrentUploadManager::GetCurrentUpload() const
{
    const C_KVAppCenter* centre = GetAppCenter();
    const QString path = FilePath();
    if (!centre || path.isEmpty())
        return QString();
    QMutexLocker locker(&m_lock);
    if (m_path == path)
        return m_text;
    if (!QFileInfo::exists(path))
        // Written by an older version, or never written.
        return centre->GetConf(kCurrentUpload);
    ValueList file(path);
    if (!file.Load(true) || !file.Exists(kCurrentUpload)) {
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVCurrentUploadManager::GetCurrentUpload() > cannot read ") + path,
            KVREPORT_ERROR, 2048);
        return centre->GetConf(kCurrentUpload);
    }
    m_path = path;
    m_text = file[kCurrentUpload];
    return m_text;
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
