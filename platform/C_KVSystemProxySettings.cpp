/*
 * Works out which proxy serves https and which serves http, and which hosts go without one. Read
 * looks at the environment first; when it names neither proxy, one desktop reader runs, KDE's
 * settings file or GNOME's gsettings output, chosen by the session's desktop. The environment's
 * and KDE's addresses pass through ParseAddress, GNOME's separate host and port through
 * GnomeProxy, so both ways end in the same s_Proxy form. Read gathers the result in a local and
 * hands it over at the end, so a false return leaves the caller's settings as they were.
 */
#include "platform/C_KVSystemProxySettings.h"

#include "platform/C_KVIniFile.h"
#include "platform/C_KVProgramOutput.h"

#include <QRegularExpression>
#include <QUrl>

#include <initializer_list>

namespace {

const int kGsettingsTimeoutMs = 3000;

// The order of names is their priority. A variable holding nothing but blanks counts as unset, so
// the next name gets its turn.
QString FirstSet(const QProcessEnvironment& env, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        QString value = env.value(QLatin1String(name)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// The quoted strings of a value in GVariant text form: 'text', "text" or a list of them.
QStringList GVariantStrings(const QString& value)
{
    QStringList strings;
    // Everything outside quotes is skipped, so brackets, commas and a type prefix need no parsing:
    // "['localhost', '::1']" gives localhost and ::1, and "@as []" gives an empty list. A quoted
    // empty string still yields one empty entry.
    int i = 0;
    while (i < value.size()) {
        const QChar quote = value.at(i);
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"')) {
            ++i;
            continue;
        }
        QString text;
        for (++i; i < value.size() && value.at(i) != quote; ++i) {
            // A backslash makes the next character plain text, so an escaped quote does not end
            // the string.
            if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
                ++i;
            text += value.at(i);
        }
        ++i;
        strings << text;
    }
    return strings;
}

int GVariantInt(const QString& value)
{
    // Integers of another type than int32 come with their type first ("uint32 8080").
    bool ok = false;
    // The last blank-separated word is the number, with or without a type before it: "uint32 8080"
    // and "8080" both give 8080. Anything unreadable gives 0, which GnomeProxy takes as no port.
    const int number = value.section(QLatin1Char(' '), -1).toInt(&ok);
    return ok ? number : 0;
}

// An IPv6 host needs brackets, or its colons could not be told from the one before a port: "::1"
// becomes "[::1]". A host already in brackets stays as it is.
QString HostForAddress(const QString& host)
{
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        return QLatin1Char('[') + host + QLatin1Char(']');
    return host;
}

// GNOME keeps host and port under separate keys. An empty host means the proxy is off; a port
// outside 1 to 65535 is dropped without turning the proxy off.
I_KVProxySettings::s_Proxy GnomeProxy(const QString& host, int port)
{
    I_KVProxySettings::s_Proxy proxy;
    proxy.enabled = !host.isEmpty();
    proxy.host = HostForAddress(host);
    proxy.hasPort = port > 0 && port < 65536;
    proxy.port = proxy.hasPort ? port : 0;
    return proxy;
}

} // namespace

C_KVSystemProxySettings::C_KVSystemProxySettings()
    : m_ownEnv(false)
{
}

C_KVSystemProxySettings::C_KVSystemProxySettings(const QProcessEnvironment& env)
    : m_ownEnv(true)
    , m_env(env)
{
}

bool C_KVSystemProxySettings::Read(s_Settings& settings) const
{
    const QProcessEnvironment env = m_ownEnv ? m_env : QProcessEnvironment::systemEnvironment();
    // The same names libcurl honours: the upper-case HTTP_PROXY is left out, as a web server may set it.
    const QString https = FirstSet(env, { "https_proxy", "HTTPS_PROXY" });
    const QString http = FirstSet(env, { "http_proxy" });
    const QString noProxy = FirstSet(env, { "no_proxy", "NO_PROXY" });

    s_Settings found;
    bool any = false;
    if (!https.isEmpty() || !http.isEmpty()) {
        // Named in the environment, the proxy overrides the desktop's for this session.
        found.https = ParseAddress(https);
        found.http = ParseAddress(http);
        // Set even when ParseAddress accepts neither address: a proxy named in the environment
        // ends the search, and the desktop is not asked.
        any = true;
    } else {
        // XDG_CURRENT_DESKTOP is a colon-separated list, so KDE may stand at any place in it.
        bool kde = false;
        for (const QString& desktop : env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':')))
            kde = kde || desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0;
        any = kde ? ReadKde(env, found) : ReadGnome(env, found);
    }
    if (!any)
        return false;
    // no_proxy adds to the exceptions a desktop reader found and does not replace them.
    found.exceptions += ParseExceptions(noProxy);
    settings = found;
    return true;
}

I_KVProxySettings::s_Proxy C_KVSystemProxySettings::ParseAddress(const QString& text)
{
    s_Proxy proxy;
    QString address = text.trimmed();
    QString portText;
    const int blank = address.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (blank > 0) {
        portText = address.mid(blank + 1).trimmed();
        address = address.left(blank);
    }
    if (address.isEmpty())
        return proxy;
    // Without a scheme, QUrl would read the "proxy" of "proxy:8080" as the scheme, so one is put
    // in front before parsing.
    if (!address.contains(QLatin1String("://")))
        address.prepend(QLatin1String("http://"));
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http"))
        return proxy;
    // QUrl gives an IPv6 host without its brackets; HostForAddress puts them back below. A user
    // name and password in the address are not carried over.
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty())
        return proxy;

    // A port after a blank wins over one in the URL, and an unreadable one becomes -1. The proxy
    // then stays enabled with hasPort false and port 0.
    int port = url.port(-1);
    if (!portText.isEmpty()) {
        bool ok = false;
        port = portText.toInt(&ok);
        if (!ok)
            port = -1;
    }
    proxy.enabled = true;
    proxy.host = HostForAddress(host);
    proxy.hasPort = port > 0 && port < 65536;
    proxy.port = proxy.hasPort ? port : 0;
    return proxy;
}

QStringList C_KVSystemProxySettings::ParseExceptions(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
}

bool C_KVSystemProxySettings::ReadKde(const QProcessEnvironment& env, s_Settings& settings)
{
    // The XDG rules ask for an absolute path here; a relative or unset value falls back to
    // ~/.config.
    QString config = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!config.startsWith(QLatin1Char('/')))
        config = env.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
    C_KVIniFile file;
    if (!file.Load(config + QStringLiteral("/kioslaverc")))
        return false;
    const QString section = QStringLiteral("Proxy Settings");
    // 1 is the manual set-up; the others are none, a script, discovery or the environment.
    if (file.Value(section, QStringLiteral("ProxyType")) != QLatin1String("1"))
        return false;
    settings.https = ParseAddress(file.Value(section, QStringLiteral("httpsProxy")));
    settings.http = ParseAddress(file.Value(section, QStringLiteral("httpProxy")));
    // Reversed, the list names the only hosts that do use the proxy.
    if (file.Value(section, QStringLiteral("ReversedException")) != QLatin1String("true"))
        settings.exceptions = ParseExceptions(file.Value(section, QStringLiteral("NoProxyFor")));
    return true;
}

bool C_KVSystemProxySettings::ReadGnome(const QProcessEnvironment& env, s_Settings& settings)
{
    QByteArray output, errors;
    int exitCode = 0;
    if (C_KVProgramOutput::Run(QStringLiteral("gsettings"),
            { QStringLiteral("list-recursively"), QStringLiteral("org.gnome.system.proxy") }, env, kGsettingsTimeoutMs,
            output, errors, exitCode)
        != C_KVProgramOutput::RUN_DONE)
        return false;

    QString mode, httpsHost, httpHost;
    int httpsPort = 0, httpPort = 0;
    QStringList ignored;
    // One "schema key value" line per key.
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The value is everything from the third word on, because lists and typed integers contain
        // blanks themselves.
        const QString schema = line.section(QLatin1Char(' '), 0, 0);
        const QString key = line.section(QLatin1Char(' '), 1, 1);
        const QString value = line.section(QLatin1Char(' '), 2).trimmed();
        // The schemas are compared whole: the http and https ones share the key names host and
        // port, and both begin with the name of the parent schema.
        if (schema == QLatin1String("org.gnome.system.proxy")) {
            if (key == QLatin1String("mode"))
                mode = GVariantStrings(value).value(0);
            else if (key == QLatin1String("ignore-hosts"))
                ignored = GVariantStrings(value);
        } else if (schema == QLatin1String("org.gnome.system.proxy.https")) {
            if (key == QLatin1String("host"))
                httpsHost = GVariantStrings(value).value(0);
            else if (key == QLatin1String("port"))
                httpsPort = GVariantInt(value);
        } else if (schema == QLatin1String("org.gnome.system.proxy.http")) {
            if (key == QLatin1String("host"))
                httpHost = GVariantStrings(value).value(0);
            else if (key == QLatin1String("port"))
                httpPort = GVariantInt(value);
        }
    }
    // "auto" means a configuration script, which is not read here.
    if (mode != QLatin1String("manual"))
        return false;
    settings.https = GnomeProxy(httpsHost.trimmed(), httpsPort);
    settings.http = GnomeProxy(httpHost.trimmed(), httpPort);
    settings.exceptions = ignored;
    return true;
}
