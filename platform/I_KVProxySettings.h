// The web proxies the system is set to use: one for HTTPS and one for HTTP, each switched on or off, and
// the hosts reached without a proxy. A test may install its own reader in place of the system's.
#pragma once

#include <QString>
#include <QStringList>

class I_KVProxySettings
{
public:
    struct s_Proxy {
        bool enabled = false;
        // As it goes before ":port" in a proxy address: an IPv6 literal comes in brackets.
        QString host;
        bool hasPort = false;
        int port = 0;
    };
    struct s_Settings {
        s_Proxy https;
        s_Proxy http;
        // Host names, domains and address ranges as the source lists them; "*" stands for every host.
        QStringList exceptions;
    };

    virtual ~I_KVProxySettings() = default;
    // False when the system has no proxy set up at all (settings is then left as it came).
    virtual bool Read(s_Settings& settings) const = 0;
};

// The installed reader, else the system's.
I_KVProxySettings* GetProxySettings();
// Installs a reader (null puts the system's back).
void SetProxySettings(I_KVProxySettings* settings);
