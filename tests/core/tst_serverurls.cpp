/*
 * Checks how C_KVServerUrls builds the address of each gate from one base address, and how a
 * single gate can be moved elsewhere. The first test runs one table against a base with and
 * without a final slash. The second changes an original and its copy in turn. No centre is
 * created, so the results depend on these objects alone.
 */
#include "core/C_KVServerUrls.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerUrlsTest, EveryGateLiesUnderTheBaseWithOneSlash)
{
    const struct {
        e_KVGate gate;
        const char* name;
        const char* path;
    } gates[] = {
        { KVGATE_VEXGARGATE, "VexgarGate", "gate/vexgargate.php" },
        { KVGATE_DEBUG, "Debug", "gate/debug.php" },
        { KVGATE_UPDATE, "Update", "gate/current.php" },
        { KVGATE_PING, "Ping", "gate/ping.php" },
        { KVGATE_WARDEX, "Wardex", "gate/checkme.php" },
        { KVGATE_DOWNLOAD, "Download", "gate/download.php" },
        { KVGATE_UPLOAD, "Upload", "gate/vexgargate.php" },
        { KVGATE_LOGIN, "Login", "gate/vexgargate.php" },
    };
    // The same base with and without the final slash: both must give one slash before "gate",
    // neither none nor two.
    const C_KVServerUrls bare("https://svc.example/kv");
    const C_KVServerUrls slashed("https://svc.example/kv/");
    EXPECT_EQ(bare.GetBaseUrl(), QString("https://svc.example/kv/"));
    EXPECT_EQ(slashed.GetBaseUrl(), bare.GetBaseUrl());
    for (const auto& g : gates) {
        EXPECT_EQ(bare.GetUrl(g.gate), "https://svc.example/kv/" + QString(g.path)) << g.gate;
        EXPECT_EQ(slashed.GetUrl(g.gate), bare.GetUrl(g.gate)) << g.gate;
        EXPECT_EQ(C_KVServerUrls::GateName(g.gate), QString(g.name));
    }
    // Without a centre there is no connection type: the download gate is its own.
    EXPECT_EQ(bare.GetUrl(KVGATE_DOWNLOAD), QString("https://svc.example/kv/gate/download.php"));
    // A value beyond the gates in the table gives an empty address.
    EXPECT_EQ(bare.GetUrl(static_cast<e_KVGate>(8)), QString());
}

TEST(ServerUrlsTest, AMovedGateAndACopyAreIndependent)
{
    C_KVServerUrls urls("http://a.example/");
    urls.SetDifferentUrl(KVGATE_LOGIN, "https://login.example/x");
    EXPECT_EQ(urls.GetUrl(KVGATE_LOGIN), QString("https://login.example/x"));
    EXPECT_EQ(urls.GetUrl(KVGATE_VEXGARGATE), QString("http://a.example/gate/vexgargate.php"));
    EXPECT_EQ(urls.GetBaseUrl(), QString("http://a.example/"));

    C_KVServerUrls copy(urls);
    EXPECT_EQ(copy.GetUrl(KVGATE_LOGIN), urls.GetUrl(KVGATE_LOGIN));
    // Each object is changed after the copy, at a different gate. If they shared their addresses,
    // the change would show in the other one.
    copy.SetDifferentUrl(KVGATE_PING, "http://ping.example/");
    urls.SetDifferentUrl(KVGATE_DEBUG, "http://debug.example/");
    EXPECT_EQ(urls.GetUrl(KVGATE_PING), QString("http://a.example/gate/ping.php"));
    EXPECT_EQ(copy.GetUrl(KVGATE_DEBUG), QString("http://a.example/gate/debug.php"));
}

} // namespace
