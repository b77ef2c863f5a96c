/*
 * Checks the text form and the rules of the two account records: the backup set with its space
 * figures, and the login that owns such a set. The tests write a record, read it back directly or
 * through the factory, and compare the fields one by one, because the records' own equality looks
 * at identity alone. Others feed in server replies, the older positional layout, and wrong or
 * damaged texts. The fixture registers the record types before each test, which the factory needs
 * to rebuild an object, and supplies one filled sample of both records.
 */
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {
constexpr uint64_t kAllOnes = std::numeric_limits<uint64_t>::max();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// Fields are written as name=length|value|. The unknown free space of -1 goes out as an unsigned
// 64-bit number, hence 20 digits, and empty texts such as the name are left out.
const QString kDefaultBackup
    = "type=25|ver=1|#nb=1|0|#size=1|0|#sizefree=20|18446744073709551615|#sizemax=1|0|#limited=1|0|#;";

class AccountRecords : public ::testing::Test
{
protected:
    void SetUp() override { RegisterDataTypes(); }

    // The figures agree with each other: a quota of 1000 less 400 used leaves 600 free. Tests that
    // set the free space to -1 count on getting 600 back.
    static C_KVDataBackupInfo SampleSet()
    {
        C_KVDataBackupInfo set;
        set.m_name = "Mac";
        set.m_workstationID = "WS-1";
        set.m_workstationName = "iMac";
        set.m_session = "s";
        set.m_network = "n";
        set.m_nbFiles = 12;
        set.m_used = 400;
        set.m_free = 600;
        set.m_quota = 1000;
        set.m_date = "2011-09-01 10:00:00";
        return set;
    }

    // The password holds the separators of the text form, so it survives a round trip only if the
    // reader goes by the stated length of 9 and does not search for the next separator. The
    // negative quota checks that the sign is kept.
    static C_KVDataLoginInfo SampleLogin()
    {
        C_KVDataLoginInfo login("me@example.org", "S3cr3t|#;");
        login.SetDomain("corp");
        login.SetEmail("me@example.org");
        login.SetSSOMode("saml");
        login.SetAutoTicket("T1ck3t");
        login.SetUserID("u-42");
        login.SetUserType(static_cast<e_KVUserType>(3));
        login.SetQuota(-5);
        login.SetCount(7);
        const C_KVDataBackupInfo set = SampleSet();
        login.SetBackupInfo(&set);
        return login;
    }
};

TEST_F(AccountRecords, DefaultBackupSetText)
{
    C_KVDataBackupInfo set;
    EXPECT_EQ(set.Serialize(), kDefaultBackup);
    // The free space is unknown here, so it is worked out as quota less used, 0 - 0.
    EXPECT_EQ(set.GetSizeFree(), 0u);

    C_KVDataBackupInfo back;
    // A value other than the default, so the -1 found below must have come from the text.
    back.m_free = 5;
    QString text = kDefaultBackup;
    ASSERT_TRUE(back.DeSerialize(text));
    EXPECT_EQ(back.m_free, -1);
    EXPECT_EQ(back.m_quota, 0);
    // Free space of -1 is not enough to make a set unlimited: the quota would have to be -1 as
    // well, and it is 0.
    EXPECT_FALSE(back.m_unlimited);
}

TEST_F(AccountRecords, BackupSetFieldsRoundTrip)
{
    // A non-ASCII letter, the characters that structure the text form, and a line break, to show
    // that values need no escaping by the caller.
    const QString odd = QString::fromUtf8("é|#;=\n");
    const struct {
        const char* what;
        QString text;
        int32_t nb;
        int64_t used;
        int64_t free;
        int64_t quota;
        bool unlimited;
        // What the flag reads back as. It differs from what was stored when quota and free space
        // are both -1, as in the last case.
        bool unlimitedBack;
    } cases[] = {
        { "plain", "x", 12, 400, 600, 1000, false, false },
        { "negative", odd, -1, -1, -7, -2, true, true },
        { "extremes", "y", std::numeric_limits<int32_t>::min(), std::numeric_limits<int64_t>::max(),
            std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), false, false },
        { "largest count", "z", std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::min(), 0, 0, true,
            true },
        // Neither a quota nor a known free space: the set reads back unlimited.
        { "no quota", "w", 0, 0, -1, -1, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C_KVDataBackupInfo set;
        // The digit at the end makes the six texts differ, so two fields swapped in writing or
        // reading would show.
        set.m_name = c.text + "1";
        set.m_workstationID = c.text + "2";
        set.m_workstationName = c.text + "3";
        set.m_session = c.text + "4";
        set.m_network = c.text + "5";
        set.m_date = c.text + "6";
        set.m_nbFiles = c.nb;
        set.m_used = c.used;
        set.m_free = c.free;
        set.m_quota = c.quota;
        set.m_unlimited = c.unlimited;

        const QString text = set.Serialize();
        I_KVSerialize* object = nullptr;
        // The factory takes its text by non-const reference, so it gets a copy and the original
        // stays intact.
        QString copy = text;
        ASSERT_TRUE(C_KVSerialize::BuildOject(copy, &object));
        std::unique_ptr<I_KVSerialize> owned(object);
        auto* back = dynamic_cast<C_KVDataBackupInfo*>(object);
        ASSERT_NE(back, nullptr);
        // Equality covers the five identity texts and no figures, which is why the date and the
        // numbers are checked separately below.
        EXPECT_TRUE(*back == set);
        EXPECT_EQ(back->m_date, set.m_date);
        EXPECT_EQ(back->m_nbFiles, c.nb);
        EXPECT_EQ(back->m_used, c.used);
        EXPECT_EQ(back->m_free, c.free);
        EXPECT_EQ(back->m_quota, c.quota);
        EXPECT_EQ(back->m_unlimited, c.unlimitedBack);
    }
    // Written as the unsigned form of their width: 32 bits for the file count, 64 for sizes.
    C_KVDataBackupInfo negative;
    negative.m_nbFiles = -1;
    negative.m_used = -2;
    EXPECT_TRUE(negative.Serialize().contains("#nb=10|4294967295|#size=20|18446744073709551614|"));
    // "-1" is read as true as well.
    C_KVDataBackupInfo flag;
    // The free space is given as 0, so the flag cannot come from the rule that makes a set with
    // two unknown sizes unlimited.
    QString minusOne = "type=25|ver=1|#sizefree=1|0|#limited=2|-1|#;";
    ASSERT_TRUE(flag.DeSerialize(minusOne));
    EXPECT_TRUE(flag.m_unlimited);
}

TEST_F(AccountRecords, BackupSetImportedFromAReply)
{
    // Any non-zero number sets the flag, and text that is no number counts as 0. Without the flag,
    // quota and free space must both be -1: with a quota of -1 and 5 free the set stays limited.
    // Empty numbers read as 0, not as unknown.
    const struct {
        const char* what;
        QString quota;
        QString free;
        QString unlimited;
        bool expectUnlimited;
        int64_t expectFree;
    } cases[] = {
        { "both unknown", "-1", "-1", "0", true, -1 },
        { "limited", "1000", "600", "0", false, 600 },
        { "flag set", "1000", "600", "1", true, 600 },
        { "flag any number", "1000", "600", "2", true, 600 },
        { "flag not a number", "1000", "600", "yes", false, 600 },
        { "only quota unknown", "-1", "5", "0", false, 5 },
        { "missing numbers", "", "", "", false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C_KVFLU reply;
        reply.AddParam("backup_name", "Mac");
        reply.AddParam("workstation_id", "WS-1");
        reply.AddParam("workstation_name", "iMac");
        reply.AddParam("session_name", "s");
        reply.AddParam("network_name", "n");
        reply.AddParam("nb_files", "12");
        reply.AddParam("backup_space_used", "400");
        reply.AddParam("user_space_free", c.free);
        reply.AddParam("user_space_quota", c.quota);
        reply.AddParam("date_last_used", "2011-09-01");
        reply.AddParam("backup_unlimited", c.unlimited);
        C_KVDataBackupInfo set;
        ASSERT_TRUE(set.Import(&reply, 8));
        // Holds although the date differs from the sample's, since the date is no part of the
        // identity.
        EXPECT_TRUE(set == SampleSet());
        EXPECT_EQ(set.m_nbFiles, 12);
        EXPECT_EQ(set.m_used, 400);
        EXPECT_EQ(set.m_date, "2011-09-01");
        EXPECT_EQ(set.m_free, c.expectFree);
        EXPECT_EQ(set.m_unlimited, c.expectUnlimited);
    }

    C_KVDataBackupInfo untouched = SampleSet();
    // Without a reply the import fails and leaves the set as it was.
    EXPECT_FALSE(untouched.Import(nullptr, 8));
    EXPECT_EQ(untouched.m_free, 600);

    // Keys missing from the reply read as empty and 0.
    C_KVFLU empty;
    // Starts from a filled set, so a value the import failed to overwrite would be seen.
    C_KVDataBackupInfo set = SampleSet();
    ASSERT_TRUE(set.Import(&empty, 8));
    EXPECT_EQ(set.m_name, "");
    EXPECT_EQ(set.m_nbFiles, 0);
    EXPECT_EQ(set.m_free, 0);
}

TEST_F(AccountRecords, FreeSpaceArithmetic)
{
    // The first three columns are the input. sizeFree is what the set itself answers; the last two
    // are what a copy made through the pointer constructor stores and answers. For example, -1
    // free with a quota of 1000 and 400 used answers 600, and the copy then stores 600. With the
    // quota unknown too, the answer is all ones and -1 is kept.
    const struct {
        int64_t free;
        int64_t quota;
        int64_t used;
        uint64_t sizeFree;
        int64_t filledIn;
        uint64_t filledSizeFree;
    } cases[] = {
        { 500, 1000, 400, 500, 500, 500 },
        { 0, 1000, 400, 0, 0, 0 },
        { -1, 1000, 400, 600, 600, 600 },
        { -1, -1, 400, kAllOnes, -1, kAllOnes },
        { -1, 0, 0, 0, 0, 0 },
        { -1, kMax, 0, kMax, kMax, kMax },
        // A difference beyond the signed range is kept at its largest value once stored.
        { -1, kMax, -2, static_cast<uint64_t>(kMax) + 2, kMax, kMax },
        // Over the quota there is nothing left; the difference neither wraps round nor comes out as
        // -1, which would read as unknown.
        { -1, 1000, 1200, 0, 0, 0 },
        { -1, 1000, 1001, 0, 0, 0 },
        { -5, 1000, 1200, 0, -5, 0 },
    };
    for (const auto& c : cases) {
        C_KVDataBackupInfo set;
        set.m_free = c.free;
        set.m_quota = c.quota;
        set.m_used = c.used;
        // Only -1 asks for the calculation. Another negative value such as -5 is not replaced, and
        // is answered as 0 even where a quota is known.
        EXPECT_EQ(set.GetSizeFree(), c.sizeFree) << c.free << " " << c.quota << " " << c.used;
        // Built from a pointer, the copy replaces an unknown free space by the worked-out figure;
        // the copy constructor further down does not. The two are not interchangeable.
        const C_KVDataBackupInfo filled(&set);
        EXPECT_EQ(filled.m_free, c.filledIn) << c.free << " " << c.quota << " " << c.used;
        EXPECT_EQ(filled.m_quota, c.quota);
        EXPECT_EQ(filled.GetSizeFree(), c.filledSizeFree);
        // The plain copy keeps the unknown free space as it is.
        const C_KVDataBackupInfo copy(set);
        EXPECT_EQ(copy.m_free, c.free);
    }
    // A null source gives the default set, with its free space still -1 and not worked out to 0,
    // as the text shows.
    const C_KVDataBackupInfo none(static_cast<const C_KVDataBackupInfo*>(nullptr));
    EXPECT_EQ(none.Serialize(), kDefaultBackup);
}

TEST_F(AccountRecords, BackupSetsCompareByIdentityOnly)
{
    const C_KVDataBackupInfo base = SampleSet();
    C_KVDataBackupInfo figures = base;
    figures.m_used = 1;
    figures.m_free = 2;
    figures.m_quota = 3;
    figures.m_nbFiles = 4;
    figures.m_date = "other";
    figures.m_unlimited = true;
    EXPECT_TRUE(figures == base);

    // Pointers to the five members that make up the identity, so the loop can change one at a time
    // and leave the other four equal.
    QString C_KVDataBackupInfo::*identity[] = { &C_KVDataBackupInfo::m_name, &C_KVDataBackupInfo::m_workstationID,
        &C_KVDataBackupInfo::m_workstationName, &C_KVDataBackupInfo::m_session, &C_KVDataBackupInfo::m_network };
    for (auto field : identity) {
        C_KVDataBackupInfo other = base;
        other.*field += "x";
        EXPECT_FALSE(other == base);
        other = base;
        const QString upper = (base.*field).toUpper();
        // Changes the case alone, to show that the comparison is case-sensitive. "Mac" becomes
        // "MAC", but "WS-1" is in capitals already and would stay equal, so it becomes "ws-1".
        other.*field = upper == base.*field ? upper.toLower() : upper;
        EXPECT_FALSE(other == base);
    }
}

TEST_F(AccountRecords, BackupSetRefusesOtherTexts)
{
    // In turn: a version too low, one too high, none at all, the type number of a login, a header
    // with no fields, and an empty text.
    const QString refused[] = {
        "type=25|ver=0|#name=1|x|#;",
        "type=25|ver=2|#name=1|x|#;",
        "type=25|#name=1|x|#;",
        "type=17|ver=1|#name=1|x|#;",
        "type=25",
        "",
    };
    for (const QString& text : refused) {
        C_KVDataBackupInfo set = SampleSet();
        QString copy = text;
        EXPECT_FALSE(set.DeSerialize(copy)) << text.toStdString();
        // A refused text must not leave the set half overwritten, so the sample's values are still
        // there.
        EXPECT_EQ(set.m_name, "Mac");
        EXPECT_EQ(set.m_free, 600);
    }
}

TEST_F(AccountRecords, LoginRecordText)
{
    C_KVDataLoginInfo login;
    ASSERT_NE(login.GetBackupInfo(), nullptr);
    // The backup set is nested as a complete text inside one field. Its own separators do no harm
    // because the length in front says where it ends. The three numbers are written even when 0,
    // while empty texts are left out.
    EXPECT_EQ(login.Serialize(),
        "type=17|ver=1|#backupinfo=" + QString::number(kDefaultBackup.size()) + "|" + kDefaultBackup
            + "|#usertype=1|0|#quota=1|0|#count=1|0|#;");

    const C_KVDataLoginInfo sample = SampleLogin();
    const QString text = sample.Serialize();
    EXPECT_TRUE(text.startsWith("type=17|ver=1|#domain=4|corp|#login=14|me@example.org|#password=9|S3cr3t|#;|"))
        << text.toStdString();
    I_KVSerialize* object = nullptr;
    QString copy = text;
    ASSERT_TRUE(C_KVSerialize::BuildOject(copy, &object));
    std::unique_ptr<I_KVSerialize> owned(object);
    auto* back = dynamic_cast<C_KVDataLoginInfo*>(object);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDomain(), "corp");
    EXPECT_EQ(back->GetLogin(), "me@example.org");
    EXPECT_EQ(back->GetPass(), "S3cr3t|#;");
    EXPECT_EQ(back->GetEmail(), "me@example.org");
    EXPECT_EQ(back->GetSSOMode(), "saml");
    EXPECT_EQ(back->GetAutoTicket(), "T1ck3t");
    EXPECT_EQ(back->GetUserID(), "u-42");
    EXPECT_EQ(back->GetUserType(), 3);
    EXPECT_EQ(back->GetQuota(), -5);
    EXPECT_EQ(back->GetCount(), 7);
    ASSERT_NE(back->GetBackupInfo(), nullptr);
    EXPECT_EQ(back->GetBackupInfo()->m_name, "Mac");
    EXPECT_EQ(back->GetBackupInfo()->m_workstationID, "WS-1");
    EXPECT_EQ(back->GetBackupInfo()->m_free, 600);
    // Writing the rebuilt record again gives the same text, which also covers fields not checked
    // one by one above.
    EXPECT_EQ(back->Serialize(), text);

    C_KVDataLoginInfo negative;
    negative.SetUserType(static_cast<e_KVUserType>(-1));
    negative.SetQuota(std::numeric_limits<int32_t>::min());
    // The two numbers treat a sign differently: the user type is written as unsigned 32 bits, so
    // -1 becomes 4294967295, while the quota keeps its minus sign.
    EXPECT_TRUE(negative.Serialize().endsWith("#usertype=10|4294967295|#quota=11|-2147483648|#count=1|0|#;"));
    QString negativeText = negative.Serialize();
    C_KVDataLoginInfo negativeBack;
    ASSERT_TRUE(negativeBack.DeSerialize(negativeText));
    EXPECT_EQ(negativeBack.GetUserType(), -1);
    EXPECT_EQ(negativeBack.GetQuota(), std::numeric_limits<int32_t>::min());
}

TEST_F(AccountRecords, LoginBackupSetFromItsText)
{
    // No entry: an empty set.
    C_KVDataLoginInfo login = SampleLogin();
    // Read into a filled login, so the empty password and user identifier below prove that fields
    // absent from the text are reset and do not keep their old values.
    QString without = "type=17|ver=1|#login=1|a|#;";
    ASSERT_TRUE(login.DeSerialize(without));
    ASSERT_NE(login.GetBackupInfo(), nullptr);
    EXPECT_EQ(login.GetBackupInfo()->Serialize(), kDefaultBackup);
    EXPECT_EQ(login.GetPass(), "");
    EXPECT_EQ(login.GetUserID(), "");

    // A value the factory cannot rebuild, or that is not a backup set, leaves none.
    const QString unusable[] = { "garbage", "type=25|ver=2|#name=1|x|#;", C_KVVersionInfo(1, 2).Serialize() };
    for (const QString& value : unusable) {
        C_KVFLU fields;
        // Built with the field writer so that the lengths are right, and the nested value is the
        // one thing wrong with the text.
        fields.AddParam("login", "a");
        fields.AddParam("backupinfo", value);
        QString text = "type=17|ver=1|" + fields.GetFLUString();
        C_KVDataLoginInfo record;
        // An unusable backup set does not make the login itself fail. Callers must therefore
        // expect a null set after a successful read.
        ASSERT_TRUE(record.DeSerialize(text)) << value.toStdString();
        EXPECT_EQ(record.GetBackupInfo(), nullptr) << value.toStdString();
        EXPECT_FALSE(record.Serialize().contains("backupinfo"));
        // A copy gets a set of its own even when its source has none, so the null does not carry
        // over.
        const C_KVDataLoginInfo copy(record);
        ASSERT_NE(copy.GetBackupInfo(), nullptr);
    }

    // The login keeps its own copy, with the free space worked out.
    C_KVDataBackupInfo set = SampleSet();
    set.m_free = -1;
    C_KVDataLoginInfo owner;
    owner.SetBackupInfo(&set);
    // Changing the source after the call shows that the login does not refer to it. The 600 below
    // is 1000 - 400, worked out when the set was taken over.
    set.m_name = "changed";
    EXPECT_EQ(owner.GetBackupInfo()->m_name, "Mac");
    EXPECT_EQ(owner.GetBackupInfo()->m_free, 600);
    // Passes the login its own set. The setter must finish copying before it frees the old one, or
    // it would read freed memory.
    owner.SetBackupInfo(owner.GetBackupInfo());
    EXPECT_EQ(owner.GetBackupInfo()->m_name, "Mac");
    // Null means an empty set here, not the absence of one.
    owner.SetBackupInfo(nullptr);
    ASSERT_NE(owner.GetBackupInfo(), nullptr);
    EXPECT_EQ(owner.GetBackupInfo()->m_name, "");
}

TEST_F(AccountRecords, OlderLoginLayout)
{
    // The old layout has no names, so position decides: login, password, mail and domain follow
    // the first field. Further on, 4096 is the space used, 33 the file count, and the last field
    // the ticket.
    const QStringList full
        = { "0", "me", "pw", "me@x", "corp", "2011-01-02", "6", "4096", "33", "sso", "WS-9", "11", "12", "ticket" };
    // At least 10 fields are needed, up to the sign-on mode. The workstation is read from 13
    // fields on: with 12 its value is in the text but is ignored. The ticket needs all 14.
    const struct {
        int fields;
        bool ok;
        QString workstation;
        QString ticket;
    } cases[] = {
        { 14, true, "WS-9", "ticket" },
        { 13, true, "WS-9", "" },
        { 12, true, "", "" },
        { 10, true, "", "" },
        { 9, false, "", "" },
    };
    for (const auto& c : cases) {
        // The header says version 0, and the text is cut after the given number of fields.
        QString text = C_KVSerialize::Serialize(KVTYPE_LOGIN, 0) + "|" + Join(full.mid(0, c.fields), '|');
        C_KVDataLoginInfo login("kept", "kept");
        EXPECT_EQ(login.DeSerialize(text), c.ok) << c.fields;
        if (!c.ok) {
            // With 9 fields the text is refused, and the login keeps what it was constructed with.
            EXPECT_EQ(login.GetLogin(), "kept");
            EXPECT_EQ(login.GetPass(), "kept");
            continue;
        }
        EXPECT_EQ(login.GetLogin(), "me");
        EXPECT_EQ(login.GetPass(), "pw");
        EXPECT_EQ(login.GetEmail(), "me@x");
        EXPECT_EQ(login.GetDomain(), "corp");
        EXPECT_EQ(login.GetSSOMode(), "sso");
        EXPECT_EQ(login.GetAutoTicket(), c.ticket);
        ASSERT_NE(login.GetBackupInfo(), nullptr);
        // The old layout has no backup name of its own; the domain serves as the name of the set
        // as well.
        EXPECT_EQ(login.GetBackupInfo()->m_name, "corp");
        EXPECT_EQ(login.GetBackupInfo()->m_date, "2011-01-02");
        EXPECT_EQ(login.GetBackupInfo()->m_used, 4096);
        EXPECT_EQ(login.GetBackupInfo()->m_nbFiles, 33);
        EXPECT_EQ(login.GetBackupInfo()->m_workstationID, c.workstation);
    }
    // Fields holding the separator are escaped in the old layout too.
    QStringList escaped = full;
    escaped[2] = "p|w";
    // A header without any version is read as the old layout too. Join escapes the separator
    // inside the password, so the field count stays at 14.
    QString text = "type=17|" + Join(escaped, '|');
    C_KVDataLoginInfo login;
    ASSERT_TRUE(login.DeSerialize(text));
    EXPECT_EQ(login.GetPass(), "p|w");
}

TEST_F(AccountRecords, LoginRefusesOtherTexts)
{
    // A version too high, the type number of a backup set, a header with no fields, an empty text,
    // and fields with no header.
    const QString refused[] = {
        "type=17|ver=2|#login=1|x|#;",
        "type=25|ver=1|#login=1|x|#;",
        "type=17",
        "",
        "login=1|x|",
    };
    for (const QString& text : refused) {
        C_KVDataLoginInfo login = SampleLogin();
        QString copy = text;
        EXPECT_FALSE(login.DeSerialize(copy)) << text.toStdString();
        EXPECT_EQ(login.GetLogin(), "me@example.org");
        EXPECT_EQ(login.GetBackupInfo()->m_name, "Mac");
    }
}

TEST_F(AccountRecords, LoginsCompareByDomainLoginAndEmail)
{
    const C_KVDataLoginInfo base = SampleLogin();
    C_KVDataLoginInfo other = base;
    other.SetPass("another");
    other.SetAutoTicket("");
    other.SetSSOMode("");
    other.SetUserID("");
    other.SetBackupInfo(nullptr);
    // Still equal, though password, ticket, sign-on mode, user identifier and backup set all
    // differ.
    EXPECT_TRUE(other == base);

    // Applies one setter to a fresh copy of the base, so a difference can come from that field
    // alone.
    const auto changed = [&](void (C_KVDataLoginInfo::*setter)(const QString&), const QString& value) {
        C_KVDataLoginInfo login = base;
        (login.*setter)(value);
        return login == base;
    };
    EXPECT_FALSE(changed(&C_KVDataLoginInfo::SetDomain, "other"));
    // Differs from the sample in case only, so logins are compared case-sensitively.
    EXPECT_FALSE(changed(&C_KVDataLoginInfo::SetLogin, "ME@example.org"));
    EXPECT_FALSE(changed(&C_KVDataLoginInfo::SetEmail, ""));
}

TEST_F(AccountRecords, LoginCopiesOwnTheirBackupSet)
{
    const C_KVDataLoginInfo source = SampleLogin();
    C_KVDataLoginInfo copy(source);
    // Two logins sharing one set would both free it, so the addresses have to differ while the
    // contents match.
    ASSERT_NE(copy.GetBackupInfo(), source.GetBackupInfo());
    EXPECT_EQ(copy.Serialize(), source.Serialize());

    C_KVDataLoginInfo assigned;
    assigned = source;
    EXPECT_EQ(assigned.Serialize(), source.Serialize());
    ASSERT_NE(assigned.GetBackupInfo(), source.GetBackupInfo());
    // Self-assignment must not free the backup set before copying from it; the text afterwards
    // shows that nothing was lost.
    assigned = assigned;
    EXPECT_EQ(assigned.Serialize(), source.Serialize());
}

TEST_F(AccountRecords, SecretsNeverReachTheLog)
{
    // Must exist before the texts are read, since it gathers the reports that reading them causes.
    C_KVReportCapture capture;
    const QString secrets[] = { "S3cr3t", "T1ck3t" };
    C_KVDataLoginInfo login = SampleLogin();
    const QString text = login.Serialize();

    // Whole, cut and damaged texts of the record, as the settings or a command may hold them.
    QStringList texts = { text, "type=17|ver=1|password=S3cr3t", "type=17|ver=1|S3cr3t#login=1|a|#;",
        "type=17|ver=1|#password=99|S3cr3t|#;", "type=17|ver=1|#password=6|S3cr3t|autoticket=6|T1ck3t",
        "type=17|x|me|S3cr3t|T1ck3t", "type=17|ver=1|#backupinfo=6|S3cr3t|#;" };
    // Cuts the full text after every third character, beginning with the empty text, so that it
    // ends inside names, lengths and values alike.
    for (int cut = 0; cut < text.size(); cut += 3)
        texts.append(text.left(cut));
    // Taken by value because both readers want a modifiable text. The factory receives whatever
    // the first reader left of it.
    for (QString candidate : texts) {
        C_KVDataLoginInfo record;
        record.DeSerialize(candidate);
        I_KVSerialize* object = nullptr;
        // There is an object to free only when the factory succeeds; either result is acceptable
        // here.
        if (C_KVSerialize::BuildOject(candidate, &object))
            delete object;
        C_KVDataLoginInfo copy(record);
        copy = login;
    }
    // The damaged texts were reported, without what they held.
    EXPECT_FALSE(capture.Texts().isEmpty());
    for (const QString& line : capture.Texts()) {
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}
} // namespace
