// The account's sign-in record as the service client and the behaviours see it.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <cstdint>

// Kind of user of the account, as the service gives it; stored in the login record's text.
enum e_KVUserType : int32_t {
    KVUSERTYPE_ORDINARY = 0,
};

class I_KVDataLoginInfo : public I_KVSerialize
{
public:
    ~I_KVDataLoginInfo() override = default;

    virtual const QString& GetDomain() const = 0;
    virtual const QString& GetLogin() const = 0;
    // A secret: never put it, or a text holding it, into a log line.
    virtual const QString& GetPass() const = 0;
    virtual const QString& GetEmail() const = 0;
    virtual const QString& GetSSOMode() const = 0;
    // A secret too: the automatic sign-in ticket.
    virtual const QString& GetAutoTicket() const = 0;
    virtual e_KVUserType GetUserType() const = 0;

    virtual void SetDomain(const QString& domain) = 0;
    virtual void SetLogin(const QString& login) = 0;
    virtual void SetPass(const QString& password) = 0;
    virtual void SetEmail(const QString& email) = 0;
    virtual void SetSSOMode(const QString& mode) = 0;
    virtual void SetAutoTicket(const QString& ticket) = 0;
    virtual void SetUserType(e_KVUserType type) = 0;
};
