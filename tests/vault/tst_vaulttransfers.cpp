// Uploads and downloads through the remote vault itself: what it stores is listed by the service,
// comes back identical (the current content and a kept version), and the progress of a ranged
// download reaches the command switch counted against the whole file.
#include "core/command/C_KVCommandSwitch.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataContainer.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/vault/KVTransferTestHost.h"
#include "vault/C_KVRemoteDownload.h"
#include "vault/C_KVVault.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The same size and seed give the same bytes on every run, while different seeds keep two contents
// apart. The array may start uninitialized because the loop fills each byte with the low 8 bits of
// a random number.
QByteArray Pattern(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random.generate());
    return bytes;
}

using kvtest::ReadFile;
using kvtest::WriteFile;

class VaultTransfers : public kvtest::TransferFixture
{
protected:
    void SetUp() override
    {
        kvtest::TransferFixture::SetUp();
        // The recorder is attached and registered before the service gets the switch, so no
        // progress report can pass before someone listens.
        m_switch.AddReceive(&m_recorder, KVSWITCH_PRIORITY_NORMAL);
        m_switch.RegisterCommandID(CMD_TOOL_DOWNLOAD_PROGRESS, &m_recorder);
        SetServiceCommandSwitch(&m_switch);
        C_KVVaultRemoteConfig config(QStringLiteral("/Backup/"));
        ASSERT_TRUE(m_vault.Init(&config));
        m_vault.SetVaultID(7);
        // Turns versions on for the extension bin, which big.bin has. The test that fetches an
        // older content needs the second upload to keep the first.
        m_centre.SetConfValue("versioning_enable", "1", 0);
        m_centre.SetConfValue("versioning_extension", "bin", 0);
    }
    void TearDown() override
    {
        // The switch belongs to this fixture and goes with it, so the service has to let go of the
        // pointer first.
        SetServiceCommandSwitch(nullptr);
        kvtest::TransferFixture::TearDown();
    }

    // Uploads under the same path each time, so a second call stores a new content of the same
    // file. The returned record is the one the upload filled in. The checks are EXPECT, because
    // ASSERT cannot be used in a function that returns a value.
    C_KVDataRemoteFileInfo Stored(const QByteArray& bytes)
    {
        const QString source = m_home.Sub("source.bin");
        EXPECT_TRUE(WriteFile(source, bytes));
        C_KVDataRemoteFileInfo record;
        record.SetName("big.bin");
        record.SetAbsolutePath("/docs/");
        record.SetDateLastModif("2026-01-02 03:04:05");
        record.SetVaultID(7);
        EXPECT_EQ(m_vault.Req_PUT(1, source, &record, true, KV3DESCBC), KVNET_OK);
        return record;
    }

    // Before the bus: its delivery thread has ended by the time a recorder goes.
    C_KVCommandRecorder m_recorder;
    C_KVCommandSwitch m_switch;
    C_KVVault m_vault;
};

TEST_F(VaultTransfers, WhatTheVaultStoresIsListedAndComesBackWithItsVersions)
{
    const QByteArray first = Pattern(3 * 1048576 + 11, 1);
    const QByteArray second = Pattern(5 * 1048576 + 7, 2);
    Stored(first);
    const C_KVDataRemoteFileInfo current = Stored(second);
    ASSERT_NE(current.GetVersionInfo(), nullptr);
    // Two uploads count as one version: the current content is not among the kept ones.
    EXPECT_EQ(current.GetVersionInfo()->GetNbVersions(), 1);

    C_KVDataFolderInfo folder("/docs/", 7, QStringLiteral("-"));
    I_KVDataContainer* out = nullptr;
    ASSERT_EQ(m_vault.Req_LIST(2, &folder, out, s_KVLISTOptions()), KVNET_OK);
    std::unique_ptr<I_KVDataContainer> listing(out);
    ASSERT_EQ(listing->Count(), 1u);
    // Extract takes the item out of the container and passes it to the caller, so item and
    // container each need an owner of their own.
    std::unique_ptr<I_KVDataInfo> listed(listing->Extract(0));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(
        static_cast<C_KVDataRemoteFileInfo*>(listed.get())->GetServerDirectoryID(), current.GetServerDirectoryID());

    QString destination = m_home.Sub("restored.bin");
    ASSERT_EQ(m_vault.Req_GET(3, listed.get(), destination, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_TRUE(ReadFile(destination) == second);
    // The relay counts the blocks against the whole stored file: beyond the first block, whole size as total.
    // (Delivered through the switch, a report may be counted after the base moved on, so no upper bound.)
    const quint64 total = current.GetSize();
    bool beyondFirst = false;
    for (int wait = 0; wait < 100 && !beyondFirst; ++wait) {
        // The reports come through another thread and may arrive after Req_GET has returned. Each
        // round waits for one more than there are now and then looks at all of them again. The
        // loop ends with the first report beyond one block, or after 100 rounds.
        m_recorder.WaitFor(CMD_TOOL_DOWNLOAD_PROGRESS, m_recorder.Count(CMD_TOOL_DOWNLOAD_PROGRESS) + 1, 100);
        for (const auto& progress : m_recorder.Received(CMD_TOOL_DOWNLOAD_PROGRESS)) {
            EXPECT_EQ(progress.numbers.value(1), total);
            beyondFirst = beyondFirst || progress.numbers.value(0) > C_KVRemoteDownload::kBlockSize;
        }
    }
    EXPECT_TRUE(beyondFirst);

    out = nullptr;
    // Listing a file record instead of a folder gives its kept versions, here the one from the
    // first upload.
    ASSERT_EQ(m_vault.Req_LIST(4, listed.get(), out, s_KVLISTOptions()), KVNET_OK);
    std::unique_ptr<I_KVDataContainer> versions(out);
    ASSERT_EQ(versions->Count(), 1u);
    std::unique_ptr<I_KVDataInfo> version(versions->Extract(0));
    ASSERT_NE(version, nullptr);
    QString older = m_home.Sub("older.bin");
    ASSERT_EQ(m_vault.Req_GET(5, version.get(), older, KVGETROLE_OPEN), KVNET_OK);
    EXPECT_TRUE(ReadFile(older) == first);
    EXPECT_EQ(QDir(tmppath()).entryList({ "vaulttmpfile*" }, QDir::Files), QStringList());
}

TEST_F(VaultTransfers, PutByIdStoresIntoAListedFolder)
{
    // Uploading a file is what creates /docs/, so the root then lists exactly this one folder.
    Stored(Pattern(100, 3));
    C_KVDataFolderInfo root("/", 7, QStringLiteral("-"));
    I_KVDataContainer* out = nullptr;
    ASSERT_EQ(m_vault.Req_LIST(2, &root, out, s_KVLISTOptions()), KVNET_OK);
    std::unique_ptr<I_KVDataContainer> listing(out);
    ASSERT_EQ(listing->Count(), 1u);
    std::unique_ptr<I_KVDataInfo> docs(listing->Extract(0));
    ASSERT_NE(docs, nullptr);
    bool isNumber = false;
    ASSERT_EQ(docs->GetType(), KVTYPE_FOLDER);
    unsigned long long folder
        = static_cast<C_KVDataFolderInfo*>(docs.get())->GetServerDirectoryID().toULongLong(&isNumber);
    // toULongLong gives 0 for text that is no number, so the flag is needed to tell a failed
    // conversion from an ID.
    ASSERT_TRUE(isNumber);
    // Kept aside because Req_PUT_BY_ID changes the variable it is given. Afterwards the request is
    // checked against this first value, the ID of the folder.
    const unsigned long long folderId = folder;
    ASSERT_TRUE(WriteFile(m_home.Sub("by-id.txt"), "stored by id"));
    ASSERT_EQ(
        m_vault.Req_PUT_BY_ID(m_home.Sub("by-id.txt"), folder, "by-id.txt", "2026-01-01 00:00:00", false, NOT_CRYPTED),
        KVNET_OK);
    EXPECT_NE(folder, folderId);
    EXPECT_TRUE(Fields().contains("param1=" + QString::number(folderId)));
}

} // namespace
