/*
 * Lists, finds, hands out and restores whole bookmark files for whichever browser the family
 * describes. An item's name carries all that is needed to find its file again: "/", the profile
 * and another "/" when it is not the main file, then the file's modification date. ListFile builds
 * that name, while DateOfName and ProfileOfName take it apart for the other requests. The family's
 * lock is held while files are listed, handed out or written.
 */
#include "sources/contacts/C_KVVaultBookmarkFile.h"

#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/e_KVAttribute.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"
#include "vault/C_KVLocalWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <sys/stat.h>

#include <memory>

namespace {

constexpr int kDaysStillPresent = 9;
// Item names are parsed with this format, so it must match the text GetFileModifTime gives;
// otherwise each saved date would be invalid and Req_EXIST would find nothing.
const char* const kDateFormat = "yyyy-MM-dd hh:mm:ss";

// The cast gives null for a null record as well as for one of another class, so callers need just
// one check.
const C_KVDataWithName* Named(const I_KVDataInfo* record)
{
    return dynamic_cast<const C_KVDataWithName*>(record);
}

// Makes the folders of a path that are missing, each 0700 from its creation.
bool MakePrivateFolders(const QString& folder)
{
    // The missing parents are made first: for "/a/b/c" with only "/a" present, b and then c. The
    // recursion ends at a folder that exists or at one that is its own parent, such as "/".
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).path();
    if (parent == folder || !MakePrivateFolders(parent))
        return false;
    // A failed mkdir is still a success when another process has made the folder in the meantime.
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || QFileInfo(folder).isDir();
}

} // namespace

C_KVVaultBookmarkFile::C_KVVaultBookmarkFile(const s_Family& family)
    : m_family(family)
{
}

void C_KVVaultBookmarkFile::Error(const char* text) const
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QLatin1String(m_family.className) + QLatin1String(text),
        KVREPORT_ERROR, 2048);
}

QDateTime C_KVVaultBookmarkFile::DateOfName(const I_KVDataInfo* record)
{
    const C_KVDataWithName* named = Named(record);
    if (!named)
        return QDateTime();
    // The date is what follows the last slash; a name that ends otherwise gives an invalid date,
    // which callers must check.
    const QString text = named->GetAbsoluteName().section(QLatin1Char('/'), -1);
    return QDateTime::fromString(text, QLatin1String(kDateFormat));
}

QString C_KVVaultBookmarkFile::ProfileOfName(const I_KVDataInfo* record)
{
    const C_KVDataWithName* named = Named(record);
    if (!named)
        return QString();
    const QString name = named->GetAbsoluteName();
    const int last = name.lastIndexOf(QLatin1Char('/'));
    // In "/Profile 1/" plus a date the last slash is at 10, so the 9 characters from 1 on are
    // "Profile 1". With the date directly after the first slash, last is 0 and the empty result
    // means the main file.
    return last > 0 ? name.mid(1, last - 1) : QString();
}

QString C_KVVaultBookmarkFile::FileOf(const I_KVDataInfo* record) const
{
    // A null record has no profile either and so leads to the main file. A profile in a family
    // without profileFile gives "", which the callers treat as no file.
    const QString profile = ProfileOfName(record);
    if (profile.isEmpty())
        return m_family.bookmarkFile();
    return m_family.profileFile ? m_family.profileFile(profile) : QString();
}

void C_KVVaultBookmarkFile::ListFile(
    I_KVDataContainer& out, const QString& path, const QString& profile, const I_KVDataInfo* item) const
{
    QString date;
    unsigned long long size = 0;
    // A file that is missing or cannot be examined is simply not listed; the request itself still
    // succeeds.
    if (path.isEmpty() || !FileExists(path) || !GetFileModifTime(path, date) || !GetFileSize(path, size))
        return;
    const QString folder = profile.isEmpty() ? QStringLiteral("/") : QLatin1Char('/') + profile + QLatin1Char('/');
    C_KVDataFileInfo record(folder + date, m_family.vaultID, item->GetApplicationData());
    record.SetSize(size);
    record.SetDateLastModif(date);
    QString caption = QCoreApplication::translate(m_family.className, m_family.caption);
    if (!profile.isEmpty())
        caption += QStringLiteral(" (") + profile + QLatin1Char(')');
    record.GetDisplayInfo()->SetCaption(caption);
    record.SetAllAttributes(KVATTRIBUTE_READ | KVATTRIBUTE_WRITE);
    out.Add(&record);
}

e_KVNetResult C_KVVaultBookmarkFile::Req_LIST(
    uint64_t, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options)
{
    // These vaults have no folders, so out is left as it was; a caller has to set it to null
    // beforehand.
    if (options.foldersOnly)
        return KVNET_OK;
    if (!item)
        return KVNET_BAD_PARAMETER;
    QMutexLocker lock(m_family.lock);
    // The container passes to the caller, who must delete it, as Req_EXIST does.
    out = new C_KVDataContainer(false, true);
    ListFile(*out, m_family.bookmarkFile(), QString(), item);
    // Each further profile's file is an item of its own, named by its profile.
    if (m_family.otherProfiles && m_family.profileFile)
        for (const QString& profile : m_family.otherProfiles())
            ListFile(*out, m_family.profileFile(profile), profile, item);
    return KVNET_OK;
}

e_KVNetResult C_KVVaultBookmarkFile::Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    if (!item || !out) {
        Error("::Req_EXIST() > param NULL");
        return KVNET_BAD_PARAMETER;
    }
    if (item->GetType() != KVTYPE_FILE && !C_KVDataUtils::IsFolder(item)) {
        Error("::Req_EXIST() : I_KVDataInfo not a file");
        return KVNET_BAD_PARAMETER;
    }
    *out = nullptr;
    // The lock is not taken here, because Req_LIST below takes it and a plain QMutex locked twice
    // by one thread would deadlock.
    const QDateTime saved = DateOfName(item);
    const QString path = FileOf(item);
    QString text;
    if (!saved.isValid() || path.isEmpty() || !FileExists(path) || !GetFileModifTime(path, text))
        return KVNET_OK;
    const QDateTime current = QDateTime::fromString(text, QLatin1String(kDateFormat));
    // A live file older than the saved copy counts too.
    if (!current.isValid() || saved.date().daysTo(current.date()) > kDaysStillPresent)
        return KVNET_OK;

    C_KVDataFileInfo parent(QStringLiteral("/"), item->GetVaultID(), item->GetApplicationData());
    s_KVLISTOptions options;
    options.foldersOnly = false;
    I_KVDataContainer* listed = nullptr;
    const e_KVNetResult result = Req_LIST(transaction, &parent, listed, options);
    std::unique_ptr<I_KVDataContainer> container(listed);
    const QString profile = ProfileOfName(item);
    // The first listed item of the same profile is the answer, whatever its date. Each extracted
    // record is owned here and deleted unless it is released to the caller.
    for (unsigned long i = 0; result == KVNET_OK && container && i < container->Count() && !*out; ++i) {
        std::unique_ptr<I_KVDataInfo> record(container->Extract(i));
        if (ProfileOfName(record.get()) == profile)
            *out = record.release();
    }
    // Success with a null *out means that the item is not there.
    return KVNET_OK;
}

bool C_KVVaultBookmarkFile::HandOut(const QString& liveFile, QString& localPath)
{
    // The caller gets the path of the live file itself, not of a copy.
    localPath = liveFile;
    return true;
}

e_KVNetResult C_KVVaultBookmarkFile::Req_GET(uint64_t, const I_KVDataInfo* item, QString& localPath, e_KVGetRole)
{
    if (!item) {
        Error("::Req_GET() > I_KVDataInfo NULL");
        return KVNET_BAD_PARAMETER;
    }
    if (item->GetType() != KVTYPE_FILE) {
        Error("::Req_GET() : I_KVDataInfo not a file");
        return KVNET_BAD_PARAMETER;
    }
    QMutexLocker lock(m_family.lock);
    const QString path = FileOf(item);
    if (path.isEmpty() || !FileExists(path)) {
        // A restore may still write there.
        localPath = path;
        return KVNET_FAILURE;
    }
    return HandOut(path, localPath) ? KVNET_OK : KVNET_FAILURE;
}

e_KVNetResult C_KVVaultBookmarkFile::Req_PUT(
    uint64_t, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto)
{
    const QString path = FileOf(target);
    // Nothing is written while the browser runs, since it could write its own bookmarks over the
    // restored ones.
    if (path.isEmpty() || m_family.running())
        return KVNET_FAILURE;
    QMutexLocker lock(m_family.lock);
    // Looked up under the lock and used for every decision below: whether to make folders, to
    // refuse, to ask for the old mode and how to write.
    const bool present = FileExists(path);
    // A profile whose folder went with the loss gets it back, the user's alone.
    if (!present && !MakePrivateFolders(QFileInfo(path).path()))
        return KVNET_FAILURE;
    // Kept as it is: that is no restore, and the caller must not count it as one.
    if (!replace && present)
        return KVNET_FAILURE;
    // A new file is open to the user alone; for an existing one ModeOfFile is asked for the mode
    // it has.
    mode_t mode = 0600;
    if (present)
        C_KVLocalWriter::ModeOfFile(path, mode);
    if (!C_KVLocalWriter::WriteFile(localPath, path, mode, DateOfName(target), present))
        return KVNET_FAILURE;
    // Called only after the write succeeded, so a failed restore never reports a replaced file.
    Replaced(path);
    return KVNET_OK;
}
