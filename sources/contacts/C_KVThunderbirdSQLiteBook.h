// Thunderbird's personal address book since version 78, "abook.sqlite": one row of the table
// "properties" (card, name, value) per value of a card, the whole card in its "_vCard" value.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

class C_KVThunderbirdSQLiteBook
{
public:
    struct s_Card {
        QString uid;
        QMap<QString, QString> properties;
    };

    // Every card, in ascending order of UID; false when the file is no address book of that form.
    static bool ReadCards(const QString& path, QList<s_Card>& cards);
    // Adds the card in one transaction, under its own UID when no card has it, else under a fresh one
    // (its "_vCard" then says so too); false, with the book unchanged, when it cannot be written.
    static bool AddCard(const QString& path, s_Card card);
};
