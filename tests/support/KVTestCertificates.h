// A throw-away certificate authority and a server certificate for 127.0.0.1 and localhost that it
// signed, made with the openssl command line in a temporary folder, for HTTPS tests.
#pragma once

#include <QString>
#include <QTemporaryDir>

class C_KVTestCertificates
{
public:
    // Makes the authority and the server certificate; Ok() tells whether it worked.
    explicit C_KVTestCertificates(const QString& commonName = QStringLiteral("KV Test CA"));

    bool Ok() const { return m_ok; }
    // Why making them failed.
    QString Error() const { return m_error; }
    QString CaFile() const { return m_dir.path() + QStringLiteral("/ca.pem"); }
    QString ServerCertFile() const { return m_dir.path() + QStringLiteral("/server.pem"); }
    QString ServerKeyFile() const { return m_dir.path() + QStringLiteral("/server.key"); }
    QString Folder() const { return m_dir.path(); }

private:
    bool Run(const QStringList& arguments);

    QTemporaryDir m_dir;
    bool m_ok = false;
    QString m_error;
};
