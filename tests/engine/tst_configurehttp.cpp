// The HTTP client configuration from the core options and the user settings: protocol versions, the
// User-Agent, the upload limit with the service's override, and the proxy, manual or from the system,
// switched off again when the service cannot be reached through it.
#include "core/I_KVInternetCheckConnexion.h"
#include "core/command/C_KVCommand.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kvrun;

namespace {

// Each test writes core options, creates an application centre over them, stores the settings of
// its case, and only then calls ConfigureHttp(). The outcome is read back from the static state of
// C_KVNet and C_KVServer and from the centre's settings. That static state outlives a centre, so
// the looping tests delete the centre after each case, and the bandwidth test also resets the
// limit before each call.
class ConfigureHttpTest : public EngineRun
{
protected:
    C_KVAppCenter* Centre(const QStringList& options)
    {
        // The options have to be written before the centre is created, so that each case gets a
        // centre started over its own options.
        WriteOptions(options);
        CreateAppCenter(15, 0x27, m_app);
        return GetAppCenter();
    }
    // A loopback port that nothing listens on.
    static QString ClosedPort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero initialisation leaves sin_port at 0, which makes bind() pick a free port;
        // getsockname() then tells which one. As listen() is never called and the socket is
        // closed, a connection there is refused at once instead of timing out.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return QString::number(ntohs(address.sin_port));
    }
};

TEST_F(ConfigureHttpTest, VersionsAndUserAgentComeFromTheCoreOptions)
{
    const struct {
        const char* protocol;
        // "5" gives the same 6 as a missing option, while "8" is taken as it is.
        int version;
    } cases[] = { { nullptr, 6 }, { "5", 6 }, { "8", 8 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol ? c.protocol : "absent");
        QStringList options
            = { kvengine::Option("LANGUAGE", "\"fr_FR\""), kvengine::Option("APP_NAME", "\"K&V & Co\"") };
        if (c.protocol)
            options << kvengine::Option("KVVAULTPROTOCOL_KV5", c.protocol);
        ASSERT_NE(Centre(options), nullptr);
        ConfigureHttp();
        EXPECT_EQ(C_KVServer::GetSessionVersion("init"), 1);
        EXPECT_EQ(C_KVServer::GetSessionVersion("LOGIN"), 3);
        EXPECT_EQ(C_KVServer::GetSessionVersion("default"), c.version);
        // Both ampersands of APP_NAME become "n": "K&V & Co" is sent as "KnV n Co".
        EXPECT_EQ(C_KVNet::GetUserAgent(), QString("KVBackup-KVClient-fr_FR-v1.2.3.4-77-KnV n Co-MAC-?-XR"));
        delete GetAppCenter();
    }
}

TEST_F(ConfigureHttpTest, TheServicesOverrideLowersTheLimitUnlessItPauses)
{
    const struct {
        const char* what;
        const char* bandwidth;
        const char* overwrite;
        const char* mode;
        const char* normalSpeed;
        // The limit in force and the stored setting are checked apart: with 100 stored and an
        // override of 50, the limit is 50 but the setting stays "100". A stored "0" means no limit
        // and reads back as -1.
        qint64 limit;
        const char* storedBandwidth;
    } cases[] = {
        { "a lower override applies", "100", "50", "", "1", 50, "100" },
        { "a pause leaves the user's value", "100", "50", "pause", "1", 100, "100" },
        { "nothing is lower than no limit", "0", "50", "", "1", -1, "0" },
        { "a higher override is ignored", "100", "500", "", "1", 100, "100" },
        { "no value at normal speed takes the core option", nullptr, "", "", "1", 300, "300" },
        { "no value at full speed sets nothing", nullptr, "", "", "0", 77, "<absent>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C_KVAppCenter* centre = Centre({ kvengine::Option("UPLOAD_BANDWIDTH", "300") });
        ASSERT_NE(centre, nullptr);
        if (c.bandwidth)
            centre->SetConf("bandwith", c.bandwidth, KVCONF_MIRRORED);
        centre->SetConf("bandwidth_overwrite", c.overwrite, KVCONF_FROM_SERVICE);
        centre->SetConf("bandwidth_overwrite_mode", c.mode, KVCONF_FROM_SERVICE);
        centre->SetConf("normal_speed", c.normalSpeed, KVCONF_MIRRORED);
        // 77 is no case's computed limit, so reading it back proves that ConfigureHttp() left the
        // limit alone.
        C_KVNet::SetBandWidthUploadLimit(77);
        ConfigureHttp();
        EXPECT_EQ(C_KVNet::GetBandWidthUploadLimit(), c.limit);
        EXPECT_EQ(centre->ConfExists("bandwith") ? centre->GetConf("bandwith") : QString("<absent>"),
            QString(c.storedBandwidth));
        // The last case expects "bandwith" to be absent although earlier ones set it, so no
        // settings may carry over to the next centre.
        centre->DiscardConfOnClose();
        delete centre;
    }
}

TEST_F(ConfigureHttpTest, AProxyThroughWhichTheServiceIsUnreachableIsSwitchedOff)
{
    // A manual proxy the user validated, and one the system announces.
    const QString port = ClosedPort();
    for (const bool manual : { true, false }) {
        SCOPED_TRACE(manual ? "manual" : "system");
        C_KVAppCenter* centre = Centre({});
        ASSERT_NE(centre, nullptr);
        if (manual) {
            centre->SetConf("proxy_user_validated", "1", KVCONF_LOCAL);
            centre->SetConf("proxy_enabled", "1", KVCONF_LOCAL);
            centre->SetConf("proxy_address", "127.0.0.1", KVCONF_LOCAL);
            centre->SetConf("proxy_port", port, KVCONF_LOCAL);
        } else {
            qputenv("https_proxy", ("http://127.0.0.1:" + port).toUtf8());
        }
        ConfigureHttp();
        // Removed right after the call, so that the variable does not reach later tests.
        qunsetenv("https_proxy");
        EXPECT_EQ(C_KVNet::GetProxyConf(), "127.0.0.1:" + port);
        // In the system case the test never set "proxy_enabled", so this "0" was written by
        // ConfigureHttp() itself.
        EXPECT_EQ(centre->GetConf("proxy_enabled"), QString("0"));
        EXPECT_FALSE(C_KVNet::m_useProxy.load());
        EXPECT_EQ(centre->GetConf("proxy_address"), QString("127.0.0.1")) << "the values stay stored";
        // Nothing answers on the closed port, so a connected status can only come from a check
        // that bypassed the proxy.
        EXPECT_EQ(centre->GetInternetCheckConnexion()->GetCurrentStatus(), KVCHECK_CONNECTED)
            << "the second check goes direct";
        centre->DiscardConfOnClose();
        delete centre;
    }
}

TEST_F(ConfigureHttpTest, WithoutAnyProxyNoProxySettingIsWritten)
{
    // A proxy set in the environment of whoever runs the tests would otherwise be picked up as the
    // system's.
    qunsetenv("https_proxy");
    qunsetenv("HTTPS_PROXY");
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    C_KVAppCenter* centre = Centre({});
    ASSERT_NE(centre, nullptr);
    ConfigureHttp();
    // The setting must be absent, not "0": that value is what a proxy switched off leaves behind.
    EXPECT_FALSE(centre->ConfExists("proxy_enabled"));
    EXPECT_FALSE(centre->ConfExists("proxy_address"));
    EXPECT_FALSE(C_KVNet::m_useProxy.load());
}

} // namespace
