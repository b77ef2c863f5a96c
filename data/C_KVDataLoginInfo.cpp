/*
 * Turns the sign-in record into its text and back, and copies it together with the backup set it
 * owns. Serialize writes a type and version header, then named fields; DeSerialize takes the
 * header off a copy and lets the version choose between ReadFields for named fields and
 * ReadOldFields for positions between "|". Both end by replacing m_backup, and copying goes
 * through SetBackupInfo, so no two records share a set.
 */
#include "data/C_KVDataLoginInfo.h"

#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

namespace {
// Serialize and ReadFields meet only through these names. They stand in texts already saved, so a
// changed name would no longer find its value there.
const QString kDomain = QStringLiteral("domain");
const QString kLogin = QStringLiteral("login");
const QString kPassword = QStringLiteral("password");
const QString kEmail = QStringLiteral("email");
const QString kSSOMode = QStringLiteral("ssomode");
const QString kAutoTicket = QStringLiteral("autoticket");
const QString kUserID = QStringLiteral("userID");
const QString kBackupInfo = QStringLiteral("backupinfo");
const QString kUserType = QStringLiteral("usertype");
const QString kQuota = QStringLiteral("quota");
const QString kCount = QStringLiteral("count");

// Fields of the older layout, counted behind the type.
constexpr int kOldMinFields = 10;
constexpr int kOldWorkstationFields = 13;
constexpr int kOldTicketFields = 14;
} // namespace

C_KVDataLoginInfo::C_KVDataLoginInfo()
    : m_backup(new C_KVDataBackupInfo)
    , m_userType(KVUSERTYPE_ORDINARY)
    , m_quota(0)
    , m_count(0)
{
}

// Delegates first, so the backup set and the numbers have their defaults before the two texts are
// filled in.
C_KVDataLoginInfo::C_KVDataLoginInfo(const QString& login, const QString& password)
    : C_KVDataLoginInfo()
{
    m_login = login;
    m_password = password;
}

// m_backup is a unique_ptr and cannot be copied member by member. SetBackupInfo makes a set of
// this record's own, and a null set in other becomes an empty one here.
C_KVDataLoginInfo::C_KVDataLoginInfo(const C_KVDataLoginInfo& other)
    : m_domain(other.m_domain)
    , m_login(other.m_login)
    , m_password(other.m_password)
    , m_email(other.m_email)
    , m_ssoMode(other.m_ssoMode)
    , m_autoTicket(other.m_autoTicket)
    , m_userID(other.m_userID)
    , m_userType(other.m_userType)
    , m_quota(other.m_quota)
    , m_count(other.m_count)
{
    SetBackupInfo(other.m_backup.get());
}

C_KVDataLoginInfo& C_KVDataLoginInfo::operator=(const C_KVDataLoginInfo& other)
{
    if (this != &other) {
        m_domain = other.m_domain;
        m_login = other.m_login;
        m_password = other.m_password;
        m_email = other.m_email;
        m_ssoMode = other.m_ssoMode;
        m_autoTicket = other.m_autoTicket;
        m_userID = other.m_userID;
        m_userType = other.m_userType;
        m_quota = other.m_quota;
        m_count = other.m_count;
        SetBackupInfo(other.m_backup.get());
    }
    return *this;
}

C_KVDataLoginInfo::~C_KVDataLoginInfo() = default;

void C_KVDataLoginInfo::SetBackupInfo(const C_KVDataBackupInfo* set)
{
    // Copied before the old one goes: set may be the record's own.
    m_backup.reset(set ? new C_KVDataBackupInfo(set) : new C_KVDataBackupInfo);
}

// The type is asked of other because GetType is virtual: a derived record of another type is never
// equal, even with the same texts.
bool C_KVDataLoginInfo::operator==(const C_KVDataLoginInfo& other) const
{
    return other.GetType() == KVTYPE_LOGIN && m_domain == other.m_domain && m_login == other.m_login
        && m_email == other.m_email;
}

QString C_KVDataLoginInfo::Serialize() const
{
    C_KVFLU fields;
    fields.AddParam(kDomain, m_domain);
    fields.AddParam(kLogin, m_login);
    fields.AddParam(kPassword, m_password);
    fields.AddParam(kEmail, m_email);
    fields.AddParam(kSSOMode, m_ssoMode);
    fields.AddParam(kAutoTicket, m_autoTicket);
    fields.AddParam(kUserID, m_userID);
    // A null set leaves its key out of the text altogether.
    if (m_backup)
        fields.AddParam(kBackupInfo, m_backup->Serialize());
    fields.AddParam(kUserType, IntToStr(static_cast<uint32_t>(m_userType)));
    fields.AddParam(kQuota, QString::number(m_quota));
    fields.AddParam(kCount, QString::number(m_count));
    return C_KVSerialize::Serialize(GetType(), GetClassVersion()) + fields.GetFLUString();
}

// Works on a copy, so the caller's text stays as it was whatever the result. The type is compared
// only after ExtractString has succeeded, as it has no value before that.
bool C_KVDataLoginInfo::DeSerialize(QString& text)
{
    QString body = text;
    e_KVType type;
    int version = 0;
    if (!C_KVSerialize::ExtractString(body, type, version) || type != GetType())
        return false;
    // Version 0 is the "|" layout and 1 the named fields. A text of version 2 is refused here,
    // before any member has changed.
    if (version == 0)
        return ReadOldFields(body);
    if (version != 1)
        return false;
    ReadFields(body);
    return true;
}

void C_KVDataLoginInfo::ReadFields(const QString& body)
{
    C_KVFLU fields;
    // The FLU reader logs what stands before the first "#" of a text it cannot parse; in a login
    // text that could be the password, and it carries nothing the record reads.
    const int start = body.indexOf(QLatin1Char('#'));
    // Without any "#" the reader stays empty. In "x|#domain=" the "#" is at index 2, so "x|" is
    // cut off.
    if (start >= 0)
        fields.SetFLUString(body.mid(start));

    SetDomain(fields.GetParam(kDomain));
    SetLogin(fields.GetParam(kLogin));
    SetPass(fields.GetParam(kPassword));
    SetEmail(fields.GetParam(kEmail));
    SetSSOMode(fields.GetParam(kSSOMode));
    SetAutoTicket(fields.GetParam(kAutoTicket));
    m_userID = fields.GetParam(kUserID);

    QString backupText = fields.GetParam(kBackupInfo);
    // Dropped before the rebuild, so that a failed one leaves null and not the set of an earlier
    // text.
    m_backup.reset();
    if (backupText.isEmpty()) {
        m_backup.reset(new C_KVDataBackupInfo);
    } else {
        I_KVSerialize* object = nullptr;
        if (C_KVSerialize::BuildOjectOfType(backupText, KVTYPE_BACKUP_INFO, &object)) {
            // An object of another class makes the cast give null; nobody owns it then, so it is
            // deleted here.
            m_backup.reset(dynamic_cast<C_KVDataBackupInfo*>(object));
            if (!m_backup)
                delete object;
        }
    }

    SetUserType(static_cast<e_KVUserType>(static_cast<int32_t>(KVStrToInt(fields.GetParam(kUserType)))));
    m_quota = static_cast<int32_t>(KVStrToInt(fields.GetParam(kQuota)));
    m_count = static_cast<int32_t>(KVStrToInt(fields.GetParam(kCount)));
}

bool C_KVDataLoginInfo::ReadOldFields(const QString& body)
{
    const QStringList fields = Split(body, QLatin1Char('|'));
    // Index 9 is the highest one read unconditionally, hence at least 10 fields. Checking before
    // the first setter keeps a refused text from changing the record.
    if (fields.size() < kOldMinFields)
        return false;
    SetLogin(fields.at(1));
    SetPass(fields.at(2));
    SetEmail(fields.at(3));
    SetDomain(fields.at(4));
    SetSSOMode(fields.at(9));

    auto* set = new C_KVDataBackupInfo;
    set->m_name = fields.at(4);
    set->m_date = fields.at(5);
    set->m_used = KVStrToInt(fields.at(7));
    set->m_nbFiles = static_cast<int32_t>(KVStrToInt(fields.at(8)));
    if (fields.size() >= kOldWorkstationFields)
        set->m_workstationID = fields.at(10);
    m_backup.reset(set);
    // The ticket is the field at index 13, which exists from 14 fields on. A shorter text leaves
    // the ticket the record already had.
    if (fields.size() >= kOldTicketFields)
        SetAutoTicket(fields.at(13));
    return true;
}
