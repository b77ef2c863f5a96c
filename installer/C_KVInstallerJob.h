// The installer program's work: checks every downloaded update file against its signature, keeps a
// copy of each file it replaces and puts the new files into the application folder, all or none.
#pragma once

#include <QString>
#include <QStringList>

class C_KVInstallerJob
{
public:
    // installerFolder: the folder of the program and of "installer.cfg", with its final "/"; the
    // application folder is its parent.
    explicit C_KVInstallerJob(const QString& installerFolder);

    // True when every verified file is in place (or there was nothing to install). On failure the
    // application folder is as it was before.
    bool Run();

    // What the run did, one line each, for the installer's log.
    QStringList Log() const { return m_log; }
    // Where the copies of the replaced files went ("" before a replacement).
    QString ReplacedFolder() const { return m_replaced; }
    QString GuiExeName() const { return m_guiExe; }
    QString AppName() const { return m_appName; }

    static QString DownloadFolderName() { return QStringLiteral("InstallFiles/"); }
    static QString ReplacedFolderName() { return QStringLiteral("Replaced/"); }

private:
    bool ReadConfiguration();
    bool CollectFiles(QStringList& files);
    // Writes source over target through a temporary file beside it, then one rename.
    bool PlaceFile(const QString& source, const QString& target, bool executable);
    void Restore(const QStringList& placed, const QStringList& existed);
    void Note(const QString& line) { m_log << line; }

    QString m_installerFolder;
    QString m_appFolder;
    QString m_downloadFolder;
    QString m_replaced;
    QString m_guiExe;
    QString m_appName;
    QStringList m_log;
};
