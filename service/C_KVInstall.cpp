#include "service/C_KVInstall.h"

#include "core/C_KVAppCenter.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "service/C_KVUpdateSignature.h"

#include <QFile>
#include <QProcess>

C_KVInstall::C_KVInstall(bool unused)
{
    Q_UNUSED(unused);
    C_KVAppCenter* centre = GetAppCenter();
    m_installType = centre ? centre->GetInstallType() : KVINSTALL_SINGLE_PROGRAM;
    m_client = centre ? centre->GetClient() : QString();
}

QString C_KVInstall::ConfigurationLine() const
{
    return QStringLiteral("v1|monoexe|") + m_exeGuiName + QStringLiteral("|") + m_appName;
}

QString C_KVInstall::InstallerFolder()
{
    return appath() + QStringLiteral("Installer/");
}

QString C_KVInstall::InstallerProgram()
{
    return InstallerFolder() + QStringLiteral("KVInstaller");
}

QString C_KVInstall::ConfigurationFile()
{
    return InstallerFolder() + QStringLiteral("installer.cfg");
}

bool C_KVInstall::Install()
{
    const QString line = ConfigurationLine();
    KVReport(
        QStringLiteral(" C_KVInstall::Install() > create installer.cfg file = ") + line, KVREPORT_SECONDARY, 0x6004, 1);
    QFile file(ConfigurationFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(line.toLatin1());
    file.close();
    KVReport(QStringLiteral("open '") + appath() + QStringLiteral("Installer/") + QStringLiteral("KVInstaller'"),
        KVREPORT_SECONDARY, 1, 0);

    QString why;
    if (!C_KVUpdateSignature::VerifyFile(InstallerProgram(), C_KVUpdateSignature::ConfiguredKey(), &why)) {
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVInstall::Install() > installer not authentic, not started: ") + why,
            KVREPORT_ERROR, 0x800, 0);
        return false;
    }
    // The program travels as one word, whatever blanks the application folder holds.
    QProcess installer;
    installer.setProgram(InstallerProgram());
    installer.setArguments({});
    installer.setWorkingDirectory(InstallerFolder());
    installer.setStandardInputFile(QProcess::nullDevice());
    installer.startDetached();
    return true;
}
