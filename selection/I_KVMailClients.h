// What the selection model asks of the mail sources, which sit above it: the default mail client and
// the clients present for the user. The mail sources install their implementation at start-up.
#pragma once

#include <QString>
#include <QStringList>

class I_KVMailClients
{
public:
    virtual ~I_KVMailClients() = default;
    // "Mac Mail", "Mozilla Thunderbird", or "" when the default is none of them or is not known.
    virtual QString getDefaultMailer() = 0;
    // The names of the clients whose data folder exists for the user.
    virtual QStringList getMailClients() = 0;
};

// Installs the mail sources' part; a second one is refused (error line, false). Null removes it.
bool SetMailClients(I_KVMailClients* clients);
// The installed part; null, with an error line, while none is installed.
I_KVMailClients* GetMailClients();
