/*
 * Keeps one mail message as a record and derives its ID from a checksum over its fields, so equal
 * fields give equal IDs. IDText gathers the fields, and MakeID and MakeFolderID turn them into
 * IDs; GetID does so on demand, while GenerateID replaces whatever ID is there. The record is read
 * from its own text in a named or an older positional layout, or from the meta data of a stored
 * item. Restoring from meta data must fill subject and sender before the ID is made, since both go
 * into the checksum.
 */
#include "data/C_KVDataMailInfo.h"

#include "data/C_KVItemMetaData.h"
#include "data/KVRecordDate.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVToolCRC.h"
#include "foundation/KVStringUtils.h"

namespace {
const QString kMailer = QStringLiteral("mailer");
const QString kSubject = QStringLiteral("subject");
const QString kSender = QStringLiteral("sender");
const QString kAttachment = QStringLiteral("att");
const QString kFolder = QStringLiteral("fid");
const QString kMessage = QStringLiteral("mid");
constexpr int kLegacyFields = 21;
constexpr int kVersion1Fields = 4;
// Apple Mail's older mailboxes: the ID then also covers the message's path.
constexpr int32_t kMailerWithPath = 7;
constexpr int32_t kUnknownMailer = -5;

// Widened with its sign: -2 is written "18446744073709551614".
QString MailerText(int32_t mailer)
{
    // Going through int64_t spreads the sign over the upper half; a direct step from 32 bits
    // unsigned would write -2 as 4294967294.
    return IntToStr(static_cast<uint64_t>(static_cast<int64_t>(mailer)));
}

int32_t ToMailer(const QString& text)
{
    return static_cast<int32_t>(KVStrToInt(text));
}
} // namespace

C_KVDataMailInfo::C_KVDataMailInfo()
    : m_mailer(KVTYPE_MAIL)
    , m_attachment(false)
{
}

C_KVDataMailInfo::C_KVDataMailInfo(const C_KVDataMailInfo& other)
    : C_KVDataInfo(other)
    , m_mailer(other.m_mailer)
    , m_subject(other.m_subject)
    , m_sender(other.m_sender)
    , m_attachment(other.m_attachment)
    , m_folderID(other.m_folderID)
    , m_messageID(other.m_messageID)
{
}

C_KVDataMailInfo::~C_KVDataMailInfo() = default;

I_KVDataInfo* C_KVDataMailInfo::Clone() const
{
    return new C_KVDataMailInfo(*this);
}

// Asks the base class for the stored ID, as calling itself would never end. Once made, the ID is
// kept: later changes to subject, sender, date or size do not alter it until GenerateID or SetID
// is called.
const QString& C_KVDataMailInfo::GetID() const
{
    if (C_KVDataInfo::GetID().isEmpty())
        StoreGeneratedID(MakeID());
    return C_KVDataInfo::GetID();
}

QString C_KVDataMailInfo::MakeID() const
{
    return C_KVToolCRC::crcStr(IDText()).mid(1);
}

// The folder is added behind a "#" to the same text MakeID uses. Twins in "Inbox" and "Archive"
// thus get checksums over different texts, and the same folder gives the same ID again on the next
// listing.
QString C_KVDataMailInfo::MakeFolderID(const QString& folder) const
{
    return C_KVToolCRC::crcStr(IDText() + QLatin1Char('#') + folder).mid(1);
}

// The order and form of these parts decide every generated ID. Any change here gives known
// messages new IDs, which then no longer match the ones already stored.
QString C_KVDataMailInfo::IDText() const
{
    QString text;
    if (m_mailer == kMailerWithPath) {
        const QString& path = GetAbsolutePath();
        // One leading slash is dropped, so "/Mail/a" and "Mail/a" count as the same path.
        text += path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    }
    text += m_subject + m_sender;
    if (m_mailer == kMailerThunderbird || m_mailer == kMailerAppleMail) {
        // "dd-MM-yyyy hh:mm:ss" of a valid date; nothing of one that does not read.
        const QString& date = GetDateLastModif();
        // The pieces are cut by position: "2012-03-04 10:20:30" gives "04", "03" and "2012", then
        // " 10:20:30" with its space, so "04-03-2012 10:20:30". Other mail clients keep the date
        // as the record holds it.
        if (KVParseRecordDate(date).isValid())
            text += date.mid(8, 2) + QLatin1Char('-') + date.mid(5, 2) + QLatin1Char('-') + date.left(4) + date.mid(10);
    } else {
        text += GetDateLastModif();
    }
    text += IntToStr(GetSize());
    return text;
}

void C_KVDataMailInfo::GenerateID()
{
    SetID(MakeID());
}

// The base class goes first, and its success settles the matter. The type check behind it also
// covers null and is what permits the static cast.
bool C_KVDataMailInfo::BuildFrom(const C_KVDataInfo* source, int32_t vaultID)
{
    if (C_KVDataInfo::BuildFrom(source, vaultID)) {
        GetDisplayInfo()->SetIcon(KVICON_MAIL);
        return true;
    }
    if (!source || source->GetType() != KVTYPE_MAIL)
        return false;
    const auto* mail = static_cast<const C_KVDataMailInfo*>(source);
    // Read through GetID, so a source without an ID generates one now and both records carry the
    // same.
    SetID(mail->GetID());
    SetMetaData(mail->GetMetaData());
    m_mailer = mail->m_mailer;
    m_subject = mail->m_subject;
    m_sender = mail->m_sender;
    m_attachment = mail->m_attachment;
    m_folderID = mail->m_folderID;
    m_messageID = mail->m_messageID;
    return true;
}

QString C_KVDataMailInfo::ChildClassSerialize() const
{
    C_KVFLU fields;
    fields.AddParam(kMailer, MailerText(m_mailer));
    fields.AddParam(kSubject, m_subject);
    fields.AddParam(kSender, m_sender);
    fields.AddParam(kAttachment, BoolToStr(m_attachment));
    fields.AddParam(kFolder, m_folderID);
    fields.AddParam(kMessage, m_messageID);
    return fields.GetFLUString();
}

bool C_KVDataMailInfo::ChildClassDeSerialize(QString& text, int version)
{
    if (version == 0)
        return ReadLegacy(text);
    // Refused before any member is set; only versions 0 and 1 are known here.
    if (version != 1)
        return false;
    C_KVFLU fields;
    fields.SetFLUString(text);
    m_mailer = ToMailer(fields.GetParam(kMailer));
    m_subject = fields.GetParam(kSubject);
    m_sender = fields.GetParam(kSender);
    m_attachment = StrToBool(fields.GetParam(kAttachment));
    m_folderID = fields.GetParam(kFolder);
    m_messageID = fields.GetParam(kMessage);
    return true;
}

bool C_KVDataMailInfo::ReadLegacy(const QString& text)
{
    const QStringList fields = Split(text, QLatin1Char('|'));
    // All positions read below lie under 20, so the check for 21 fields covers each of them.
    if (fields.size() < kLegacyFields)
        return false;
    // Narrowed to 16 bits, so that 65534 reads as -2 just as "-2" does.
    const int16_t code = static_cast<int16_t>(KVStrToInt(fields.at(0)));
    switch (code) {
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case -2:
        m_mailer = code;
        break;
    // A code outside the list is not kept: 2, for example, becomes -5.
    default:
        m_mailer = kUnknownMailer;
        break;
    }
    SetAbsolutePath(fields.at(1));
    m_subject = fields.at(2);
    m_sender = fields.at(3);
    SetSize(static_cast<uint64_t>(KVStrToInt(fields.at(4))));
    // Anything but exactly "0" counts as an attachment, an empty field included.
    m_attachment = fields.at(6) != QLatin1String("0");
    m_folderID = fields.at(9);
    m_messageID = fields.at(10);
    SetAllAttributes(static_cast<uint32_t>(KVStrToInt(fields.at(13))));
    SetVaultID(static_cast<int32_t>(KVStrToInt(fields.at(14))));
    SetApplicationData(fields.at(15));
    m_legacyFolderName = fields.at(17);
    SetDateLastModif(fields.at(18));
    SetMetaData(fields.at(19));
    // A folder's record is refused only here, since the attributes must be set before they can be
    // asked. The members have already been overwritten by then, so the record is of no use after
    // false.
    return !GetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY);
}

// RestoreFromMetaData looks for these same four names, so both must change together.
QString C_KVDataMailInfo::BuildMetaData() const
{
    return C_KVItemMetaData::Build(KVTYPE_MAIL,
        { { kMailer, MailerText(m_mailer) }, { kSubject, m_subject }, { kSender, m_sender },
            { kAttachment, BoolToStr(m_attachment) } });
}

// Splits the stored name into subject and mail ID, then puts the ID alone in its place. It must
// run once only, as the stored name is gone afterwards.
void C_KVDataMailInfo::RecoverFromStoredName(bool subjectToo)
{
    QString subject;
    QString mailID;
    C_KVItemMetaData::SplitStoredMailName(C_KVDataInfo::GetID(), subject, mailID);
    if (subjectToo)
        m_subject = subject;
    SetID(mailID);
}

bool C_KVDataMailInfo::RestoreFromMetaData(const QString& meta)
{
    const C_KVItemMetaData data(meta);
    // A wrong type is only reported; the fields are still tried, and the version decides whether
    // they can be read.
    if (data.Type() != KVTYPE_MAIL)
        C_KVItemMetaData::ReportError(QStringLiteral("C_KVDataMailInfo::RestoreFromMetaData() metadata bad type ")
            + data.Text() + QStringLiteral(" try with corrupted data"));
    if (!data.HasVersion())
        return false;
    // Taken before anything below sets the ID, because the ".eml" ending disappears with the
    // stored name.
    const bool stored = C_KVDataInfo::GetID().endsWith(QLatin1String(".eml"));
    if (data.Version() == C_KVItemMetaData::kVersion1) {
        const QStringList fields = data.Fields();
        // Exactly four fields are accepted, and only the last two, sender and mail client, are
        // used.
        if (fields.size() != kVersion1Fields) {
            C_KVItemMetaData::ReportError(
                QStringLiteral("C_KVDataMailInfo::RestoreFromMetaData() metadata version 1 not correct ")
                + data.Text());
            return false;
        }
        m_sender = fields.at(2);
        m_mailer = ToMailer(fields.at(3));
        if (stored && m_subject.isEmpty()) {
            RecoverFromStoredName(true);
        } else {
            GetDisplayInfo()->SetCaption(m_subject);
            GenerateID();
        }
        return true;
    }
    if (data.Version() == C_KVItemMetaData::kVersion2) {
        // Entries with other names are passed over, and a name that is absent leaves its member as
        // it was.
        for (const C_KVItemMetaData::Entry& entry : data.Entries()) {
            if (entry.first == kMailer)
                m_mailer = ToMailer(entry.second);
            else if (entry.first == kSubject)
                m_subject = entry.second;
            else if (entry.first == kSender)
                m_sender = entry.second;
            else if (entry.first == kAttachment)
                m_attachment = StrToBool(entry.second);
        }
        // A stored item keeps the ID found in its name; a checksum over the restored fields is
        // made only for the others. The subject from the meta data wins over the one in the name.
        if (stored)
            RecoverFromStoredName(m_subject.isEmpty());
        else
            GenerateID();
        // Set last, as the subject may have come from the stored name just above.
        GetDisplayInfo()->SetCaption(m_subject);
        return true;
    }
    C_KVItemMetaData::ReportError(
        QStringLiteral("C_KVDataMailInfo::RestoreFromMetaData() unknow metadata version") + data.Text());
    return false;
}
