/*
 * Keeps the address book as a folder of vCard files. Queries read the folder afresh each time,
 * while AddRecord only queues a person in m_added and Save writes the queue out, so a queued
 * person is not found by a query until it is saved. m_mutex guards the queue. UIDs are checked
 * when a person is queued and again when its file is put in place, since another program may take
 * the name in between.
 */
#include "platform/addressbook/C_KVVCardFolderBook.h"

#include "platform/addressbook/KVABPersonData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The suffix of new files. ReadAll lists ".vcard" files too, so a free name with this suffix does
// not prove that a UID is unused.
const char kSuffix[] = ".vcf";

QString FreshUid()
{
    // Without braces this is 36 hex digits and hyphens, which IsFileName accepts.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// write may take fewer bytes than asked: if 4 of 10 go out, the next round starts at offset 4 with
// 6 left. An interrupted call is repeated; a result of 0 counts as failure, which keeps the loop
// from spinning.
bool WriteAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Syncing a file does not cover its entry in the folder, so the folder is synced as well to make
// new names last through a crash.
bool SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

I_KVAddressBook* GetSharedAddressBook()
{
    static C_KVVCardFolderBook book;
    return &book;
}

QString C_KVVCardFolderBook::Folder()
{
    // A relative XDG_DATA_HOME is ignored, as every XDG-aware program ignores it.
    QString base = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QFile::decodeName(qgetenv("HOME")) + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/contacts")) + QLatin1Char('/');
}

QList<C_KVABPerson> C_KVVCardFolderBook::ReadAll() const
{
    QList<C_KVABPerson> people;
    // Hidden files are not asked for, which keeps the temporary files of Write out of the list. A
    // missing folder gives an empty list.
    const QFileInfoList files = QDir(Folder()).entryInfoList(
        { QStringLiteral("*.vcf"), QStringLiteral("*.vcard") }, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Other tools may keep several cards in one file: each is a person.
        for (C_KVABPerson& person : C_KVABPerson::FromVCards(file.readAll())) {
            // fileTime backs up a missing revision date, and inBook makes AddRecord refuse a
            // person that already has a file.
            person.m_data->fileTime = info.lastModified();
            person.m_data->inBook = true;
            people.append(person);
        }
    }
    return people;
}

QList<C_KVABPerson> C_KVVCardFolderBook::CopyArrayOfAllPeople()
{
    return ReadAll();
}

QList<C_KVABPerson> C_KVVCardFolderBook::CopyArrayOfMatchingPeople(e_KVABProperty property, const QString& value)
{
    QList<C_KVABPerson> matching;
    // The comparison is exact and case-sensitive. An empty value matches the people who lack the
    // property.
    for (const C_KVABPerson& person : ReadAll())
        if (person.CopyValue(property) == value)
            matching.append(person);
    return matching;
}

// Tells whether a UID can serve as a file name. The suffix takes 4 of the 255 bytes, which leaves
// 251 for the encoded UID.
bool C_KVVCardFolderBook::IsFileName(const QString& uid)
{
    // A hidden name would not be listed again; a separator or a dot name would leave the folder; a
    // name over the file system's 255 bytes cannot be made.
    if (uid.isEmpty() || uid.startsWith(QLatin1Char('.')) || uid.contains(QLatin1Char('/'))
        || QFile::encodeName(uid + QLatin1String(kSuffix)).size() > NAME_MAX)
        return false;
    for (const QChar c : uid)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Looks at file names, queued people and the cards inside the files, because a file's name need
// not match the UIDs it holds. It reads m_added, so the caller must hold m_mutex.
bool C_KVVCardFolderBook::IsTaken(const QString& uid) const
{
    if (QFileInfo::exists(Folder() + uid + QLatin1String(kSuffix)))
        return true;
    for (const C_KVABPerson& person : m_added)
        if (person.CopyValue(KVAB_UID) == uid)
            return true;
    for (const C_KVABPerson& person : ReadAll())
        if (person.CopyValue(KVAB_UID) == uid)
            return true;
    return false;
}

bool C_KVVCardFolderBook::AddRecord(const C_KVABPerson& person)
{
    if (person.IsNull() || person.m_data->inBook)
        return false;
    QMutexLocker lock(&m_mutex);
    // Compares the shared data, not the contents: queuing the same person twice succeeds but
    // leaves one entry.
    for (const C_KVABPerson& added : m_added)
        if (added.m_data == person.m_data)
            return true;
    // The copy shares its data with the caller's handle, so the caller sees a replaced UID too.
    C_KVABPerson record = person;
    const QString uid = record.CopyValue(KVAB_UID);
    if (!IsFileName(uid) || IsTaken(uid))
        record.SetValue(KVAB_UID, FreshUid());
    m_added.append(record);
    return true;
}

bool C_KVVCardFolderBook::Save()
{
    QMutexLocker lock(&m_mutex);
    // The queue is emptied before anything is written. A person whose write fails is therefore no
    // longer queued, but its inBook stays false and AddRecord accepts it again.
    const QList<C_KVABPerson> added = m_added;
    m_added.clear();
    if (added.isEmpty())
        return true;
    const QString folder = Folder();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    bool ok = true;
    for (const C_KVABPerson& person : added) {
        if (!Write(folder, person))
            ok = false;
        else
            person.m_data->inBook = true;
    }
    // The sync comes first in the expression so that it runs even after a failed write, for the
    // sake of the files that were placed.
    return SyncFolder(folder) && ok;
}

bool C_KVVCardFolderBook::Write(const QString& folder, const C_KVABPerson& person)
{
    KContacts::Addressee& card = person.m_data->card;
    // A vCard 3.0 must carry FN.
    if (card.formattedName().isEmpty())
        card.setFormattedName(card.assembledName());

    // A link never replaces an existing file: a person that took the name meanwhile stays, and the new
    // one takes a fresh UID, and with it a fresh name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The temporary file sits in the target folder because link and rename do not work across
        // file systems. mkostemp fills in the X's in place, hence the writable array.
        QByteArray temporary = QFile::encodeName(folder + QStringLiteral(".kvcontact-XXXXXX"));
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
        if (fd < 0)
            return false;
        // The card is written out again in each round, so that a fresh UID reaches the contents as
        // well as the name. It is synced before it gets its final name, so that name does not show
        // a half-written card.
        const bool written = WriteAll(fd, person.CopyVCardRepresentation()) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        const QByteArray target = QFile::encodeName(folder + card.uid() + QLatin1String(kSuffix));
        bool placed = false;
        bool taken = false;
        if (written && closed) {
            if (::link(temporary.constData(), target.constData()) == 0)
                placed = true;
            else if (errno == EEXIST)
                taken = true;
            else if (::access(target.constData(), F_OK) != 0)
                // A file system without hard links: the name was free a moment ago.
                placed = ::rename(temporary.constData(), target.constData()) == 0;
        }
        ::unlink(temporary.constData());
        // Another round helps only against a taken name; success and other failures end here.
        if (!taken)
            return placed;
        // The temporary handle shares the person's data, so the card reference above yields the
        // new UID for the next target name.
        C_KVABPerson(person).SetValue(KVAB_UID, FreshUid());
    }
    return false;
}
