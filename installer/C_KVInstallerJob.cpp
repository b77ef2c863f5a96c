#include "installer/C_KVInstallerJob.h"

#include "core/C_KVCoreOption.h"
#include "foundation/C_KVDurableFile.h"
#include "service/C_KVUpdateSignature.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {
// What the client leaves in the download folder besides the files themselves.
bool IsCompanion(const QString& relative)
{
    static const QRegularExpression errorCopy(QStringLiteral("\\.err\\d+$"));
    return relative.endsWith(QLatin1String(".sig")) || relative.endsWith(QLatin1String(".gz"))
        || relative == QLatin1String("tmp.test") || errorCopy.match(relative).hasMatch();
}
} // namespace

C_KVInstallerJob::C_KVInstallerJob(const QString& installerFolder)
    : m_installerFolder(installerFolder)
{
    if (!m_installerFolder.endsWith(QLatin1Char('/')))
        m_installerFolder += QLatin1Char('/');
    m_appFolder = QDir::cleanPath(m_installerFolder + QStringLiteral("..")) + QLatin1Char('/');
    m_downloadFolder = m_installerFolder + DownloadFolderName();
}

bool C_KVInstallerJob::ReadConfiguration()
{
    QFile file(m_installerFolder + QStringLiteral("installer.cfg"));
    if (!file.open(QIODevice::ReadOnly)) {
        Note(QStringLiteral("installer.cfg missing"));
        return false;
    }
    const QStringList fields = QString::fromLatin1(file.readAll()).split(QLatin1Char('|'));
    if (fields.size() != 4 || fields.at(0) != QLatin1String("v1") || fields.at(1) != QLatin1String("monoexe")) {
        Note(QStringLiteral("installer.cfg not understood"));
        return false;
    }
    m_guiExe = fields.at(2);
    m_appName = fields.at(3);
    return true;
}

bool C_KVInstallerJob::CollectFiles(QStringList& files)
{
    QDirIterator it(m_downloadFolder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(m_downloadFolder.size());
        // The installer's own files were put in place by the client; it never replaces itself.
        if (relative.startsWith(QLatin1String("Installer/"), Qt::CaseInsensitive) || IsCompanion(relative))
            continue;
        if (relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return false;
        files << relative;
    }
    files.sort();
    return true;
}

bool C_KVInstallerJob::PlaceFile(const QString& source, const QString& target, bool executable)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || !QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    const bool existed = QFileInfo::exists(target);
    // Keeps the permissions of the file it replaces.
    C_KVDurableFile out(target);
    if (!out.Open())
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || !out.Write(chunk))
            return false;
    }
    if (!out.Commit())
        return false;
    if (!existed || executable) {
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ReadGroup | QFile::ReadOther;
        if (executable)
            permissions |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
        QFile::setPermissions(target, permissions);
    }
    return true;
}

void C_KVInstallerJob::Restore(const QStringList& placed, const QStringList& existed)
{
    for (const QString& relative : placed) {
        const QString target = m_appFolder + relative;
        if (existed.contains(relative))
            PlaceFile(m_replaced + relative, target, false);
        else
            QFile::remove(target);
        Note(QStringLiteral("restored ") + relative);
    }
}

bool C_KVInstallerJob::Run()
{
    if (!ReadConfiguration())
        return false;
    std::unique_ptr<C_KVCoreOption> options(C_KVCoreOption::CreateCoreOption(m_appFolder));
    const QString key = options ? options->GetString(C_KVUpdateSignature::KeyOptionName()) : QString();
    if (key.isEmpty()) {
        Note(QStringLiteral("no update-signing key in the core options of ") + m_appFolder);
        return false;
    }
    QStringList files;
    if (!CollectFiles(files)) {
        Note(QStringLiteral("download folder holds a name outside the application folder"));
        return false;
    }
    if (files.isEmpty()) {
        Note(QStringLiteral("nothing to install"));
        return true;
    }
    // Every file is checked before the first one is touched.
    for (const QString& relative : files) {
        QString why;
        if (!C_KVUpdateSignature::VerifyFile(m_downloadFolder + relative, key, &why)) {
            Note(QStringLiteral("refused ") + relative + QStringLiteral(": ") + why);
            return false;
        }
    }

    m_replaced = m_installerFolder + ReplacedFolderName()
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz")) + QLatin1Char('/');
    QStringList existed;
    for (const QString& relative : files) {
        const QString target = m_appFolder + relative;
        if (!QFileInfo(target).isFile())
            continue;
        const QString copy = m_replaced + relative;
        QFile::Permissions permissions = QFile::permissions(target);
        if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(target, copy)) {
            Note(QStringLiteral("cannot keep a copy of ") + relative);
            return false;
        }
        QFile::setPermissions(copy, permissions);
        existed << relative;
    }

    QStringList placed;
    for (const QString& relative : files) {
        const bool executable = relative == m_guiExe;
        if (!PlaceFile(m_downloadFolder + relative, m_appFolder + relative, executable)) {
            Note(QStringLiteral("cannot install ") + relative);
            Restore(placed, existed);
            return false;
        }
        placed << relative;
        Note(QStringLiteral("installed ") + relative);
    }
    for (const QString& relative : files) {
        QFile::remove(m_downloadFolder + relative);
        QFile::remove(C_KVUpdateSignature::SignaturePath(m_downloadFolder + relative));
    }
    return true;
}
