// Stores a local file on the service as the upload worker does, for tests that need a first backup
// without running one: the local record moved to its remote root and sent through the meta vault,
// encrypted, with its dates and modes.
#pragma once

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "foundation/KVCommandID.h"
#include "foundation/e_KVCrypto.h"

#include <gtest/gtest.h>

#include <memory>

namespace kvengine {

// The test fails unless the service stored the file.
inline void PutAsUpload(const QString& path, const C_KVDataFileInfo& local, int32_t remoteRoot)
{
    I_KVDataInfo* built = nullptr;
    ASSERT_TRUE(C_KVDataUtils::BuildDataInfo(&local, remoteRoot, &built) && built) << path.toStdString();
    const std::unique_ptr<I_KVDataInfo> remote(built);
    C_KVCommand put(CMD_TOOL_ASK_VAULT_PUT);
    put.AddParam(QString("C_KVActionBackupParallel"));
    put.AddParam(path);
    put.AddParam(static_cast<const I_KVSerialize*>(remote.get()));
    put.AddParam(true);
    put.AddParam(static_cast<uint16_t>(KV3DESCBC));
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    ASSERT_TRUE(waiter.Send(&put, CMD_TOOL_RET_VAULT_PUT, answer, 120000)) << path.toStdString();
    const std::unique_ptr<I_KVCommand> reply(answer);
    uint16_t result = 1;
    ASSERT_TRUE(reply->GetParam(0, &result));
    ASSERT_EQ(result, 0) << path.toStdString();
}

} // namespace kvengine
