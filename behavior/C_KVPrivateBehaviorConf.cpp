/*
 * Keeps the user's settings in the key and value store and tells the window of them by signals. A
 * SetConf method writes its keys and emits the matching ConfUpdate signal, some of them only when
 * the value changed; AskConf() sends the stored state as a whole, and ReceiveCommand() repeats
 * changes announced by a command. The proxy takes a longer path: a worker tries the new settings
 * on the transport, stores them if they connect or puts the old ones back, then hands the outcome
 * to EndProxy() on this object's thread. The CoreBool() and CoreInt() options supply limits and
 * defaults, while ConfBool() and ConfInt() read what is stored.
 */
#include "behavior/C_KVPrivateBehaviorConf.h"

#include "behavior/KVBehaviorBus.h"
#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/command/C_KVCommand.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVStateLog.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVLoginItems.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVNet.h"

#include <QHash>
#include <QMetaType>

#include <cmath>

namespace {

const char kDateFormat[] = "yyyy-MM-dd hh:mm:ss";
const char kTimeFormat[] = "hh:mm";

// Only one proxy trial at a time may own the transport's proxy settings.
QMutex g_proxyTrial;

// Gives false when the application centre or its options do not exist, so a caller cannot tell a
// missing option source from an option that is off. CoreInt() gives 0 in the same case.
bool CoreBool(const char* name)
{
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    return options && options->GetBool(QLatin1String(name));
}

int CoreInt(const char* name)
{
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    return options ? options->GetInt(QLatin1String(name)) : 0;
}

bool ConfBool(const QString& key)
{
    return StrToBool(kvbehavior::Conf(key));
}

int ConfInt(const QString& key)
{
    return int(KVStrToInt(kvbehavior::Conf(key)));
}

// The text form in which this code writes booleans to the store; ConfBool() reads them back
// through StrToBool().
QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString UploadKey(int type)
{
    return QStringLiteral("upload_type") + QString::number(type);
}

QString ExcludeKey(int day)
{
    return QStringLiteral("exclude_day") + QString::number(day);
}

// The general mobile option allows types 2, 3 and 4 at once; when it is off, each falls back on
// its own option. With only the 3G option on, type 3 is allowed and types 2 and 4 are not. A type
// outside 1 to 4 is allowed.
bool UploadDefault(int type)
{
    const bool mobile = CoreBool("UPLOAD_IN_MOBILE_CONNEXION");
    switch (type) {
    case 1:
        return CoreBool("UPLOAD_IN_WLAN");
    case 2:
        return mobile || CoreBool("UPLOAD_IN_MOBILE_2G_CONNEXION");
    case 3:
        return mobile || CoreBool("UPLOAD_IN_MOBILE_3G_CONNEXION");
    case 4:
        return mobile || CoreBool("UPLOAD_IN_MOBILE_ROAMING_CONNEXION");
    default:
        return true;
    }
}

I_KVInternetCheckConnexion* Checker()
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetInternetCheckConnexion() : nullptr;
}

// Only KVCHECK_CONNECTED counts as success. Without a checker the answer is false, so a proxy
// trial then fails and the old settings return.
bool ProxyConnects()
{
    I_KVInternetCheckConnexion* checker = Checker();
    return checker && checker->CheckInternetConnexion() == KVCHECK_CONNECTED;
}

} // namespace

C_KVPrivateBehaviorConf::C_KVPrivateBehaviorConf()
{
    kvbehavior::Attach(this, { CMD_TOOL_CONF_CHANGED });
    // Qt needs these types registered by name to carry them in signals queued between threads; an
    // unregistered argument type makes Qt drop the queued call with a warning.
    qRegisterMetaType<e_KVRestoreOverwriteType>("e_KVRestoreOverwriteType");
    qRegisterMetaType<e_KVVersionningError>("e_KVVersionningError");
    qRegisterMetaType<e_KVProxyError>("e_KVProxyError");
    qRegisterMetaType<s_KVSSO_Conf>("s_KVSSO_Conf");
}

C_KVPrivateBehaviorConf::~C_KVPrivateBehaviorConf()
{
    kvbehavior::Detach(this);
    // The proxy workers use this object through their captured pointer, so they must have ended
    // before its members are destroyed. A call to EndProxy() still queued by then is dropped by Qt
    // together with its receiver.
    m_workers.JoinAll();
}

void C_KVPrivateBehaviorConf::SetConf_AutoStart(bool on)
{
    const bool registered = AutoStart(on, QString());
    // The wish is stored even when the entry could not be written, and AskConf() tries again with
    // it.
    kvbehavior::SetConf("auto_start", Flag(on), KVCONF_KEEP);
    kvbehavior::SaveConf();
    // The box keeps the state clicked, unless the entry it asked for could not be written.
    if (on && !registered)
        emit ConfUpdate_AutoStart(false);
}

void C_KVPrivateBehaviorConf::SetConf_Speed(bool normal)
{
    const bool old = ConfBool("normal_speed");
    kvbehavior::SetConf("normal_speed", Flag(normal), KVCONF_KEEP);
    kvbehavior::SaveConf();
    if (old != normal)
        emit ConfUpdate_Speed(normal);
}

void C_KVPrivateBehaviorConf::SetConf_Bandwith(int upload, int download)
{
    const int old = ConfInt("bandwith");
    kvbehavior::SetConf("bandwith", QString::number(upload), KVCONF_MIRRORED);
    const QString cap = kvbehavior::Conf("bandwidth_overwrite");
    // A cap counts only if it is neither empty nor a single space, and only outside the "pause"
    // mode.
    const bool overridden = !cap.isEmpty() && cap != QLatin1String(" ")
        && kvbehavior::Conf("bandwidth_overwrite_mode") != QLatin1String("pause");
    if (!overridden || uint64_t(int64_t(upload)) < uint64_t(KVStrToInt(cap)))
        C_KVNet::SetBandWidthUploadLimit(upload);
    kvbehavior::SaveConf();
    if (upload != old) {
        emit ConfUpdate_Bandwith(upload, download);
        if (C_KVStateLog* log = GetStateLog())
            log->SetBandWithSettings(upload);
    }
}

void C_KVPrivateBehaviorConf::SetConf_Purge(int days)
{
    const int oldDays = ConfInt("purge_min_days");
    const bool oldEnabled = ConfBool("purge_enabled");
    // A negative number of days means off. The stored number is then left alone, so it is still
    // there while the purge is disabled.
    if (days < 0) {
        kvbehavior::SetConf("purge_enabled", Flag(false), KVCONF_KEEP);
    } else {
        kvbehavior::SetConf("purge_enabled", Flag(true), KVCONF_KEEP);
        kvbehavior::SetConf("purge_min_days", QString::number(days), KVCONF_KEEP);
    }
    kvbehavior::SaveConf();
    if (days == oldDays && (!oldEnabled || oldDays >= 0))
        return;
    emit ConfUpdate_Purge(days);
    if (C_KVStateLog* log = GetStateLog())
        log->SetPurgeDays(days);
}

void C_KVPrivateBehaviorConf::SetConf_Versionning(bool enabled, int versions)
{
    const int oldVersions = ConfInt("max_versioning");
    const bool oldEnabled = ConfBool("versioning_enable");
    kvbehavior::SetConf("versioning_enable", Flag(enabled), KVCONF_KEEP);
    e_KVVersionningError result = versions < CoreInt("VERSION_MIN") ? KVVERSIONNING_BELOW_MIN : KVVERSIONNING_OK;
    if (versions > CoreInt("VERSION_MAX"))
        result = KVVERSIONNING_ABOVE_MAX;
    else if (enabled)
        kvbehavior::SetConf("max_versioning", QString::number(versions), KVCONF_KEEP);
    kvbehavior::SaveConf();
    // Read back because the number asked for may not have been stored: when versioning is switched
    // off or the number is above the maximum, the earlier one stays, and that is the one the
    // signal carries.
    const int stored = ConfInt("max_versioning");
    if (stored == oldVersions && enabled == oldEnabled)
        return;
    emit ConfUpdate_Versionning(result, enabled, stored);
    if (C_KVStateLog* log = GetStateLog())
        log->SetVersionning(enabled, versions);
}

void C_KVPrivateBehaviorConf::SetConf_VersionningExtension(QStringList extensions)
{
    kvbehavior::SetConf("versioning_extension", Join(extensions, QLatin1Char('|')), KVCONF_KEEP);
    kvbehavior::SaveConf();
}

// Takes a copy of the five stored values, so that a trial can compare with them and put them back
// after the store or the transport has changed.
C_KVPrivateBehaviorConf::s_Proxy C_KVPrivateBehaviorConf::StoredProxy()
{
    s_Proxy stored;
    stored.enabled = ConfBool("proxy_enabled");
    stored.address = kvbehavior::Conf("proxy_address");
    stored.port = kvbehavior::Conf("proxy_port");
    stored.login = kvbehavior::Conf("proxy_login");
    stored.password = kvbehavior::Conf("proxy_password");
    return stored;
}

void C_KVPrivateBehaviorConf::SetConf_Proxy(
    bool enabled, QString address, QString port, QString login, QString password)
{
    kvbehavior::Log(QStringLiteral("C_KVPrivateBehaviorConf::SetConf_Proxy() > ") + Flag(enabled) + QLatin1Char(' ')
        + address + QLatin1Char(':') + port + QLatin1Char(' ') + login + (password.isEmpty() ? "" : " ****"));
    const s_Proxy stored = StoredProxy();
    // Switching off needs no trial. Only the enabled flag changes; address, port and login stay in
    // the store and are sent along so that the window can go on showing them.
    if (!enabled) {
        C_KVNet::m_useProxy = false;
        kvbehavior::SetConf("proxy_enabled", Flag(false), KVCONF_KEEP);
        emit ConfUpdate_Proxy(
            KVPROXY_NOTHING_APPLIED, false, stored.address, stored.port, stored.login, stored.password);
        return;
    }
    e_KVProxyError result = KVPROXY_OK;
    bool number = false;
    // Parsed as a 64-bit number so that 70000 is read properly and then refused by the range test,
    // while text such as "80a" fails the conversion. The tests run in order and the first failure
    // is the one reported; a login without a password is accepted.
    const qlonglong portNumber = port.toLongLong(&number);
    if (address.isEmpty())
        result = KVPROXY_NO_ADDRESS;
    else if (port.isEmpty())
        result = KVPROXY_NO_PORT;
    else if (!number || portNumber < 0 || portNumber > 65535)
        result = KVPROXY_BAD_PORT;
    else if (login.isEmpty() && !password.isEmpty())
        result = KVPROXY_PASSWORD_WITHOUT_LOGIN;
    const s_Proxy wanted { true, address, port, login, password };
    if (result != KVPROXY_OK) {
        // Refused input never reaches the transport, so there is nothing to undo and the answer
        // can be given at once.
        EndProxy(result, stored, wanted);
        return;
    }
    // The trial reaches the service through the new proxy: a worker waits for it, never the interface.
    // It also stores what passed, under the trial's lock, so that the interface never waits for that
    // lock while another trial holds it.
    m_workers.Run([this, stored, wanted] {
        // Runs on the worker. The lock covers the whole sequence of applying, checking, then
        // restoring or storing, because the transport has a single set of proxy settings and a
        // second trial in between would be checked through the wrong proxy.
        e_KVProxyError outcome = KVPROXY_OK;
        {
            QMutexLocker trial(&g_proxyTrial);
            C_KVNet::SetProxyConf(wanted.address, wanted.port);
            C_KVNet::SetProxyAuthentify(wanted.login, wanted.password);
            C_KVNet::m_useProxy = true;
            if (!ProxyConnects()) {
                // Puts back all that the trial changed, including whether a proxy is used at all,
                // so that a refused proxy leaves the transport on the settings held when the
                // change was asked for.
                C_KVNet::SetProxyConf(stored.address, stored.port);
                C_KVNet::SetProxyAuthentify(stored.login, stored.password);
                C_KVNet::m_useProxy = stored.enabled;
                // The last check went through the refused proxy; this one goes through the
                // restored settings.
                if (I_KVInternetCheckConnexion* checker = Checker())
                    checker->CheckInternetConnexion();
                outcome = KVPROXY_CHECK_FAILED;
            } else if (!SameAsStored(stored, wanted)) {
                StoreProxy(wanted);
            }
        }
        // Queued so that EndProxy() and its signals run on this object's thread, not on the
        // worker. The lock is already released here, so a slot that asks for another trial does
        // not hold it up.
        QMetaObject::invokeMethod(
            this, [this, outcome, stored, wanted] { EndProxy(outcome, stored, wanted); }, Qt::QueuedConnection);
    });
}

// The wanted proxy is always an enabled one, so a stored proxy that is switched off never counts
// as the same, even with equal fields: turning it on again is a change and gets stored.
bool C_KVPrivateBehaviorConf::SameAsStored(const s_Proxy& stored, const s_Proxy& wanted)
{
    return stored.enabled && wanted.address == stored.address && wanted.port == stored.port
        && wanted.login == stored.login && wanted.password == stored.password;
}

// Called by the trial with g_proxyTrial held, once the proxy has connected. The lock keeps the
// keys of two trials from mixing in the store.
void C_KVPrivateBehaviorConf::StoreProxy(const s_Proxy& wanted)
{
    kvbehavior::SetConf("proxy_enabled", Flag(true), KVCONF_KEEP);
    kvbehavior::SetConf("proxy_address", wanted.address, KVCONF_KEEP);
    kvbehavior::SetConf("proxy_port", wanted.port, KVCONF_KEEP);
    kvbehavior::SetConf("proxy_login", wanted.login, KVCONF_KEEP);
    kvbehavior::SetConf("proxy_password", wanted.password, KVCONF_KEEP);
    kvbehavior::SetConf("proxy_user_validated", Flag(true), KVCONF_KEEP);
    C_KVNet::SetProxyConf(wanted.address, wanted.port);
    C_KVNet::SetProxyAuthentify(wanted.login, wanted.password);
    C_KVNet::m_useProxy = true;
    kvbehavior::SaveConf();
}

// Reports the outcome and always shows the settings that hold. A failure sends the stored ones
// with its error. If the wanted settings equal the stored ones, KVPROXY_NOTHING_APPLIED follows,
// so a failed check of an unchanged proxy gives two signals, the error first. Success with new
// settings gives one signal, with the new values.
void C_KVPrivateBehaviorConf::EndProxy(e_KVProxyError result, const s_Proxy& stored, const s_Proxy& wanted)
{
    if (result != KVPROXY_OK)
        emit ConfUpdate_Proxy(result, stored.enabled, stored.address, stored.port, stored.login, stored.password);
    if (SameAsStored(stored, wanted)) {
        emit ConfUpdate_Proxy(
            KVPROXY_NOTHING_APPLIED, stored.enabled, stored.address, stored.port, stored.login, stored.password);
        return;
    }
    if (result != KVPROXY_OK)
        return;
    // Stored and applied by the trial.
    emit ConfUpdate_Proxy(KVPROXY_OK, true, wanted.address, wanted.port, wanted.login, wanted.password);
}

void C_KVPrivateBehaviorConf::SetConf_Reporting(bool on)
{
    kvbehavior::SetConf("kvbackup_reporting", Flag(on), KVCONF_MIRRORED);
    kvbehavior::SaveConf();
    emit ConfUpdate_Reporting(on);
}

void C_KVPrivateBehaviorConf::SetConf_Save(bool hidden, bool system)
{
    const bool oldHidden = ConfBool("hidden");
    const bool oldSystem = ConfBool("system");
    // Where the application disables system files, the option is stored as off whatever was asked.
    if (CoreBool("SYSTEM_FILES_DISABLE"))
        system = false;
    kvbehavior::SetConf("hidden", Flag(hidden), KVCONF_KEEP);
    kvbehavior::SetConf("system", Flag(system), KVCONF_KEEP);
    kvbehavior::SaveConf();
    if (hidden != oldHidden || system != oldSystem)
        emit ConfUpdate_Save(hidden, system);
}

void C_KVPrivateBehaviorConf::SetConf_StartBackupTime(QDateTime time)
{
    // An invalid time becomes an empty text in Qt, which AskConf() reads back as an invalid
    // QDateTime. The format stops at seconds, so milliseconds are lost in the store.
    kvbehavior::SetConf("start_backup_time", time.toString(QLatin1String(kDateFormat)), KVCONF_LOCAL);
    kvbehavior::SaveConf();
    emit ConfUpdate_StartBackupTime(time);
}

void C_KVPrivateBehaviorConf::SetConf_ExcludeTime(int day, bool excluded, QTime from, QTime to)
{
    if (day < 1 || day > 7)
        return;
    // Only a range that ends after it starts, within one day, is kept. 09:00 to 17:30 is stored as
    // "09:00-17:30", while 22:00 to 06:00 is stored as "0", the text for a day without exclusion.
    const bool range = excluded && from < to;
    const QString text = range
        ? from.toString(QLatin1String(kTimeFormat)) + QLatin1Char('-') + to.toString(QLatin1String(kTimeFormat))
        : QStringLiteral("0");
    if (text != kvbehavior::Conf(ExcludeKey(day))) {
        kvbehavior::SetConf(ExcludeKey(day), text, KVCONF_MIRRORED);
        kvbehavior::SaveConf();
    }
    // Sent even when nothing was written, so that the window learns when the range it asked for
    // was not kept.
    emit ConfUpdate_ExcludeTime(day, range, from, to);
}

void C_KVPrivateBehaviorConf::SetConf_Restore(
    bool toOrigin, QString path, e_KVRestoreOverwriteType mode, bool mailToOrigin)
{
    kvbehavior::SetConf("restore_origin", Flag(toOrigin), KVCONF_KEEP);
    kvbehavior::SetConf("restore_path", path, KVCONF_KEEP);
    kvbehavior::SetConf("restore_mode", QString::number(int(mode)), KVCONF_KEEP);
    // Files going back to their origin take the mail with them in the store; the separate choice
    // for mail counts only when toOrigin is false.
    kvbehavior::SetConf("restore_mail_to_origin", Flag(toOrigin || mailToOrigin), KVCONF_KEEP);
    kvbehavior::SaveConf();
    emit ConfUpdate_Restore(toOrigin, path, mode, mailToOrigin);
}

void C_KVPrivateBehaviorConf::SetConf_UploadInConnexionType(e_KVNetworkType type, bool allowed)
{
    // The store is compared first, so asking for the state already held writes nothing and sends
    // no signal.
    const QString key = UploadKey(int(type));
    if (ConfBool(key) == allowed)
        return;
    // Saved with the next save of the store.
    kvbehavior::SetConf(key, Flag(allowed), KVCONF_KEEP);
    emit ConfUpdate_UploadInConnexionType(type, allowed);
    if (!allowed)
        if (I_KVInternetCheckConnexion* checker = Checker())
            checker->GetCurrentType();
}

void C_KVPrivateBehaviorConf::SetConf_IconOverlayDisplay(bool show)
{
    kvbehavior::SetConf("icon_overlay", Flag(show), KVCONF_KEEP);
    kvbehavior::SaveConf();
    C_KVCommand overlay(CMD_TOOL_OVERLAY_DISPLAY);
    // The command carries the value read back from the store, not the argument.
    overlay.AddParam(ConfBool("icon_overlay"));
    kvbehavior::Send(overlay);
    emit ConfUpdate_IconOverlayDisplay(show);
}

// Reads the text written by SetConf_ExcludeTime(). Empty text, "0" or anything that does not split
// into exactly two parts at the dash means no exclusion, with both times left invalid.
// "09:00-17:30" gives an excluded range from 09:00 to 17:30.
void C_KVPrivateBehaviorConf::DecodeExcludeTime(const QString& text, bool& excluded, QTime& from, QTime& to)
{
    excluded = false;
    from = QTime();
    to = QTime();
    if (text.isEmpty() || text == QLatin1String("0"))
        return;
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return;
    excluded = true;
    from = QTime::fromString(parts.at(0), QLatin1String(kTimeFormat));
    to = QTime::fromString(parts.at(1), QLatin1String(kTimeFormat));
}

void C_KVPrivateBehaviorConf::AskConf()
{
    // These values are read before the first signal, so a slot that changes a setting while the
    // signals go out does not alter the ones still to be sent. The connection types, the excluded
    // days and the SSO values are read only as they are sent.
    const bool autoStart = ConfBool("auto_start");
    const bool speed = ConfBool("normal_speed");
    const bool versioning = ConfBool("versioning_enable");
    const int versions = ConfInt("max_versioning");
    const QStringList extensions = Split(kvbehavior::Conf("versioning_extension"), QLatin1Char('|'));
    const int bandwidth = ConfInt("bandwith");
    const bool purge = ConfBool("purge_enabled");
    const int days = ConfInt("purge_min_days");
    const bool hidden = ConfBool("hidden");
    const bool system = ConfBool("system");
    const bool reporting = ConfBool("kvbackup_reporting");
    const s_Proxy proxy = StoredProxy();
    const QDateTime start = QDateTime::fromString(kvbehavior::Conf("start_backup_time"), QLatin1String(kDateFormat));
    const bool origin = ConfBool("restore_origin");
    const bool mailToOrigin = ConfBool("restore_mail_to_origin");
    const QString path = kvbehavior::Conf("restore_path");
    const int mode = ConfInt("restore_mode");
    const bool overlay = ConfBool("icon_overlay");

    CheckSSOConf();
    // What the desktop will really start, not only what was asked.
    emit ConfUpdate_AutoStart(AutoStart(autoStart, QString()));
    emit ConfUpdate_Speed(speed);
    emit ConfUpdate_Versionning(KVVERSIONNING_OK, versioning, versions);
    emit ConfUpdate_VersionningExtension(extensions);
    emit ConfUpdate_Bandwith(bandwidth, 0);
    // A disabled purge is shown as -1, the same convention as in SetConf_Purge(): 30 stored days
    // with the purge off are sent as -1, not 30.
    emit ConfUpdate_Purge(purge ? days : -1);
    emit ConfUpdate_Save(hidden, system);
    emit ConfUpdate_Reporting(reporting);
    emit ConfUpdate_StartBackupTime(start);
    emit ConfUpdate_Proxy(KVPROXY_OK, proxy.enabled, proxy.address, proxy.port, proxy.login, proxy.password);
    emit ConfUpdate_Restore(origin, path, e_KVRestoreOverwriteType(mode), mailToOrigin);
    // Wired connections are always allowed; the others as stored, so that a dialog shows what holds.
    emit ConfUpdate_UploadInConnexionType(KVNETTYPE_WIRED, true);
    // This loop and the similar ones below count on the network types having consecutive values up
    // to KVNETTYPE_ROAMING.
    for (int type = KVNETTYPE_WIFI; type <= KVNETTYPE_ROAMING; ++type)
        emit ConfUpdate_UploadInConnexionType(e_KVNetworkType(type), ConfBool(UploadKey(type)));
    emit ConfUpdate_IconOverlayDisplay(overlay);
    for (int day = 1; day <= 7; ++day) {
        bool excluded = false;
        QTime from, to;
        DecodeExcludeTime(kvbehavior::Conf(ExcludeKey(day)), excluded, from, to);
        emit ConfUpdate_ExcludeTime(day, excluded, from, to);
    }
}

// With VERSIONNING_BY_BACK on, the stored number is itself the default, so a reset to the defaults
// leaves it as it is. Otherwise the default comes from the application's options.
int C_KVPrivateBehaviorConf::VersionsDefault() const
{
    return CoreBool("VERSIONNING_BY_BACK") ? ConfInt("max_versioning") : CoreInt("VERSION_DEFAULT");
}

// Resets the store and then shows the result. The proxy, the restore choices, the start time and
// the list of versioning extensions are not touched.
void C_KVPrivateBehaviorConf::SetConf_ToDefault()
{
    const bool versioning = CoreBool("VERSION_ENABLE");
    const int versions = VersionsDefault();
    const int bandwidth = CoreInt("UPLOAD_BANDWIDTH");
    const int days = CoreInt("PURGE_MIN_DAYS");
    const bool hidden = CoreBool("SHOW_HIDDEN");
    const bool overlay = CoreBool("ICON_OVERLAY_DISPLAY");
    kvbehavior::SetConf("auto_start", Flag(true), KVCONF_KEEP);
    kvbehavior::SetConf("normal_speed", Flag(true), KVCONF_KEEP);
    kvbehavior::SetConf("versioning_enable", Flag(versioning), KVCONF_KEEP);
    kvbehavior::SetConf("max_versioning", QString::number(versions), KVCONF_KEEP);
    kvbehavior::SetConf("bandwith", QString::number(bandwidth), KVCONF_KEEP);
    kvbehavior::SetConf("purge_min_days", QString::number(days), KVCONF_KEEP);
    kvbehavior::SetConf("purge_enabled", Flag(true), KVCONF_KEEP);
    kvbehavior::SetConf("hidden", Flag(hidden), KVCONF_KEEP);
    kvbehavior::SetConf("system", Flag(false), KVCONF_KEEP);
    kvbehavior::SetConf("kvbackup_reporting", Flag(true), KVCONF_KEEP);
    for (int type = 0; type <= KVNETTYPE_ROAMING; ++type)
        kvbehavior::SetConf(UploadKey(type), Flag(UploadDefault(type)), KVCONF_KEEP);
    kvbehavior::SetConf("icon_overlay", Flag(overlay), KVCONF_KEEP);
    for (int day = 1; day <= 7; ++day) {
        kvbehavior::SetConf(ExcludeKey(day), QStringLiteral("0"), KVCONF_MIRRORED);
        emit ConfUpdate_ExcludeTime(day, false, QTime(), QTime());
    }
    kvbehavior::SaveConf();
    // Registers the login entry as well, and shows whether that worked.
    emit ConfUpdate_AutoStart(AutoStart(true, QString()));
    emit ConfUpdate_Speed(true);
    emit ConfUpdate_Versionning(KVVERSIONNING_OK, versioning, versions);
    emit ConfUpdate_Bandwith(bandwidth, 0);
    emit ConfUpdate_Purge(days);
    emit ConfUpdate_Save(hidden, false);
    emit ConfUpdate_Reporting(true);
    emit ConfUpdate_UploadInConnexionType(KVNETTYPE_WIFI, CoreBool("UPLOAD_IN_WLAN"));
    for (int type = KVNETTYPE_2G; type <= KVNETTYPE_ROAMING; ++type)
        emit ConfUpdate_UploadInConnexionType(e_KVNetworkType(type), CoreBool("UPLOAD_IN_MOBILE_CONNEXION"));
    emit ConfUpdate_IconOverlayDisplay(overlay);
}

// Like the other AskConf_Default methods below, this only sends the default to the window: nothing
// is stored, registered or applied until the matching SetConf method is called.
void C_KVPrivateBehaviorConf::AskConf_DefaultAutoStart()
{
    emit ConfUpdate_AutoStart(true);
}

void C_KVPrivateBehaviorConf::AskConf_DefaultSpeed()
{
    emit ConfUpdate_Speed(true);
}

void C_KVPrivateBehaviorConf::AskConf_DefaultBandwith()
{
    emit ConfUpdate_Bandwith(CoreInt("UPLOAD_BANDWIDTH"), 0);
}

void C_KVPrivateBehaviorConf::AskConf_DefaultPurge()
{
    emit ConfUpdate_Purge(CoreInt("PURGE_MIN_DAYS"));
}

void C_KVPrivateBehaviorConf::AskConf_DefaultVersionning()
{
    emit ConfUpdate_Versionning(KVVERSIONNING_OK, CoreBool("VERSION_ENABLE"), VersionsDefault());
}

void C_KVPrivateBehaviorConf::AskConf_DefaultProxy()
{
    emit ConfUpdate_Proxy(KVPROXY_OK, false, QString(), QString(), QString(), QString());
}

void C_KVPrivateBehaviorConf::AskConf_DefaultReporting()
{
    emit ConfUpdate_Reporting(true);
}

void C_KVPrivateBehaviorConf::AskConf_DefaultSave()
{
    emit ConfUpdate_Save(CoreBool("SHOW_HIDDEN"), false);
}

void C_KVPrivateBehaviorConf::AskConf_DefaultExcludeTime()
{
    for (int day = 1; day <= 7; ++day)
        emit ConfUpdate_ExcludeTime(day, false, QTime(), QTime());
}

void C_KVPrivateBehaviorConf::AskConf_DefaultRestore()
{
    // Both flags are on, in line with SetConf_Restore(), which stores the mail flag as on whenever
    // files go back to their origin. The path is therefore empty.
    emit ConfUpdate_Restore(true, QString(), KVRESTORE_OVERWRITE, true);
}

void C_KVPrivateBehaviorConf::AskConf_DefaultUploadInConnexionType()
{
    emit ConfUpdate_UploadInConnexionType(KVNETTYPE_WIFI, CoreBool("UPLOAD_IN_WLAN"));
    for (int type = KVNETTYPE_2G; type <= KVNETTYPE_ROAMING; ++type)
        emit ConfUpdate_UploadInConnexionType(e_KVNetworkType(type), CoreBool("UPLOAD_IN_MOBILE_CONNEXION"));
}

void C_KVPrivateBehaviorConf::AskConf_DefaultIconOverlayDisplay()
{
    emit ConfUpdate_IconOverlayDisplay(CoreBool("ICON_OVERLAY_DISPLAY"));
}

void C_KVPrivateBehaviorConf::CheckSSOConf()
{
    s_KVSSO_Conf conf;
    // The settings are editable for the user type "admin" in any letter case, or when sso_user_spr
    // holds something other than "0".
    conf.editable = kvbehavior::Conf("sso_user_type").compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0
        || (!kvbehavior::Conf("sso_user_spr").isEmpty() && kvbehavior::Conf("sso_user_spr") != QLatin1String("0"));
    const long long given = KVStrToInt(kvbehavior::Conf("sso_bandwidth"));
    // The two factors together make 0.128, and the result is cut to a whole number: 1100 gives
    // 140.8, sent as 140. Zero or a negative value gives 0.
    double x = double(given > 0 ? given : 0) * 1.024 * 0.125;
    if (x > 0)
        x = std::max(x, 1.0);
    conf.bandwidth = int32_t(std::trunc(x));
    emit ConfUpdate_SSO(conf);
}

// Used when a notice names either purge key. Both values come from the store, not from the notice,
// so the store must already hold the new ones when the notice arrives.
void C_KVPrivateBehaviorConf::EmitPurgeFromStore()
{
    const int days = ConfBool("purge_enabled") ? ConfInt("purge_min_days") : -1;
    emit ConfUpdate_Purge(days);
    if (C_KVStateLog* log = GetStateLog())
        log->SetPurgeDays(days);
}

bool C_KVPrivateBehaviorConf::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    if (command->GetCommandID() != CMD_TOOL_CONF_CHANGED)
        return true;
    QHash<QString, QString> pairs;
    QString key, value;
    // The parameters alternate between key and value. Reading stops at the first missing one, so a
    // last key without a value is ignored, and a key given twice keeps its later value. With
    // "hidden", "1", "system", "0" the loop reads at 0 and 2 and stops at 4.
    for (unsigned index = 0; command->GetParam(index, &key) && command->GetParam(index + 1, &value); index += 2)
        pairs.insert(key, value);
    const auto has = [&](const char* name) { return pairs.contains(QLatin1String(name)); };
    // The notice's value, else the stored one.
    const auto text
        = [&](const QString& name) { return pairs.contains(name) ? pairs.value(name) : kvbehavior::Conf(name); };
    const auto flag = [&](const char* name) { return StrToBool(text(QLatin1String(name))); };
    const auto number = [&](const char* name) { return int(KVStrToInt(text(QLatin1String(name)))); };

    // From here on nothing is written to the store: each block passes on a change already made
    // elsewhere, and only for the keys named in the notice.
    if (has("auto_start"))
        emit ConfUpdate_AutoStart(AutoStart(flag("auto_start"), QString()));
    if (has("normal_speed"))
        emit ConfUpdate_Speed(flag("normal_speed"));
    if (has("bandwith")) {
        emit ConfUpdate_Bandwith(number("bandwith"), 0);
        if (C_KVStateLog* log = GetStateLog())
            log->SetBandWithSettings(number("bandwith"));
    }
    if (has("purge_min_days") || has("purge_enabled"))
        EmitPurgeFromStore();
    // Starts at 0, unlike the loop in AskConf(), so a change to the first type's key is passed on
    // as well.
    for (int type = 0; type <= KVNETTYPE_ROAMING; ++type)
        if (pairs.contains(UploadKey(type)))
            emit ConfUpdate_UploadInConnexionType(e_KVNetworkType(type), StrToBool(pairs.value(UploadKey(type))));
    if (has("icon_overlay"))
        emit ConfUpdate_IconOverlayDisplay(flag("icon_overlay"));
    for (int day = 1; day <= 7; ++day) {
        if (!pairs.contains(ExcludeKey(day)))
            continue;
        bool excluded = false;
        QTime from, to;
        DecodeExcludeTime(pairs.value(ExcludeKey(day)), excluded, from, to);
        emit ConfUpdate_ExcludeTime(day, excluded, from, to);
    }
    if (has("kvbackup_reporting"))
        emit ConfUpdate_Reporting(flag("kvbackup_reporting"));
    if (has("versioning_extension"))
        emit ConfUpdate_VersionningExtension(Split(pairs.value("versioning_extension"), QLatin1Char('|')));
    if (has("versioning_enable") || has("max_versioning")) {
        if (C_KVStateLog* log = GetStateLog())
            log->SetVersionning(flag("versioning_enable"), number("max_versioning"));
        emit ConfUpdate_Versionning(KVVERSIONNING_OK, flag("versioning_enable"), number("max_versioning"));
    }
    if (has("hidden") || has("system"))
        emit ConfUpdate_Save(flag("hidden"), flag("system"));
    if (has("restore_origin") || has("restore_path") || has("restore_mode") || has("restore_mail_to_origin"))
        emit ConfUpdate_Restore(flag("restore_origin"), text(QStringLiteral("restore_path")),
            e_KVRestoreOverwriteType(number("restore_mode")), flag("restore_mail_to_origin"));
    // CheckSSOConf() reads all its values from the store, so the notice only decides whether to
    // call it.
    if (has("sso_bandwidth") || has("sso_user_type") || has("sso_user_spr"))
        CheckSSOConf();
    return true;
}

void C_KVPrivateBehaviorConf::UIConnected()
{
    // A window that has just connected knows none of the settings, so it is sent all of them.
    AskConf();
    kvbehavior::Log(QStringLiteral("C_KVPrivateBehaviorConf::UIConnected()"));
}
