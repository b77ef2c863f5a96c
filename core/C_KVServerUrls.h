// The service's eight gates: one base address and the full URL of each gate under it, one of which
// may be moved elsewhere. The download gate has a second base for mobile connections.
#pragma once

#include <QMap>
#include <QString>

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
    static constexpr int kGateCount = 8;

    // A base without its final "/" gets one.
    explicit C_KVServerUrls(const QString& base);
    C_KVServerUrls(const C_KVServerUrls& other) = default;
    C_KVServerUrls& operator=(const C_KVServerUrls& other) = default;
    ~C_KVServerUrls() = default;

    QString GetBaseUrl() const { return m_base; }
    // The gate's URL; on a mobile connection the download gate lies under the core option
    // SERVER_GET_3G_URL when that is set. "" for a gate without a URL.
    QString GetUrl(e_KVGate gate) const;
    // The gate's own URL, without the mobile rule.
    QString GetStoredUrl(e_KVGate gate) const { return m_urls.value(gate); }
    // Replaces the gate's whole URL as given; the base stays.
    void SetDifferentUrl(e_KVGate gate, const QString& url);

    // The name the start-up log gives a gate, and its path under a base address.
    static QString GateName(e_KVGate gate);
    static QString GatePath(e_KVGate gate);

private:
    QString m_base;
    QMap<e_KVGate, QString> m_urls;
};
