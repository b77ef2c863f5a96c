#include "engine/C_KVCurrentUploadManager.h"

#include "core/C_KVAppCenter.h"
#include "data/C_KVBackupStrategy.h"
#include "data/I_KVDataInfo.h"
#include "engine/I_KVUploadSelection.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVReport.h"
#include "selection/C_KVBackupSelection.h"

#include <memory>

namespace {
const QString kCurrentUpload = QStringLiteral("current_upload");
} // namespace

C_KVCurrentUploadManager::C_KVCurrentUploadManager(const I_KVUploadSelection* selection)
    : m_selection(selection)
{
}

void C_KVCurrentUploadManager::SetCurrentUpload(const QString& text)
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return;
    centre->SetConf(kCurrentUpload, text, KVCONF_KEEP);
    centre->SaveConf(false);
    if (!text.isEmpty())
        m_mode.store(KVCURRENTUPLOAD_NORMAL);
}

QString C_KVCurrentUploadManager::GetCurrentUpload() const
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetConf(kCurrentUpload) : QString();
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
