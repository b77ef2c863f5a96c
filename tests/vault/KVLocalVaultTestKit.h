// Shared pieces of the local disk vault's tests: a real application centre (command switch, core
// options) over a temporary HOME, a vault rooted in a temporary folder, file helpers, and a guard that
// makes permission bits bind even when the tests run as root.
#pragma once

#include "core/C_KVAppCenter.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/I_KVDataContainer.h"
#include "foundation/KVPaths.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "vault/C_KVVaultLocal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <linux/capability.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace kvlocal {

inline bool Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline mode_t ModeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Every name a folder holds, hidden ones included, sorted.
inline QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Names of a container's records, in the container's order; the container is deleted.
inline QStringList Names(I_KVDataContainer* container)
{
    QStringList names;
    if (!container)
        return { "<no container>" };
    for (unsigned long i = 0; i < container->Count(); ++i) {
        std::unique_ptr<I_KVDataInfo> record(container->Extract(i));
        auto* named = dynamic_cast<C_KVDataWithName*>(record.get());
        names << (named ? named->GetName() : QString("<?>"));
    }
    delete container;
    return names;
}

// The records of a container, owned by the caller; the container is deleted.
inline std::vector<std::unique_ptr<I_KVDataInfo>> Records(I_KVDataContainer* container)
{
    std::vector<std::unique_ptr<I_KVDataInfo>> records;
    if (!container)
        return records;
    for (unsigned long i = 0; i < container->Count(); ++i)
        records.emplace_back(container->Extract(i));
    delete container;
    return records;
}

// Runs the step on a thread of its own that has lost the power to pass over permission bits, so that
// an unreadable folder stays unreadable for a test that runs as root (capabilities belong to a thread,
// and that thread ends with the step). False, without running the step, where that cannot be done.
inline bool RunBoundByPermissions(const std::function<void()>& step)
{
    bool ran = false;
    std::thread runner([&] {
        if (::geteuid() == 0) {
            __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
            __user_cap_data_struct data[2] {};
            if (::syscall(SYS_capget, &header, data) != 0)
                return;
            const uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
            for (auto& set : data) {
                set.effective &= ~bits;
                set.permitted &= ~bits;
                set.inheritable &= ~bits;
            }
            if (::syscall(SYS_capset, &header, data) != 0)
                return;
        }
        step();
        ran = true;
    });
    runner.join();
    return ran;
}

// A real centre over a temporary HOME, and a vault rooted in the folder "root" of that HOME.
class LocalVaultTest : public ::testing::Test
{
protected:
    void SetUp() override { StartCentre({}); }
    void TearDown() override
    {
        m_vault.reset();
        delete GetAppCenter();
    }

    void StartCentre(const QStringList& options)
    {
        m_vault.reset();
        delete GetAppCenter();
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        const QString app = m_appDir.path() + "/";
        ASSERT_TRUE(kvcentre::WriteFile(app + "CoreConf.ini", kvcentre::CoreConf(options)));
        ASSERT_TRUE(kvtest::InstallVaultLayer());
        CreateAppCenter(15, 0x27, app);
        ASSERT_NE(GetAppCenter(), nullptr);
        // The user's folders are kept per process: point them into this test's HOME.
        SetMyDocsPath(m_home.Sub("Documents/"));
        SetDesktopPath(m_home.Sub("Desktop/"));
        SetMyMusicPath(m_home.Sub("Music/"));
        SetMyVideosPath(m_home.Sub("Movies/"));
        SetMyImagesPath(m_home.Sub("Pictures/"));
        m_root = m_home.Sub("root/");
        ASSERT_TRUE(QDir().mkpath(m_root));
        m_vault = MakeVault(m_root);
    }

    std::unique_ptr<C_KVVaultLocal> MakeVault(const QString& root)
    {
        auto vault = std::make_unique<C_KVVaultLocal>();
        C_KVVaultLocalConfig config(root);
        EXPECT_TRUE(vault->Init(&config));
        vault->SetVaultID(kVault);
        return vault;
    }

    // A path inside the vault's root folder.
    QString Disk(const QString& relative) const { return m_root + relative; }

    static C_KVDataFolderInfo Folder(const QString& relative)
    {
        return C_KVDataFolderInfo(relative, kVault, QStringLiteral("app"));
    }
    static C_KVDataFileInfo File(const QString& relative)
    {
        return C_KVDataFileInfo(relative, kVault, QStringLiteral("app"));
    }

    QStringList List(
        const QString& relative, s_KVLISTOptions options = s_KVLISTOptions(), e_KVNetResult expected = KVNET_OK)
    {
        C_KVDataFolderInfo folder = Folder(relative);
        I_KVDataContainer* out = nullptr;
        EXPECT_EQ(m_vault->Req_LIST(1, &folder, out, options), expected) << relative.toStdString();
        if (expected != KVNET_OK) {
            EXPECT_EQ(out, nullptr);
            return {};
        }
        return Names(out);
    }

    static constexpr int32_t kVault = 100000;

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    QString m_root;
    std::unique_ptr<C_KVVaultLocal> m_vault;
};

// Names that every operation must carry through unchanged: blanks, quotes, separators of the record
// and command texts, shell and glob characters, escapes, non-ASCII letters and leading dashes.
inline QStringList SpecialNames()
{
    return {
        "a b",
        " lead and trail ",
        "quote'double\"",
        "back\\slash",
        "new\nline",
        "tab\there",
        "pipe|percent%",
        "hash#semi;equals=",
        "star*question?[set]",
        "dollar$HOME`tick`",
        "-dash",
        "..dots",
        "amp&lt;gt>",
        QString::fromUtf8("\xc3\xbc"
                          "n\xc3\xaf\xc3\xa7\xc3\xb6"
                          "d\xc3\xa9"),
        QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"),
        QString::fromUtf8("emoji\xf0\x9f\x98\x80"),
        QString::fromUtf8("nfd-e\xcc\x81"),
    };
}

} // namespace kvlocal
