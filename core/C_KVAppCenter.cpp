/*
 * Builds and takes down the process-wide object that holds the client's folders, names, settings,
 * logs, service addresses and command switch. CreateAppCenter reads the core options, moves older
 * folder layouts, publishes the centre and runs Init, where each step leans on earlier ones:
 * names, folders, debug options, logs, addresses, switch, then the connection check. SaveConf and
 * LoadConf talk to the service through commands on the switch, and its answer comes back through
 * ReceiveCommand. Folders, names and addresses are read and written under m_lock. The destructor
 * stops the users of the switch and the logs before it deletes them.
 */
#include "core/C_KVAppCenter.h"

#include "core/C_KVCoreOption.h"
#include "core/C_KVGenericFactory.h"
#include "core/C_KVLibraryMigration.h"
#include "core/C_KVReportFile.h"
#include "core/C_KVReportManager.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/KVCentreHooks.h"
#include "core/KVSecretMask.h"
#include "core/ValueList.h"
#include "core/command/C_KVCancelManager.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVCPUUsage.h"
#include "foundation/C_KVCoreMessageBox.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVLayerParts.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVCoreParts.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QReadLocker>
#include <QSettings>
#include <QStringList>
#include <QWriteLocker>

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Null until CreateAppCenter stores a centre and again once that centre is destroyed, so callers
// of GetAppCenter must test it. Atomic, so it can be read from other threads without a lock.
std::atomic<C_KVAppCenter*> g_appCenter { nullptr };

// Vault registries are kept until the process ends, even past their centre: other threads may still
// hold them while the engine stops.
QMutex g_keptLock;
QList<I_KVMetaVaultInfo*> g_keptRegistries;

constexpr unsigned char kClientApp = 15;
constexpr unsigned kCPUTimerTick = 500;

// The log files of the centre: suffix, maximum level, topics, size limit, scrambled.
struct st_LogFile {
    const char* suffix;
    e_KVReportType maxLevel;
    unsigned long tagMask;
    unsigned long long sizeLimit;
    bool scramble;
};
const st_LogFile kLogFiles[8] = {
    { ".log", KVREPORT_FULL, 0, 5242880, true },
    { "_Short.log", KVREPORT_PRIMARY, KVTAG_SHORT, 2097152, true },
    { "_GUI.log", KVREPORT_FULL, KVTAG_GUI, 1048576, true },
    { "_Network.log", KVREPORT_FULL, KVTAG_NETWORK, 1048576, true },
    { "_Install.log", KVREPORT_FULL, KVTAG_INSTALL, 524288, true },
    { "_Upgrade.log", KVREPORT_FULL, KVTAG_UPGRADE, 524288, true },
    { "_System.log", KVREPORT_FULL, KVTAG_SYSTEM, 524288, true },
    { "_Http.json", KVREPORT_FULL, KVTAG_HTTP_RECORD, 5242880, false },
};
// Also the index of the last entry, "_Http.json", which CreateReport opens on request, while the
// entries before it are opened each time. A new scrambled file must go before that entry, with
// this count and the table size raised together.
constexpr int kScrambledLogFiles = 7;

// Indexed by the value of e_KVGate, so the order here must follow that of the enumeration.
const char* const kGateLabels[C_KVServerUrls::kGateCount] = {
    "@@@ URL VexgarGate : ",
    "@@@ URL Debug\t\t : ",
    "@@@ URL Update\t\t : ",
    "@@@ URL Ping\t\t : ",
    "@@@ URL Wardex\t : ",
    "@@@ URL Download\t : ",
    "@@@ URL Upload\t\t : ",
    "@@@ URL Login\t\t : ",
};

// A folder text with "/" separators and a final "/".
QString NormalisedFolder(const QString& path)
{
    QString folder = path;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "logs\old" becomes "logs/old/". An empty text becomes "/", the root folder, which is why
    // ExecutableFolder tests for an empty path before it calls this.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString ExecutableFolder()
{
    QString folder;
    // applicationDirPath() needs an application object. Before there is one, the link that Linux
    // keeps to the running program is resolved, and the folder of its target is taken.
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return folder.isEmpty() ? QString() : NormalisedFolder(folder);
}

// What kept the folders of this start from being moved or made, said once the logs exist.
QMutex g_folderErrorLock;
QStringList g_folderErrors;

// One line on the terminal at once, since the logs may be what cannot be written; into the log later.
void FolderError(const QString& text)
{
    QMutexLocker locker(&g_folderErrorLock);
    // CreateWorkingFolders runs several times in one start, so the same failure would otherwise be
    // printed at each pass.
    if (g_folderErrors.contains(text))
        return;
    g_folderErrors.append(text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

QStringList TakeFolderErrors()
{
    QMutexLocker locker(&g_folderErrorLock);
    QStringList errors;
    // The swap empties the shared list, so an error taken for the log is not logged a second time.
    errors.swap(g_folderErrors);
    return errors;
}

// Reads in pieces of 64 KiB, so the size of the file does not matter to memory. An empty file
// succeeds with a checksum of 0; after a false result crc must not be used.
bool FileCRC(const QString& path, uLong& crc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    crc = crc32(0L, Z_NULL, 0);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(65536);
        // After a read error atEnd() can stay false while read() gives nothing, and the loop would
        // not end without this test.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return false;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.constData()), static_cast<uInt>(chunk.size()));
    }
    return true;
}

// A user data folder in the data folder has its logs in the state folder and its caches and temporary
// files in the cache folder, at the same place below them; any other keeps them inside.
QString Companion(const QString& user, const QString& base)
{
    const QString data = GetAllUserAppDataPath();
    // With "/d/" as the data folder and "/c/" as base, "/d/client/app/" gives "/c/client/app/".
    // The data folder itself and a path outside it, such as "/x/app/", come back unchanged.
    if (user.startsWith(data) && user.size() > data.size())
        return base + user.mid(data.size());
    return user;
}

void SendIfSwitch(I_KVCommandSwitch* commandSwitch, C_KVCommand& command)
{
    // The switch is null when Init ran without KVCENTER_SWITCH; the command is then dropped
    // without a word.
    if (commandSwitch)
        commandSwitch->SendCommand(&command);
}

} // namespace

C_KVAppCenter* GetAppCenter()
{
    return g_appCenter.load();
}

// Does nothing when a centre already exists. If the core options cannot be read, the user gets a
// message box and GetAppCenter() goes on returning null, so the caller has to check it afterwards.
void CreateAppCenter(unsigned char app, unsigned long flags, const QString& folder)
{
    if (g_appCenter.load())
        return;
    const QString optionsFolder = C_KVAppCenter::CoreOptionsFolder(folder);

    C_KVCoreOption* options = C_KVCoreOption::CreateCoreOption(optionsFolder);
    if (options && options->GetError().isEmpty()) {
        // Runs before Init, because Init picks the user folder and creates it at the new place;
        // the older data has to be there by then.
        MigrateConfFolder(options);
        auto* centre = new C_KVAppCenter();
        // Stored before Init, so code that Init calls can already reach the centre through
        // GetAppCenter(), though parts that Init has yet to make are still null.
        g_appCenter.store(centre);
        // The short Init passes an empty application path to the full one, which leaves the folder
        // set here in place.
        centre->SetAppPath(optionsFolder);
        // The centre takes ownership of the options here; on the failure path below they are
        // deleted by hand.
        centre->Init(flags, app, options);
        MigrateMacIcon();
        return;
    }

    QString message = QStringLiteral("Invalid file ") + optionsFolder + QStringLiteral("CoreConf.ini");
    if (options) {
        message += QLatin1Char('\n') + options->GetError();
        delete options;
    }
    C_KVCoreMessageBox box;
    box.SetTitle(QStringLiteral("Invalid Core configuration."));
    box.SetText(message);
    box.SetIcon(KVMESSAGEBOX_ICON_CRITICAL);
    box.SetButton(KVMESSAGEBOX_BUTTON_OK);
    box.ShowMessageBox();
}

// Moves data from older folder layouts to the present one. It runs before any centre or log
// exists, so a failure of the library step goes to FolderError, which keeps it for the log.
void MigrateConfFolder(C_KVCoreOption* options)
{
    if (!options)
        return;
    const QString home = qEnvironmentVariable("HOME");
    const QString client = options->GetString(QStringLiteral("CLIENT_NAME"));

    const QString layout1 = home + QStringLiteral("/Library/Application/") + client + QLatin1Char('/');
    if (DirExists(layout1)) {
        const QString target = home + QStringLiteral("/Library/Application Support/.") + client + QLatin1Char('/');
        // The old folder is deleted after CopyDirectory has reported success; a failed copy leaves
        // it there, to be tried again at the next start.
        if (CopyDirectory(layout1, target, true, true))
            DelDirectory(layout1);
    }

    // The older layout of the same platform's habit: "~/Library/Application Support/.<client>/".
    C_KVLibraryMigration library(client);
    if (!library.Run())
        FolderError(library.Error());

    const QString oldName = options->GetString(QStringLiteral("OLD_CONFIG_FOLDER_TO_MIGRATE"));
    if (oldName.isEmpty())
        return;
    const QString prefix = GetAllUserAppDataPath();
    const QString layout2 = prefix + oldName;
    const QString target = prefix + options->GetString(QStringLiteral("COMPANY_NAME")) + QLatin1Char('/')
        + options->GetString(QStringLiteral("APP_NAME"));
    // Both paths are normalised first, as "a/b" and "a/b/" are one folder. Without this test a
    // layout already in place would be copied onto itself and then deleted.
    if (!DirExists(layout2) || NormalisedFolder(layout2) == NormalisedFolder(target))
        return;
    if (CopyDirectory(NormalisedFolder(layout2), target + QLatin1Char('/'), true, true))
        DelDirectory(layout2);
}

// Replaces the icon in the bundle's Resources folder by the one beside the program when their
// checksums differ. The earlier icon is set aside during the copy and put back if the copy fails.
void MigrateMacIcon()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return;
    const QString shipped = centre->GetAppPath() + QStringLiteral("KVIcon.icns");
    if (!FileExists(shipped))
        return;
    const QString bundle = centre->GetAppPath() + QStringLiteral("../Resources/KVIcon.icns");
    const QString previous = centre->GetAppPath() + QStringLiteral("../Resources/KVIcon_tmp.icns");
    uLong shippedCRC = 0;
    uLong bundleCRC = 0;
    if (!FileCRC(shipped, shippedCRC))
        return;
    // A bundle icon that is missing or cannot be read counts as different, so it gets the shipped
    // one.
    if (FileCRC(bundle, bundleCRC) && bundleCRC == shippedCRC)
        return;
    // False when there was no earlier icon to set aside; there is then nothing to delete or to put
    // back.
    const bool kept = RenameFile(bundle, previous);
    if (FileCopy(shipped, bundle)) {
        if (kept)
            QFile::remove(previous);
    } else if (kept) {
        RenameFile(previous, bundle);
    }
}

// The "-" in m_registerReleaseID means that the installer's release ID was not read yet;
// GetReleaseID tests for it. An empty text there means that it was read and none was found.
C_KVAppCenter::C_KVAppCenter()
    : m_registerReleaseID(QStringLiteral("-"))
{
    SetAppPath(ExecutableFolder());
    // The centre offers itself to lower layers through these hooks, before Init has run. The
    // destructor withdraws them if they still point to this object.
    SetCentreFolders(this);
    SetCentreAccess(this);
}

C_KVAppCenter::~C_KVAppCenter()
{
    C_KVAppCenter* self = this;
    // Clears the global pointer if it still holds this centre, and leaves another one alone. A
    // failed exchange writes into its first argument, hence the local copy of this.
    g_appCenter.compare_exchange_strong(self, nullptr);
    // Set before the save, so that SaveConf writes the local file but sends nothing to the service
    // while the centre goes down.
    m_closing.store(true);
    if (m_saveOnClose.load())
        SaveConf(false);
    if (m_report && m_report->GetReportTypeLevel() >= KVREPORT_PRIMARY)
        m_report->Report(QStringLiteral("Last reportable closing ..."), KVREPORT_PRIMARY, KVTAG_MILESTONE, 1);
    // From here the switch no longer hands commands to an object that is being destroyed.
    if (m_switch)
        m_switch->RemoveReceive(this);
    if (GetCentreAccess() == this)
        SetCentreAccess(nullptr);
    if (GetCentreFolders() == this)
        SetCentreFolders(nullptr);

    // The checker's threads announce on the switch: they end before it goes.
    delete m_internetCheck;
    m_internetCheck = nullptr;
    // The cancel manager leaves the switch before the switch goes.
    delete m_canceler;
    m_canceler = nullptr;
    DeleteReport();
    delete m_switch;
    m_switch = nullptr;
    delete m_cpuUsage;
    m_cpuUsage = nullptr;
    m_coreOptions.reset();
    // Comes after the connection checker is deleted, so its threads have ended before the network
    // layer is cleaned up.
    if (const KVNetCleanup cleanup = GetNetCleanup())
        cleanup();
    else
        KVReportSeamError(QStringLiteral("C_KVAppCenter::~C_KVAppCenter() > no net clean-up installed"));
}

// Client "C" and application "A" give "C/A/" below the user's data folder.
QString C_KVAppCenter::DefaultUserPath(const QString& client, const QString& appName)
{
    return GetAllUserAppDataPath() + client + QLatin1Char('/') + appName + QLatin1Char('/');
}

// A folder that the library migration still reports as pending wins over the default, so the
// client goes on with the data where it lies.
QString C_KVAppCenter::UserPathFor(const QString& client, const QString& appName)
{
    const QString pending = C_KVLibraryMigration(client).PendingUserFolder(appName);
    return pending.isEmpty() ? DefaultUserPath(client, appName) : pending;
}

// An empty text, or a path that is not an existing folder, falls back to the folder of the
// program. The result ends with "/", so a file name can be added to it directly.
QString C_KVAppCenter::CoreOptionsFolder(const QString& folder)
{
    QString optionsFolder = folder;
    if (optionsFolder.isEmpty() || !QFileInfo(optionsFolder).isDir())
        optionsFolder = ExecutableFolder();
    return NormalisedFolder(optionsFolder);
}

// The name becomes part of the log file names and of the temporary folder, so changing it moves
// both. Application 15 gives "KVBackup", other numbers "KVUnknown".
QString C_KVAppCenter::InternalNameOf(unsigned char app)
{
    return app == kClientApp ? QStringLiteral("KVBackup") : QStringLiteral("KVUnknown");
}

e_KVinstallType C_KVAppCenter::InstallTypeOf(unsigned char)
{
    return KVINSTALL_SINGLE_PROGRAM;
}

// Takes ownership of options, reads the names, version and addresses from them and hands these to
// the full Init. With null options the texts are empty. The user and application paths go on
// empty, which means default user folder and unchanged application folder.
bool C_KVAppCenter::Init(unsigned long flags, unsigned char app, C_KVCoreOption* options)
{
    m_coreOptions.reset(options);
    C_KVCoreOption* core = m_coreOptions.get();
    auto option = [core](const char* name) { return core ? core->GetString(QLatin1String(name)) : QString(); };

    C_KVServerUrls urls(option("SERVER_URL"));
    const QString login = option("SERVER_LOGIN_URL");
    // The login gate follows SERVER_URL like the others unless the options give it an address of
    // its own.
    if (!login.isEmpty())
        urls.SetDifferentUrl(KVGATE_LOGIN, login);

    SetDravonixID(app, 0);
    return Init(flags, app, option("APP_NAME"), option("CLIENT_NAME"), option("EXE_NAME"), option("VERSION_NUMBER"),
        &urls, option("RELEASE_ID"), InternalNameOf(app), InstallTypeOf(app), option("APP_CLSID"), QString(),
        QString());
}

// The result tells whether the working folders exist, and nothing else: a hook that is not
// installed is reported and the start goes on without that part. The order of the steps matters,
// as the folders need the names, the logs need the folders and debug options, and the settings
// answer needs the switch.
bool C_KVAppCenter::Init(unsigned long flags, unsigned char app, const QString& appName, const QString& client,
    const QString& exeName, const QString& version, const C_KVServerUrls* urls, const QString& releaseID,
    const QString& internalName, e_KVinstallType installType, const QString& clsid, const QString& userPath,
    const QString& appPath)
{
    // Set here too for callers that come straight to this Init; CreateReport passes the resulting
    // ID to the report manager.
    SetDravonixID(app, 0);
    // Settings files are encrypted with the machine key of the core layer.
    if (!KVGetCoreParts())
        KVReportSeamError(QStringLiteral("C_KVAppCenter::Init() > the core layer is not installed"));
    {
        QWriteLocker locker(&m_lock);
        // Has to be set before SetUserPath, which builds the temporary folder from the internal
        // name.
        m_internalName = internalName.isEmpty() ? InternalNameOf(app) : internalName;
        m_clsid = clsid;
    }
    if (!m_coreOptions)
        m_coreOptions = std::make_unique<C_KVCoreOption>(nullptr);
    if (!appPath.isEmpty())
        SetAppPath(appPath);
    {
        QWriteLocker locker(&m_lock);
        m_appName = appName;
        m_client = client;
        m_exeCoreName = exeName;
        m_exeGuiName = exeName;
        m_version = version;
    }
    SetReleaseID(releaseID);

    m_factory.reset(I_KVClientFactory::CreateFactory());
    // A client without a factory of its own gets the generic one, so m_factory can be used below
    // without a test.
    if (!m_factory)
        m_factory = std::make_unique<C_KVGenericFactory>();
    I_KVExternalLogin* externalLogin = m_factory->CreateExternalLogin();
    if (const KVExternalLoginSink sink = GetExternalLoginSink())
        sink(externalLogin);
    else
        KVReportSeamError(QStringLiteral("C_KVAppCenter::Init() > no external login sink installed"));

    m_installType = installType;
    // The default path is made from the client and application names. SetUserPath also sets the
    // log, cache, temporary and recovery folders.
    if (userPath.isEmpty())
        SetUserPath(UserPathFor(client, appName));
    else
        SetUserPath(userPath);
    // SetUserPath has already tried to make these folders through SetTmpPath; this call is the one
    // whose result Init returns.
    const bool folders = CreateWorkingFolders();
    TightenOwnFolders();

    // Read before CreateReport, which takes LogLevel and LogHttpJson from this file. It is a plain
    // key=value file; when it is absent, GetOptions answers with an empty text.
    const QString options = GetAppPath() + QStringLiteral("options.txt");
    if (FileExists(options)) {
        m_debugOptions = std::make_unique<ValueList>(options);
        m_debugOptions->Load(false);
    }

    if (flags & KVCENTER_REPORT)
        CreateReport(GetInternalName());
    // Errors from before the logs existed are written now. Without KVCENTER_REPORT, Log drops them
    // and the terminal line is what remains.
    for (const QString& error : TakeFolderErrors())
        Log(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + error, KVREPORT_ERROR, KVTAG_ERROR, 0);
    // Comes after CreateReport so that the addresses in use can be written to the log.
    SetServerUrls(urls);

    if (flags & KVCENTER_SWITCH) {
        auto* commandSwitch = new C_KVCommandSwitch();
        m_switch = commandSwitch;
        m_switch->AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
        // The answer to the CMD_TOOL_ASK_GETCONF that LoadConf sends; it ends in ReceiveCommand.
        m_switch->RegisterCommandID(CMD_TOOL_RET_GETCONF, this);
    }

    if (flags & KVCENTER_CPU_REGULATION) {
        // One meter does both the regulation and the centre's readings: its values are process-wide.
        m_cpuUsage = new C_KVCPUUsage();
        // When normal_speed reads as true the target comes from cpu_low, otherwise from cpu_high.
        const QString target = GetConf(StrToBool(GetConf(QStringLiteral("normal_speed"))) ? QStringLiteral("cpu_low")
                                                                                          : QStringLiteral("cpu_high"));
        C_KVCPUUsage::SetTimerTick(kCPUTimerTick);
        C_KVCPUUsage::SetTargetPercent(static_cast<quint32>(KVStrToInt(target)));
        C_KVCPUUsage::StartTimer();
    }

    // Made after the switch, which it is given; without KVCENTER_SWITCH it gets a null one. The
    // destructor deletes the two in the opposite order.
    m_canceler = new C_KVCancelManager(m_switch);
    // SetAppPath worked this out in the constructor, when the client and application names were
    // still empty. They are part of the register key, so the answer has to be found again.
    ComputeUpdatePermission();

    I_KVDetectConnexionType* detector = m_factory->CreateDTC();
    if (const KVInternetCheckMaker maker = GetInternetCheckMaker())
        m_internetCheck = maker();
    else
        KVReportSeamError(QStringLiteral("C_KVAppCenter::Init() > no internet check maker installed"));
    // The checker takes the detector; without a checker nothing would hold it, so it is deleted
    // here.
    if (m_internetCheck)
        m_internetCheck->SetDTC(detector);
    else
        delete detector;
    return folders;
}

// Replaces the core program's name given to Init and adds the service texts; the GUI program's
// name stays as it was. It must therefore come after Init, which would overwrite the first of
// them.
void C_KVAppCenter::InitService(
    const QString& exeCoreName, const QString& serviceName, const QString& serviceDescription)
{
    QWriteLocker locker(&m_lock);
    m_exeCoreName = exeCoreName;
    m_serviceName = serviceName;
    m_serviceDescription = serviceDescription;
}

// The one place where the folder getters read. The pointer to member picks the field, and the text
// is copied under the lock, so the caller's copy stays whole if another thread changes the path.
QString C_KVAppCenter::Folder(QString s_Folders::*folder) const
{
    QReadLocker locker(&m_lock);
    return m_folders.*folder;
}

void C_KVAppCenter::SetAppPath(const QString& path)
{
    {
        QWriteLocker locker(&m_lock);
        m_folders.app = NormalisedFolder(path);
        // "/opt/app/" gives "/opt/app/Installer/InstallFiles/".
        m_folders.installer = m_folders.app + QStringLiteral("Installer/") + QStringLiteral("InstallFiles/");
        // The root of the Qt resources built into the program, not a folder on disk.
        m_folders.data = QStringLiteral(":/");
    }
    // Outside the block above, since this reads the path back through m_lock, and QReadWriteLock
    // is not recursive by default.
    ComputeUpdatePermission();
}

// Sets the folders that depend on the user folder in one go: recovery stays inside it, while logs,
// cache and temporary files move to the state and cache folders when it lies in the data folder.
// It ends in SetTmpPath, so it also clears the Backup and Download folders.
void C_KVAppCenter::SetUserPath(const QString& path)
{
    const QString user = NormalisedFolder(path);
    const QString logBase = Companion(user, GetLocalAppStatePath());
    const QString cacheBase = Companion(user, GetLocalAppCachePath());
    {
        QWriteLocker locker(&m_lock);
        m_folders.user = user;
        m_folders.log = logBase + QStringLiteral("Log/");
        m_folders.cache = cacheBase + QStringLiteral("cache/");
        m_folders.recovery = user + QStringLiteral("recover/");
    }
    m_conf.SetFolder(user);
    SetTmpPath(cacheBase + QStringLiteral("Tmp/") + GetInternalName() + QLatin1Char('/'));
    // A launch is the first when there is no config.cfg at the moment the path is set; a file
    // saved later in the run does not change the answer.
    m_firstLaunch.store(!FileExists(user + QStringLiteral("config.cfg")));
}

// Does more than store a path: the Backup folder and the files in Download below the new place are
// deleted, then the working folders are made again. Do not call it while a transfer or a backup
// uses them.
void C_KVAppCenter::SetTmpPath(const QString& path)
{
    QString tmp = NormalisedFolder(path);
    // A temporary folder below the program files is not accepted; the default place for the
    // current user folder is taken instead.
    if (tmp.startsWith(GetProgramFiles(), Qt::CaseInsensitive))
        tmp = Companion(GetUserPath(), GetLocalAppCachePath()) + QStringLiteral("Tmp/") + GetInternalName()
            + QLatin1Char('/');
    const QString backup = tmp + QStringLiteral("Backup/");
    const QString download = tmp + QStringLiteral("Download/");
    {
        QWriteLocker locker(&m_lock);
        m_folders.tmp = tmp;
        m_folders.backup = backup;
        m_folders.download = download;
    }
    DelDirectory(backup);
    // Download is emptied rather than removed; the Backup folder deleted above comes back through
    // CreateWorkingFolders.
    if (DirExists(download))
        DelFilesInDir(download);
    CreateWorkingFolders();
}

void C_KVAppCenter::SetCachePath(const QString& path)
{
    QWriteLocker locker(&m_lock);
    m_folders.cache = path;
}

// Records the path without making the folder, as the two setters below do; CreateWorkingFolders
// makes it. A later SetTmpPath replaces the backup and download paths.
void C_KVAppCenter::SetBackupPath(const QString& path)
{
    QWriteLocker locker(&m_lock);
    m_folders.backup = NormalisedFolder(path);
}

void C_KVAppCenter::SetDownloadPath(const QString& path)
{
    QWriteLocker locker(&m_lock);
    m_folders.download = NormalisedFolder(path);
}

void C_KVAppCenter::SetLogPath(const QString& path)
{
    QWriteLocker locker(&m_lock);
    m_folders.log = NormalisedFolder(path);
}

// Goes through the whole list even after a failure, so one bad path does not keep the others from
// being made. Paths not set yet are skipped. True means that the folders in the list all exist.
bool C_KVAppCenter::CreateWorkingFolders()
{
    const QStringList folders
        = { GetUserPath(), GetTmpPath(), GetBackupPath(), GetLogPath(), GetDownloadPath(), GetCachePath() };
    bool all = true;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        // The call stands left of the &&, so it still runs after a folder was found missing; from
        // then on just the message is left out.
        if (!ForcePrivateDirectory(folder) && all) {
            FolderError(QStringLiteral("C_KVAppCenter::Init() > cannot create the folder ") + folder
                + QStringLiteral(" : ") + QString::fromLocal8Bit(std::strerror(errno)));
        }
        // What counts is that the folder is there, even if ForcePrivateDirectory reported a
        // failure for it.
        all = DirExists(folder) && all;
    }
    return all;
}

namespace {

// The client's folders in the data, cache and state folders, or the user data folder when it lies
// elsewhere.
QStringList OwnFolders(const QString& user)
{
    const QString data = GetAllUserAppDataPath();
    if (!user.startsWith(data) || user.size() <= data.size())
        return { user };
    // Takes the first part below the data folder: "/d/client/app/" with data folder "/d/" gives
    // "client/". The whole client folder is covered, including its other applications.
    const QString client = user.mid(data.size()).section(QLatin1Char('/'), 0, 0) + QLatin1Char('/');
    return { data + client, GetLocalAppCachePath() + client, GetLocalAppStatePath() + client };
}

} // namespace

// What an older install made readable to others becomes the user's alone. A save killed or cut by a
// power loss leaves its temporary file beside the target; a later save of the same target removes
// it, but a target that is never saved again would keep it for good: they go at start too.
void C_KVAppCenter::TightenOwnFolders()
{
    for (const QString& root : OwnFolders(GetUserPath()))
        TightenTree(root, [](const QString& folder) { C_KVDurableFile::RemoveStaleTemporaries(folder); });
}

QString C_KVAppCenter::GetAppPath() const
{
    return Folder(&s_Folders::app);
}
QString C_KVAppCenter::GetUserPath() const
{
    return Folder(&s_Folders::user);
}
QString C_KVAppCenter::GetTmpPath() const
{
    return Folder(&s_Folders::tmp);
}
QString C_KVAppCenter::GetLogPath() const
{
    return Folder(&s_Folders::log);
}
QString C_KVAppCenter::GetDownloadPath() const
{
    return Folder(&s_Folders::download);
}
QString C_KVAppCenter::GetBackupPath() const
{
    return Folder(&s_Folders::backup);
}
QString C_KVAppCenter::GetInstallerPath() const
{
    return Folder(&s_Folders::installer);
}
QString C_KVAppCenter::GetDataPath() const
{
    return Folder(&s_Folders::data);
}
QString C_KVAppCenter::GetCachePath() const
{
    return Folder(&s_Folders::cache);
}
QString C_KVAppCenter::GetRecoveryPath() const
{
    return Folder(&s_Folders::recovery);
}

QString C_KVAppCenter::GetAppName() const
{
    QReadLocker locker(&m_lock);
    return m_appName;
}

QString C_KVAppCenter::GetClient() const
{
    QReadLocker locker(&m_lock);
    return m_client;
}

QString C_KVAppCenter::GetExeCoreName() const
{
    QReadLocker locker(&m_lock);
    return m_exeCoreName;
}

QString C_KVAppCenter::GetExeGuiName() const
{
    QReadLocker locker(&m_lock);
    return m_exeGuiName;
}

QString C_KVAppCenter::GetServiceDescription() const
{
    QReadLocker locker(&m_lock);
    return m_serviceDescription;
}

QString C_KVAppCenter::GetServiceName() const
{
    QReadLocker locker(&m_lock);
    return m_serviceName;
}

QString C_KVAppCenter::GetVersion() const
{
    QReadLocker locker(&m_lock);
    return m_version;
}

QString C_KVAppCenter::GetInternalName() const
{
    QReadLocker locker(&m_lock);
    return m_internalName;
}

// The build time is the moment this source file was compiled. The release ID is the one given to
// SetReleaseID, so it can differ from GetReleaseID(), which prefers the installer's.
QString C_KVAppCenter::GetVersionInfo() const
{
    QReadLocker locker(&m_lock);
    return QStringLiteral("Build = ") + QLatin1String(__DATE__) + QLatin1Char(' ') + QLatin1String(__TIME__)
        + QLatin1Char('\n') + QStringLiteral("Version = ") + m_version + QLatin1Char('\n')
        + QStringLiteral("ReleaseID = ") + m_releaseID + QLatin1Char('\n');
}

long C_KVAppCenter::GetIDDravonix() const
{
    return GetDravonixID();
}

bool C_KVAppCenter::CanContinue(const QString& url)
{
    const KVVersionGate gate = GetVersionGate();
    if (!gate) {
        // Like a gate that cannot be reached, a gate that cannot be asked lets the client run.
        KVReportSeamError(QStringLiteral("C_KVAppCenter::CanContinue() > no version gate installed"));
        return true;
    }
    return gate(url);
}

I_KVCommandSwitch* C_KVAppCenter::GetCmdSwitch() const
{
    return m_switch;
}

I_KVCancelManager* C_KVAppCenter::GetCanceler() const
{
    return m_canceler;
}

I_KVReportManager* C_KVAppCenter::GetReportManager() const
{
    return m_report;
}

I_KVInternetCheckConnexion* C_KVAppCenter::GetInternetCheckConnexion() const
{
    return m_internetCheck;
}

unsigned C_KVAppCenter::GetCPUUsage() const
{
    // The meter of this platform measures nothing: no usage to report.
    return 0;
}

// The tick and the target are process-wide values of C_KVCPUUsage; m_cpuUsage serves here to tell
// whether Init was asked for the regulation. Without it the answer is 0.
unsigned C_KVAppCenter::GetCPUUpdateInterval() const
{
    return m_cpuUsage ? C_KVCPUUsage::GetTimerTick() : 0;
}

unsigned C_KVAppCenter::GetCPUTargetPercent() const
{
    return m_cpuUsage ? C_KVCPUUsage::GetTargetPercent() : 0;
}

void C_KVAppCenter::SetCPUTargetPercent(unsigned percent)
{
    if (m_cpuUsage)
        C_KVCPUUsage::SetTargetPercent(percent);
}

// Reads the installer's state from a system-wide INI file, under a key such as
// "Software/Dravonix/<client>/<application>/update". A missing file or key gives an empty text.
// The client and application names must be set first, or the key points elsewhere.
QString C_KVAppCenter::ReadInRegister(const QString& name) const
{
    // The installer program keeps its state under its own product name, a deployment setting.
    QString product = m_coreOptions ? m_coreOptions->GetString(QStringLiteral("INSTALLER_PRODUCT_NAME")) : QString();
    if (product.isEmpty())
        product = QStringLiteral("KVInstaller");
    QSettings settings(QSettings::IniFormat, QSettings::SystemScope, RegisterOrganisation(), product);
    const QString key = QStringLiteral("Software/Dravonix/") + GetClient() + QLatin1Char('/') + GetAppName()
        + QLatin1Char('/') + name;
    return settings.value(key).toString();
}

// Updates are allowed unless a "noexeupdate" file lies beside the program or the installer's
// "update" value is exactly "no". A missing value allows them.
void C_KVAppCenter::ComputeUpdatePermission()
{
    const bool marker = FileExists(GetAppPath() + QStringLiteral("noexeupdate"));
    m_canUpdate.store(!marker && ReadInRegister(QStringLiteral("update")) != QLatin1String("no"));
}

// The installer's release ID wins over the one from the options. It is read once and kept, even
// when empty, so the first call must come after the names are set. m_registerLock is taken before
// m_lock here; code that holds m_lock must not call this.
QString C_KVAppCenter::GetReleaseID() const
{
    QMutexLocker locker(&m_registerLock);
    if (m_registerReleaseID == QLatin1String("-"))
        m_registerReleaseID = ReadInRegister(QStringLiteral("releaseID_new"));
    if (!m_registerReleaseID.isEmpty())
        return m_registerReleaseID;
    QReadLocker names(&m_lock);
    return m_releaseID;
}

void C_KVAppCenter::SetReleaseID(const QString& releaseID)
{
    QWriteLocker locker(&m_lock);
    m_releaseID = releaseID;
}

// Copies the addresses under the lock and works out the result from the copy, so m_lock is not
// held during GetUrl. Empty until SetServerUrls has stored a set.
QString C_KVAppCenter::GetUrl(e_KVGate gate) const
{
    std::unique_ptr<C_KVServerUrls> urls;
    {
        QReadLocker locker(&m_lock);
        if (!m_urls)
            return QString();
        urls = std::make_unique<C_KVServerUrls>(*m_urls);
    }
    return urls->GetUrl(gate);
}

// Keeps a copy, so the caller's object may go afterwards, as the local one in the short Init does.
// Null leaves the present addresses alone. The installer can move the service to another base,
// which is then put into the address of each gate.
void C_KVAppCenter::SetServerUrls(const C_KVServerUrls* urls)
{
    if (!urls)
        return;
    auto copy = std::make_unique<C_KVServerUrls>(*urls);
    QString moved = ReadInRegister(QStringLiteral("server_data_new"));
    if (!moved.isEmpty()) {
        if (!moved.endsWith(QLatin1Char('/')))
            moved += QLatin1Char('/');
        const QString base = copy->GetBaseUrl();
        for (int gate = 0; gate < C_KVServerUrls::kGateCount; ++gate) {
            const e_KVGate id = static_cast<e_KVGate>(gate);
            QString url = copy->GetStoredUrl(id);
            // With base "old/" and a moved value "new", made "new/" above, "old/ping" becomes
            // "new/ping". An address that does not contain the base, such as a separate login one,
            // stays as it was.
            copy->SetDifferentUrl(id, url.replace(base, moved, Qt::CaseSensitive));
        }
    }
    {
        QWriteLocker locker(&m_lock);
        m_urls = std::move(copy);
    }
    // After the new set is stored, because GetUrl reads it from m_urls.
    if (m_report && m_report->GetReportTypeLevel() >= KVREPORT_PRIMARY)
        for (int gate = 0; gate < C_KVServerUrls::kGateCount; ++gate)
            Log(QLatin1String(kGateLabels[gate]) + GetUrl(static_cast<e_KVGate>(gate)) + QStringLiteral(" @@@"),
                KVREPORT_PRIMARY, KVTAG_GENERAL, 0);
}

// Made at the first request, under a lock so that two threads cannot make two. Without a vault
// layer it returns null and tries again at the next call. The destructor does not delete the
// registry, so pointers to it outlive the centre.
I_KVMetaVaultInfo* C_KVAppCenter::GetMetaVaultInfo()
{
    QMutexLocker locker(&m_metaVaultLock);
    if (!m_metaVaultInfo) {
        if (const KVMetaVaultInfoMaker maker = GetMetaVaultInfoMaker()) {
            m_metaVaultInfo = maker();
            QMutexLocker kept(&g_keptLock);
            // A maker may hand the same registry to a later centre; it is then listed once.
            if (!g_keptRegistries.contains(m_metaVaultInfo))
                g_keptRegistries.append(m_metaVaultInfo);
        } else {
            KVReportSeamError(QStringLiteral("C_KVAppCenter::GetMetaVaultInfo() > no vault layer installed"));
        }
    }
    return m_metaVaultInfo;
}

// Lines above the level of the report are dropped, as are lines that come before CreateReport or
// after DeleteReport.
void C_KVAppCenter::Log(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag) const
{
    if (m_report && m_report->GetReportTypeLevel() >= level)
        m_report->Report(text, level, tag, flag);
}

// Writers are stopped first, then the files go, then the manager that had them plugged in. The
// pointers are set to null, so it can be called again, as CreateReport and the destructor both do;
// deleting an entry that was not opened does nothing.
void C_KVAppCenter::DeleteReport()
{
    if (m_report) {
        // No line may reach a file while the files go.
        RemoveReportSink(m_report);
        m_report->StopFlushing();
    }
    for (C_KVReportFile*& file : m_reportFiles) {
        delete file;
        file = nullptr;
    }
    delete m_report;
    m_report = nullptr;
}

// Replaces earlier logs, if there are any. The log folder, the debug options and the Dravonix ID
// must be set by now.
void C_KVAppCenter::CreateReport(const QString& name)
{
    DeleteReport();
    auto* manager = new C_KVReportManager();
    manager->Init(GetDravonixID());
    const QString base = GetLogPath() + name;
    for (int i = 0; i < kScrambledLogFiles; ++i) {
        const st_LogFile& entry = kLogFiles[i];
        m_reportFiles[i] = new C_KVReportFile(
            base + QLatin1String(entry.suffix), entry.maxLevel, false, entry.tagMask, entry.sizeLimit, entry.scramble);
    }
    m_reportFiles[0]->ExcludeATag(0);
    manager->SetReportTypeLevel(C_KVReportManager::LevelFromOption(GetOptions(QStringLiteral("LogLevel"))));
    for (int i = 0; i < kScrambledLogFiles; ++i)
        manager->PlugReporter(m_reportFiles[i]);
    // Needs exactly "YES" in options.txt. This file is written unscrambled, unlike the others.
    if (GetOptions(QStringLiteral("LogHttpJson")) == QLatin1String("YES")) {
        const st_LogFile& entry = kLogFiles[kScrambledLogFiles];
        m_reportFiles[kScrambledLogFiles] = new C_KVReportFile(
            base + QLatin1String(entry.suffix), entry.maxLevel, false, entry.tagMask, entry.sizeLimit, entry.scramble);
        manager->PlugReporter(m_reportFiles[kScrambledLogFiles]);
    }
    // Stored last, so that Log does not reach a manager whose files are not all plugged in.
    m_report = manager;
}

void C_KVAppCenter::SetConf(const QString& key, const QString& value, e_KVConfType kind)
{
    m_conf.SetConf(key, value, kind);
}

QString C_KVAppCenter::GetConf(const QString& key) const
{
    return m_conf.GetConf(key);
}

QHash<QString, QString> C_KVAppCenter::GetConfByType(e_KVConfType kind) const
{
    return m_conf.GetConfByType(kind);
}

bool C_KVAppCenter::ConfExists(const QString& key) const
{
    return m_conf.ConfExists(key);
}

e_KVConfType C_KVAppCenter::GetConfType(const QString& key) const
{
    return m_conf.GetConfType(key);
}

// The range is checked before the cast, so a number outside KVCONF_KEEP to KVCONF_MEMORY changes
// nothing and gives false.
bool C_KVAppCenter::SetConfValue(const QString& key, const QString& value, int kind)
{
    if (kind < KVCONF_KEEP || kind > KVCONF_MEMORY)
        return false;
    SetConf(key, value, static_cast<e_KVConfType>(kind));
    return true;
}

QString C_KVAppCenter::GetCoreOptionText(const QString& name) const
{
    return m_coreOptions ? m_coreOptions->GetText(name) : QString();
}

// Saves to disk first, then sends the pairs to the service if someone is signed in. The result
// speaks of the local file alone; whether the pairs were sent is not told.
bool C_KVAppCenter::SaveConf(bool force)
{
    const bool saved = m_conf.Save();
    const KVSignedInTest signedIn = GetSignedInTest();
    if (!signedIn) {
        // Nothing is sent without knowing whether someone signed in; the local copy is saved.
        KVReportSeamError(QStringLiteral("C_KVAppCenter::SaveConf() > no signed-in test installed"));
        return saved;
    }
    if (!signedIn())
        return saved;
    // A forced save gives up waiting for the service's copy, for this call and for later ones.
    if (force)
        m_waitServiceCopy.store(false);
    // Until the service's copy was read once, the local copy must not overwrite it.
    if (m_waitServiceCopy.load() || m_closing.load())
        return saved;
    const KVConfPairs pairs = m_conf.TakePairsToSend(force);
    if (pairs.isEmpty())
        return saved;
    C_KVCommand command(CMD_TOOL_ASK_SETCONF);
    for (const auto& pair : pairs) {
        // Key and value take turns as parameters, the same layout that ReceiveCommand reads back.
        command.AddParam(pair.first);
        command.AddParam(pair.second);
    }
    SendIfSwitch(m_switch, command);
    return saved;
}

// With loadOnly the local file is read and nothing else happens. Otherwise the settings are saved
// first, so that changes held in memory are in the file before it is read again, and the service
// is then asked for its copy. The result covers the local file; the service's values come through
// ReceiveCommand.
bool C_KVAppCenter::LoadConf(bool loadOnly)
{
    if (!loadOnly)
        SaveConf(false);
    const bool loaded = m_conf.Load();
    if (!loadOnly) {
        C_KVCommand command(CMD_TOOL_ASK_GETCONF);
        for (const QString& key : m_conf.TakeKeysToAsk())
            command.AddParam(key);
        SendIfSwitch(m_switch, command);
    }
    return loaded;
}

bool C_KVAppCenter::MigrateConf()
{
    return m_conf.Migrate(GetUserPath() + QStringLiteral("config.cfg"));
}

QString C_KVAppCenter::GetOptions(const QString& key) const
{
    if (!m_debugOptions)
        return QString();
    // Afresh: an edit of the file takes effect at the next reading, without a read while it stays.
    m_debugOptions->LoadIfChanged(false);
    return m_debugOptions->Exists(key) ? (*m_debugOptions)[key] : QString();
}

// Takes the service's copy of the settings. m_conf decides what becomes of each pair; this method
// logs the outcome and tells the others on the switch what changed. Null and other commands are
// passed over with the same true result.
bool C_KVAppCenter::ReceiveCommand(I_KVCommand* command)
{
    if (!command || command->GetCommandID() != CMD_TOOL_RET_GETCONF)
        return true;
    // exchange() lets one answer through, even if two come in at once, so the announcement goes
    // out once in the life of the centre.
    if (!m_serverSettingsSeen.exchange(true)) {
        C_KVCommand loaded(CMD_TOOL_SERVER_CONF_LOADED);
        SendIfSwitch(m_switch, loaded);
    }

    KVConfPairs pairs;
    // Parameters 0 and 1 are the first pair, 2 and 3 the second. A last key without a value ends
    // the loop and is dropped: five parameters give two pairs.
    for (unsigned index = 0;; index += 2) {
        QString key;
        QString value;
        if (!command->GetParam(index, &key) || !command->GetParam(index + 1, &value))
            break;
        pairs.append({ key, value });
    }
    QStringList refused;
    KVConfPairs guarded;
    KVConfPairs older;
    const QList<C_KVLocalConfig::s_Applied> applied = m_conf.ApplyServiceCopy(pairs, &refused, &guarded, &older);

    C_KVCommand changed(CMD_TOOL_CONF_CHANGED);
    bool anyChanged = false;
    for (const C_KVLocalConfig::s_Applied& pair : applied) {
        Log(QStringLiteral("Back conf : ") + pair.key + QStringLiteral(" = ") + LoggableValue(pair.key, pair.value),
            KVREPORT_PRIMARY, KVTAG_GENERAL, 0);
        // A value equal to the one already held is logged but not announced, so listeners do not
        // react to settings that stayed the same.
        if (pair.changed) {
            changed.AddParam(pair.key);
            changed.AddParam(pair.value);
            anyChanged = true;
        }
    }
    for (const QString& key : refused)
        Log(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVAppCenter::ReceiveCommand() > setting ")
                + key + QStringLiteral(" not asked from the service: kept"),
            KVREPORT_ERROR, KVTAG_ERROR, 0);
    for (const auto& pair : guarded)
        Log(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVAppCenter::ReceiveCommand() > setting ")
                + pair.first + QStringLiteral(" = \"") + LoggableValue(pair.first, pair.second)
                + QStringLiteral("\" from the service refused: kept \"")
                + LoggableValue(pair.first, m_conf.GetConf(pair.first)) + QStringLiteral("\""),
            KVREPORT_ERROR, KVTAG_ERROR, 0);
    for (const auto& pair : older)
        Log(QStringLiteral("C_KVAppCenter::ReceiveCommand() > setting ") + pair.first + QStringLiteral(" = \"")
                + LoggableValue(pair.first, pair.second)
                + QStringLiteral("\" from the service predates the value sent since: kept \"")
                + LoggableValue(pair.first, m_conf.GetConf(pair.first)) + QStringLiteral("\""),
            KVREPORT_PRIMARY, KVTAG_GENERAL, 0);
    // One command carries all the changed pairs; nothing is sent when there are none.
    if (anyChanged)
        SendIfSwitch(m_switch, changed);
    // From now on SaveConf may send local values, also when this answer held no pairs. It comes
    // after the merge, so a save cannot overwrite the service's copy before it was taken in.
    m_waitServiceCopy.store(false);
    return true;
}
