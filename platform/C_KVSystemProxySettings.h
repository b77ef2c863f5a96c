// The system's proxy settings: https_proxy, http_proxy and no_proxy when the environment names a proxy,
// else the desktop's own (KDE's kioslaverc in a KDE session, GNOME's through gsettings elsewhere).
#pragma once

#include "platform/I_KVProxySettings.h"

#include <QProcessEnvironment>

class C_KVSystemProxySettings : public I_KVProxySettings
{
public:
    // Reads this process's environment as it is at each call.
    C_KVSystemProxySettings();
    // Reads the given environment instead (HOME, PATH and the desktop's variables included).
    explicit C_KVSystemProxySettings(const QProcessEnvironment& env);

    bool Read(s_Settings& settings) const override;

    // One proxy address: "host:port", "http://[user:password@]host[:port][/]", or KDE's "http://host port".
    // Only plain HTTP proxies are taken: another scheme (https, socks...) leaves the proxy off.
    static s_Proxy ParseAddress(const QString& text);
    // A no_proxy list: entries separated by commas or blanks.
    static QStringList ParseExceptions(const QString& text);

private:
    static bool ReadKde(const QProcessEnvironment& env, s_Settings& settings);
    static bool ReadGnome(const QProcessEnvironment& env, s_Settings& settings);

    bool m_ownEnv;
    QProcessEnvironment m_env;
};
