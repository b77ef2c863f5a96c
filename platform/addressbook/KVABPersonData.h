// What a person handle shares: the card itself and where the book found it. Seen only by the person
// and the book that backs it.
#pragma once

#include "platform/addressbook/C_KVABPerson.h"

#include <KContacts/Addressee>

#include <QDateTime>

struct C_KVABPerson::s_Data {
    KContacts::Addressee card;
    // The card's text as its program wrote it, written again unchanged while nothing but the UID
    // changes: KF5 Contacts' own writer would alter what it does not read right; "" for a person made
    // here or changed.
    QByteArray text;
    // The time of the file the person was read from: the modification date of a card without REV.
    QDateTime fileTime;
    // Read from the book, as opposed to made to be added.
    bool inBook = false;
};
