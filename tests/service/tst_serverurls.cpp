// The gate list: URLs under the base, a replaced gate, copies, and the mobile download address.
#include "service/C_KVInternetCheckConnexion.h"
#include "core/C_KVServerUrls.h"
#include "service/KVServiceAccess.h"

#include "tests/support/KVTestCentre.h"

#include <gtest/gtest.h>

// Checks how a gate list turns its base address and a gate number into a URL. The base is brought
// to end in a slash and the gate's path is appended, unless that gate was replaced in this list.
// The download gate also depends on state outside the list, namely the connection type found by
// the installed checker and the mobile base in the core options, so its answer can change during
// the life of one list.
TEST(ServerUrls, EveryGateLiesUnderTheBaseWithOrWithoutItsSlash)
{
    // The main, upload and login gates share one path, so only their names tell them apart here.
    const struct {
        e_KVGate gate;
        const char* path;
        const char* name;
    } gates[] = {
        { KVGATE_VEXGARGATE, "gate/vexgargate.php", "VexgarGate" },
        { KVGATE_DEBUG, "gate/debug.php", "Debug" },
        { KVGATE_UPDATE, "gate/current.php", "Update" },
        { KVGATE_PING, "gate/ping.php", "Ping" },
        { KVGATE_WARDEX, "gate/checkme.php", "Wardex" },
        { KVGATE_DOWNLOAD, "gate/download.php", "Download" },
        { KVGATE_UPLOAD, "gate/vexgargate.php", "Upload" },
        { KVGATE_LOGIN, "gate/vexgargate.php", "Login" },
    };
    C_KVServerUrls bare(QStringLiteral("http://127.0.0.1:8711"));
    C_KVServerUrls slashed(QStringLiteral("http://127.0.0.1:8711/"));
    EXPECT_EQ(bare.GetBaseUrl(), QStringLiteral("http://127.0.0.1:8711/"));
    for (const auto& gate : gates) {
        EXPECT_EQ(bare.GetUrl(gate.gate), QStringLiteral("http://127.0.0.1:8711/") + QLatin1String(gate.path));
        EXPECT_EQ(slashed.GetUrl(gate.gate), bare.GetUrl(gate.gate));
        EXPECT_EQ(C_KVServerUrls::GateName(gate.gate), QLatin1String(gate.name));
    }
    // An unknown gate gives an empty string, not the bare base address.
    EXPECT_EQ(bare.GetUrl(static_cast<e_KVGate>(42)), QString());
}

TEST(ServerUrls, ReplacedGateAndIndependentCopies)
{
    C_KVServerUrls urls(QStringLiteral("https://service.example/"));
    // Copied before the replacement, so it must still give the original login address; the ping
    // change further down checks the other direction.
    C_KVServerUrls copy(urls);
    urls.SetDifferentUrl(KVGATE_LOGIN, QStringLiteral("https://login.example/in.php"));
    EXPECT_EQ(urls.GetUrl(KVGATE_LOGIN), QStringLiteral("https://login.example/in.php"));
    EXPECT_EQ(urls.GetUrl(KVGATE_VEXGARGATE), QStringLiteral("https://service.example/gate/vexgargate.php"));
    EXPECT_EQ(urls.GetBaseUrl(), QStringLiteral("https://service.example/"));
    EXPECT_EQ(copy.GetUrl(KVGATE_LOGIN), QStringLiteral("https://service.example/gate/vexgargate.php"));
    copy.SetDifferentUrl(KVGATE_PING, QStringLiteral("x"));
    EXPECT_EQ(urls.GetUrl(KVGATE_PING), QStringLiteral("https://service.example/gate/ping.php"));
}

TEST(ServerUrls, DownloadGateMovesToTheMobileBaseOnMobileConnections)
{
    // Types 2, 3 and 4 use the mobile base, 0 and 1 do not. A mobile base without its slash gets
    // one, and an empty one leaves type 3 on the ordinary base.
    const struct {
        const char* type;
        const char* mobileBase;
        const char* expected;
    } cases[] = {
        { "0", "http://m.example/", "http://s.example/gate/download.php" },
        { "1", "http://m.example/", "http://s.example/gate/download.php" },
        { "2", "http://m.example/", "http://m.example/gate/download.php" },
        { "3", "http://m.example", "http://m.example/gate/download.php" },
        { "4", "http://m.example/", "http://m.example/gate/download.php" },
        { "3", "", "http://s.example/gate/download.php" },
    };
    C_KVTestCentre centre;
    C_KVInternetCheckConnexion checker;
    SetInternetCheckConnexion(&checker);
    C_KVServerUrls urls(QStringLiteral("http://s.example"));
    for (const auto& c : cases) {
        centre.SetDebugOption(QStringLiteral("ConnexionType"), QLatin1String(c.type));
        centre.SetCoreOption(QStringLiteral("SERVER_GET_3G_URL"), QLatin1String(c.mobileBase));
        // Must follow the option changes, as the checker takes up the new connection type in this
        // call.
        checker.CheckConnexionType();
        EXPECT_EQ(urls.GetUrl(KVGATE_DOWNLOAD), QLatin1String(c.expected)) << c.type << " " << c.mobileBase;
        EXPECT_EQ(urls.GetUrl(KVGATE_PING), QStringLiteral("http://s.example/gate/ping.php"));
    }
    // The checker is a local, so its pointer must not stay installed after the test.
    SetInternetCheckConnexion(nullptr);
}
