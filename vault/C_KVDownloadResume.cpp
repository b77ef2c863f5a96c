/*
 * Keeps the progress of a ranged download on disk so that a later run can continue it. Load takes
 * over a saved state after checking it, while Start clears the item's folder and begins at 0; one
 * of them has to set the temporary file before SaveOffset records progress. Each living object
 * counts its id in g_running, which Start consults before it removes other items' folders.
 */
#include "vault/C_KVDownloadResume.h"

#include "core/ValueList.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
const QString kDid = QStringLiteral("DID");
const QString kTmpFile = QStringLiteral("tmpFile");
const QString kOffset = QStringLiteral("offset");

// The items whose ranged download runs in this process, with how many run at once.
QMutex g_runningMutex;
QHash<QString, int> g_running;
} // namespace

C_KVDownloadResume::C_KVDownloadResume(const QString& serviceId)
    : m_id(serviceId)
{
    QMutexLocker locker(&g_runningMutex);
    // A new id starts from 0. Two objects of one id count 2, so the folder stays protected until
    // both are gone.
    ++g_running[m_id];
}

C_KVDownloadResume::~C_KVDownloadResume()
{
    QMutexLocker locker(&g_runningMutex);
    if (--g_running[m_id] <= 0)
        g_running.remove(m_id);
}

bool C_KVDownloadResume::IsUsableId(const QString& serviceId)
{
    if (serviceId.isEmpty() || serviceId.size() > 64)
        return false;
    // isLetterOrNumber also accepts letters beyond ASCII, hence the bound of 128. Dots and slashes
    // fail, so an id is always a single folder name.
    for (const QChar c : serviceId)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    return true;
}

QString C_KVDownloadResume::RootFolder()
{
    return userpath() + QStringLiteral("ResumeDown/");
}

QString C_KVDownloadResume::Folder() const
{
    return RootFolder() + m_id + QLatin1Char('/');
}

bool C_KVDownloadResume::Load()
{
    if (!QFileInfo::exists(StateFile()))
        return false;
    ValueList state(StateFile());
    if (!state.Load(false))
        return false;
    if (state[kDid] != m_id)
        return false;
    const QString file = state[kTmpFile];
    // The state file names the file it appends to: only one inside the item's own folder is taken.
    if (ExtractPath(file) != Folder() || ExtractFileName(file).isEmpty() || file.contains(QLatin1String("/../"))
        || file.contains(QChar(0)))
        return false;
    bool isNumber = false;
    const quint64 offset = state[kOffset].toULongLong(&isNumber);
    // The file may be longer than the offset, since a block can be written before its offset is
    // saved: 5000 bytes with offset 4096 resumes at 4096, while 4000 bytes is refused.
    const QFileInfo info(file);
    if (!isNumber || !info.isFile() || static_cast<quint64>(info.size()) < offset)
        return false;
    // Set only after every check, so a failed Load leaves the object as it was.
    m_tmpFile = file;
    m_offset = offset;
    return true;
}

bool C_KVDownloadResume::Start(const QString& temporaryName)
{
    {
        // Held through the whole removal, so no other item can register as running between the
        // test and the deletion of its folder.
        QMutexLocker locker(&g_runningMutex);
        const QStringList others = QDir(RootFolder()).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
        for (const QString& other : others) {
            if (other == m_id || g_running.contains(other))
                continue;
            const QString path = RootFolder() + other;
            if (QFileInfo(path).isDir())
                DelDirectory(path);
            else
                QFile::remove(path);
        }
    }
    DelDirectory(Folder());
    if (!ForcePrivateDirectory(Folder()))
        return false;
    // Any path in the given name is dropped, because Load accepts only a file directly in the
    // item's folder.
    m_tmpFile = Folder() + ExtractFileName(temporaryName);
    m_offset = 0;
    return Save();
}

bool C_KVDownloadResume::SaveOffset(quint64 offset)
{
    m_offset = offset;
    return Save();
}

bool C_KVDownloadResume::Save()
{
    ValueList state(StateFile());
    state[kDid] = m_id;
    state[kTmpFile] = m_tmpFile;
    state[kOffset] = QString::number(m_offset);
    return state.Save(false);
}

void C_KVDownloadResume::Discard()
{
    DelDirectory(Folder());
}
