// What the scanner's tests and its kill-test walker stand on: a real application centre over the current
// HOME (resume file, settings, command bus), the meta vault serving the bus with the local disk vault, and
// small makers of trees, records and selections.
#pragma once

#include "core/C_KVAppCenter.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVMultiSelection.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVPaths.h"
#include "selection/C_KVDataInfoScan.h"
#include "selection/C_KVDataInfoSelection.h"
#include "tests/support/KVComputerRoot.h"
#include "tests/support/KVTestLayers.h"
#include "vault/C_KVMetaVault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace kvscan {

constexpr int32_t kDisk = 100000;

inline QString MachineKey()
{
    return QStringLiteral("-2077411283");
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// With extra entries of the same form after the product's own; the whole computer is the HOME of
// the moment unless another folder is given.
inline QByteArray CoreConf(
    const QString& serverUrl, const QStringList& extra = {}, const QString& computerRoot = QDir::homePath())
{
    QStringList entries = {
        R"({"name": "APP_NAME", "description": "", "value": "KVBackup"})",
        R"({"name": "EXE_NAME", "description": "", "value": "KVBackupExe"})",
        R"({"name": "CLIENT_NAME", "description": "", "value": "KVClient"})",
        R"({"name": "COMPANY_NAME", "description": "", "value": "KVCompany"})",
        R"({"name": "RELEASE_ID", "description": "", "value": "77"})",
        R"({"name": "VERSION_NUMBER", "description": "", "value": "1.2.3.4"})",
        QString(R"({"name": "SERVER_URL", "description": "", "value": "%1"})").arg(serverUrl),
        kvtest::ComputerRootEntry(computerRoot),
    };
    entries << extra;
    return ("[\n" + entries.join(",\n") + "\n]\n").toUtf8();
}

// The centre and the meta vault over the HOME of the moment; both go with the stage.
class C_ScanStage
{
public:
    C_ScanStage() = default;
    ~C_ScanStage() { Stop(); }
    C_ScanStage(const C_ScanStage&) = delete;
    C_ScanStage& operator=(const C_ScanStage&) = delete;

    // False when a part could not be made. The service's address goes nowhere unless one is given;
    // the whole computer is the HOME unless another folder is given.
    bool Start(bool withMetaVault = true, const QString& serverUrl = QStringLiteral("http://127.0.0.1:1/base"),
        const QStringList& coreOptions = {}, const QString& computerRoot = QDir::homePath())
    {
        const QString home = QDir::homePath();
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, home + "/etc-xdg");
        const QString app = m_appDir.path() + "/";
        // An empty debug-options file, so that a test may write options that the centre then reads.
        if (!m_appDir.isValid() || !WriteBytes(app + "CoreConf.ini", CoreConf(serverUrl, coreOptions, computerRoot))
            || !WriteBytes(app + "options.txt", QByteArray()))
            return false;
        if (!kvtest::InstallSelectionLayer())
            return false;
        RegisterDataTypes();
        SetMachineKeySource(&MachineKey);
        CreateAppCenter(15, 0x27, app);
        if (!GetAppCenter())
            return false;
        SetMyDocsPath(home + "/Documents/");
        SetDesktopPath(home + "/Desktop/");
        SetMyMusicPath(home + "/Music/");
        SetMyVideosPath(home + "/Movies/");
        SetMyImagesPath(home + "/Pictures/");
        if (withMetaVault)
            m_meta = std::make_unique<C_KVMetaVault>(false);
        return true;
    }
    void Stop()
    {
        if (m_meta)
            m_meta->Shut();
        m_meta.reset();
        delete GetAppCenter();
        // The registry of this HOME stays kept for the process; the next stage's meta vault must make
        // the one of its own HOME rather than take this one.
        KVSetMetaVaultInfo(nullptr);
        SetMachineKeySource(nullptr);
    }
    QString RecoveryFile() const { return GetAppCenter()->GetRecoveryPath() + "scanrecover"; }

private:
    QTemporaryDir m_appDir;
    std::unique_ptr<C_KVMetaVault> m_meta;
};

inline std::unique_ptr<I_KVDataInfo> Record(const QString& absolute, int32_t vault = kDisk)
{
    if (absolute.endsWith('/'))
        return std::make_unique<C_KVDataFolderInfo>(absolute, vault, "-");
    return std::make_unique<C_KVDataFileInfo>(absolute, vault, "-");
}

// A selection of the category id with the entries given as (mode, absolute name).
inline std::unique_ptr<C_KVDataInfoSelection> Selection(
    long id, std::initializer_list<std::pair<e_KVSelectionMode, QString>> entries, int32_t vault = kDisk)
{
    auto selection = std::make_unique<C_KVDataInfoSelection>();
    selection->SetID(id);
    for (const auto& entry : entries)
        selection->AddDataInfo(Record(entry.second, vault).get(), entry.first);
    return selection;
}

inline QString NameOf(const I_KVDataInfo* record)
{
    const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
    return named ? named->GetAbsoluteName() : record->GetID();
}

// The four parameters of a progress or end command: scan identifier, selection identifier, count, size.
struct s_Counters {
    int32_t scanID = -1;
    int32_t selection = -1;
    uint32_t count = 0;
    uint64_t size = 0;
};
inline s_Counters CountersOf(const I_KVCommand& command)
{
    s_Counters counters;
    if (!command.GetParam(0, &counters.scanID) || !command.GetParam(1, &counters.selection)
        || !command.GetParam(2, &counters.count) || !command.GetParam(3, &counters.size))
        counters.scanID = -2;
    return counters;
}

// The names the scanner hands on, in order, and the selection index of each.
class C_Results
{
public:
    void Attach(C_KVDataInfoScan& scanner)
    {
        scanner.SetResultHook([this](const I_KVDataInfo* record, int selection) {
            QMutexLocker locker(&m_mutex);
            m_names << NameOf(record);
            m_selections << selection;
        });
    }
    QStringList Names() const
    {
        QMutexLocker locker(&m_mutex);
        return m_names;
    }
    QList<int> Selections() const
    {
        QMutexLocker locker(&m_mutex);
        return m_selections;
    }
    void Clear()
    {
        QMutexLocker locker(&m_mutex);
        m_names.clear();
        m_selections.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_names;
    QList<int> m_selections;
};

} // namespace kvscan
