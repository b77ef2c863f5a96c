// The account's sign-in record with the backup set in use, which it owns. Kept in the settings as
// its text ("LoginInfo") and sent along with sign-in requests; its text holds the password.
#pragma once

#include "data/C_KVDataBackupInfo.h"
#include "data/I_KVDataLoginInfo.h"

#include <memory>

class C_KVDataLoginInfo : public I_KVDataLoginInfo
{
public:
    C_KVDataLoginInfo();
    C_KVDataLoginInfo(const QString& login, const QString& password);
    C_KVDataLoginInfo(const C_KVDataLoginInfo& other);
    C_KVDataLoginInfo& operator=(const C_KVDataLoginInfo& other);
    ~C_KVDataLoginInfo() override;

    e_KVType GetType() const override { return KVTYPE_LOGIN; }
    // The text holds the password and the ticket in clear: it goes to the settings and to the
    // service client, never into a log line.
    QString Serialize() const override;
    // Reads the current text and the older "|" layout; refuses any other text and then changes
    // nothing.
    bool DeSerialize(QString& text) override;

    const QString& GetDomain() const override { return m_domain; }
    const QString& GetLogin() const override { return m_login; }
    const QString& GetPass() const override { return m_password; }
    const QString& GetEmail() const override { return m_email; }
    const QString& GetSSOMode() const override { return m_ssoMode; }
    const QString& GetAutoTicket() const override { return m_autoTicket; }
    e_KVUserType GetUserType() const override { return m_userType; }

    void SetDomain(const QString& domain) override { m_domain = domain; }
    void SetLogin(const QString& login) override { m_login = login; }
    void SetPass(const QString& password) override { m_password = password; }
    void SetEmail(const QString& email) override { m_email = email; }
    void SetSSOMode(const QString& mode) override { m_ssoMode = mode; }
    void SetAutoTicket(const QString& ticket) override { m_autoTicket = ticket; }
    void SetUserType(e_KVUserType type) override { m_userType = type; }

    // The same account: domain, login and e-mail (a changed password is still the same account).
    virtual bool operator==(const C_KVDataLoginInfo& other) const;

    const QString& GetUserID() const { return m_userID; }
    void SetUserID(const QString& id) { m_userID = id; }
    // Null only after a text whose backup set could not be rebuilt.
    C_KVDataBackupInfo* GetBackupInfo() const { return m_backup.get(); }
    // Keeps a copy of the set with its free space worked out (an empty set for null); the caller
    // keeps its own.
    void SetBackupInfo(const C_KVDataBackupInfo* set);
    // Carried unchanged between the service, the settings and the interface.
    int32_t GetQuota() const { return m_quota; }
    void SetQuota(int32_t quota) { m_quota = quota; }
    int32_t GetCount() const { return m_count; }
    void SetCount(int32_t count) { m_count = count; }

private:
    void ReadFields(const QString& body);
    bool ReadOldFields(const QString& body);

    QString m_domain;
    QString m_login;
    QString m_password;
    QString m_email;
    QString m_ssoMode;
    QString m_autoTicket;
    QString m_userID;
    std::unique_ptr<C_KVDataBackupInfo> m_backup;
    e_KVUserType m_userType;
    int32_t m_quota;
    int32_t m_count;
};
