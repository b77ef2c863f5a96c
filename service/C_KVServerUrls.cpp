/*
 * Builds the address of every service gate from one table of names and paths, and lets a caller
 * replace single entries. The constructor fills the map, SetDifferentUrl() changes it and GetUrl()
 * reads it, except that the download gate is first tested against the connection type and a core
 * option. The static lookups walk the same table.
 */
#include "service/C_KVServerUrls.h"

#include "service/C_KVInternetCheckConnexion.h"
#include "service/KVServiceAccess.h"

#include "foundation/I_KVCentreAccess.h"

namespace {
struct st_Gate {
    e_KVGate gate;
    const char* name;
    const char* path;
};
const st_Gate kGates[] = {
    { KVGATE_VEXGARGATE, "VexgarGate", "gate/vexgargate.php" },
    { KVGATE_DEBUG, "Debug", "gate/debug.php" },
    { KVGATE_UPDATE, "Update", "gate/current.php" },
    { KVGATE_PING, "Ping", "gate/ping.php" },
    { KVGATE_WARDEX, "Wardex", "gate/checkme.php" },
    { KVGATE_DOWNLOAD, "Download", "gate/download.php" },
    { KVGATE_UPLOAD, "Upload", "gate/vexgargate.php" },
    { KVGATE_LOGIN, "Login", "gate/vexgargate.php" },
};
} // namespace

C_KVServerUrls::C_KVServerUrls(const QString& base)
    : m_base(base)
{
    // The table's paths have no leading slash: base "x" becomes "x/", and the ping gate
    // "x/gate/ping.php".
    if (!m_base.endsWith(QLatin1Char('/')))
        m_base += QLatin1Char('/');
    for (const st_Gate& gate : kGates)
        m_urls.insert(gate.gate, m_base + QLatin1String(gate.path));
}

void C_KVServerUrls::SetDifferentUrl(e_KVGate gate, const QString& url)
{
    m_urls[gate] = url;
}

QString C_KVServerUrls::GetUrl(e_KVGate gate)
{
    if (gate == KVGATE_DOWNLOAD) {
        C_KVInternetCheckConnexion* checker = GetInternetCheckConnexion();
        I_KVCentreAccess* centre = GetCentreAccess();
        // Relies on the order of the connection types: each value from KVCONNEXION_MOBILE_2G up
        // counts as mobile. A non-empty option then wins even over a URL given to
        // SetDifferentUrl().
        if (checker && centre && checker->GetCurrentType() >= KVCONNEXION_MOBILE_2G) {
            QString mobile = centre->GetCoreOptionText(QStringLiteral("SERVER_GET_3G_URL"));
            if (!mobile.isEmpty()) {
                if (!mobile.endsWith(QLatin1Char('/')))
                    mobile += QLatin1Char('/');
                return mobile + GatePath(KVGATE_DOWNLOAD);
            }
        }
    }
    return m_urls[gate];
}

QString C_KVServerUrls::GateName(e_KVGate gate)
{
    for (const st_Gate& entry : kGates)
        if (entry.gate == gate)
            return QLatin1String(entry.name);
    return QString();
}

QString C_KVServerUrls::GatePath(e_KVGate gate)
{
    for (const st_Gate& entry : kGates)
        if (entry.gate == gate)
            return QLatin1String(entry.path);
    return QString();
}
