// The service's eight gates under one base address, and the URL each request is posted to. The
// download gate has a second base for mobile connections (core option SERVER_GET_3G_URL).
#pragma once

#include <QMap>
#include <QString>

// Values and order are those the start-up log and the callers use.
enum e_KVGate : int {
    KVGATE_VEXGARGATE = 0,
    KVGATE_DEBUG = 1,
    KVGATE_UPDATE = 2,
    KVGATE_PING = 3,
    KVGATE_WARDEX = 4,
    KVGATE_DOWNLOAD = 5,
    KVGATE_UPLOAD = 6,
    KVGATE_LOGIN = 7,
};

class C_KVServerUrls
{
public:
    // A base without a final "/" gets one.
    explicit C_KVServerUrls(const QString& base);
    C_KVServerUrls(const C_KVServerUrls& other) = default;
    C_KVServerUrls& operator=(const C_KVServerUrls& other) = default;

    QString GetBaseUrl() const { return m_base; }
    // Replaces one gate's whole URL; the base stays.
    void SetDifferentUrl(e_KVGate gate, const QString& url);
    // The gate's URL; for the download gate on a mobile connection the mobile base when it is set.
    // A gate without a URL yields "" and holds "" from then on.
    QString GetUrl(e_KVGate gate);

    // The name the start-up log gives a gate, and its path under the base.
    static QString GateName(e_KVGate gate);
    static QString GatePath(e_KVGate gate);

private:
    QString m_base;
    QMap<e_KVGate, QString> m_urls;
};
