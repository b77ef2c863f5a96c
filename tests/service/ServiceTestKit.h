// Shared pieces of the service client's tests: the stand-in with an account, the legacy identity
// field, a sign-in, and a centre whose application folder is a temporary one.
#pragma once

#include "service/C_KVNet.h"

#include "foundation/I_KVCentreFolders.h"
#include "tests/support/KVStandinLauncher.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace kvtest {

inline const QString kLogin = QStringLiteral("user@example.org");
inline const QString kPassword = QStringLiteral("s3cret-Pass");

// The 4 identity characters of a legacy request: 'K', 'V', application 5, version 3.
inline QString LegacyIdentity()
{
    return QString(QChar('K')) + QChar('V') + QChar(5) + QChar(3);
}

inline QMap<QString, QString> LegacyFields(const QString& command)
{
    return { { QStringLiteral("ZORMIT"), LegacyIdentity() }, { QStringLiteral("command"), command } };
}

// Signs in through the stand-in's sign-in gate; the transport takes the ticket from the cookie.
inline e_KVNetResult SignIn(
    C_KVStandinLauncher& standin, const QString& login = kLogin, const QString& password = kPassword)
{
    QMap<QString, QString> fields = LegacyFields(QStringLiteral("LOGIN"));
    fields.insert(QStringLiteral("param1"), login);
    fields.insert(QStringLiteral("param2"), password);
    C_KVNet net;
    QString reply;
    const e_KVNetResult result = net.RequestForm(
        0, standin.GateUrl(QStringLiteral("gate/vexgargate.php")), nullptr, &fields, QString(), reply, QString(), true);
    return result == KVNET_OK && reply == QLatin1String("1") ? KVNET_OK : (result ? result : KVNET_LOGIN_REFUSED);
}

// The values of "kind name=value" lines of a recorded request, in order.
inline QStringList Lines(const QStringList& request, const QString& kind)
{
    QStringList out;
    for (const QString& line : request)
        if (line.startsWith(kind + QLatin1Char(' ')))
            out << line.mid(kind.size() + 1);
    return out;
}

// The application folder (where "cacert.pem" is looked for) in a temporary folder.
class C_TestFolders : public I_KVCentreFolders
{
public:
    C_TestFolders()
        : m_previous(GetCentreFolders())
    {
        SetCentreFolders(this);
    }
    ~C_TestFolders() override { SetCentreFolders(m_previous); }
    QString GetUserPath() const override { return m_dir.path() + QStringLiteral("/user/"); }
    QString GetAppPath() const override { return m_dir.path() + QStringLiteral("/app/"); }
    QString GetInstallerPath() const override { return GetAppPath() + QStringLiteral("Installer/InstallFiles/"); }
    QString GetTmpPath() const override { return m_dir.path() + QStringLiteral("/tmp/"); }
    QString GetBackupPath() const override { return GetTmpPath() + QStringLiteral("Backup/"); }
    QString GetCachePath() const override { return GetUserPath() + QStringLiteral("cache/"); }
    QString GetAppName() const override { return QStringLiteral("KVBackup"); }
    QString GetExeGuiName() const override { return QStringLiteral("KVBackup"); }
    QString GetExeCoreName() const override { return QStringLiteral("KVBackup"); }
    QString GetClient() const override { return QStringLiteral("KVBackup"); }
    QString GetVersion() const override { return QStringLiteral("1.0.0.1"); }
    QString GetReleaseID() const override { return QStringLiteral("1"); }
    QString GetServiceDescription() const override { return QString(); }
    QString GetServiceName() const override { return QString(); }

private:
    QTemporaryDir m_dir;
    I_KVCentreFolders* m_previous;
};

} // namespace kvtest
