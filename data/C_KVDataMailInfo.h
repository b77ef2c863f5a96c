// One e-mail message of a mail client, as the mail vaults list it: stored on the service under its
// subject and an ID made from a checksum of its fields.
#pragma once

#include "data/C_KVDataInfo.h"

class C_KVDataMailInfo : public C_KVDataInfo
{
public:
    C_KVDataMailInfo();
    // The legacy folder name stays behind: only old record texts fill it.
    C_KVDataMailInfo(const C_KVDataMailInfo& other);
    ~C_KVDataMailInfo() override;

    e_KVType GetType() const override { return KVTYPE_MAIL; }
    bool GetCapability(e_KVDataCap) const override { return false; }
    I_KVDataInfo* Clone() const override;
    // Generated from the fields on the first read that finds it empty.
    const QString& GetID() const override;

    // The common conversion; a source carrying mail meta data gives the mail icon. Otherwise only a
    // mail source is taken, field by field.
    bool BuildFrom(const C_KVDataInfo* source, int32_t vaultID) override;

    QString ChildClassSerialize() const override;
    bool ChildClassDeSerialize(QString& text, int version) override;
    QString BuildMetaData() const override;
    bool RestoreFromMetaData(const QString& meta) override;

    // The ID from the checksum of the client's path (Apple Mail's older code 7 only), the subject,
    // the sender, the date and the size.
    void GenerateID();
    // The ID of this message when a folder listed before its own holds its twin (the same fields, so
    // the same ID): the folder is part of it, so that each copy is an item of its own.
    QString MakeFolderID(const QString& folder) const;

    // The mail client that holds the message, as the mail sources number it: 8 Thunderbird,
    // 19 Apple Mail; old texts also know 1, 4 to 7, 9 and -2.
    e_KVType GetMailer() const { return static_cast<e_KVType>(m_mailer); }
    void SetMailer(e_KVType mailer) { m_mailer = static_cast<int32_t>(mailer); }
    const QString& GetMailSubject() const { return m_subject; }
    void SetMailSubject(const QString& subject) { m_subject = subject; }
    const QString& GetSender() const { return m_sender; }
    void SetSender(const QString& sender) { m_sender = sender; }
    bool HasAttachment() const { return m_attachment; }
    void SetAttachment(bool attachment) { m_attachment = attachment; }
    const QString& GetFolderID() const { return m_folderID; }
    void SetFolderID(const QString& id) { m_folderID = id; }
    const QString& GetMessageID() const { return m_messageID; }
    void SetMessageID(const QString& id) { m_messageID = id; }
    const QString& GetLegacyFolderName() const { return m_legacyFolderName; }

    static constexpr int32_t kMailerThunderbird = 8;
    static constexpr int32_t kMailerAppleMail = 19;

private:
    QString MakeID() const;
    QString IDText() const;
    bool ReadLegacy(const QString& text);
    // A record built from a stored item carries the stored name as its ID at first.
    void RecoverFromStoredName(bool subjectToo);

    int32_t m_mailer;
    QString m_subject;
    QString m_sender;
    bool m_attachment;
    QString m_folderID;
    QString m_messageID;
    QString m_legacyFolderName;
};
