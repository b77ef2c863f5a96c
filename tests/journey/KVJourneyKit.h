// What the journey and its benchmark find before the engine's first start: the backup set that the
// install wizard made on the service, and a folder the user chose by hand as "other files", with the
// documents chosen automatically or no other category.
#pragma once

#include "core/C_KVAppCenter.h"
#include "data/C_KVDataLoginInfo.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/selection/KVScanTestKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace kvjourney {

inline void MakeSetAndChoose(
    C_KVDataLoginInfo& login, const QString& baseUrl, const QString& app, const QString& folder, bool documents)
{
    CreateAppCenter(15, 0x27, app);
    ASSERT_NE(GetAppCenter(), nullptr);
    GetAppCenter()->LoadConf(true);
    {
        C_KVServerUrls urls(baseUrl);
        SetServiceUrls(&urls);
        C_KVServer server;
        const e_KVNetResult made = server.Req_MKBACKUPACCOUNT(&login);
        SetServiceUrls(nullptr);
        ASSERT_EQ(made, KVNET_OK);
    }
    for (int category = 0; category < KVCATEGORY_COUNT; ++category)
        GetAppCenter()->SetConf(C_KVBackupSelection::GetConfKeyForMode(0, category), "0", KVCONF_LOCAL);
    if (documents)
        GetAppCenter()->SetConf(C_KVBackupSelection::GetConfKeyForMode(0, KVCATEGORY_DOCUMENTS),
            QString::number(KVSELECT_AUTOMATIC), KVCONF_LOCAL);
    GetAppCenter()->SetConf(
        C_KVBackupSelection::GetConfKeyForMode(0, KVCATEGORY_FILES), QString::number(KVSELECT_MANUAL), KVCONF_LOCAL);
    ASSERT_TRUE(CreateBackupSelection());
    ASSERT_TRUE(InitBackupSelection());
    auto selection = std::make_unique<C_KVDataInfoSelection>();
    selection->AddDataInfo(kvscan::Record(folder).get(), KVSELECTION_INCLUDE);
    GetBackupSelection()->SetManualSelection(0, KVCATEGORY_FILES, selection.release());
    ASSERT_TRUE(GetBackupSelection()->Save());
    DeleteBackupSelection();
    delete GetAppCenter();
}

} // namespace kvjourney
