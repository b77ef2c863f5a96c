// A mail message about to be restored, and the question whether its target folder holds it already;
// each mail client answers it in a subclass.
#pragma once

#include <QString>

#include <memory>

class I_KVDataInfo;

class C_KVDataMail
{
public:
    // Holds a copy of the record when it is a mail record, otherwise none.
    explicit C_KVDataMail(const I_KVDataInfo* record);
    virtual ~C_KVDataMail();
    C_KVDataMail(const C_KVDataMail&) = delete;
    C_KVDataMail& operator=(const C_KVDataMail&) = delete;

    // True when a message of the same identity is in the folder (the record's own folder for "").
    virtual bool RestoreExist(const QString& folder) = 0;
    // The held record, null when none.
    const I_KVDataInfo* GetInfo() const { return m_info.get(); }

private:
    std::unique_ptr<I_KVDataInfo> m_info;
};
