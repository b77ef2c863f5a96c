// Several selections of a backup run treated as one, here as the text it travels as: the base path of
// its member selection files and each member's suffix and ID (the selection subsystem reads the files).
#pragma once

#include "foundation/I_KVSerialize.h"

#include <QList>
#include <QString>

class I_KVDataInfo;

class C_KVMultiSelection : public I_KVSerialize
{
public:
    // A member selection: it lies in the file base path + "select" + suffix.
    struct s_Member {
        QString suffix;
        QString id;
    };

    C_KVMultiSelection();
    ~C_KVMultiSelection() override;

    e_KVType GetType() const override { return KVTYPE_MULTI_SELECTION; }
    // type=200, base path, member count, then suffix and ID of each member ("|"-joined, escaped).
    QString Serialize() const override;
    // Adds the members a text names. False for another type, fewer than 3 fields, or fewer fields
    // than the member count announces; a count of 0 or less reads nothing and is true.
    bool DeSerialize(QString& text) override;

    const QString& GetBasePath() const { return m_basePath; }
    const QList<s_Member>& GetMembers() const { return m_members; }
    QString MemberFile(const s_Member& member) const { return m_basePath + QStringLiteral("select") + member.suffix; }

    // Whether any member selects the record. The members are only named here: their selections are
    // read by the selection subsystem, and until it does so no member selects anything.
    bool IsSelected(const I_KVDataInfo* record) const;

private:
    QString m_basePath;
    QList<s_Member> m_members;
};
