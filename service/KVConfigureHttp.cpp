/*
 * Sets the HTTP state shared by the whole process from the core options and the stored settings.
 * The values go into static members of C_KVNet and C_KVServer, so ConfigureHttp has to run before
 * the requests that rely on them. Its proxy step comes last, because it may run a connectivity
 * check, which then works with the user agent, limits and certificate settings made before it.
 * Without a centre the stored settings read as "" and the proxy step does nothing.
 */
#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVCookiesManager.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"

namespace {

constexpr unsigned long kTopicGeneral = 1;

QString Option(const char* name)
{
    return GetServiceCoreOption(QLatin1String(name));
}

QString Conf(C_KVAppCenter* centre, const char* key)
{
    return centre ? centre->GetConf(QLatin1String(key)) : QString();
}

// Limits are compared as numbers, not as text: 900 is below 1000, while the text "900" sorts after
// "1000".
quint64 Number(const QString& text)
{
    return static_cast<quint64>(KVStrToInt(text));
}

void Log(const QString& text)
{
    KVReport(text, KVREPORT_PRIMARY, kTopicGeneral);
}

// Whether the service answers through the proxy in force; without an answer the proxy is switched
// off again and the client goes direct.
void KeepProxyOnlyIfOnline(C_KVAppCenter* centre)
{
    I_KVInternetCheckConnexion* checker = centre ? centre->GetInternetCheckConnexion() : nullptr;
    // Without a checker the proxy cannot be tested and stays switched on.
    if (!checker)
        return;
    if (checker->CheckInternetConnexion() == KVCHECK_CONNECTED)
        return;
    // Both the stored switch and the live one are cleared. With only the live one off, the next
    // ConfigureProxy for a user-validated proxy would turn it on again.
    centre->SetConf(QStringLiteral("proxy_enabled"), QStringLiteral("0"), KVCONF_KEEP);
    C_KVNet::m_useProxy = false;
    // Runs the check once more, now over the direct route; its answer is not used here.
    checker->CheckInternetConnexion();
}

void ConfigureUploadLimit(C_KVAppCenter* centre)
{
    const QString bandwidth = Conf(centre, "bandwith");
    // A stored "bandwith" wins. Without one, "normal_speed" brings in the default from the core
    // options, and with neither the limit in C_KVNet is left as it is.
    if (bandwidth.isEmpty()) {
        if (StrToBool(Conf(centre, "normal_speed"))) {
            const QString limit = Option("UPLOAD_BANDWIDTH");
            C_KVNet::SetBandWidthUploadLimit(KVStrToInt(limit));
            // The cap below is compared with the stored "bandwith", not with the live limit, so
            // the default has to be stored before that test.
            if (centre)
                centre->SetConf(QStringLiteral("bandwith"), QString::number(KVStrToInt(limit)), KVCONF_MIRRORED);
        }
    } else {
        C_KVNet::SetBandWidthUploadLimit(KVStrToInt(bandwidth));
    }

    // The service's cap, unless it is pausing uploads (the upload worker handles that).
    const QString overwrite = Conf(centre, "bandwidth_overwrite");
    // The cap can only lower the limit: with "bandwith" at 500, an overwrite of 200 sets 200 and
    // one of 800 changes nothing. A single space counts as no cap, like an empty text.
    if (!overwrite.isEmpty() && overwrite != QLatin1String(" ")
        && Conf(centre, "bandwidth_overwrite_mode") != QLatin1String("pause")
        && Number(overwrite) < Number(Conf(centre, "bandwith")))
        C_KVNet::SetBandWidthUploadLimit(KVStrToInt(overwrite));
}

void ConfigureProxy(C_KVAppCenter* centre)
{
    if (!centre)
        return;
    // A proxy choice validated by the user takes precedence, even when that choice is no proxy;
    // the system's configuration is looked up only without one.
    if (StrToBool(Conf(centre, "proxy_user_validated"))) {
        if (!StrToBool(Conf(centre, "proxy_enabled"))) {
            C_KVNet::m_useProxy = false;
            return;
        }
        C_KVNet::SetProxyConf(Conf(centre, "proxy_address"), Conf(centre, "proxy_port"));
        C_KVNet::SetProxyAuthentify(Conf(centre, "proxy_login"), Conf(centre, "proxy_password"));
        // Switched on only after address and login are set, since the check that follows already
        // goes through the proxy.
        C_KVNet::m_useProxy = true;
        KeepProxyOnlyIfOnline(centre);
        return;
    }

    Log(QStringLiteral("ConfigureHttp() > autoconf proxy"));
    QString address;
    QString port;
    // The proxy found is stored like a user's own, but "proxy_user_validated" is not set here, so
    // a later call looks it up again instead of relying on the stored address.
    if (!C_KVCookiesManager::GetProxyConfig(address, port)) {
        Log(QStringLiteral("ConfigureHttp() > autoconf no proxy"));
        C_KVNet::m_useProxy = false;
        return;
    }
    Log(QStringLiteral("ConfigureHttp() > autoconf proxy ok"));
    centre->SetConf(QStringLiteral("proxy_address"), address, KVCONF_KEEP);
    centre->SetConf(QStringLiteral("proxy_port"), port, KVCONF_KEEP);
    C_KVNet::SetProxyConf(address, port);
    centre->SetConf(QStringLiteral("proxy_enabled"), QStringLiteral("1"), KVCONF_KEEP);
    C_KVNet::m_useProxy = true;
    KeepProxyOnlyIfOnline(centre);
}

} // namespace

void ConfigureHttp()
{
    C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
    const int protocol = static_cast<int>(KVStrToInt(Option("KVVAULTPROTOCOL_KV5")));
    // The default version never drops below 6: an option of 7 gives 7, while 5 or 3 gives 6.
    C_KVServer::SetSessionVersion(protocol > 5 ? protocol : 6, QStringLiteral("default"));
    C_KVServer::SetSessionVersion(3, QStringLiteral("LOGIN"));
    // An absent option keeps the retry limit C_KVServer already has.
    const QString retries = Option("MAX_RETRY_ON503");
    if (!retries.isEmpty())
        C_KVServer::SetMaxRetryOn503(static_cast<short>(KVStrToInt(retries)));

    // The device the build configures (or the core options name) goes with every request.
    C_KVNet::SetVexgarDevice(C_KVNet::GetVexgarDevice());
    C_KVNet::SetSSLVerifyPeer(true);

    C_KVAppCenter* centre = GetAppCenter();
    QString appName = centre ? centre->GetAppName() : QString();
    appName.replace(QLatin1Char('&'), QLatin1Char('n'));
    // For example, client X, language en, version 1.2, release 7 and application "A&B" give
    // "KVBackup-X-en-v1.2-7-AnB-MAC-?-XR".
    C_KVNet::SetUserAgent(QStringLiteral("KVBackup-") + Option("CLIENT_NAME") + QLatin1Char('-') + Option("LANGUAGE")
        + QStringLiteral("-v") + Option("VERSION_NUMBER") + QLatin1Char('-') + Option("RELEASE_ID") + QLatin1Char('-')
        + appName + QStringLiteral("-MAC") + QStringLiteral("-?-XR"));

    ConfigureUploadLimit(centre);

    C_KVNet::SetAuthorithyCertificate(QString());
    C_KVNet::SetPublicCertificate(QString());
    C_KVNet::SetPrivateCertificate(QString());
    C_KVNet::SetResultUtf8(true);

    ConfigureProxy(centre);
}
