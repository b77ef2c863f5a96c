#include "platform/C_KVSystemProxySettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An environment with nothing of the machine's: no proxy variables, no desktop, a PATH of our own.
QProcessEnvironment BareEnv(const QString& path, const QString& home)
{
    QProcessEnvironment env;
    env.insert("PATH", path);
    env.insert("HOME", home);
    return env;
}

void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A gsettings that answers only the query the reader makes, with the given listing.
void FakeGsettings(const QString& folder, const QByteArray& listing)
{
    WriteFile(folder + "/gsettings",
        "#!/bin/sh\n"
        "[ \"$1 $2\" = \"list-recursively org.gnome.system.proxy\" ] || exit 1\n"
        "/bin/cat <<'EOF'\n"
            + listing + "EOF\n",
        true);
}

const QByteArray kGnomeManual = "org.gnome.system.proxy autoconfig-url ''\n"
                                "org.gnome.system.proxy ignore-hosts ['localhost', '127.0.0.0/8', '::1']\n"
                                "org.gnome.system.proxy mode 'manual'\n"
                                "org.gnome.system.proxy.http authentication-password 'hidden'\n"
                                "org.gnome.system.proxy.http host 'web.proxy.lan'\n"
                                "org.gnome.system.proxy.http port 8080\n"
                                "org.gnome.system.proxy.https host 'secure.proxy.lan'\n"
                                "org.gnome.system.proxy.https port 3129\n"
                                "org.gnome.system.proxy.socks host 'socks.lan'\n"
                                "org.gnome.system.proxy.socks port 1080\n";

} // namespace

TEST(ProxySettings, AddressForms)
{
    struct Case {
        const char* text;
        bool enabled;
        const char* host;
        int port; // 0: no port
    };
    const Case cases[] = {
        { "http://proxy.example:3128", true, "proxy.example", 3128 },
        { "http://proxy.example:3128/", true, "proxy.example", 3128 },
        { "proxy.example:8080", true, "proxy.example", 8080 },
        { "  http://Proxy.Example:8080  ", true, "proxy.example", 8080 },
        { "http://user:secret@proxy.example:3128", true, "proxy.example", 3128 },
        { "http://proxy.example 8080", true, "proxy.example", 8080 },
        { "http://proxy.example", true, "proxy.example", 0 },
        { "http://proxy.example nine", true, "proxy.example", 0 },
        { "http://10.1.2.3:80", true, "10.1.2.3", 80 },
        { "http://[::1]:3128", true, "[::1]", 3128 },
        { "socks5://proxy.example:1080", false, "", 0 },
        { "https://proxy.example:443", false, "", 0 },
        { "http://:3128", false, "", 0 },
        { "", false, "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const I_KVProxySettings::s_Proxy proxy = C_KVSystemProxySettings::ParseAddress(c.text);
        EXPECT_EQ(proxy.enabled, c.enabled);
        EXPECT_EQ(proxy.host, QString(c.host));
        EXPECT_EQ(proxy.hasPort, c.port != 0);
        EXPECT_EQ(proxy.port, c.port);
    }
    EXPECT_EQ(C_KVSystemProxySettings::ParseExceptions(" localhost, .lan  127.0.0.1,,"),
        QStringList({ "localhost", ".lan", "127.0.0.1" }));
}

TEST(ProxySettings, TheEnvironmentNamesTheProxies)
{
    QTemporaryDir dir;
    QProcessEnvironment env = BareEnv(dir.path(), dir.path());
    env.insert("https_proxy", "http://secure.example:3129");
    env.insert("http_proxy", "http://web.example:8080");
    env.insert("no_proxy", "localhost,.internal");
    // The desktop's settings are not asked when the environment names a proxy.
    FakeGsettings(dir.path(), kGnomeManual);

    I_KVProxySettings::s_Settings settings;
    ASSERT_TRUE(C_KVSystemProxySettings(env).Read(settings));
    EXPECT_TRUE(settings.https.enabled);
    EXPECT_EQ(settings.https.host, QString("secure.example"));
    EXPECT_EQ(settings.https.port, 3129);
    EXPECT_TRUE(settings.http.enabled);
    EXPECT_EQ(settings.http.host, QString("web.example"));
    EXPECT_EQ(settings.http.port, 8080);
    EXPECT_EQ(settings.exceptions, QStringList({ "localhost", ".internal" }));

    // Only an HTTP proxy; the upper-case HTTPS name is read too, the upper-case HTTP one is not.
    env.remove("https_proxy");
    ASSERT_TRUE(C_KVSystemProxySettings(env).Read(settings));
    EXPECT_FALSE(settings.https.enabled);
    EXPECT_TRUE(settings.http.enabled);
    env.insert("HTTPS_PROXY", "secure2.example:443");
    ASSERT_TRUE(C_KVSystemProxySettings(env).Read(settings));
    EXPECT_EQ(settings.https.host, QString("secure2.example"));
    EXPECT_EQ(settings.https.port, 443);
}

TEST(ProxySettings, NothingSetUp)
{
    QTemporaryDir dir;
    QProcessEnvironment env = BareEnv(dir.path(), dir.path());
    env.insert("HTTP_PROXY", "http://cgi.example:80");
    env.insert("no_proxy", "*");
    I_KVProxySettings::s_Settings settings;
    settings.exceptions << "untouched";
    // No proxy variable that counts, and no gsettings on the PATH.
    EXPECT_FALSE(C_KVSystemProxySettings(env).Read(settings));
    EXPECT_EQ(settings.exceptions, QStringList({ "untouched" }));

    // GNOME without a manual set-up, and a gsettings that fails.
    FakeGsettings(dir.path(), QByteArray(kGnomeManual).replace("'manual'", "'none'"));
    EXPECT_FALSE(C_KVSystemProxySettings(env).Read(settings));
    FakeGsettings(dir.path(), QByteArray(kGnomeManual).replace("'manual'", "'auto'"));
    EXPECT_FALSE(C_KVSystemProxySettings(env).Read(settings));
    WriteFile(dir.path() + "/gsettings", "#!/bin/sh\necho 'No such schema' >&2\nexit 1\n", true);
    EXPECT_FALSE(C_KVSystemProxySettings(env).Read(settings));
}

TEST(ProxySettings, GnomeManualSetUp)
{
    QTemporaryDir dir;
    QProcessEnvironment env = BareEnv(dir.path(), dir.path());
    env.insert("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    env.insert("no_proxy", ".corp");
    FakeGsettings(dir.path(), kGnomeManual);

    I_KVProxySettings::s_Settings settings;
    ASSERT_TRUE(C_KVSystemProxySettings(env).Read(settings));
    EXPECT_TRUE(settings.https.enabled);
    EXPECT_EQ(settings.https.host, QString("secure.proxy.lan"));
    EXPECT_EQ(settings.https.port, 3129);
    EXPECT_TRUE(settings.http.enabled);
    EXPECT_EQ(settings.http.host, QString("web.proxy.lan"));
    EXPECT_EQ(settings.http.port, 8080);
    EXPECT_EQ(settings.exceptions, QStringList({ "localhost", "127.0.0.0/8", "::1", ".corp" }));

    // No HTTPS host, an IPv6 HTTP host, and a port of 0 that stands for none.
    FakeGsettings(dir.path(),
        "org.gnome.system.proxy mode 'manual'\n"
        "org.gnome.system.proxy ignore-hosts @as []\n"
        "org.gnome.system.proxy.http host 'fd00::8'\n"
        "org.gnome.system.proxy.http port 0\n"
        "org.gnome.system.proxy.https host ''\n"
        "org.gnome.system.proxy.https port 0\n");
    ASSERT_TRUE(C_KVSystemProxySettings(env).Read(settings));
    EXPECT_FALSE(settings.https.enabled);
    EXPECT_TRUE(settings.http.enabled);
    EXPECT_EQ(settings.http.host, QString("[fd00::8]"));
    EXPECT_FALSE(settings.http.hasPort);
    EXPECT_EQ(settings.exceptions, QStringList({ ".corp" }));
}

TEST(ProxySettings, KdeManualSetUp)
{
    QTemporaryDir dir;
    QProcessEnvironment env = BareEnv(dir.path(), dir.path());
    env.insert("XDG_CURRENT_DESKTOP", "KDE");
    // A KDE session reads its own file even where gsettings would answer.
    FakeGsettings(dir.path(), kGnomeManual);
    const QString rc = dir.path() + "/.config/kioslaverc";
    WriteFile(rc,
        "[Proxy Settings]\n"
        "NoProxyFor=localhost,127.0.0.1\n"
        "ProxyType=1\n"
        "ReversedException=false\n"
        "httpProxy=http://kde.proxy.lan 8080\n"
        "httpsProxy=http://kde.proxy.lan:3129\n");

    I_KVProxySettings::s_Settings settings;
    ASSERT_TRUE(C_KVSystemProxySettings(env).Read(settings));
    EXPECT_EQ(settings.https.host, QString("kde.proxy.lan"));
    EXPECT_EQ(settings.https.port, 3129);
    EXPECT_EQ(settings.http.host, QString("kde.proxy.lan"));
    EXPECT_EQ(settings.http.port, 8080);
    EXPECT_EQ(settings.exceptions, QStringList({ "localhost", "127.0.0.1" }));

    // The file under XDG_CONFIG_HOME wins over the one under HOME.
    WriteFile(dir.path() + "/xdg/kioslaverc", "[Proxy Settings]\nProxyType=0\nhttpProxy=http://kde.proxy.lan 8080\n");
    env.insert("XDG_CONFIG_HOME", dir.path() + "/xdg");
    EXPECT_FALSE(C_KVSystemProxySettings(env).Read(settings));
    env.remove("XDG_CONFIG_HOME");
    QFile::remove(rc);
    EXPECT_FALSE(C_KVSystemProxySettings(env).Read(settings));
}
