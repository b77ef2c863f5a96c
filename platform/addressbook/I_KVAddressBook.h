// The platform's address book as the contact vault drives it: the people in book order, searches by
// exact equality, and adding new people, written by a save.
#pragma once

#include "platform/addressbook/C_KVABPerson.h"

#include <QList>
#include <QString>

class I_KVAddressBook
{
public:
    virtual ~I_KVAddressBook() = default;

    virtual QList<C_KVABPerson> CopyArrayOfAllPeople() = 0;
    // The people whose text property (unique ID, first name, last name or nickname) equals the value
    // exactly, case included, in book order.
    virtual QList<C_KVABPerson> CopyArrayOfMatchingPeople(e_KVABProperty property, const QString& value) = 0;
    // Queues a new person for the next save. A person read from the book, or a null one, is refused:
    // the book only grows by new people.
    virtual bool AddRecord(const C_KVABPerson& person) = 0;
    // Writes every person added since the last save; false when one could not be written. What a
    // failed save could not write is dropped, so that a later save never writes it behind a failure.
    virtual bool Save() = 0;
};

// The process's one shared book; borrowed, never deleted by the caller.
I_KVAddressBook* GetSharedAddressBook();
