/*
 * Works out which plain message IDs a set of Thunderbird folders already holds, so that a copy
 * filed in a later folder can get an ID of its own. IDsIn gathers the IDs from the folders'
 * message lists, and Name then tests a listed message against that set. What was read stays in
 * g_known, keyed by folder path and shared by callers under g_knownLock, until Forget empties it.
 */
#include "sources/mail/C_KVThunderbirdTwins.h"

#include "data/C_KVDataMailInfo.h"
#include "data/StringFile.h"
#include "foundation/KVStringUtils.h"
#include "sources/mail/C_KVThunderbird.h"
#include "sources/mail/C_KVThunderbirdScan.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

// A file's path, size and last change, read afresh.
struct s_Stamp {
    QString path;
    // Stays -1 for a missing file, which keeps it apart from an empty file of size 0.
    qint64 size = -1;
    QDateTime modified;

    static s_Stamp Of(const QString& path)
    {
        QFileInfo info(path);
        info.setCaching(false);
        return { path, info.exists() ? info.size() : -1, info.lastModified() };
    }
    bool operator==(const s_Stamp& other) const
    {
        return path == other.path && size == other.size && modified == other.modified;
    }
};

// The mbox stamp saves asking for the list, the list stamp saves parsing it again when only the
// mbox changed.
struct s_KnownList {
    s_Stamp mbox;
    s_Stamp list;
    QSet<QString> ids;
};

QMutex g_knownLock;
QHash<QString, s_KnownList> g_known;

QSet<QString> ReadIDs(const QString& listPath)
{
    QSet<QString> ids;
    StringFile list(listPath, false, false, true);
    for (unsigned i = 0; i < list.count(); ++i) {
        C_KVDataMailInfo mail;
        if (C_KVThunderbirdTwins::ReadEntry(list.Get(i), mail))
            ids.insert(mail.GetID());
    }
    return ids;
}

} // namespace

bool C_KVThunderbirdTwins::ReadEntry(const QString& entry, C_KVDataMailInfo& mail)
{
    const QStringList fields = entry.split(QLatin1Char('|'));
    // Checked before the first setter, so a short entry leaves mail untouched.
    if (fields.size() < 7)
        return false;
    mail.SetMailer(static_cast<e_KVType>(C_KVDataMailInfo::kMailerThunderbird));
    mail.SetMessageID(fields.at(0));
    mail.SetDateLastModif(fields.at(1));
    mail.SetMailSubject(fields.at(2));
    mail.SetSender(fields.at(3));
    mail.SetAttachment(fields.at(4) == QLatin1String("1"));
    mail.SetSize(static_cast<uint64_t>(KVStrToInt(fields.at(5))));
    mail.SetFolderID(fields.at(6));
    return true;
}

QSet<QString> C_KVThunderbirdTwins::IDsIn(const QStringList& folders)
{
    QSet<QString> ids;
    for (const QString& folder : folders) {
        QString normal = folder;
        const QString mboxPath = C_KVThunderbird().ThunderbirdFolderToMBOXFile(normal, false);
        if (mboxPath.isEmpty())
            continue;
        // An mbox unchanged since its IDs were read is not looked at again.
        const s_Stamp mbox = s_Stamp::Of(mboxPath);
        {
            QMutexLocker locked(&g_knownLock);
            const auto known = g_known.constFind(normal);
            if (known != g_known.constEnd() && known->mbox == mbox) {
                ids.unite(known->ids);
                continue;
            }
        }
        QString listPath;
        if (!C_KVThunderbirdScan().GetThunderbirdMessageList(normal, listPath, false) || listPath.isEmpty())
            continue;
        const s_Stamp list = s_Stamp::Of(listPath);
        QMutexLocker locked(&g_knownLock);
        s_KnownList& known = g_known[normal];
        // A new entry has an empty path and size -1, which no existing list matches, so its IDs
        // are read on the first visit.
        if (!(known.list == list))
            known.ids = ReadIDs(listPath);
        // Taken before the list was requested: an mbox that grew meanwhile differs at the next
        // call and is looked at again.
        known.mbox = mbox;
        known.list = list;
        ids.unite(known.ids);
    }
    return ids;
}

void C_KVThunderbirdTwins::Name(C_KVDataMailInfo& mail, const QString& folder, const QSet<QString>& before)
{
    // Subject, sender, date and size must be set by now, because the ID is built from them.
    if (before.contains(mail.GetID()))
        mail.SetID(mail.MakeFolderID(folder));
}

void C_KVThunderbirdTwins::Forget()
{
    QMutexLocker locked(&g_knownLock);
    g_known.clear();
}
