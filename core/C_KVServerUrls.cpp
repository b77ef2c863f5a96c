/*
 * Builds a table of full gate URLs from one base address at construction and answers look-ups from
 * it. SetDifferentUrl() overwrites single entries. GetUrl() reads the table except for the
 * download gate on a mobile connection, where a set core option takes precedence, even over a
 * replaced entry.
 */
#include "core/C_KVServerUrls.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/KVCentreHooks.h"
#include "foundation/I_KVCentreAccess.h"

namespace {
// Empty text becomes "/", so GetUrl() has to test the option for empty before it calls this.
QString WithSlash(const QString& text)
{
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}
} // namespace

C_KVServerUrls::C_KVServerUrls(const QString& base)
    : m_base(WithSlash(base))
{
    // The casts rely on the gates being numbered 0 to kGateCount - 1 without a gap.
    for (int gate = 0; gate < kGateCount; ++gate)
        m_urls.insert(static_cast<e_KVGate>(gate), m_base + GatePath(static_cast<e_KVGate>(gate)));
}

QString C_KVServerUrls::GateName(e_KVGate gate)
{
    // Indexed by the enum's value, so the order must follow e_KVGate: 4 gives "Wardex".
    static const char* const names[kGateCount]
        = { "VexgarGate", "Debug", "Update", "Ping", "Wardex", "Download", "Upload", "Login" };
    return gate >= 0 && gate < kGateCount ? QLatin1String(names[gate]) : QString();
}

QString C_KVServerUrls::GatePath(e_KVGate gate)
{
    switch (gate) {
    case KVGATE_VEXGARGATE:
    case KVGATE_UPLOAD:
    case KVGATE_LOGIN:
        return QStringLiteral("gate/vexgargate.php");
    case KVGATE_DEBUG:
        return QStringLiteral("gate/debug.php");
    case KVGATE_UPDATE:
        return QStringLiteral("gate/current.php");
    case KVGATE_PING:
        return QStringLiteral("gate/ping.php");
    case KVGATE_WARDEX:
        return QStringLiteral("gate/checkme.php");
    case KVGATE_DOWNLOAD:
        return QStringLiteral("gate/download.php");
    }
    return QString();
}

QString C_KVServerUrls::GetUrl(e_KVGate gate) const
{
    if (gate == KVGATE_DOWNLOAD) {
        C_KVAppCenter* centre = GetAppCenter();
        I_KVInternetCheckConnexion* check = centre ? centre->GetInternetCheckConnexion() : GetStandaloneInternetCheck();
        // Relies on the order of e_KVConnexionType: 2G, 3G and roaming (2 to 4) pass, wired and
        // WLAN (0 and 1) do not.
        if (check && check->GetCurrentType() >= KVCONNEXION_MOBILE_2G) {
            QString mobile;
            if (centre) {
                const C_KVCoreOption* options = centre->GetCoreOption();
                mobile = options ? options->GetString(QStringLiteral("SERVER_GET_3G_URL")) : QString();
            } else if (const I_KVCentreAccess* access = GetCentreAccess()) {
                mobile = access->GetCoreOptionText(QStringLiteral("SERVER_GET_3G_URL"));
            }
            // With the option unset, the download gate falls through to its stored URL.
            if (!mobile.isEmpty())
                return WithSlash(mobile) + GatePath(KVGATE_DOWNLOAD);
        }
    }
    return m_urls.value(gate);
}

void C_KVServerUrls::SetDifferentUrl(e_KVGate gate, const QString& url)
{
    m_urls.insert(gate, url);
}
