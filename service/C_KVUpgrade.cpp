/*
 * Keeps the application up to date: a timer thread asks the update gate for its file list, then
 * fetches, checks and stores what differs. run() counts seconds and calls Update(), which has
 * CheckForUpdate() post the request and ReadReply() apply settings and fill the maps of URLs and
 * CRCs. DownloadFiles() then works through copies of those maps and accepts a file once both its
 * CRC and its signature match. The maps are guarded by m_hashLock and the sleeps by m_waitLock.
 * Update() tests m_enabled between its steps so that a stop can end it early, and calls Init()
 * itself when that has not run yet.
 */
#include "service/C_KVUpgrade.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/KVSecretMask.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVToolCRC.h"
#include "foundation/C_KVToolUnGzip.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "foundation/KVSystemInfo.h"
#include "service/C_KVUpdateSignInCommand.h"
#include "service/C_KVUpdateSignature.h"
#include "service/KVServiceAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>

namespace {
const QString kMask = QString::fromLatin1(KVSECRET_MASK);
constexpr int kAttempts = 3;

void Trace(const QString& text, e_KVReportType level = KVREPORT_PRIMARY)
{
    KVReport(text, level, C_KVUpgrade::kTopic, 1);
}

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, C_KVUpgrade::kTopicError, 0);
}

bool Send(I_KVCommand* command)
{
    // Goes through the application's command switch when there is one and otherwise through the
    // service's own sender, so the updater does not depend on an application centre.
    C_KVAppCenter* centre = GetAppCenter();
    I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr;
    if (bus)
        return bus->SendCommand(command);
    return SendServiceCommand(command);
}

QString Crc(const QString& path)
{
    C_KVToolCRC tool;
    return tool.crc32(path, false, false);
}

QString Encoded(const QString& value)
{
    // Keeps a value from breaking up the form body: "a&b" becomes "a%26b" and stays one field.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A file of the reply names a place inside the application folder: relative, without "..".
bool IsInsideFolder(const QString& file)
{
    if (file.isEmpty() || file.startsWith(QLatin1Char('/')) || file.endsWith(QLatin1Char('/')))
        return false;
    // Whole path parts are compared, so "a/../b" is refused while "a..b" passes as an ordinary
    // name.
    const QStringList parts = file.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// Files come from the service: a URL of another scheme (a local file, ...) is not followed.
bool IsWebAddress(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool IsInstallerFile(const QString& file)
{
    return ExtractPath(file).toLower() == QLatin1String("installer/");
}

// The service may set what it keeps for the account; the local-only settings (the stored login,
// the machine identifier, ...) are this computer's own.
bool ServiceMaySet(C_KVAppCenter* centre, const QString& key)
{
    const e_KVConfType kind = centre->GetConfType(key);
    return kind == KVCONF_MIRRORED || kind == KVCONF_FROM_SERVICE;
}
} // namespace

C_KVUpgrade::C_KVUpgrade() = default;

C_KVUpgrade::~C_KVUpgrade()
{
    // Joins the thread before the members it works with are destroyed. Only then is this object
    // taken off the switch, if Init() had put it there.
    Stop();
    C_KVAppCenter* centre = GetAppCenter();
    I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr;
    if (bus && m_registered)
        bus->RemoveReceive(this);
}

void C_KVUpgrade::Stop()
{
    // The period is zeroed and the sleepers are woken before wait() joins the thread. run() leaves
    // its loop on a zero period, so joining first would block until something else cleared it.
    m_period = 0;
    m_enabled = false;
    StopWaits();
    m_net.Cancel_old(1);
    wait();
}

void C_KVUpgrade::StopWaits()
{
    QMutexLocker locker(&m_waitLock);
    // The flag is needed besides the wake-up: a Wait() that starts after the signal would miss it
    // and sleep its full time. It stays set until EnableUpdateThread() clears it.
    m_stopping = true;
    m_waitStop.wakeAll();
}

void C_KVUpgrade::Wait(unsigned long milliseconds)
{
    QMutexLocker locker(&m_waitLock);
    if (!m_stopping)
        m_waitStop.wait(&m_waitLock, milliseconds);
}

QMap<QString, QString> C_KVUpgrade::ExpectedCrcs() const
{
    // The copy is made under the lock, so the caller can iterate over it without holding the lock
    // while ReadReply() adds entries.
    QMutexLocker locker(&m_hashLock);
    return m_expectedCrc;
}

QMap<QString, QString> C_KVUpgrade::Urls() const
{
    QMutexLocker locker(&m_hashLock);
    return m_urls;
}

void C_KVUpgrade::ReadLogin()
{
    C_KVAppCenter* centre = GetAppCenter();
    QString text = centre ? centre->GetConf(QStringLiteral("LoginInfo")) : QString();
    C_KVDataLoginInfo login;
    // A missing or unreadable record leaves the previous login in place.
    if (!text.isEmpty() && login.DeSerialize(text))
        m_login = login;
}

bool C_KVUpgrade::Init()
{
    C_KVAppCenter* centre = GetAppCenter();
    I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr;
    if (bus) {
        C_KVCoreOption* options = centre->GetCoreOption();
        m_manualUpgrade = options && options->GetBool(QStringLiteral("MANUAL_UPGRADE"));
        // exchange() lets the registration happen once, however often Init() is called. The
        // destructor looks at the same flag to undo it.
        if (!m_registered.exchange(true)) {
            bus->AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
            bus->RegisterCommandID(CMD_TOOL_NET_DOWNLOAD_PROGRESS, this);
        }
    }
    m_updateUrl = centre ? centre->GetUrl(KVGATE_UPDATE) : GetServiceUrl(KVGATE_UPDATE);
    m_releaseID = centre ? centre->GetReleaseID() : GetRelease();
    ReadLogin();
    Trace(QStringLiteral(" C_KVUpgrade::C_KVUpgrade() > RELEASE_ID = ") + m_releaseID);
    Trace(QStringLiteral(" C_KVUpgrade::C_KVUpgrade() > URL_UPDATE = ") + m_updateUrl);
    Trace(QStringLiteral(" C_KVUpgrade::C_KVUpgrade() > m_path = ") + installerpath());
    Trace(QStringLiteral(" C_KVUpgrade::C_KVUpgrade() > m_login = ") + m_login.GetLogin());
    ForceDirectory(installerpath());
    m_net.SetReceive(this);
    m_initialised = true;
    return true;
}

void C_KVUpgrade::EnableUpdateThread(bool enable, int minutes, bool checkSoon)
{
    // Minutes become seconds. The value is widened first, because an int product would overflow
    // from 35,791,395 minutes on.
    m_period = static_cast<quint64>(static_cast<qint64>(minutes) * 60);
    m_checkSoon = checkSoon;
    if (enable) {
        {
            QMutexLocker locker(&m_waitLock);
            // Has to be cleared before start(): with the flag left over from a stop, run() would
            // skip its one-second sleep and count ticks at full speed.
            m_stopping = false;
        }
        start();
    } else {
        // Unlike Stop(), this path does not join the thread, which may still be finishing its
        // current step when the call returns.
        m_period = 0;
        m_enabled = false;
        StopWaits();
    }
}

void C_KVUpgrade::ChangeFrequency(int minutes)
{
    m_period = static_cast<quint64>(static_cast<qint64>(minutes) * 60);
}

void C_KVUpgrade::run()
{
    quint64 elapsed = 0;
    // Starts the count 20 seconds short of the period. With 5 minutes the period is 300 and
    // elapsed begins at 280, so the first check comes on the 20th tick.
    if (m_checkSoon)
        elapsed = m_period - 20;
    while (m_period != 0) {
        {
            // The one-second tick, cut short when the updater stops.
            QMutexLocker locker(&m_waitLock);
            if (!m_stopping)
                m_waitStop.wait(&m_waitLock, 1000);
        }
        ++elapsed;
        // The period is read again after the sleep, since a stop may have zeroed it or
        // ChangeFrequency() altered it meanwhile. elapsed does not grow while Update() runs, so
        // the next check comes a full period after this one has ended.
        if (m_period != 0 && elapsed >= m_period) {
            elapsed = 0;
            Update(false);
        }
    }
}

bool C_KVUpgrade::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    // Progress is relayed only in manual mode and while Update() is downloading, so transfers
    // reported on the bus at other times are not shown as an upgrade. Any command other than null
    // is answered with true.
    if (command->GetCommandID() == CMD_TOOL_NET_DOWNLOAD_PROGRESS && m_manualUpgrade && m_downloading) {
        uint64_t received = 0;
        uint64_t total = 0;
        if (command->GetParam(0, &received) && command->GetParam(1, &total)) {
            C_KVCommand relay(CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS);
            relay.AddParam(received);
            relay.AddParam(total);
            Send(&relay);
        }
    }
    return true;
}

bool C_KVUpgrade::Update(bool requireLogin)
{
    if (!m_initialised)
        Init();
    if (!m_enabled || !m_initialised)
        return false;
    if (m_login.GetLogin().isEmpty())
        ReadLogin();
    // Starts as false, so the check goes ahead only if StartUpdateProcess() sets it.
    bool proceed = false;
    StartUpdateProcess(proceed);
    if (!m_enabled || !proceed)
        return false;
    proceed = CheckForUpdate(requireLogin);
    if (!m_enabled)
        return false;
    UpdateBegin(proceed);
    if (!m_enabled)
        return false;
    if (!proceed) {
        KVReport(QStringLiteral("No update..."), KVREPORT_PRIMARY, kTopicState, 0);
        UpdateEnd(false);
        return false;
    }
    KVReport(QStringLiteral("Updating..."), KVREPORT_PRIMARY, kTopicState, 0);
    Trace(QStringLiteral(" C_KVUpgrade::Update() > UPDATE START !"));
    m_downloading = true;
    Trace(QStringLiteral(" C_KVUpgrade::Update() > CMD_ACTION_START_DOWNLOADING_UPGRADE !"));
    if (m_manualUpgrade) {
        C_KVCommand start(CMD_TOOL_DOWNLOAD_START);
        Send(&start);
    }
    bool ok = DownloadFiles();
    // Makes one more pass over the whole list. Copies from the first pass that are still in place
    // with the right CRC and signature are not fetched again.
    if (!ok) {
        ok = DownloadFiles();
        if (!ok)
            Error(QStringLiteral("C_KVUpgrade::Update() > Cannot Update !"));
    }
    m_downloading = false;
    UpdateEnd(ok);
    return ok;
}

bool C_KVUpgrade::CheckForUpdate(bool requireLogin)
{
    // The back-off is in seconds and doubles with each call until it reaches 32. From 1, the first
    // call does not wait and the following ones wait 2, 4, 8, 16 and 32 seconds, then 32 each
    // time. A usable reply sets it to 0, so the call after that does not wait.
    if (m_backOff > 1)
        Wait(static_cast<unsigned long>(m_backOff * 1000));
    if (m_backOff <= 31)
        m_backOff *= 2;
    KVReport(QStringLiteral(" C_KVUpgrade::CheckUpdate()"), KVREPORT_SECONDARY, kTopic, 1);
    if (!m_initialised)
        Init();
    C_KVAppCenter* centre = GetAppCenter();

    QString ticket;
    if (!m_login.GetLogin().isEmpty()) {
        // A ticket already held is reused. Otherwise the sign-in may block for up to
        // kSignInTimeoutMs, and if it fails the request still goes out, just without the ticket
        // field.
        const QString held = C_KVNet::GetVexgarTicket();
        if (!held.isEmpty()) {
            ticket = held;
        } else {
            KVReport(QStringLiteral(" C_KVUpgrade::CheckUpdate() > Login before update"), KVREPORT_PRIMARY, 4, 0);
            C_KVUpdateSignInCommand overBus;
            // m_signIn, when set, replaces the command-bus sign-in. It is a plain pointer that is
            // not deleted here.
            I_KVUpdateSignIn* signIn = m_signIn ? m_signIn : &overBus;
            QString fresh;
            if (signIn->SignInAndWait(m_login, kSignInTimeoutMs, fresh))
                ticket = fresh;
        }
    }
    if (!ticket.isEmpty())
        KVReport(QStringLiteral(" C_KVUpgrade::CheckUpdate() >  ticket is ") + kMask, KVREPORT_PRIMARY, 4, 0);

    QString body
        = QStringLiteral("rel=") + Encoded(m_releaseID) + QStringLiteral("&login=") + Encoded(m_login.GetLogin());
    const C_KVDataBackupInfo* backup = m_login.GetBackupInfo();
    if (backup && !backup->m_name.isEmpty())
        body += QStringLiteral("&backup_name=") + Encoded(backup->m_name);
    // A second text is built alongside the body for the trace, with the mask in place of the
    // ticket.
    QString logged = body;
    if (!ticket.isEmpty()) {
        body += QStringLiteral("&ticket=") + Encoded(ticket);
        logged += QStringLiteral("&ticket=") + kMask;
    }
    Trace(QStringLiteral(" C_KVUpgrade::CheckUpdate() > HTTP : ") + m_updateUrl + QStringLiteral(" post: ") + logged);

    QString reply;
    const e_KVNetResult result
        = m_net.RequestForm(0, m_updateUrl, nullptr, nullptr, QString(), reply, body, false, nullptr);
    bool found = false;
    if (result == KVNET_RETRIES_EXHAUSTED) {
        if (IsInternetConnected(m_updateUrl)) {
            Error(QStringLiteral("C_KVUpgrade::CheckUpdate() Waiting for net connection"));
            // The wait grows from 0 to 2000, 6000 and 14000 ms, with a new request after each. The
            // next value, 30000, is over the limit, so the count is reset and the check gives up.
            m_networkWait = (m_networkWait + 1000) * 2;
            if (m_networkWait <= 15000) {
                Wait(m_networkWait);
                return CheckForUpdate(false);
            }
            m_networkWait = 0;
            Error(QStringLiteral("C_KVUpgrade::CheckUpdate() too long waiting"));
            return false;
        }
        KVReport(
            QStringLiteral(" C_KVUpgrade::CheckUpdate() > No connexion - no update"), KVREPORT_SECONDARY, kTopic, 1);
        return false;
    }
    if (result == KVNET_OK) {
        // An HTML page in place of a file list is dropped before the back-off is cleared, so it
        // does not count as a good reply.
        if (reply.startsWith(QLatin1String("<!DOCTYPE")))
            return false;
        m_backOff = 0;
        ReadReply(reply, found);
        if (centre)
            centre->SaveConf(false);
    }

    if (centre && centre->GetOptions(QStringLiteral("SendLog")) == QLatin1String("YES")) {
        Trace(QStringLiteral(" C_KVUpgrade::CheckUpdate() > upgrade config send_log = 1"));
        centre->SetConf(QStringLiteral("send_log"), QStringLiteral("1"), KVCONF_KEEP);
        centre->SaveConf(false);
    }
    // Settings from the reply are already stored at this point. The tests from here on decide only
    // whether an update follows.
    if (requireLogin && m_login.GetLogin().isEmpty()) {
        Trace(QStringLiteral(" C_KVUpgrade::CheckUpdate() : no login, no update !"));
        return false;
    }
    if (centre && !centre->CanUpdate()) {
        Trace(QStringLiteral(" C_KVUpgrade::CheckUpdate() no update (file or reg)"));
        return false;
    }
    if (!found)
        return false;

    // Proves that the download folder can be written to by creating and removing a scratch file.
    // On failure a state command goes out, so that listeners learn why no download follows.
    const QString folder = installerpath();
    const QString probe = folder + QStringLiteral("tmp.test");
    QFile test(probe);
    const bool opened = test.open(QIODevice::WriteOnly | QIODevice::Truncate);
    test.close();
    if (!opened || !FileExists(probe)) {
        KVReport(QStringLiteral(" C_KVUpgrade::CheckUpdate() > Cannot write file to ") + folder
                + QStringLiteral(" - no update"),
            KVREPORT_SECONDARY, kTopic, 1);
        C_KVCommand state(CMD_TOOL_UPGRADE_STATE);
        state.AddParam(kStateCannotWrite);
        Send(&state);
        return false;
    }
    QFile::remove(probe);
    return true;
}

QList<C_KVUpgrade::s_ReplyLine> C_KVUpgrade::DecodeReply(const QString& reply)
{
    QList<s_ReplyLine> decoded;
    const QStringList lines = Split(reply, QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.startsWith(QLatin1Char('<')))
            continue;
        SupprEndL(line);
        // The number of pieces decides the kind of line: "key=value" is a setting, while
        // "a.bin=$0A1B2C3D=URL=2048" is a file with its CRC, its URL and a size of 2048. The size
        // may be left out and is then 0. A line in one piece is skipped.
        const QStringList pieces = Split(line, QLatin1Char('='));
        s_ReplyLine entry;
        if (pieces.size() == 2) {
            entry.setting = true;
            entry.key = pieces.at(0);
            entry.value = pieces.at(1);
        } else if (pieces.size() >= 3) {
            entry.file = pieces.at(0);
            entry.crc = pieces.at(1);
            entry.url = pieces.at(2);
            entry.hasSize = pieces.size() >= 4;
            entry.size = entry.hasSize ? static_cast<quint64>(KVStrToInt(pieces.at(3))) : 0;
        } else {
            continue;
        }
        decoded.append(entry);
    }
    return decoded;
}

void C_KVUpgrade::ReadReply(const QString& reply, bool& found)
{
    C_KVAppCenter* centre = GetAppCenter();
    for (const s_ReplyLine& line : DecodeReply(reply)) {
        if (line.setting) {
            const QString& key = line.key;
            const QString& value = line.value;
            // A setting has to exist here already and be of a kind the service may set, so a reply
            // can neither create a key nor change a local one.
            if (!centre || !centre->ConfExists(key))
                continue;
            if (!ServiceMaySet(centre, key)) {
                Trace(QStringLiteral(" C_KVUpgrade::CheckUpdate() > upgrade config refused for the local setting ")
                    + key);
                continue;
            }
            KVReport(key + QStringLiteral(" = ") + LoggableValue(key, value), KVREPORT_SECONDARY, 1, 0);
            centre->SetConf(key, value, KVCONF_KEEP);
            Trace(QStringLiteral(" C_KVUpgrade::CheckUpdate() > upgrade config ") + key + QStringLiteral("=")
                + LoggableValue(key, value));
            continue;
        }
        const QString& file = line.file;
        const QString& crc = line.crc;
        const QString& url = line.url;
        KVReport(QStringLiteral(" C_KVUpgrade::CheckUpdate() > check file version FILE=") + file
                + QStringLiteral(" CRC=") + crc,
            KVREPORT_SECONDARY, kTopic, 1);
        // The name is tested before isnewversion(), which joins it to folder paths and opens files
        // by it.
        if (!IsInsideFolder(file)) {
            Error(QStringLiteral("C_KVUpgrade::CheckUpdate() > file outside the application folder ignored: ") + file);
            continue;
        }
        if (!IsWebAddress(url)) {
            Error(QStringLiteral("C_KVUpgrade::CheckUpdate() > file not fetched over http(s) ignored: ") + file);
            continue;
        }
        if (!isnewversion(file, crc))
            continue;
        Trace(QStringLiteral(" C_KVUpgrade::GetFileNamesToDownload() > crc to update FILE=") + file
            + QStringLiteral(" CRC=") + crc + QStringLiteral(" URL=") + url);
        {
            // Both maps are filled under one lock, so they hold the same files. A name that comes
            // again replaces its earlier entry.
            QMutexLocker locker(&m_hashLock);
            m_expectedCrc.insert(file, crc);
            m_urls.insert(file, url);
        }
        m_expectedSize = line.size;
        found = true;
    }
}

bool C_KVUpgrade::isnewversion(const QString& name, const QString& crc)
{
    // The installed copy first, then the copy of an earlier download.
    const QString installed = appath() + name;
    const QString downloaded = installerpath() + name;
    for (const QString& path : { installed, downloaded }) {
        if (!FileExists(path))
            continue;
        // CRCs are compared as text and have to begin with "$". For a file that exists on disk, a
        // CRC in another form means no update. With no copy on disk this test is not reached and
        // the file counts as new.
        if (!crc.startsWith(QLatin1Char('$'))) {
            Error(QStringLiteral("C_KVUpgrade::isnewversion() > Bad Param"));
            return false;
        }
        const QString current = Crc(path);
        Trace(QStringLiteral(" C_KVUpgrade::isnewversion() > check file crc : File=") + name + QStringLiteral(" CRC=")
            + crc + QStringLiteral("current CRC is ") + current);
        // An installed copy that differs does not settle the answer. If the reply gives $B, the
        // installed copy has $A and the downloaded one already has $B, the result is false, as the
        // file has been fetched. Without a downloaded copy the loop ends and the result is true.
        if (path == downloaded)
            return current != crc;
        if (current == crc)
            return false;
    }
    return true;
}

QString C_KVUpgrade::GetFullVersion(const QString& name)
{
    const QString lower = name.toLower();
    const QString marker = QStringLiteral("setup_v_");
    const int at = lower.indexOf(marker);
    if (at < 0)
        return QString();
    // Takes what follows the marker and drops the last four characters as the extension:
    // "Setup_V_2.5.1.exe" has 9 characters after the marker and gives "2.5.1". A rest shorter than
    // four is returned whole, so "setup_v_12" would give "12" too, but "setup_v_123" gives "123".
    const int start = at + marker.size();
    const int rest = lower.size() - start;
    if (rest < 4)
        return lower.mid(start);
    return lower.mid(start, rest - 4);
}

bool C_KVUpgrade::Fetch(const QString& url, const QString& path)
{
    // Makes up to three tries and stops between them once the updater has been disabled.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QByteArray ignored;
        if (m_net.RequestForm(0, url, nullptr, nullptr, path, ignored, QString(), false, nullptr) == KVNET_OK)
            return true;
        if (!m_enabled)
            return false;
    }
    return false;
}

bool C_KVUpgrade::CheckAuthenticity(const QString& url, const QString& path)
{
    // The signature is fetched again with every new copy, so a copy is never judged by an old one.
    const QString signaturePath = C_KVUpdateSignature::SignaturePath(path);
    QFile::remove(signaturePath);
    // Remains the reason when no attempt fetches the signature. Verify() replaces it with its own
    // when a check fails.
    QString why = QStringLiteral("signature not published");
    QByteArray signature;
    bool fetched = false;
    for (int attempt = 0; attempt < kAttempts && !fetched; ++attempt) {
        signature.clear();
        fetched = m_net.RequestForm(0, C_KVUpdateSignature::SignatureUrl(url), nullptr, nullptr, QString(), signature,
                      QString(), false, nullptr)
            == KVNET_OK;
    }
    // The signature covers the uncompressed bytes, so the unpacked file is checked although the
    // signature's address is derived from that of the compressed one.
    bool authentic
        = fetched && C_KVUpdateSignature::Verify(path, signature, C_KVUpdateSignature::ConfiguredKey(), &why);
    if (authentic) {
        // The signature is written only after it has matched. A failed write counts as a failed
        // check, because VerifyFile() and InstallInstallerFile() later need it on disk.
        authentic = C_KVDurableFile::Replace(signaturePath, signature);
        if (!authentic)
            why = QStringLiteral("signature not kept");
    }
    if (!authentic)
        Error(QStringLiteral("C_KVUpgrade::DownloadFiles() > authenticity check failed (") + path
            + QStringLiteral("): ") + why);
    return authentic;
}

bool C_KVUpgrade::InstallInstallerFile(const QString& file, const QString& downloaded)
{
    const QString installed = appath() + file;
    const QString signature = C_KVUpdateSignature::SignaturePath(installed);
    if (FileExists(installed) && !DelFile(installed)) {
        Error(QStringLiteral("C_KVUpgrade::DownloadFiles() Can't delete the installer"));
        return false;
    }
    // Removing the old signature keeps it from lying beside the new program if a later copy fails.
    if (FileExists(signature))
        DelFile(signature);
    // The second call runs only when the first copy has failed, as a single retry.
    bool copied = FileCopy(downloaded, installed) || FileCopy(downloaded, installed);
    // The hand-off checks the installer program against the signature kept beside it.
    copied = copied && FileCopy(C_KVUpdateSignature::SignaturePath(downloaded), signature);
    if (!copied) {
        Error(QStringLiteral("C_KVUpgrade::DownloadFiles() Can't copy the installer"));
        return false;
    }
    // Adds execute rights to those the file already has, so that the program can be started. Other
    // files keep theirs.
    if (ExtractName(file) == QLatin1String("KVInstaller"))
        QFile::setPermissions(installed,
            QFile::permissions(installed) | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup);
    KVReport(QStringLiteral(" FS > C_KVUpgrade::DownloadFiles DelFile : ") + downloaded, KVREPORT_FULL, kTopic, 1);
    // The downloaded pair is deleted only after both copies have succeeded, so a failure above
    // leaves it in the folder.
    DelFile(downloaded);
    DelFile(C_KVUpdateSignature::SignaturePath(downloaded));
    Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles() > kvinstaller.exe copied"));
    return true;
}

bool C_KVUpgrade::DownloadFiles()
{
    const QString folder = installerpath();
    Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles()"));
    KVReport(QStringLiteral(" FS > C_KVUpgrade::DownloadFiles CleanPath : ") + folder, KVREPORT_FULL, kTopic, 1);
    // Clears leftovers of earlier runs. Files named in the current list stay, which lets the test
    // in the loop reuse them.
    CleanPath(folder, false);
    ForceDirectory(folder);

    const QMap<QString, QString> urls = Urls();
    const QMap<QString, QString> crcs = ExpectedCrcs();
    const QString key = C_KVUpdateSignature::ConfiguredKey();
    bool failed = false;
    QString last;
    for (auto it = urls.constBegin(); it != urls.constEnd(); ++it) {
        const QString& file = it.key();
        const QString& url = it.value();
        const QString expected = crcs.value(file);
        const QString downloaded = folder + file;
        // The service delivers gzip data: it is stored under ".gz" and unpacked to the real name,
        // and the CRC and signature are those of the unpacked file.
        const QString compressed = downloaded + QStringLiteral(".gz");
        last = file;
        Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles() > update file ") + file);
        ForceDirectory(ExtractPath(downloaded));

        if (FileExists(downloaded)) {
            Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles() > setup file already exists ") + downloaded);
            const QString current = Crc(downloaded);
            if (current == expected) {
                // A copy left by an earlier call counts only with the signature kept beside it.
                QString why;
                if (C_KVUpdateSignature::VerifyFile(downloaded, key, &why)) {
                    Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles() > local and remote CRC are the same: ")
                        + expected);
                    continue;
                }
                Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles() > kept copy not authentic (") + why
                    + QStringLiteral("), fetched again"));
            } else {
                Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles() > local and remote CRC are different, localCRC: ")
                    + current + QStringLiteral(", remoteCRC: ") + expected);
            }
        }

        m_net.m_downloadTotal = m_expectedSize.load();
        Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles() > download url=") + url + QStringLiteral(" file dest=")
            + compressed);
        if (!Fetch(url, compressed)) {
            Error(QStringLiteral("C_KVUpgrade::DownloadFiles() > request error (") + downloaded + QStringLiteral(")"));
            // One failed file fails the whole pass, but the loop still goes on to the remaining
            // ones.
            failed = true;
            continue;
        }
        Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles() > Load ") + downloaded + QStringLiteral(" ok"));
        if (!FileExists(compressed)) {
            Error(QStringLiteral("C_KVUpgrade::DownloadFiles() > file absent (") + downloaded + QStringLiteral(")"));
            failed = true;
            continue;
        }
        KVReport(QStringLiteral(" C_KVUpgrade::DownloadFiles() > start uncompressing ") + downloaded,
            KVREPORT_SECONDARY, kTopic, 1);
        C_KVToolUnGzip unzip;
        if (!unzip.ungzip(compressed, downloaded, 0, false)) {
            Error(QStringLiteral("C_KVUpgrade::DownloadFiles() > unzip error (") + downloaded + QStringLiteral(")"));
            failed = true;
            continue;
        }
        Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles() > file uncompressed , del ") + downloaded
            + QStringLiteral(".gz and check CRC"));
        DelFile(compressed);

        const QString current = Crc(downloaded);
        // The CRC finds a damaged transfer without a further request. It says nothing about who
        // made the file, which is what the signature check after it is for.
        if (current != expected) {
            Error(QStringLiteral(" C_KVUpgrade::DownloadFiles() > local file CRC :") + current
                + QStringLiteral(" remote file CRC :") + expected);
            failed = true;
            continue;
        }
        Trace(QStringLiteral(" C_KVUpgrade::DownloadFiles() > file ") + downloaded
            + QStringLiteral(".gz uncompressed to ") + downloaded);
        if (!CheckAuthenticity(url, downloaded)) {
            failed = true;
            continue;
        }
        // An installer file is put in place only when nothing before it in this pass has failed.
        // QMap runs in the order of the names, so files sorted after it have not been tried yet.
        if (IsInstallerFile(file) && !failed && !InstallInstallerFile(file, downloaded))
            failed = true;
    }

    if (m_manualUpgrade) {
        C_KVAppCenter* centre = GetAppCenter();
        if (centre) {
            // The version comes from the last name in map order. After a failure an empty text is
            // stored, so the configuration does not name a version whose download is incomplete.
            centre->SetConf(QStringLiteral("UpgradeVersion"), failed ? QString() : GetFullVersion(last), KVCONF_KEEP);
            centre->SaveConf(false);
        }
    }
    if (failed) {
        KVReport(QStringLiteral(" FS > C_KVUpgrade::DownloadFiles DelDirectory : ") + folder, KVREPORT_FULL, kTopic, 1);
        CleanPath(folder, true);
    }
    return !failed;
}

void C_KVUpgrade::CleanPath(const QString& folder, bool onFailure)
{
    C_KVAppCenter* centre = GetAppCenter();
    const bool keep = centre && centre->GetOptions(QStringLiteral("NoDeleteUpdate")) == QLatin1String("YES");
    // With NoDeleteUpdate the cleaning before a download changes nothing, and the one after a
    // failure renames files instead of deleting them.
    if (keep && !onFailure)
        return;
    QDir dir(folder);
    // Lists the files of this folder alone, without entering sub-folders. The list is taken before
    // the loop, so files renamed there are not visited a second time.
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    const QMap<QString, QString> urls = Urls();
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (keep) {
            // Finds the first free number: if "a.gz.err0" exists, "a.gz" becomes "a.gz.err1".
            int n = 0;
            while (QFileInfo::exists(path + QStringLiteral(".err") + QString::number(n)))
                ++n;
            RenameFile(path, path + QStringLiteral(".err") + QString::number(n));
            continue;
        }
        // A verified copy keeps its signature for the installer.
        const QString owner = name.endsWith(QLatin1String(".sig")) ? name.chopped(4) : name;
        // With "a.bin" in the list, "a.bin" and "a.bin.sig" stay, while "a.bin.gz" is deleted.
        if (!urls.contains(name) && !urls.contains(owner))
            DelFile(path);
    }
}
