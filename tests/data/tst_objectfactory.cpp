/*
 * Checks that objects written as text are rebuilt with the same type and the same text, and that
 * malformed texts are refused. A text is a row of parts joined by a vertical bar, and its first
 * part, type=number, decides which class the builder makes. The fixture registers the types and
 * sets a fixed machine key before a test runs, since the builder depends on that registration.
 * Many checks go through Build, which also tests the builder's return value; others call
 * DeSerialize on an existing object to see what it holds after a refusal. The strategy is a
 * special case, because its text only points at files that must still exist when it is read.
 */
#include "KVQStringPrint.h"

#include "data/C_KVBackupStrategy.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVContactConfigMac.h"
#include "data/C_KVContactConfigThunderbird.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDisplayInfo.h"
#include "data/C_KVFiltreExcludeExtension.h"
#include "data/C_KVFiltreExtension.h"
#include "data/C_KVFiltreSize.h"
#include "data/C_KVMailConfigMacMail.h"
#include "data/C_KVMailConfigThunderbird.h"
#include "data/C_KVMultiSelection.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/C_KVVaultToRestore.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "data/ValueList.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVStringUtils.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

namespace {
// Returns the rebuilt object, owned by the caller, or null when the text is refused. It also
// checks two rules on each call: the result flag agrees with the pointer, and the builder leaves
// the text it receives by reference unchanged.
std::unique_ptr<I_KVSerialize> Build(const QString& text)
{
    QString copy = text;
    I_KVSerialize* object = nullptr;
    const bool built = C_KVSerialize::BuildOject(copy, &object);
    EXPECT_EQ(built, object != nullptr);
    EXPECT_EQ(copy, text);
    return std::unique_ptr<I_KVSerialize>(object);
}

// Gives the same key on each call, so that nothing derived from it varies with the machine running
// the tests.
QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

// The key source is set through a free function and outlives a single test, so TearDown takes it
// back by passing null.
class ObjectFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataTypes();
        SetMachineKeySource(&TestMachineKey);
    }
    void TearDown() override { SetMachineKeySource(nullptr); }
};

// Round trip for one filled object of each listed class. A class added to the array is covered by
// the loop without further code.
TEST_F(ObjectFactory, EveryTypeOfTheTableIsRebuiltFromItsText)
{
    C_KVDataFileInfo file("/a/b.txt", 100000, "-");
    C_KVDataMailInfo mail;
    mail.SetMailSubject("s");
    C_KVDataFolderInfo folder("/a/", 100000, "-");
    C_KVDataBookmarkInfo bookmark("n", "u", KVBOOKMARK_BROWSER_CHROME);
    C_KVDataContactsInfo contact;
    contact.SetShortName("c");
    C_KVDataRemoteFileInfo remote;
    remote.SetAbsoluteName("/r/x");
    C_KVDisplayInfo display("caption", KVICON_FILE);
    C_KVVersionInfo version(2, 20);
    C_KVChildInfo child(3, 4096);
    C_KVFiltreExtension extension;
    extension.AddExtension(QStringList { "jpg", "png" });
    C_KVFiltreSize size;
    size.SetSize(1, 2);
    C_KVFiltreExcludeExtension whitelist;
    whitelist.AddExtension("pdf");
    C_KVVaultLocalConfig local("/Users/a/");
    C_KVVaultRemoteConfig remoteConfig(QString("/Backup/"));
    C_KVMailConfigThunderbird thunderbird("/tb/");
    C_KVMailConfigMacMail macMail("/mm/");
    C_KVContactConfigThunderbird thunderbirdContacts("/tbc/");
    C_KVContactConfigMac macContacts("/ab/");
    C_KVVaultToRestore restore;
    restore.AddVaultToRestore(13000, 100001);

    const I_KVSerialize* objects[]
        = { &file, &mail, &folder, &bookmark, &contact, &remote, &display, &version, &child, &extension, &size,
              &whitelist, &local, &remoteConfig, &thunderbird, &macMail, &thunderbirdContacts, &macContacts, &restore };
    // Comparing the type catches a text rebuilt as another class; comparing the second text with
    // the first catches a field lost or changed on the way.
    for (const I_KVSerialize* object : objects) {
        const QString text = object->Serialize();
        const auto rebuilt = Build(text);
        ASSERT_NE(rebuilt, nullptr) << text.toStdString();
        EXPECT_EQ(rebuilt->GetType(), object->GetType());
        EXPECT_EQ(rebuilt->Serialize(), text);
    }
    // The cast goes down to the concrete class and then up to the vault interface, so that the
    // compiler can adjust the pointer between base classes and GetRoot is called through that
    // interface.
    const auto config = Build(remoteConfig.Serialize());
    EXPECT_EQ(static_cast<I_KVVaultInfo*>(static_cast<C_KVVaultRemoteConfig*>(config.get()))->GetRoot(), "/Backup/");
}

// Texts and arguments the builder must turn down, with the output pointer set to null rather than
// left as it was.
TEST_F(ObjectFactory, Refusals)
{
    // The text itself is good, so the refusal can only come from the null output pointer.
    QString text = C_KVDataFolderInfo("/a/", 1, "-").Serialize();
    EXPECT_FALSE(C_KVSerialize::BuildOject(text, nullptr));
    // Gives the output pointer a non-null start value. Finding null afterwards proves that the
    // builder wrote it.
    C_KVChildInfo sentinel;

    // The types of the mail and contact sources never rebuild, not even as the record they make.
    C_KVDataMailInfo mail;
    C_KVDataContactsInfo contact;
    for (int type : { 5, 6, 7, 8, 9, 15, 19 }) {
        // Starts from a real record text and swaps only its first part, for example into type=5,
        // so the fields are in order and the type alone is the reason for the refusal. Type 15
        // gets the contact fields, the others the mail fields.
        QString source = (type == 15 ? contact.Serialize() : mail.Serialize());
        source.replace(0, source.indexOf('|'), "type=" + QString::number(type));
        I_KVSerialize* object = &sentinel;
        EXPECT_FALSE(C_KVSerialize::BuildOject(source, &object)) << type;
        EXPECT_EQ(object, nullptr);
    }
    // Besides unknown types and missing content, the list has a text whose type stands second,
    // after ver=1: the type counts only in first place.
    for (const QString& other : { QString("type=18|"), QString("type=4|x"), QString("type=999|x"),
             QString("ver=1|type=0|"), QString(""), QString("#id=1|a|#;"), QString("type=x|") }) {
        EXPECT_EQ(Build(other), nullptr) << other.toStdString();
    }
}

// A container text names a record file, which making the container opens and creates: a text
// nested in a record, or read back from a queue or a record file, must never make one.
TEST_F(ObjectFactory, NestedAndStoredTextsNeverOpenARecordFile)
{
    // The two file names used below lie in this temporary home, so a file made by mistake can be
    // detected there.
    C_KVTempHome home;
    const QString victim = home.Sub("victim");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // The folder named made does not exist yet. Opening this container would have to create it,
    // which the check after the loop would notice.
    const QString container = "type=18|" + home.Sub("made/list");
    // A nested text is stored as its length, a bar, the text and a bar: abc becomes 3|abc|. The
    // length counts UTF-8 bytes, not characters, so a two-byte letter adds two.
    auto field = [](const QString& value) { return QString::number(value.toUtf8().size()) + "|" + value + "|"; };
    // Swaps a nested text together with its length, so the outer record stays well formed and only
    // the nested type is at fault. The first check matters: if the inner text were not found,
    // nothing would be replaced and the test would prove nothing.
    auto nest = [&](QString text, const QString& inner, const QString& replacement) {
        EXPECT_TRUE(text.contains(field(inner)));
        return text.replace(field(inner), field(replacement));
    };

    C_KVVersionInfo version(2, 20);
    C_KVDataFileInfo file("/a/b.txt", 100000, "-");
    file.SetVersionInfo(new C_KVVersionInfo(version));
    const QString fileText = file.Serialize();
    C_KVDataLoginInfo login("user", "pass");
    C_KVDataBackupInfo set;
    login.SetBackupInfo(&set);
    const QString loginText = login.Serialize();

    // The first target would create a new file and the second would open an existing one; both
    // effects are looked for after the loop.
    for (const QString& target : { container, "type=18|" + victim }) {
        const auto rebuiltFile = Build(nest(fileText, version.Serialize(), target));
        ASSERT_NE(rebuiltFile, nullptr);
        // The outer record survives; only the nested object is dropped and reads as null.
        EXPECT_EQ(static_cast<C_KVDataFileInfo*>(rebuiltFile.get())->GetVersionInfo(), nullptr);
        const auto rebuiltLogin = Build(nest(loginText, login.GetBackupInfo()->Serialize(), target));
        ASSERT_NE(rebuiltLogin, nullptr);
        EXPECT_EQ(static_cast<C_KVDataLoginInfo*>(rebuiltLogin.get())->GetBackupInfo(), nullptr);
        EXPECT_EQ(KVRebuildDataInfo(target), nullptr);
    }
    EXPECT_FALSE(QFile::exists(home.Sub("made")));
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The existing file must keep its content, and no .idx file may have appeared beside it.
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFile::exists(victim + ".idx"));

    // Records still rebuild through the same door.
    std::unique_ptr<I_KVDataInfo> record(KVRebuildDataInfo(fileText));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetAbsolutePath(), "/a/");
}

// Older texts of files, remote files and contacts that describe a folder are rebuilt as folder
// records. The name gains a closing slash, as in /Docs/Work to /Docs/Work/, and the application
// data is kept.
TEST_F(ObjectFactory, LegacyFolderConversions)
{
    const struct {
        const char* what;
        QString text;
        QString name;
    } cases[] = {
        { "file", "type=0|/Docs/Work|Work|0|33|d|x|100001|app|x|x|m", "/Docs/Work/" },
        { "remote", "type=12|D|/Docs/Old|Old|0|R|d|d|10000|app|7|/f|0|x|m", "/Docs/Old/" },
        { "contact", "type=10|h|/Cards/Group|f|l|c|m|p|0|s|110500|32|app|0|d|m|x", "/Cards/Group/" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto object = Build(c.text);
        ASSERT_NE(object, nullptr);
        // This must stop the test on a mismatch, because the static_cast below is valid only for a
        // folder.
        ASSERT_EQ(object->GetType(), KVTYPE_FOLDER);
        auto* folder = static_cast<C_KVDataFolderInfo*>(object.get());
        EXPECT_EQ(folder->GetAbsoluteName(), c.name);
        EXPECT_TRUE(folder->GetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY));
        EXPECT_EQ(folder->GetApplicationData(), "app");
    }
    // A refused text without the directory bit gives nothing.
    EXPECT_EQ(Build("type=0|ver=7|#;"), nullptr);
    // This text and the next differ only in the last part: with sixteen parts it is refused, with
    // seventeen it is built.
    EXPECT_EQ(Build("type=10|h|/Cards/x|f|l|c|m|p|0|s|110500|0|app|0|d|m"), nullptr);
    EXPECT_NE(Build("type=10|h|/Cards/x|f|l|c|m|p|0|s|110500|0|app|0|d|m|x"), nullptr);
}

// A remote configuration has two text forms: a command text of seven parts and a disk text of six.
// They are not interchangeable.
TEST_F(ObjectFactory, ConfigurationTexts)
{
    C_KVVaultRemoteConfig remote(QString("/Backup/"));
    remote.SetInitId(10000);
    // Empty fields carry the field marker.
    const QString m = KVFieldMarker();
    EXPECT_EQ(remote.Serialize(), "type=101|/Backup/|" + m + "|" + m + "|1|10000|1");
    EXPECT_EQ(remote.ToDisk(), "type=101|/Backup/|" + m + "|" + m + "|10000|1");

    C_KVVaultRemoteConfig fromDisk { QString() };
    // The two spare texts stand in opposite order on disk: t2 comes before t1 here, while the
    // command text below writes t1 first. Changing either order would swap the values in stored
    // configurations.
    QString disk = "type=101|/R/|t2|t1|-3|0";
    ASSERT_TRUE(fromDisk.FromDisk(disk));
    EXPECT_EQ(fromDisk.GetRoot(), "/R/");
    EXPECT_EQ(fromDisk.GetSpareText1(), "t1");
    EXPECT_EQ(fromDisk.GetSpareText2(), "t2");
    EXPECT_EQ(fromDisk.GetInitId(), -3);
    EXPECT_FALSE(fromDisk.UseCache());
    EXPECT_FALSE(fromDisk.GetSpareFlag());
    // The negative id is written as an unsigned 64-bit number: 2^64 - 3 is 18446744073709551613.
    EXPECT_EQ(fromDisk.Serialize(), "type=101|/R/|t1|t2|0|18446744073709551613|0");
    // The disk text has six parts: it is not a command text.
    C_KVVaultRemoteConfig refused(QString("kept"));
    EXPECT_FALSE(refused.DeSerialize(disk));
    // The type belongs to the local configuration. The refusal must leave the root at the value
    // given to the constructor.
    QString other = "type=100|/x/|||1|0|1";
    EXPECT_FALSE(refused.DeSerialize(other));
    EXPECT_EQ(refused.GetRoot(), "kept");
    // A numeric argument selects the constructor that sets the id and leaves the root empty.
    C_KVVaultRemoteConfig byFolder(10000L);
    EXPECT_EQ(byFolder.GetInitId(), 10000);
    EXPECT_EQ(byFolder.GetRoot(), "");

    // A lone slash is held as an empty root, yet both texts write it as a slash again.
    C_KVVaultLocalConfig local("/");
    EXPECT_EQ(local.GetRoot(), "");
    EXPECT_EQ(local.Serialize(), "type=100|/");
    EXPECT_EQ(local.ToDisk(), "type=100|/");
    QString localText = "type=100|/Users/a/Documents/";
    ASSERT_TRUE(local.DeSerialize(localText));
    EXPECT_EQ(local.GetRoot(), "/Users/a/Documents/");
    // One text has no root part and the other carries the remote type.
    for (QString bad : { QString("type=100"), QString("type=101|/x/") })
        EXPECT_FALSE(local.FromDisk(bad)) << bad.toStdString();

    C_KVMailConfigThunderbird mail("/Profiles/x/");
    EXPECT_EQ(mail.GetType(), KVTYPE_MAIL_CONFIG_THUNDERBIRD);
    EXPECT_EQ(mail.Serialize(), "type=107|/Profiles/x/");
    EXPECT_EQ(C_KVMailConfigMacMail("").GetType(), KVTYPE_MAIL_CONFIG_MACMAIL);
    EXPECT_EQ(C_KVContactConfigThunderbird("").GetType(), KVTYPE_CONTACT_CONFIG_THUNDERBIRD);
    EXPECT_EQ(C_KVContactConfigMac("").GetType(), KVTYPE_CONTACT_CONFIG_MAC);
    // The mail configurations take the text's type whatever it is, and its root when it has one.
    QString onlyType = "type=109";
    EXPECT_FALSE(mail.DeSerialize(onlyType));
    EXPECT_EQ(mail.GetType(), KVTYPE_MAIL_CONFIG_MACMAIL);
    EXPECT_EQ(mail.GetRoot(), "/Profiles/x/");
}

// Filter texts hold counted lists: a number comes first, then that many entries.
TEST_F(ObjectFactory, FilterTexts)
{
    C_KVFiltreExtension extension;
    extension.AddTypeDisk(0x40000);
    extension.AddExtension(QStringList { "jpg", "png" });
    // The parts are type, disk types, the all-extensions flag, the included list and the excluded
    // list. The first added disk type replaces the default 16384 instead of joining it: 0x40000 is
    // 262144, where both together would give 278528.
    EXPECT_EQ(extension.Serialize(), "type=50|262144|0|2|jpg|png|0");
    EXPECT_EQ(C_KVFiltreExtension().Serialize(), "type=50|16384|0|0|0");

    C_KVFiltreExtension shortList;
    // Announces three extensions and holds two. The read fails, but the two already read stay in
    // the filter, so a caller must not take false to mean unchanged.
    QString text = "type=50|16384|0|3|jpg|png";
    EXPECT_FALSE(shortList.DeSerialize(text));
    EXPECT_EQ(shortList.GetIncluded(), (QStringList { "jpg", "png" }));

    C_KVFiltreExtension both;
    // Reads as disk type 1, all extensions on, one included entry and two excluded ones; the part
    // left over at the end is ignored.
    QString bothText = "type=50|1|1|1|doc|2|tmp|bak|extra";
    ASSERT_TRUE(both.DeSerialize(bothText));
    EXPECT_TRUE(both.TakesAllExtensions());
    EXPECT_EQ(both.GetTypeDisk(), 1u);
    EXPECT_EQ(both.GetExcluded(), (QStringList { "tmp", "bak" }));
    // Entries are added to what the filter holds.
    QString again = "type=50|1|0|1|xls|0";
    ASSERT_TRUE(both.DeSerialize(again));
    EXPECT_EQ(both.GetIncluded(), (QStringList { "doc", "xls" }));

    C_KVFiltreExcludeExtension whitelist;
    // The list of exempt vaults may be absent altogether.
    QString noExempt = "type=53|0|1|pdf";
    ASSERT_TRUE(whitelist.DeSerialize(noExempt));
    EXPECT_EQ(whitelist.GetExtensions(), QStringList { "pdf" });
    EXPECT_TRUE(whitelist.GetExemptVaults().isEmpty());
    // No extensions and three vault ids, one of them twice. The duplicate is dropped, and the pdf
    // from the earlier read is still there in the text below.
    QString exempt = "type=53|0|0|3|100001|100001|100013";
    ASSERT_TRUE(whitelist.DeSerialize(exempt));
    EXPECT_EQ(whitelist.GetExemptVaults(), (QList<int32_t> { 100001, 100013 }));
    EXPECT_EQ(whitelist.Serialize(), "type=53|0|1|pdf|2|100001|100013");

    C_KVFiltreSize size;
    size.SetSize(100, 200);
    EXPECT_EQ(size.Serialize(), "type=52|16384|100|200");
    C_KVFiltreSize sizeBack;
    QString sizeText = size.Serialize();
    ASSERT_TRUE(sizeBack.DeSerialize(sizeText));
    EXPECT_EQ(sizeBack.GetMinimum(), 100u);
    EXPECT_EQ(sizeBack.GetMaximum(), 200u);

    // Each text ends too early: the size filter lacks its maximum, the extension filter its
    // excluded count, and the last one its first count.
    for (QString refused : { QString("type=52|1|2"), QString("type=50|1|2|0"), QString("type=53|0") }) {
        EXPECT_EQ(Build(refused), nullptr) << refused.toStdString();
    }
    // An extension holding the separator comes back whole.
    C_KVFiltreExtension odd;
    odd.AddExtension("a|b");
    // An empty extension is an entry in its own right and must survive the round trip.
    odd.ExcludeExtension("");
    const auto rebuilt = Build(odd.Serialize());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(static_cast<C_KVFiltreExtension*>(rebuilt.get())->GetIncluded(), QStringList { "a|b" });
    EXPECT_EQ(static_cast<C_KVFiltreExtension*>(rebuilt.get())->GetExcluded(), QStringList { "" });
}

// The table pairs a remote vault id with a local one and can be searched from either side; an id
// that is not found gives -1.
TEST_F(ObjectFactory, RestoreTableTexts)
{
    C_KVVaultToRestore table;
    EXPECT_EQ(table.Serialize(), "type=202|0");
    table.AddVaultToRestore(11300, 101200);
    // None of these three calls adds a pair. The remote id 11300 is already present and keeps its
    // first partner, and a negative id is refused on either side.
    table.AddVaultToRestore(11300, 5);
    table.AddVaultToRestore(-1, 5);
    table.AddVaultToRestore(13000, -1);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.GetVaultToRestoreID(11300), 101200);
    EXPECT_EQ(table.GetVaultToRestoreID(-4), -1);
    EXPECT_EQ(table.GetVaultRemoteFromLocal(101200), 11300);
    EXPECT_EQ(table.GetVaultRemoteFromLocal(7), -1);

    C_KVVaultToRestore read;
    QString text = "type=202|2|13000|100001|11300|101200";
    ASSERT_TRUE(read.DeSerialize(text));
    EXPECT_EQ(read.GetVaultToRestoreID(13000), 100001);
    EXPECT_EQ(read.GetVaultToRestoreID(11300), 101200);
    // The count promises three pairs and only two follow. Unlike the extension filter, the table
    // takes nothing from such a text.
    QString shortText = "type=202|3|13000|100001|11300|101200";
    C_KVVaultToRestore untouched;
    EXPECT_FALSE(untouched.DeSerialize(shortText));
    EXPECT_EQ(untouched.Count(), 0);
    // A negative count is accepted and means an empty table.
    QString none = "type=202|-1";
    EXPECT_TRUE(untouched.DeSerialize(none));
    QString wrong = "type=201|0";
    EXPECT_FALSE(untouched.DeSerialize(wrong));
}

// A member takes two numbers in the text, so a count of 2 must be followed by four numbers.
TEST_F(ObjectFactory, MultiSelectionTexts)
{
    C_KVMultiSelection selection;
    QString text = "type=200|/base/|2|1|1|4|4";
    ASSERT_TRUE(selection.DeSerialize(text));
    EXPECT_EQ(selection.GetBasePath(), "/base/");
    ASSERT_EQ(selection.GetMembers().size(), 2);
    // The file of a member is the base path plus select and the member's number: /base/ and 4 give
    // /base/select4.
    EXPECT_EQ(selection.MemberFile(selection.GetMembers().at(1)), "/base/select4");
    EXPECT_EQ(selection.Serialize(), text);

    // The refused texts lack one number of the second member, lack the count, or carry another
    // type.
    for (QString refused : { QString("type=200|/base/|2|1|1|4"), QString("type=200|/b/"), QString("type=201|/b/|0") })
        EXPECT_EQ(Build(refused), nullptr) << refused.toStdString();
    EXPECT_NE(Build("type=200|/b/|0"), nullptr);
}

// Follows a strategy through its short text and the two files beside it, then damages those files
// one by one.
TEST_F(ObjectFactory, StrategyTextAndItsFiles)
{
    C_KVTempHome home;
    // The closing slash is needed because file names are appended to the base directly.
    const QString base = home.Sub("export/");

    C_KVFiltreSize size;
    size.SetSize(0, 1000);
    C_KVFiltreExtension extension;
    extension.AddExtension("doc");
    C_KVMultiSelection manual;
    QString manualText = "type=200|" + base + "#0/|1|3|3";
    ASSERT_TRUE(manual.DeSerialize(manualText));
    C_KVMultiSelection automatic;
    QString automaticText = "type=200|" + base + "#1/|0";
    ASSERT_TRUE(automatic.DeSerialize(automaticText));

    C_KVBackupStrategy strategy;
    // A null filter is left out of its step, but a step with nothing left still counts, hence
    // three global steps. A null selection is not added at all, hence two steps.
    strategy.AddGlobalStep({ &size, nullptr });
    strategy.AddGlobalStep({ &extension, &size });
    strategy.AddGlobalStep({ nullptr });
    strategy.AddStep(&manual);
    strategy.AddStep(nullptr);
    strategy.AddStep(&automatic);
    EXPECT_EQ(strategy.globalStepCount(), 3);
    EXPECT_EQ(strategy.stepCount(), 2);
    // Index 2 is an empty step and index 3 lies past the end. Both give an empty list, so only the
    // step count tells them apart.
    EXPECT_TRUE(strategy.GetGlobalFilter(2).isEmpty());
    EXPECT_TRUE(strategy.GetGlobalFilter(3).isEmpty());
    EXPECT_EQ(strategy.GetMultiSelection(2), nullptr);

    // Serialize also writes the files: the text carries just the base path and the two counts, and
    // the content goes to GlobalFilter and SelectionList.
    const QString text = strategy.Serialize(base);
    EXPECT_EQ(text, "type=201|" + base + "|3|2");
    ValueList filters(base + "GlobalFilter");
    ASSERT_TRUE(filters.Load(true));
    // The key 1 holds the number of filters in step 1, and 1#0 holds the text of its first filter.
    EXPECT_EQ(filters["1"], "2");
    EXPECT_EQ(filters["1#0"], extension.Serialize());
    EXPECT_EQ(filters["2"], "0");

    const auto object = Build(text);
    ASSERT_NE(object, nullptr);
    auto* back = static_cast<C_KVBackupStrategy*>(object.get());
    ASSERT_EQ(back->globalStepCount(), 3);
    ASSERT_EQ(back->stepCount(), 2);
    ASSERT_EQ(back->GetGlobalFilter(1).size(), 2);
    EXPECT_EQ(back->GetGlobalFilter(1).at(0)->Serialize(), extension.Serialize());
    EXPECT_EQ(back->GetGlobalFilter(0).size(), 1);
    EXPECT_EQ(back->GetMultiSelection(0)->Serialize(), manual.Serialize());
    EXPECT_EQ(back->Serialize(base), text);

    // A missing selection file keeps the global steps; a missing filter file reads nothing.
    ASSERT_TRUE(QFile::remove(base + "SelectionList"));
    C_KVBackupStrategy half;
    QString copy = text;
    // The result is false although the global steps have been read, so a failed read can leave the
    // strategy half filled.
    EXPECT_FALSE(half.DeSerialize(copy));
    EXPECT_EQ(half.globalStepCount(), 3);
    EXPECT_EQ(half.stepCount(), 0);
    ASSERT_TRUE(QFile::remove(base + "GlobalFilter"));
    C_KVBackupStrategy none;
    copy = text;
    EXPECT_FALSE(none.DeSerialize(copy));
    EXPECT_EQ(none.globalStepCount(), 0);

    // Entries of the wrong family are skipped.
    ValueList wrongFilters(base + "GlobalFilter");
    // Step 0 announces two filters, the first of which is a selection text. It is skipped and the
    // size filter moves up to position 0.
    wrongFilters["0"] = "2";
    wrongFilters["0#0"] = manual.Serialize();
    wrongFilters["0#1"] = size.Serialize();
    ASSERT_TRUE(wrongFilters.Save(true, 3));
    ValueList wrongSteps(base + "SelectionList");
    wrongSteps["0"] = size.Serialize();
    wrongSteps["1"] = manual.Serialize();
    ASSERT_TRUE(wrongSteps.Save(true, 3));
    C_KVBackupStrategy mixed;
    QString mixedText = "type=201|" + base + "|1|2";
    ASSERT_TRUE(mixed.DeSerialize(mixedText));
    ASSERT_EQ(mixed.GetGlobalFilter(0).size(), 1);
    EXPECT_EQ(mixed.GetGlobalFilter(0).at(0)->GetType(), KVTYPE_FILTER_SIZE);
    EXPECT_EQ(mixed.stepCount(), 1);

    // A damaged count cannot make the reader spin.
    C_KVBackupStrategy damaged;
    // Both counts exceed the 32-bit range. The read still succeeds, and the steps must stay within
    // what the files can hold.
    QString huge = "type=201|" + base + "|99999999999|99999999999";
    ASSERT_TRUE(damaged.DeSerialize(huge));
    EXPECT_LE(damaged.globalStepCount(), 3);

    for (QString refused : { QString("type=201|/b/|1"), QString("type=200|/b/|0|0") }) {
        C_KVBackupStrategy empty;
        EXPECT_FALSE(empty.DeSerialize(refused));
        EXPECT_EQ(empty.globalStepCount(), 0);
    }
}
} // namespace
