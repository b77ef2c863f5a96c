// The plain records of the interface and their converters over real engine records: backup sets and
// their free space, logins with the configured domain, items and vault roots, containers, and
// selections rebuilt folder before content.
#include "behavior/KVBridgeConverters.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDisplayInfo.h"
#include "selection/C_KVDataInfoSelection.h"
#include "tests/behavior/KVBehaviorTestKit.h"

using namespace kvbehaviortest;

namespace {

// Runs each converter on real engine records and, for most kinds, converts the result back to see
// what survives the round trip. The plain structs hold copied values, with an item's data text
// being what its engine record is rebuilt from. The converters back to engine records return new
// objects that the caller owns, hence the unique_ptr around each result. Configuration matters for
// logins only, so that test restarts the centre for each case.
class BridgeConverters : public BehaviorTest
{
};

// Builds an interface item from a temporary engine folder. The item stays usable after the folder
// is gone because its data text describes the record.
s_KVData Folder(const QString& absoluteName, int32_t vault = 100000)
{
    C_KVDataFolderInfo folder(absoluteName, vault, QString());
    s_KVData item = DataInfoToStruct(&folder);
    // The level of an item is read from the path the interface holds.
    item.path = absoluteName;
    return item;
}

TEST_F(BridgeConverters, TheRecordsStartEmptyAndZero)
{
    const s_KVBackupInfo set;
    EXPECT_TRUE(set.name.isEmpty() && set.date.isEmpty() && set.computer.machineID.isEmpty());
    EXPECT_EQ(set.nbFiles, 0);
    EXPECT_EQ(set.used + set.free + set.quota, 0u);
    // A set starts as limited although its quota is 0, so an unfilled struct does not pass for an
    // unlimited one.
    EXPECT_TRUE(set.limited);
    const s_KVLoginInfo login;
    EXPECT_TRUE(login.login.isEmpty() && login.password.isEmpty() && login.domain.isEmpty() && login.email.isEmpty());
    EXPECT_EQ(login.userType, KVUSER_TYPE_ORDINARY);
    EXPECT_EQ(login.quota + login.count, 0);
    const s_KVData item;
    EXPECT_EQ(item.type + item.vaultID + item.nbVersions, 0);
    EXPECT_TRUE(item.data.isEmpty() && item.path.isEmpty() && item.caption.isEmpty());
    EXPECT_FALSE(item.lastModified.isValid());
    // Null engine records give the defaults.
    EXPECT_TRUE(BackupInfoToStruct(nullptr).limited);
    EXPECT_TRUE(DataLoginToStruct(nullptr).login.isEmpty());
    EXPECT_TRUE(DataInfoToStruct(nullptr).data.isEmpty());
    EXPECT_TRUE(ContainerToList(nullptr).isEmpty());
    EXPECT_TRUE(SelectionToStruct(nullptr).included.isEmpty());
}

TEST_F(BridgeConverters, ABackupSetTravelsBothWaysAndItsFreeSpaceIsWorkedOut)
{
    struct Case {
        const char* what;
        int64_t used;
        int64_t free;
        int64_t quota;
        bool unlimited;
        quint64 shownFree;
        quint64 shownQuota;
    };
    // The free space shown depends on what is stored. A stored 500 is shown as it is, even though
    // 1000 - 300 would give 700; only when it is unknown is the difference worked out. An
    // unlimited set has nothing to subtract from, so both free space and quota show as the largest
    // 64-bit value.
    const Case cases[] = {
        { "a stored free value", 300, 500, 1000, false, 500, 1000 },
        { "no stored free value: the quota minus the space used", 300, C_KVDataBackupInfo::kUnknown, 1000, false, 700,
            1000 },
        { "an unlimited set: neither quota nor free value", 300, C_KVDataBackupInfo::kUnknown,
            C_KVDataBackupInfo::kUnknown, true, ~quint64(0), ~quint64(0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C_KVDataBackupInfo record;
        record.m_name = "Office";
        record.m_workstationID = "KV-1234";
        record.m_workstationName = "desk";
        record.m_session = "anne";
        record.m_network = "lan";
        record.m_nbFiles = 42;
        record.m_used = c.used;
        record.m_free = c.free;
        record.m_quota = c.quota;
        record.m_date = "2026-01-02 03:04:05";
        record.m_unlimited = c.unlimited;
        const s_KVBackupInfo plain = BackupInfoToStruct(&record);
        EXPECT_EQ(plain.name, QString("Office"));
        EXPECT_EQ(plain.computer.machineID, QString("KV-1234"));
        EXPECT_EQ(plain.computer.computerName, QString("desk"));
        EXPECT_EQ(plain.computer.session, QString("anne"));
        EXPECT_EQ(plain.computer.network, QString("lan"));
        EXPECT_EQ(plain.nbFiles, 42);
        EXPECT_EQ(plain.used, 300u);
        EXPECT_EQ(plain.free, c.shownFree);
        EXPECT_EQ(plain.quota, c.shownQuota);
        EXPECT_EQ(plain.date, QString("2026-01-02 03:04:05"));
        EXPECT_EQ(plain.limited, !c.unlimited);

        const std::unique_ptr<C_KVDataBackupInfo> back(StructToBackupInfo(plain));
        // Equality cannot take the free space into account: in the second case the record holds
        // kUnknown and the rebuilt one 700, yet the two must compare equal. The fields that matter
        // here are therefore checked one by one below.
        EXPECT_TRUE(*back == record);
        // The way back does not restore kUnknown. The worked-out 700 becomes a stored value, and
        // the all-ones value of an unlimited set turns into -1 once cast to a signed number.
        EXPECT_EQ(back->m_free, static_cast<int64_t>(c.shownFree)) << "stored as given";
        EXPECT_EQ(back->m_unlimited, c.unlimited);
        EXPECT_EQ(back->m_date, record.m_date);
    }
}

TEST_F(BridgeConverters, ALoginTakesTheConfiguredDomainWhateverTheInterfaceGave)
{
    s_KVLoginInfo plain;
    plain.login = "anne@example.org";
    plain.password = "pass-word1";
    plain.domain = "typed.example";
    plain.email = "anne@example.org";
    plain.quota = 5;
    plain.count = 2;
    struct Case {
        const char* what;
        QStringList options;
        QString domain;
        QString mode;
    };
    const Case cases[] = {
        { "configured", { Option("SSO_DOMAIN", "\"corp.example\""), Option("SSO_MODE", "\"2\"") }, "corp.example",
            "2" },
        { "not configured", {}, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The converter reads the domain and mode from the running centre, so each case needs a
        // centre started with its own options.
        StartCentre(c.options);
        const std::unique_ptr<C_KVDataLoginInfo> record(StructToDataLogin(plain));
        // The typed domain is dropped even when nothing is configured: the second case expects an
        // empty domain, not typed.example.
        EXPECT_EQ(record->GetDomain(), c.domain);
        EXPECT_EQ(record->GetSSOMode(), c.mode);
        EXPECT_EQ(record->GetLogin(), plain.login);
        EXPECT_EQ(record->GetPass(), plain.password);
        EXPECT_EQ(record->GetEmail(), plain.email);
        EXPECT_EQ(record->GetQuota(), 5);
        EXPECT_EQ(record->GetCount(), 2);
        const s_KVLoginInfo back = DataLoginToStruct(record.get());
        EXPECT_EQ(back.login, plain.login);
        EXPECT_EQ(back.password, plain.password);
        // The round trip therefore changes the domain, while the other fields checked here come
        // back as they were given.
        EXPECT_EQ(back.domain, c.domain);
        EXPECT_EQ(back.quota, 5);
        EXPECT_EQ(back.count, 2);
    }
}

TEST_F(BridgeConverters, AnItemShowsItsRecordAndComesBackFromItsText)
{
    C_KVDataFileInfo file("/Users/anne/Documents/report.txt", 100000, QString());
    file.SetDateLastModif("2025-06-07 08:09:10");
    file.SetSize(1234);
    file.SetDisplayInfo(C_KVDisplayInfo("Report", KVICON_FILE));
    const s_KVData item = DataInfoToStruct(&file);
    EXPECT_EQ(item.type, int(KVTYPE_FILE));
    EXPECT_EQ(item.vaultID, 100000);
    EXPECT_EQ(item.path, file.GetAbsolutePath());
    EXPECT_EQ(item.caption, QString("Report"));
    // The record keeps its date as text; the converter parses it into a date and time without
    // shifting the hour, here 08:09:10 local time.
    EXPECT_EQ(item.lastModified, QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10)));
    EXPECT_EQ(item.nbVersions, 0);

    const std::unique_ptr<I_KVDataInfo> back(StructToDataInfo(item));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsSameData(&file));
    EXPECT_EQ(back->GetSize(), 1234u);

    struct Case {
        const char* what;
        QString path;
        bool root;
    };
    // With no data text, the path decides: a slash or an empty path stands for the root of the
    // item's vault, and any other path yields null because there is no record to rebuild.
    const Case cases[] = { { "slash", "/", true }, { "empty", "", true }, { "another path", "/Users/", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied on every round, so that the check for silence below sees this case's lines
        // alone.
        m_capture->Clear();
        s_KVData empty;
        empty.vaultID = 19000;
        empty.path = c.path;
        const std::unique_ptr<I_KVDataInfo> record(StructToDataInfo(empty));
        if (c.root) {
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(C_KVDataUtils::IsRoot(record.get()));
            EXPECT_EQ(record->GetVaultID(), 19000);
        } else {
            EXPECT_EQ(record, nullptr);
        }
        EXPECT_TRUE(m_capture->Lines().isEmpty()) << "an empty item is no error";
    }

    m_capture->Clear();
    // Unlike an empty item, data that is present but cannot be read is an error: the result is
    // null and the report quotes the text, which helps to find the item concerned.
    s_KVData broken;
    broken.data = "type=999|garbage";
    EXPECT_EQ(StructToDataInfo(broken), nullptr);
    EXPECT_TRUE(m_capture->Contains("   -Error-StructToDataInfo() > Invalid struct - ID : type=999|garbage"));
}

TEST_F(BridgeConverters, AContainerBecomesAListInItsOrder)
{
    C_KVDataContainer container(true, false);
    // Each file record is destroyed at the end of its round, so the container has to hold copies
    // for the conversion after the loop to work.
    for (const char* name : { "/a/one.txt", "/a/two.txt", "/b/three.txt" }) {
        C_KVDataFileInfo file(name, 100000, QString());
        container.Add(&file);
    }
    const QList<s_KVData> list = ContainerToList(&container);
    ASSERT_EQ(list.size(), 3);
    QStringList names;
    for (const s_KVData& item : list) {
        // The names are read from rebuilt records rather than from the items, which also proves
        // that each entry carries complete data.
        const std::unique_ptr<I_KVDataInfo> record(StructToDataInfo(item));
        ASSERT_NE(record, nullptr);
        names << static_cast<C_KVDataFileInfo*>(record.get())->GetAbsoluteName();
    }
    EXPECT_EQ(names, QStringList({ "/a/one.txt", "/a/two.txt", "/b/three.txt" }));
}

TEST_F(BridgeConverters, ASelectionIsRebuiltFolderBeforeContentWhateverTheListOrder)
{
    s_KVDataSelection plain;
    // Deepest first: entered in this order, each folder would drop what was added below it.
    plain.excluded << Folder("/a/b/c");
    // The child stands before its parent here too. The converter has to enter /a, then /a/b, then
    // the exclusion /a/b/c; entering /a last would drop /a/b and leave a single included folder.
    plain.included << Folder("/a/b") << Folder("/a");
    const std::unique_ptr<C_KVDataInfoSelection> selection(StructToSelection(plain));
    QStringList included;
    for (const I_KVDataInfo* record : selection->GetIncludeList())
        included << static_cast<const C_KVDataFolderInfo*>(record)->GetAbsoluteName();
    // Sorted because the test cares which folders are included and not in what order the selection
    // lists them. The names come back with a closing slash, so /a reads /a/.
    included.sort();
    EXPECT_EQ(included, QStringList({ "/a/", "/a/b/" }));
    QStringList excluded;
    for (const I_KVDataInfo* record : selection->GetExcludeList())
        excluded << static_cast<const C_KVDataFolderInfo*>(record)->GetAbsoluteName();
    EXPECT_EQ(excluded, QStringList({ "/a/b/c/" }));

    const s_KVDataSelection back = SelectionToStruct(selection.get());
    EXPECT_EQ(back.included.size(), 2);
    EXPECT_EQ(back.excluded.size(), 1);

    // Unreadable items are left out one by one, in both lists, and the caller still gets a
    // selection object, merely an empty one, instead of null.
    s_KVDataSelection broken;
    s_KVData bad;
    bad.data = "not a record";
    bad.path = "/x";
    broken.included << bad << bad;
    broken.excluded << bad;
    const std::unique_ptr<C_KVDataInfoSelection> empty(StructToSelection(broken));
    EXPECT_TRUE(empty->GetIncludeList().isEmpty());
    EXPECT_TRUE(empty->GetExcludeList().isEmpty());
}

} // namespace
