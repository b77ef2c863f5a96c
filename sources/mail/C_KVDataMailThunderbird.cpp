/*
 * Answers whether a folder's mbox already holds a message, by its ID or by comparing message
 * contents. Both tests get the folder's message list from ListOf, which shares the last list among
 * all instances through static members. Messages restored after that list was built are noted in
 * m_RestoredSince, and a new list empties it.
 */
#include "sources/mail/C_KVDataMailThunderbird.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVDataMailInfo.h"
#include "data/StringFile.h"
#include "foundation/KVStringUtils.h"
#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVThunderbird.h"
#include "sources/mail/C_KVThunderbirdScan.h"
#include "sources/mail/C_KVThunderbirdTwins.h"
#include "sources/mail/KVMessageCore.h"

#include <QFile>

QString C_KVDataMailThunderbird::m_LastIndexedFolder;
QString C_KVDataMailThunderbird::m_LastIndexedFolderIndex;
QDateTime C_KVDataMailThunderbird::m_LastIndexedTime = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
QSet<QString> C_KVDataMailThunderbird::m_RestoredSince;

C_KVDataMailThunderbird::C_KVDataMailThunderbird(const I_KVDataInfo* record)
    : C_KVDataMail(record)
{
}

C_KVDataMailThunderbird::~C_KVDataMailThunderbird() = default;

void C_KVDataMailThunderbird::NoteRestored(const QString& folder, const QString& id)
{
    QString normal = folder;
    // ListOf remembers the folder in normal form, so only that form compares equal. For another
    // folder nothing is noted.
    C_KVThunderbird::NormalFolder(normal);
    if (!m_LastIndexedFolder.isEmpty() && normal == m_LastIndexedFolder)
        m_RestoredSince.insert(id);
}

void C_KVDataMailThunderbird::Forget()
{
    m_LastIndexedFolder.clear();
    m_LastIndexedFolderIndex.clear();
    m_RestoredSince.clear();
    C_KVThunderbirdTwins::Forget();
}

QString C_KVDataMailThunderbird::ListOf(QString& path)
{
    C_KVThunderbird thunderbird;
    if (thunderbird.ThunderbirdFolderToMBOXFile(path, false).isEmpty())
        return QString();
    const QDateTime now = C_KVMailers::Now();
    // qAbs also ends the reuse when the clock was set back: a list is used up to 120 seconds
    // either way.
    if (path == m_LastIndexedFolder && qAbs(m_LastIndexedTime.secsTo(now)) <= kReuseSeconds)
        return m_LastIndexedFolderIndex;
    QString scanned = path;
    QString listPath;
    C_KVThunderbirdScan().GetThunderbirdMessageList(scanned, listPath, false);
    m_LastIndexedFolder = path;
    m_LastIndexedFolderIndex = listPath;
    m_LastIndexedTime = now;
    // The new list reflects the folder as it is now, and IDs noted for another folder must not
    // answer for this one.
    m_RestoredSince.clear();
    return listPath;
}

bool C_KVDataMailThunderbird::RestoreExist(const QString& folder)
{
    const I_KVDataInfo* held = GetInfo();
    if (!held)
        return false;
    QString path = folder.isEmpty() ? held->GetAbsolutePath() : folder;
    const QString listPath = ListOf(path);
    const QString& id = held->GetID();
    // Asked only after ListOf, since building a list for another folder empties the set; it counts
    // even when the list is empty.
    if (m_RestoredSince.contains(id))
        return true;
    if (listPath.isEmpty())
        return false;

    StringFile list(listPath, false, false, true);
    // A cancel ends the search with false, the same answer as no match found.
    for (unsigned i = 0; i < list.count() && !C_KVDataMailCanceler::IsCancel(); ++i) {
        C_KVDataMailInfo listed;
        // A copy whose twin is in an earlier folder is stored under an ID that names its folder.
        if (C_KVThunderbirdTwins::ReadEntry(list.Get(i), listed)
            && (listed.GetID() == id || listed.MakeFolderID(path) == id))
            return true;
    }
    return false;
}

bool C_KVDataMailThunderbird::HoldsChanged(const QString& folder, const QString& savedPath)
{
    const auto* held = dynamic_cast<const C_KVDataMailInfo*>(GetInfo());
    QFile saved(savedPath);
    if (!held || !saved.open(QIODevice::ReadOnly))
        return false;
    const QByteArray core = kvmail::MessageCore(saved.readAll());
    QString path = folder.isEmpty() ? held->GetAbsolutePath() : folder;
    const QString listPath = ListOf(path);
    if (listPath.isEmpty() || core.isEmpty())
        return false;
    StringFile list(listPath, false, false, true);
    for (unsigned i = 0; i < list.count() && !C_KVDataMailCanceler::IsCancel(); ++i) {
        C_KVDataMailInfo listed;
        // Subject, sender and date are compared first, so the mbox is opened only for likely
        // matches.
        if (!C_KVThunderbirdTwins::ReadEntry(list.Get(i), listed) || listed.GetMailSubject() != held->GetMailSubject()
            || listed.GetSender() != held->GetSender() || listed.GetDateLastModif() != held->GetDateLastModif())
            continue;
        // The entry's folder ID is the path of the mbox and its message ID the byte offset there;
        // an ID that is no number cannot be located and is passed over.
        QFile mbox(listed.GetFolderID());
        bool numeric = false;
        const qint64 offset = listed.GetMessageID().toLongLong(&numeric);
        if (numeric && mbox.open(QIODevice::ReadOnly) && mbox.seek(offset)
            && kvmail::MessageCore(mbox.read(static_cast<qint64>(listed.GetSize()))) == core)
            return true;
    }
    return false;
}
