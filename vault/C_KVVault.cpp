/*
 * Turns listing requests into form posts to the backup service and the replies into containers,
 * and relays transfer progress to the user interface. A listing goes from Req_LIST to the folder
 * or the version branch, both of which post through PostToFile into a temporary file of their own
 * and read the entries from there. Init has to run first, since it registers for progress commands
 * and sets the root path and init folder that the listings use. Progress can arrive while a
 * transfer runs, so the transfer figures are atomics and the root path has its own lock.
 */
#include "vault/C_KVVault.h"

#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/C_KVVersionInfo.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "service/KVServiceAccess.h"
#include "vault/C_KVDataVaultContainer.h"
#include "vault/C_KVVaultFile.h"

#include <QFile>
#include <QMutexLocker>

#include <memory>

unsigned long long C_KVVault::s_tmpIdx = 0;
QMutex C_KVVault::m_tempFileMutex;
std::atomic<unsigned long long> C_KVVault::m_indexLV { 0 };

namespace {
constexpr unsigned long kTopicNetwork = 128;
constexpr unsigned long kTopicError = 2048;
// The remote vault's fixed answers to capabilities 0 to 14.
constexpr uint32_t kCapabilities = 0x7FBB;
constexpr int32_t kLastCapability = 14;
// The listing's 503 waits are cut to a second each.
constexpr unsigned long kListRetryWait = 1;

void Trace(const QString& text, e_KVReportType level = KVREPORT_FULL)
{
    if (KVReportLevel() >= level)
        KVReport(text, level, kTopicNetwork, 1);
}

void Error(const QString& text, e_KVReportType level = KVREPORT_ERROR)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, level, kTopicError);
}

void DeleteListingFile(const QString& path)
{
    if (QFile::exists(path)) {
        Trace(QStringLiteral(" FS > C_KVVault::Req_LIST DelFile : ") + path);
        QFile::remove(path);
    }
}
} // namespace

C_KVVault::C_KVVault()
{
    Trace(QStringLiteral(" C_KVVault::C_KVVault()"));
}

C_KVVault::~C_KVVault()
{
    Trace(QStringLiteral(" C_KVVault::~C_KVVault()"));
    // The cast yields the same base-class pointer that Init registered; the object has several
    // bases, so their addresses can differ.
    if (I_KVCommandSwitch* commandSwitch = GetServiceCommandSwitch())
        commandSwitch->RemoveReceive(static_cast<I_KVCommandReceive*>(this));
}

bool C_KVVault::Init(const I_KVVaultInfo* config)
{
    Trace(QStringLiteral(" C_KVVault::Init()"));
    if (!config || config->GetType() != KVTYPE_VAULT_REMOTE_CONFIG)
        return false;
    if (I_KVCommandSwitch* commandSwitch = GetServiceCommandSwitch()) {
        auto* self = static_cast<I_KVCommandReceive*>(this);
        if (commandSwitch->AddReceive(self, KVSWITCH_PRIORITY_NORMAL))
            commandSwitch->RegisterCommandID(CMD_TOOL_NET_UPLOAD_PROGRESS, self);
        commandSwitch->RegisterCommandID(CMD_TOOL_NET_DOWNLOAD_PROGRESS, self);
    }
    // The type test above is what makes this unchecked cast valid.
    const auto* remote = static_cast<const C_KVVaultRemoteConfig*>(config);
    SetRootPath(remote->GetRoot());
    SetInitDir(remote->GetInitId());
    return true;
}

bool C_KVVault::Shut()
{
    Trace(QStringLiteral(" C_KVVault::Shut()"));
    return true;
}

bool C_KVVault::GetVaultCapability(e_KVVaultCap cap)
{
    // Among bits 0 to 14 of 0x7FBB, only 2 and 6 are clear.
    return KVCapabilityFromMask(kCapabilities, kLastCapability, cap);
}

void C_KVVault::SetRootPath(const QString& root)
{
    QMutexLocker locker(&m_rootLock);
    m_rootPath = root;
}

QString C_KVVault::GetRootPath() const
{
    QMutexLocker locker(&m_rootLock);
    return m_rootPath;
}

void C_KVVault::AddRootToPath(QString& path) const
{
    const QString root = GetRootPath();
    if (root.isEmpty())
        return;
    if (path.startsWith(QLatin1Char('/'))) {
        // Only the leading slash goes, so the root has to end with one of its own: root "/a/"
        // turns "/b/c" into "/a/b/c", while "/a" would give "/ab/c".
        path.replace(0, 1, root);
        return;
    }
    if (!path.isEmpty())
        Error(
            QStringLiteral("C_KVVault::AddRootToPath() > ") + path + QStringLiteral(" is invalid (not starts with /)"),
            KVREPORT_FULL_ERROR);
}

QString C_KVVault::GetATempFileName()
{
    // The counter is a plain integer, so this lock is what keeps two threads from being given the
    // same name.
    QMutexLocker locker(&m_tempFileMutex);
    QString name = tmppath() + QStringLiteral("vaulttmpfile") + QString::number(++s_tmpIdx);
    QFile::remove(name);
    return name;
}

QString C_KVVault::NewListingFileName()
{
    // The atomic increment alone makes the number unique among threads. A file of that name is not
    // removed here, so the listings call DeleteListingFile before they post.
    return tmppath() + QStringLiteral("ListVault") + QString::number(m_indexLV.fetch_add(1));
}

bool C_KVVault::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    // A progress command carries exactly two figures, bytes done and total; one of any other shape
    // is passed on as not consumed.
    if (command->GetNbParam() != 2)
        return true;
    uint64_t done = 0;
    uint64_t total = 0;
    if (!command->GetParam(0, &done) || !command->GetParam(1, &total))
        return true;
    const uint32_t id = command->GetCommandID();
    // Uploads are relayed whatever their transaction, unlike the downloads below, which must
    // belong to this vault.
    if (id == CMD_TOOL_NET_UPLOAD_PROGRESS) {
        C_KVCommand progress(CMD_TOOL_UPLOAD_PROGRESS);
        progress.AddParam(done);
        progress.AddParam(total);
        SendServiceCommand(&progress);
        return false;
    }
    const uint64_t transaction = command->GetTransactionID();
    // Zero stands for no single-request download, hence the test below: without it, a command with
    // transaction 0 would match.
    const uint64_t single = m_transferTransaction;
    if (id == CMD_TOOL_NET_DOWNLOAD_PROGRESS
        && (transaction == OwnTransaction() || (single != 0 && transaction == single))) {
        // Counted against the whole file, not the running block. A report that comes through the
        // switch after its block was saved meets the base of the next block: the figure is kept
        // within the total and never below one already shown.
        const uint64_t whole = m_transferTotal;
        // With a total of 1000, a late report of 400 that meets a base already moved to 400 gives
        // 800; the next true figure of 500 is then sent as 800 instead of stepping back.
        uint64_t figure = qMin(m_transferBase + done, whole);
        uint64_t shown = m_transferShown.load();
        // Raises the shared maximum without a lock. A failed exchange reloads the shown figure, so
        // the loop ends once this figure is stored or another thread has stored one at least as
        // high.
        while (figure > shown && !m_transferShown.compare_exchange_weak(shown, figure)) { }
        // The second cut matters when the shown figure was stored under a larger total than the
        // one read here.
        figure = qMin(qMax(figure, shown), whole);
        C_KVCommand progress(CMD_TOOL_DOWNLOAD_PROGRESS);
        progress.AddParam(figure);
        progress.AddParam(whole);
        SendServiceCommand(&progress);
        return false;
    }
    return true;
}

void C_KVVault::SetTransferTotal(uint64_t total)
{
    // The base is left as it stands, so a download that starts from the first byte needs
    // SetTransferBase(0) as well.
    m_transferTotal = total;
    m_transferShown = 0;
}

void C_KVVault::Cancel(uint64_t transaction)
{
    // The qualified name is required: a plain Cancel would call this override again without end.
    // The same holds for Resume and Pause.
    C_KVServer::Cancel(transaction);
}

void C_KVVault::Resume(uint64_t transaction)
{
    C_KVServer::Resume(transaction);
}

void C_KVVault::Pause(uint64_t transaction)
{
    C_KVServer::Pause(transaction);
}

e_KVNetResult C_KVVault::Req_MOVE(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target)
{
    return Req_COPY(transaction, source, target, true);
}

e_KVNetResult C_KVVault::Req_IS_EMPTY(bool& empty)
{
    // Set before the request, so a failed listing reads as not empty; the result code tells the
    // two cases apart.
    empty = false;
    const std::unique_ptr<C_KVDataFolderInfo> root(C_KVDataUtils::GetRoot(m_vaultID));
    s_KVLISTOptions options;
    // Only the number of entries counts here, so sorting them would be wasted work.
    options.sort = false;
    I_KVDataContainer* listing = nullptr;
    const e_KVNetResult result = Req_LIST(0, root.get(), listing, options);
    const std::unique_ptr<I_KVDataContainer> owned(listing);
    if (result == KVNET_OK && listing)
        empty = listing->Count() == 0;
    return result;
}

long C_KVVault::InitFor(const s_KVLISTOptions& options) const
{
    // An initId of -1 in the options stands for the vault's own init folder; any other value
    // overrides it for this one listing.
    return options.initId == -1 ? static_cast<long>(m_initDir) : static_cast<long>(options.initId);
}

e_KVNetResult C_KVVault::PostToFile(uint64_t transaction, const QList<QString>& params, const QList<QString>& options,
    const QString& replyFile, long init)
{
    QString reply;
    long attempts = 0;
    e_KVNetResult result = KVNET_OK;
    // Retry decides from the result and the attempt count whether to go round again. The last
    // result is returned as it is, so a caller sees the final failure and not the first.
    do {
        result = Req_Http(transaction, params, options, replyFile, QString(), reply, init, true, false);
    } while (Retry(result, kListRetryWait, attempts));
    return result;
}

e_KVNetResult C_KVVault::Req_LIST(
    uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options)
{
    if (!item) {
        Error(QStringLiteral("C_KVVault::Req_LIST() > bad data info"), KVREPORT_FULL_ERROR);
        return KVNET_BAD_PARAMETER;
    }
    if (item->GetType() == KVTYPE_FOLDER)
        return ListFolder(transaction, static_cast<const C_KVDataFolderInfo*>(item), out, options);
    if (item->GetType() == KVTYPE_REMOTE_FILE)
        return ListVersions(transaction, item, out, options);
    Error(QStringLiteral("C_KVVault::Req_LIST() : data is not a remoteFile"));
    return KVNET_BAD_PARAMETER;
}

e_KVNetResult C_KVVault::ListFolder(
    uint64_t transaction, const C_KVDataFolderInfo* folder, I_KVDataContainer*& out, const s_KVLISTOptions& options)
{
    const QString absoluteName = folder->GetAbsoluteName();
    // The root needs a leading slash to replace; an empty path would pass through AddRootToPath
    // unchanged and without an error.
    QString path = absoluteName.isEmpty() ? QStringLiteral("/") : absoluteName;
    AddRootToPath(path);
    Trace(QStringLiteral(" C_KVVault::Req_LIST() > ") + absoluteName, KVREPORT_SECONDARY);

    QString letters;
    if (options.depth != 1)
        letters += QLatin1Char('R');
    if (options.filesOnly)
        letters += QLatin1Char('F');
    if (options.foldersOnly)
        letters += QLatin1Char('D');
    // The fields depend on each other's order. Above LIST version 2, a files-only listing of depth
    // 0 sends "RF", "", "" and "0", whereas depth 1 without a filter sends just the two empty
    // strings.
    QList<QString> listOptions;
    if (!letters.isEmpty())
        listOptions << letters;
    if (GetSessionVersion(QStringLiteral("LIST")) > 2)
        listOptions << QString() << QString();
    if (options.depth != 1)
        listOptions << QString::number(options.depth);

    const QString listingFile = NewListingFileName();
    // The counter starts at 0 in each process, so a file left by an earlier run can bear this
    // name.
    DeleteListingFile(listingFile);
    const e_KVNetResult result
        = PostToFile(transaction, { QStringLiteral("LIST"), path }, listOptions, listingFile, InitFor(options));
    if (result != KVNET_OK) {
        Error(QStringLiteral("C_KVVault::Req_LIST() > Req_Http() failed"));
        out = nullptr;
        return result;
    }
    auto* listing = new C_KVVaultFile(listingFile, false);
    // The reply file lives as long as the listing object, which removes it at its end;
    // ListVersions, in contrast, removes its file itself once read.
    listing->SetDeleteOnDestroy(true);
    if (options.sort)
        listing->Sort(false);
    out = new C_KVDataVaultContainer(listing, folder);
    return KVNET_OK;
}

e_KVNetResult C_KVVault::ListVersions(
    uint64_t transaction, const I_KVDataInfo* file, I_KVDataContainer*& out, const s_KVLISTOptions& options)
{
    Trace(QStringLiteral(" C_KVVault::Req_LIST() > ")
            + static_cast<const C_KVDataRemoteFileInfo*>(file)->GetAbsoluteName(),
        KVREPORT_SECONDARY);
    // The record must already state at least one version, otherwise the service is not asked at
    // all.
    const C_KVVersionInfo* versions = file->GetVersionInfo();
    if (!versions || versions->GetNbVersions() < 1) {
        Error(QStringLiteral("C_KVVault::Req_LIST() > Ask for versions, but no version in datainfo"));
        return KVNET_BAD_PARAMETER;
    }
    const auto* remote = static_cast<const C_KVDataRemoteFileInfo*>(file);
    const QString listingFile = NewListingFileName();
    DeleteListingFile(listingFile);
    const e_KVNetResult result = PostToFile(
        transaction, { QStringLiteral("LSVFILE"), remote->GetServerDirectoryID() }, {}, listingFile, InitFor(options));
    if (result != KVNET_OK) {
        out = nullptr;
        return result;
    }

    QFile listing(listingFile);
    if (!listing.open(QIODevice::ReadOnly)) {
        Error(QStringLiteral("C_KVVault::Req_LIST > cannot open Versions  list"));
        return KVNET_LOCAL_FILE_ERROR;
    }
    auto* container = new C_KVDataContainer(false, true);
    // The version listing has no identity in front: every line is one stored version.
    while (!listing.atEnd()) {
        QString line = QString::fromUtf8(listing.readLine());
        SupprEndL(line);
        const QStringList fields = Split(line, QLatin1Char('|'));
        if (fields.size() < 4) {
            Error(QStringLiteral("C_KVVault::Req_LIST > bad format of line in versions list : ") + line);
            // A malformed line is reported and left out, and the rest of the listing still counts
            // as a success.
            continue;
        }
        // Starting from a clone keeps the file's other details. A line "7|2048|x|y" then sets
        // version 7, size 2048, modification date x and deposit date y.
        std::unique_ptr<I_KVDataInfo> version(file->Clone());
        if (C_KVVersionInfo* info = version->GetVersionInfo())
            info->SetVersionID(static_cast<uint64_t>(KVStrToInt(fields.at(0))));
        static_cast<C_KVDataRemoteFileInfo*>(version.get())->SetDepositDate(fields.at(3));
        version->SetSize(static_cast<uint64_t>(KVStrToInt(fields.at(1))));
        version->SetDateLastModif(fields.at(2));
        container->Add(version.get());
    }
    listing.close();
    // Read whole into the container: the reply file is not needed any more.
    QFile::remove(listingFile);
    out = container;
    return KVNET_OK;
}
