// Thunderbird's personal address book since version 78, "abook.sqlite": one row of the table
// "properties" (card, name, value) per value of a card, the whole card in its "_vCard" value.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class C_KVThunderbirdSQLiteBook
{
public:
    struct s_Card {
        QString uid;
        QMap<QString, QString> properties;
    };

    // A mailing list: the table "lists", and its members' card UIDs from "list_cards" in their order.
    struct s_List {
        QString uid;
        QString name;
        QString nickName;
        QString description;
        QStringList cards;
    };

    // Every card, in ascending order of UID; false when the file is no address book of that form.
    static bool ReadCards(const QString& path, QList<s_Card>& cards);
    // Every mailing list, in ascending order of UID; none in a book without the tables of lists.
    static bool ReadLists(const QString& path, QList<s_List>& lists);
    // Adds the card in one transaction, under its own UID when no card has it, else under a fresh one
    // (its "_vCard" then says so too), and gives the UID it took; false, with the book unchanged, when
    // it cannot be written.
    static bool AddCard(const QString& path, s_Card card, QString* added = nullptr);
    // Adds the list in one transaction under its own UID when no list has it, else under a fresh one,
    // with those of its cards that the book holds; list.uid is then the UID it took.
    static bool AddList(const QString& path, s_List& list);
    // Makes a card of the book a member of a list of the book.
    static bool AddMember(const QString& path, const QString& list, const QString& card);
};
