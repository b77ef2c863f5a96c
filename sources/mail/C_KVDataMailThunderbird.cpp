#include "sources/mail/C_KVDataMailThunderbird.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVDataMailInfo.h"
#include "data/StringFile.h"
#include "foundation/KVStringUtils.h"
#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVThunderbird.h"
#include "sources/mail/C_KVThunderbirdScan.h"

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
    C_KVThunderbird::NormalFolder(normal);
    if (!m_LastIndexedFolder.isEmpty() && normal == m_LastIndexedFolder)
        m_RestoredSince.insert(id);
}

void C_KVDataMailThunderbird::Forget()
{
    m_LastIndexedFolder.clear();
    m_LastIndexedFolderIndex.clear();
    m_RestoredSince.clear();
}

bool C_KVDataMailThunderbird::RestoreExist(const QString& folder)
{
    const I_KVDataInfo* held = GetInfo();
    if (!held)
        return false;
    QString path = folder.isEmpty() ? held->GetAbsolutePath() : folder;
    C_KVThunderbird thunderbird;
    if (thunderbird.ThunderbirdFolderToMBOXFile(path, false).isEmpty())
        return false;

    const QDateTime now = C_KVMailers::Now();
    QString listPath;
    if (path == m_LastIndexedFolder && qAbs(m_LastIndexedTime.secsTo(now)) <= kReuseSeconds) {
        listPath = m_LastIndexedFolderIndex;
    } else {
        QString scanned = path;
        C_KVThunderbirdScan().GetThunderbirdMessageList(scanned, listPath, false);
        m_LastIndexedFolder = path;
        m_LastIndexedFolderIndex = listPath;
        m_LastIndexedTime = now;
        m_RestoredSince.clear();
    }
    const QString& id = held->GetID();
    if (m_RestoredSince.contains(id))
        return true;
    if (listPath.isEmpty())
        return false;

    StringFile list(listPath, false, false, true);
    for (unsigned i = 0; i < list.count() && !C_KVDataMailCanceler::IsCancel(); ++i) {
        const QStringList fields = list.Get(i).split(QLatin1Char('|'));
        if (fields.size() < 7)
            continue;
        C_KVDataMailInfo listed;
        listed.SetMailer(static_cast<e_KVType>(C_KVDataMailInfo::kMailerThunderbird));
        listed.SetDateLastModif(fields.at(1));
        listed.SetMailSubject(fields.at(2));
        listed.SetSender(fields.at(3));
        listed.SetSize(static_cast<uint64_t>(KVStrToInt(fields.at(5))));
        if (listed.GetID() == id)
            return true;
    }
    return false;
}
