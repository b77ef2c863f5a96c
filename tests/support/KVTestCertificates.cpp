/*
 * Makes a certificate authority and a server certificate signed by it, by running the openssl
 * program three times in one folder. The last run needs the files of the first two, so the chain
 * stops at the first failure, and Run leaves the failed command with its output in m_error.
 */
#include "tests/support/KVTestCertificates.h"

#include <QFile>
#include <QProcess>

C_KVTestCertificates::C_KVTestCertificates(const QString& commonName)
{
    const QString dir = m_dir.path();
    QFile extensions(dir + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the extensions file");
        return;
    }
    // Clients compare the address they connect to with subjectAltName, so both the loopback
    // address and localhost are listed.
    extensions.write("basicConstraints=CA:FALSE\n"
                     "keyUsage=digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n"
                     "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    extensions.close();
    // With -nodes the keys have no passphrase, so openssl does not stop to ask for one.
    m_ok = Run({ "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + commonName, "-keyout",
               dir + "/ca.key", "-out", dir + "/ca.pem" })
        && Run({ "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", dir + "/server.key",
            "-out", dir + "/server.csr" })
        && Run({ "x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", dir + "/server.ext", "-out", dir + "/server.pem" });
}

bool C_KVTestCertificates::Run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished is also false when openssl could not be started.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}
