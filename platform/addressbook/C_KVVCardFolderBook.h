// The address book on Linux: the plain vCard-folder layout that contact tools share, one vCard 3.0
// file per person named by its unique ID, under ${XDG_DATA_HOME:-$HOME/.local/share}/contacts/. The
// folder is read afresh by every request, so that other tools' changes are seen at once.
#pragma once

#include "platform/addressbook/I_KVAddressBook.h"

#include <QMutex>

class C_KVVCardFolderBook : public I_KVAddressBook
{
public:
    QList<C_KVABPerson> CopyArrayOfAllPeople() override;
    QList<C_KVABPerson> CopyArrayOfMatchingPeople(e_KVABProperty property, const QString& value) override;
    // A person whose unique ID is taken, or cannot name a file of the folder, gets a fresh one.
    bool AddRecord(const C_KVABPerson& person) override;
    // Each file is written whole beside its place and renamed over it, mode 0600, in a folder of mode
    // 0700; an existing person's file is never replaced.
    bool Save() override;

    // The book's folder, with a final "/", as the environment gives it now.
    static QString Folder();

private:
    QList<C_KVABPerson> ReadAll() const;
    bool IsTaken(const QString& uid) const;
    static bool IsFileName(const QString& uid);
    static bool Write(const QString& folder, const C_KVABPerson& person);

    QMutex m_mutex;
    QList<C_KVABPerson> m_added;
};
