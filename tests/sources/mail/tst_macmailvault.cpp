// The platform mail vault as the engine reaches it: made by the meta vault for its configuration
// type, listing, finding, fetching and restoring messages of a store in a temporary HOME.
#include "sources/mail/C_KVVaultMailMacMail.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/I_KVChildInfo.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/KVDataTypes.h"
#include "data/StringFile.h"
#include "foundation/KVPaths.h"
#include "sources/mail/KVMailSources.h"
#include "tests/sources/mail/KVMacMailStore.h"
#include "tests/support/KVNamedProcess.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "tests/support/KVWaitUntil.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"
#include "vault/KVSourceVaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QWaitCondition>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Folder records carry this identifier and CreateVault is asked for it, so the meta vault leads
// each request of these tests to the mail vault.
constexpr int32_t kVault = 101600;

// The marker keeps a missing file from passing for an empty one, which the overwrite check relies
// on.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Moves the records out of the container into owning pointers, so they stay valid after the
// container is deleted. The loop needs Extract to leave Count() and the other positions as they
// are. A null container, as a failed request may leave, gives no records.
std::vector<std::unique_ptr<I_KVDataInfo>> Records(I_KVDataContainer* container)
{
    std::vector<std::unique_ptr<I_KVDataInfo>> records;
    if (!container)
        return records;
    for (unsigned long i = 0; i < container->Count(); ++i)
        records.emplace_back(container->Extract(i));
    return records;
}

// Folders show as "/On my Mac/Work/" and messages as "/On my Mac/Work/Hello", so the final slash
// tells them apart. Sorting removes the order of the disk from the comparison. Records of another
// type are passed over without a trace.
QStringList Names(const std::vector<std::unique_ptr<I_KVDataInfo>>& records)
{
    QStringList names;
    for (const auto& record : records) {
        if (const auto* folder = dynamic_cast<const C_KVDataFolderInfo*>(record.get()))
            names << folder->GetAbsoluteName();
        else if (const auto* mail = dynamic_cast<const C_KVDataMailInfo*>(record.get()))
            names << mail->GetAbsolutePath() + mail->GetMailSubject();
    }
    names.sort();
    return names;
}

C_KVDataFolderInfo Folder(const QString& name)
{
    return C_KVDataFolderInfo(name, kVault, QString());
}

class MacMailVault : public ::testing::Test
{
protected:
    // The registry and the maker have to be in place before the meta vault is created, and the
    // cancel flag has to be down before a test sends its first request.
    void SetUp() override
    {
        RegisterDataTypes();
        ASSERT_TRUE(kvtest::InstallVaultLayer());
        QDir().mkpath(tmppath());
        // The global pointer leads into this fixture, so TearDown has to clear it before the
        // member goes away.
        KVSetMetaVaultInfo(&m_registry);
        // The mail sources' install call gives the meta vault its maker.
        if (!KVSourceVaultMakerFor(C_KVVaultMailMacMail::kConfigType)) {
            // The maker stays registered for the process, so the install runs only for the first
            // test that finds none.
            ASSERT_TRUE(KVInstallMailSources());
        }
        C_KVVaultMailMacMail::SetLastFolderIndexTime(QDateTime());
        // A cancel of an earlier test in this process stays visible for two seconds.
        C_KVDataMailCanceler::SetCancel(false);
        ASSERT_TRUE(kvtest::WaitUntil([] { return !C_KVDataMailCanceler::IsCancel(); }));
        m_meta = std::make_unique<C_KVMetaVault>(false);
    }
    void TearDown() override
    {
        // The pointer can be null here: gtest calls TearDown even after a fatal failure in SetUp,
        // which creates the meta vault last.
        if (m_meta)
            m_meta->Shut();
        // The meta vault goes first, while the registry is still set.
        m_meta.reset();
        KVSetMetaVaultInfo(nullptr);
    }

    // Lists a folder through the meta vault and hands over the records. A result other than OK is
    // reported but does not stop the test, which then goes on with whatever records came.
    std::vector<std::unique_ptr<I_KVDataInfo>> List(const QString& folder, s_KVLISTOptions options = {})
    {
        const C_KVDataFolderInfo record = Folder(folder);
        I_KVDataContainer* out = nullptr;
        EXPECT_EQ(m_meta->Req_LIST(0, &record, out, options), KVNET_OK) << folder.toStdString();
        // Takes the container over whatever the result was, so it is freed on failure too.
        std::unique_ptr<I_KVDataContainer> owned(out);
        return Records(owned.get());
    }

    // The message record of a listed folder whose subject is given.
    std::unique_ptr<I_KVDataInfo> Listed(const QString& folder, const QString& subject)
    {
        // The loop keeps the returned vector alive, so the match can be moved out of it while the
        // other records are destroyed. The first message with the subject wins, and null means
        // none was found.
        for (auto& record : List(folder)) {
            const auto* mail = dynamic_cast<const C_KVDataMailInfo*>(record.get());
            if (mail && mail->GetMailSubject() == subject)
                return std::move(record);
        }
        return nullptr;
    }

    // The order of the members matters: the store is built from the HOME.
    C_KVTempHome m_home;
    C_MacMailStore m_store { m_home };
    C_KVMetaVaultInfo m_registry;
    std::unique_ptr<C_KVMetaVault> m_meta;
};

} // namespace

TEST_F(MacMailVault, TheMetaVaultMakesItForItsConfigurationType)
{
    // The test uses this pointer but does not delete it; the meta vault is asked about the same
    // identifier again below.
    I_KVVault* vault = m_meta->CreateVault(kVault);
    ASSERT_NE(dynamic_cast<C_KVVaultMailMacMail*>(vault), nullptr);
    EXPECT_EQ(static_cast<int>(vault->GetType()), 109);
    EXPECT_EQ(vault->GetVaultID(), kVault);
    EXPECT_TRUE(vault->Init(nullptr));
    EXPECT_FALSE(vault->Shut());
    // Runs from -1 to 20 so that values around the five expected ones are refused too. The vault
    // is asked directly and through the meta vault, which must pass the answer on unchanged.
    for (int cap = -1; cap <= 20; ++cap) {
        const bool expected = cap == 0 || cap == 1 || cap == 3 || cap == 5 || cap == 15;
        EXPECT_EQ(vault->GetVaultCapability(static_cast<e_KVVaultCap>(cap)), expected) << cap;
        EXPECT_EQ(m_meta->GetVaultCapability(kVault, static_cast<e_KVVaultCap>(cap)), expected) << cap;
    }

    // Whatever their arguments, the requests it does not offer answer 13 and change nothing.
    C_KVDataFolderInfo folder = Folder("/On my Mac/Work/");
    C_KVDataMailInfo mail;
    QString text;
    QStringList list;
    // Start values that differ from what a careless answer would write, 0 or false, so a changed
    // output shows up after the calls.
    unsigned long long number = 7;
    bool empty = true;
    // The calls run in the order written and mix valid records with null pointers and empty lists.
    // The refusal therefore may not depend on the arguments, nor look at them first.
    const e_KVNetResult results[] = {
        vault->Req_COPY(1, &mail, &folder, false),
        vault->Req_MOVE(1, nullptr, nullptr),
        vault->Req_RENAME(1, &mail, &mail),
        vault->Req_DELETE(1, { &mail }, true, nullptr),
        vault->Req_CREATE(1, &folder),
        vault->Req_EXIST_LIST(1, { &mail }, nullptr),
        vault->Req_INFO(1, &number, &number),
        vault->Req_GETSIZE(1, text, text, &number, true),
        vault->Req_LINK_CREATE(1, list, list, text, text, text, true),
        vault->Req_LINK_UPDATE(1, text, text, false),
        vault->Req_EMPTY_TRASH(1),
        vault->Req_RESTORE_TRASH(1, {}, nullptr),
        vault->Req_IS_EMPTY(empty),
    };
    for (e_KVNetResult result : results)
        EXPECT_EQ(result, KVNET_NOT_SUPPORTED);
    EXPECT_TRUE(empty);
    EXPECT_EQ(number, 7u);
    // The store is still empty, so neither the copy nor the create request left anything behind.
    EXPECT_TRUE(QDir(m_store.Store()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(MacMailVault, TheRootHoldsTheTwoTopFoldersAndAccountsShowTheirAddress)
{
    m_store.Folder("POP-alice@pop.example.org/INBOX.mbox");
    m_store.Folder("POP-bob/INBOX.mbox");
    m_store.Message("Mailboxes/Work.mbox", "1.emlx", C_MacMailStore::Mail("Hello", "a@example.org", 100));
    m_store.Folder("Mailboxes/Deleted Messages.mbox");
    m_store.Folder("Mailboxes/Corbeille.mbox");
    // Differs from the trash by its ending only, so a filter that compared just the beginning of
    // the name would wrongly hide it.
    m_store.Folder("Mailboxes/Deleted Messages 2.mbox");

    const auto root = List("/");
    EXPECT_EQ(Names(root), (QStringList { "/Mac Inbox/", "/On my Mac/" }));
    for (const auto& record : root) {
        EXPECT_EQ(record->GetAllAttributes(), 0x3u);
        EXPECT_EQ(record->GetVaultID(), kVault);
    }
    s_KVLISTOptions noFolders;
    // The root has folders and no messages, so asking for files only must give an empty answer.
    noFolders.filesOnly = true;
    EXPECT_TRUE(List("/", noFolders).empty());

    const auto accounts = List("/Mac Inbox/");
    EXPECT_EQ(Names(accounts), (QStringList { "/Mac Inbox/alice@pop.example.org/", "/Mac Inbox/bob/" }));
    for (const auto& record : accounts) {
        const auto* folder = static_cast<const C_KVDataFolderInfo*>(record.get());
        const QString caption = folder->GetDisplayInfo()->GetCaption();
        // An account without a host in its name gets no caption of its own. It is compared with
        // that of a newly made record of the same name.
        if (folder->GetName() == "alice@pop.example.org")
            EXPECT_EQ(caption, "alice@example.org");
        else
            EXPECT_EQ(caption, Folder(folder->GetAbsoluteName()).GetDisplayInfo()->GetCaption());
    }
    EXPECT_EQ(
        Names(List("/Mac Inbox/alice@pop.example.org/")), (QStringList { "/Mac Inbox/alice@pop.example.org/INBOX/" }));

    // The trash is never listed; the messages of "On my Mac" itself would live beside "Mailboxes".
    EXPECT_EQ(Names(List("/On my Mac/")), (QStringList { "/On my Mac/Deleted Messages 2/", "/On my Mac/Work/" }));
    // The final slash is missing in the request, yet the record's path has it.
    EXPECT_EQ(Names(List("/On my Mac/Work")), (QStringList { "/On my Mac/Work/Hello" }));
    // A folder the list does not hold has nothing.
    EXPECT_TRUE(List("/On my Mac/Missing/").empty());
}

TEST_F(MacMailVault, MessagesAreRecordsOfTheirListLineAndTheOptionsChooseWhatComes)
{
    // "Projects" holds sub-mailboxes and, in "Projects.mbox", messages of its own.
    m_store.Folder("Mailboxes/Projects/2011.mbox");
    m_store.Folder("Mailboxes/Projects/2012.mbox");
    // The last argument sets the flag that makes HasAttachment true below.
    const QByteArray first = C_MacMailStore::Mail("Plan", "a@example.org", 1300000000, 1024);
    const QString planPath = m_store.Message("Mailboxes/Projects.mbox", "1.emlx", first);
    m_store.Message("Mailboxes/Projects.mbox", "2.emlx", C_MacMailStore::Mail("Budget", "b@example.org", 200));

    // One listing joins both places: the sub-mailboxes come from the plain folder and the messages
    // from the mailbox beside it.
    const auto all = List("/On my Mac/Projects/");
    EXPECT_EQ(Names(all),
        (QStringList { "/On my Mac/Projects/2011/", "/On my Mac/Projects/2012/", "/On my Mac/Projects/Budget",
            "/On my Mac/Projects/Plan" }));
    std::unique_ptr<I_KVDataInfo> plan = Listed("/On my Mac/Projects/", "Plan");
    ASSERT_NE(plan, nullptr);
    // The cast needs no check, since Listed returns only records that are mail records.
    const auto* mail = static_cast<const C_KVDataMailInfo*>(plan.get());
    EXPECT_EQ(static_cast<int>(mail->GetMailer()), 19);
    EXPECT_EQ(mail->GetDateLastModif(), QDateTime::fromSecsSinceEpoch(1300000000).toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(mail->GetSender(), "a@example.org");
    EXPECT_TRUE(mail->HasAttachment());
    EXPECT_EQ(mail->GetSize(), static_cast<uint64_t>(first.size()));
    // The folder ID of a mail record holds the path of its message file, the last field of the
    // list line.
    EXPECT_EQ(mail->GetFolderID(), planPath);
    EXPECT_EQ(mail->GetAllAttributes(), 0x1u);
    EXPECT_EQ(mail->GetVaultID(), kVault);
    EXPECT_EQ(mail->GetAbsolutePath(), "/On my Mac/Projects/");
    EXPECT_EQ(mail->GetDisplayInfo()->GetCaption(), "Plan");
    EXPECT_TRUE(mail->GetMessageID().isEmpty());

    struct Case {
        bool filesOnly, foldersOnly, firstOnly;
        int folders, messages;
    };
    // With firstOnly the listing stops after one entry of each kind, so it gives one folder and
    // one message, not one record in all. The last row, with no choice made, gives everything.
    const Case cases[] = {
        { false, false, true, 1, 1 },
        { false, true, false, 2, 0 },
        { true, false, false, 0, 2 },
        { false, false, false, 2, 2 },
    };
    for (const Case& c : cases) {
        s_KVLISTOptions options;
        options.filesOnly = c.filesOnly;
        options.foldersOnly = c.foldersOnly;
        options.firstOnly = c.firstOnly;
        // Set for every row, to show that it does not alter what is listed.
        options.slowDown = true;
        int folders = 0;
        int messages = 0;
        // The expression picks one of the two counters and raises it.
        for (const auto& record : List("/On my Mac/Projects/", options))
            (record->GetType() == KVTYPE_FOLDER ? folders : messages)++;
        EXPECT_EQ(folders, c.folders) << c.filesOnly << c.foldersOnly << c.firstOnly;
        EXPECT_EQ(messages, c.messages) << c.filesOnly << c.foldersOnly << c.firstOnly;
    }
}

TEST_F(MacMailVault, MessagesAreFoundAgainByTheirContentNotTheirFileName)
{
    const QString path
        = m_store.Message("Mailboxes/Work.mbox", "1.emlx", C_MacMailStore::Mail("Hello", "a@x.org", 100));
    std::unique_ptr<I_KVDataInfo> hello = Listed("/On my Mac/Work/", "Hello");
    ASSERT_NE(hello, nullptr);
    const QString listFile = C_KVVaultMailMacMail::MessagesListFile("On my Mac/Work/");

    // The request answers OK whether or not the record exists; only the output pointer tells. A
    // record that is found has the ID of the one asked for and belongs to the caller.
    auto exists = [&](const I_KVDataInfo* record) {
        I_KVDataInfo* out = nullptr;
        EXPECT_EQ(m_meta->Req_EXIST(0, record, &out), KVNET_OK);
        std::unique_ptr<I_KVDataInfo> owned(out);
        if (owned) {
            EXPECT_EQ(owned->GetID(), record->GetID());
        }
        return owned != nullptr;
    };
    EXPECT_TRUE(exists(hello.get()));
    ASSERT_TRUE(QFile::rename(path, m_store.Mailboxes() + "Work.mbox/Messages/renamed.emlx"));
    // At 120 seconds the list is too old to be reused. Without this the old list, which still
    // names 1.emlx, would answer and the rename would not be tested.
    ASSERT_TRUE(C_MacMailStore::Age(listFile, 120));
    EXPECT_TRUE(exists(hello.get()));

    // Another subject, or another size, is another message.
    for (const QByteArray& content : { C_MacMailStore::Mail("Changed", "a@x.org", 100),
             C_MacMailStore::Mail("Hello", "a@x.org", 100) + "padding\n" }) {
        // The same file is overwritten each time, so no other copy of the message can match. The
        // second content keeps date, subject and sender and is 8 bytes longer, which leaves the
        // size as the only difference.
        QFile file(m_store.Mailboxes() + "Work.mbox/Messages/renamed.emlx");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing writes the bytes out before the mailbox is read again.
        file.close();
        ASSERT_TRUE(C_MacMailStore::Age(listFile, 120));
        EXPECT_FALSE(exists(hello.get()));
    }

    const C_KVDataFolderInfo work = Folder("/On my Mac/Work/");
    const C_KVDataFolderInfo missing = Folder("/On my Mac/Missing/");
    EXPECT_TRUE(exists(&work));
    EXPECT_FALSE(exists(&missing));

    // A line of five fields yields no record but is still found.
    {
        // The block closes the list before the vault reads it. The list was rebuilt a moment ago,
        // so it is young enough to be used as it is, with this line in it. Its fields are date,
        // subject, sender, attachment and size; the path is missing.
        StringFile list(listFile, true, false, true);
        ASSERT_TRUE(list.Add("1970-01-01 00:00:00|Short|s@x.org|0|42"));
    }
    EXPECT_TRUE(List("/On my Mac/Work/").empty());
    // The setters repeat the date, subject, sender and size of the short line, as the match is
    // made on these. No folder ID is set, because the line has no path to compare.
    C_KVDataMailInfo shortOne;
    shortOne.SetMailer(static_cast<e_KVType>(19));
    shortOne.SetAbsolutePath("/On my Mac/Work/");
    shortOne.SetDateLastModif("1970-01-01 00:00:00");
    shortOne.SetMailSubject("Short");
    shortOne.SetSender("s@x.org");
    shortOne.SetSize(42);
    shortOne.SetVaultID(kVault);
    EXPECT_TRUE(exists(&shortOne));

    C_KVReportCapture log;
    // The null record is given to the vault directly, to see its own answer and its own message.
    I_KVVault* vault = m_meta->CreateVault(kVault);
    I_KVDataInfo* out = nullptr;
    EXPECT_EQ(vault->Req_EXIST(0, nullptr, &out), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultMailMacMail::Req_EXIST() > Bad Param"));
    C_KVDataMailCanceler::SetCancel(true);
    // A cancelled search still hands back a copy of the record it was asked for. A pointer that is
    // not null therefore means "found" only together with OK, so the result has to be checked
    // first.
    EXPECT_EQ(m_meta->Req_EXIST(0, &shortOne, &out), KVNET_CANCELLED);
    std::unique_ptr<I_KVDataInfo> copy(out);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetID(), shortOne.GetID());
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultMailMacMail::Req_EXIST() > Cancel"));
    // A listing started under a raised cancel stops too.
    const C_KVDataFolderInfo record = Folder("/On my Mac/Work/");
    // The cancel raised above must still be up for this request, so nothing slow may come between
    // them. The delete is valid for a null container too.
    I_KVDataContainer* container = nullptr;
    EXPECT_EQ(m_meta->Req_LIST(0, &record, container, {}), KVNET_CANCELLED);
    delete container;
}

TEST_F(MacMailVault, AFetchCopiesTheMessageFileAndNeverOverwrites)
{
    // Kept to compare with the fetched file: the whole .emlx is copied, with its first line and
    // property list.
    const QByteArray content = C_MacMailStore::Mail("Hello", "a@x.org", 100);
    m_store.Message("Mailboxes/Work.mbox", "1.emlx", content);
    std::unique_ptr<I_KVDataInfo> hello = Listed("/On my Mac/Work/", "Hello");
    ASSERT_NE(hello, nullptr);

    QString target = m_home.Sub("fetched.emlx");
    EXPECT_EQ(m_meta->Req_GET(0, hello.get(), target, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_EQ(ReadAll(target), content);
    QFile::remove(target);
    // Creates an empty file at the target, closed again at the end of the statement. It must still
    // be empty after the refused fetch; had it been removed, ReadAll would give its marker
    // instead.
    ASSERT_TRUE(QFile(target).open(QIODevice::WriteOnly));
    EXPECT_EQ(m_meta->Req_GET(0, hello.get(), target, KVGETROLE_OPEN), KVNET_FAILURE);
    EXPECT_TRUE(ReadAll(target).isEmpty());

    const C_KVDataFolderInfo work = Folder("/On my Mac/Work/");
    QString other = m_home.Sub("other.emlx");
    // A folder has no file to copy, so the request fails and leaves no empty target behind.
    EXPECT_EQ(m_meta->Req_GET(0, &work, other, KVGETROLE_FETCH), KVNET_FAILURE);
    EXPECT_FALSE(QFileInfo::exists(other));
}

TEST_F(MacMailVault, ChildInfoCountsTheMessagesOfAFolderAndEveryFolderBelow)
{
    m_store.Message("Mailboxes/Work.mbox", "1.emlx", QByteArray(10, 'a'));
    m_store.Message("Mailboxes/Work.mbox", "2.emlx", QByteArray(20, 'b'));
    m_store.Message("Mailboxes/Projects/2011.mbox", "1.emlx", QByteArray(300, 'c'));
    // The trash is the largest mailbox here, so counting it by mistake would turn 330 into 4330.
    m_store.Message("Mailboxes/Deleted Messages.mbox", "1.emlx", QByteArray(4000, 'd'));
    struct Case {
        QString folder;
        uint32_t count;
        uint64_t size;
    };
    // "On my Mac" adds up Work with 10 + 20 and Projects/2011 with 300, which makes 3 messages and
    // 330 bytes. "Projects" has no messages of its own and gets its numbers from the mailbox below
    // it. The root gives the same sum, as the inbox has no account.
    const Case cases[] = {
        { "/On my Mac/", 3, 330 },
        { "/On my Mac/Work/", 2, 30 },
        { "/On my Mac/Projects/", 1, 300 },
        { "/", 3, 330 },
        { "/On my Mac/Missing/", 0, 0 },
    };
    for (const Case& c : cases) {
        const C_KVDataFolderInfo folder = Folder(c.folder);
        I_KVChildInfo* info = nullptr;
        // A folder that does not exist also answers OK and gives an object with zeros, not a null
        // pointer.
        ASSERT_EQ(m_meta->Req_GETCHILDINFO(0, &folder, &info, false, false), KVNET_OK);
        std::unique_ptr<I_KVChildInfo> owned(info);
        ASSERT_NE(owned, nullptr);
        EXPECT_EQ(owned->Count(), c.count) << c.folder.toStdString();
        EXPECT_EQ(owned->GetSize(), c.size) << c.folder.toStdString();
    }
}

// A log that holds the first listing inside the class-wide lock until the test lets it go.
class C_HoldingLog : public C_KVReportCapture
{
public:
    // Runs on the thread that reports, so blocking here stops that request in the middle of its
    // work. The text goes to the base class first, so that Contains finds it even while the thread
    // is held.
    void Report(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag) override
    {
        C_KVReportCapture::Report(text, level, tag, flag);
        // The slash begins the folder's name in the report. The message about waiting for the lock
        // has other text at this place and passes, or the waiting threads would be stopped as
        // well.
        if (!text.startsWith("C_KVVaultMailMacMail::Req_LIST() /"))
            return;
        QMutexLocker lock(&m_mutex);
        // Set once and never cleared, so the second listing goes through after the release.
        if (m_held)
            return;
        m_held = true;
        m_holding = true;
        // The wait gives up the mutex while it sleeps, which lets Holding and Release take it. The
        // loop guards against a wake-up without a release.
        while (m_holding)
            m_released.wait(&m_mutex);
    }
    bool Holding()
    {
        QMutexLocker lock(&m_mutex);
        return m_holding;
    }
    // The flag changes under the mutex, so the held thread cannot miss it between its check and
    // its wait.
    void Release()
    {
        QMutexLocker lock(&m_mutex);
        m_holding = false;
        m_released.wakeAll();
    }

private:
    QMutex m_mutex;
    QWaitCondition m_released;
    bool m_held = false;
    bool m_holding = false;
};

TEST_F(MacMailVault, RequestsThatFindTheLockTakenSayTheyWait)
{
    m_store.Message("Mailboxes/Work.mbox", "1.emlx", C_MacMailStore::Mail("Hello", "a@x.org", 100));
    const C_KVDataFolderInfo work = Folder("/On my Mac/Work/");
    C_HoldingLog log;
    // 99 is a mark for a request that never finished. Each thread writes its own element and the
    // test reads them after the joins, so they need no lock.
    e_KVNetResult results[3] = { 99, 99, 99 };
    std::thread holder([&] {
        I_KVDataContainer* out = nullptr;
        results[0] = m_meta->Req_LIST(0, &work, out, {});
        delete out;
    });
    // The holder must have the lock before the others start. Otherwise one of them could come
    // first and be the one that is held.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return log.Holding(); }));
    std::thread lister([&] {
        I_KVDataContainer* out = nullptr;
        results[1] = m_meta->Req_LIST(0, &work, out, {});
        delete out;
    });
    std::thread finder([&] {
        I_KVDataInfo* out = nullptr;
        results[2] = m_meta->Req_EXIST(0, &work, &out);
        delete out;
    });
    // Kept in a variable and checked after the joins: a fatal assertion here would leave the test
    // with the holder still blocked and its threads running.
    const bool waited = kvtest::WaitUntil([&] {
        return log.Contains("C_KVVaultMailMacMail::Req_LIST() is locked, waiting...")
            && log.Contains("C_KVVaultMailMacMail::Req_EXIST() is locked, waiting...");
    });
    log.Release();
    holder.join();
    lister.join();
    finder.join();
    EXPECT_TRUE(waited);
    for (e_KVNetResult result : results)
        EXPECT_EQ(result, KVNET_OK);
}

// A process named "Mail" is seen by the whole machine: every restore case runs in this one test, so
// that no other test of the suite restores while it runs.
TEST_F(MacMailVault, RestoresWriteNewMessageFilesOnlyWhileMailIsClosed)
{
    // Serves as the reference for every restored file, which must match it byte for byte.
    const QByteArray content = C_MacMailStore::Mail("Hello", "a@x.org", 100);
    const QString original = m_store.Message("Mailboxes/Work.mbox", "1.emlx", content);
    m_store.Folder("Mailboxes/Projects/2011.mbox");
    m_store.Folder("Mailboxes/Projects.mbox");
    // The record is read while the message still exists. It later says where to restore and what
    // to look for.
    std::unique_ptr<I_KVDataInfo> hello = Listed("/On my Mac/Work/", "Hello");
    ASSERT_NE(hello, nullptr);
    QString saved = m_home.Sub("saved.emlx");
    ASSERT_EQ(m_meta->Req_GET(0, hello.get(), saved, KVGETROLE_FETCH), KVNET_OK);
    // Index files of the mail application. A successful restore removes them and a failed one must
    // leave them, so their presence shows which of the two happened.
    const QString index = m_store.Store() + "Envelope Index";
    const QString indexShm = m_store.Store() + "Envelope Index-shm";
    // Can be called again, since each successful restore takes the files away. A failed assertion
    // inside leaves only the lambda.
    auto makeIndexes = [&] {
        for (const QString& path : { index, indexShm }) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    };
    // A mail application already running on the machine would make the restores below fail, so the
    // test stops here in that case.
    ASSERT_FALSE(C_KVVaultMailMacMail::IsMacMailOpened());

    // The mailbox is emptied, then its message comes back twice, byte for byte.
    ASSERT_TRUE(QFile::remove(original));
    makeIndexes();
    const QString messages = m_store.Mailboxes() + "Work.mbox/Messages/";
    // A copy whose folder changes from case to case, while the original record stays as it was for
    // the search further down.
    C_KVDataMailInfo target(*static_cast<const C_KVDataMailInfo*>(hello.get()));
    // The mailbox is empty, so the first restore takes restaure_0. The second finds that name in
    // use and takes restaure_1 rather than overwriting it.
    EXPECT_EQ(m_meta->Req_PUT(0, saved, &target, false, static_cast<e_KVCrypto>(0)), KVNET_OK);
    EXPECT_EQ(m_meta->Req_PUT(0, saved, &target, true, static_cast<e_KVCrypto>(0)), KVNET_OK);
    EXPECT_EQ(ReadAll(messages + "restaure_0.emlx"), content);
    EXPECT_EQ(ReadAll(messages + "restaure_1.emlx"), content);
    EXPECT_FALSE(QFileInfo::exists(index));
    EXPECT_FALSE(QFileInfo::exists(indexShm));
    // Makes the list too old to be reused, so the search reads the mailbox and finds the message
    // under its new file name.
    ASSERT_TRUE(C_MacMailStore::Age(C_KVVaultMailMacMail::MessagesListFile("On my Mac/Work/"), 120));
    I_KVDataInfo* found = nullptr;
    EXPECT_EQ(m_meta->Req_EXIST(0, hello.get(), &found), KVNET_OK);
    EXPECT_NE(found, nullptr);
    delete found;

    // A folder that is gone is made under the mailboxes; a folder holding sub-mailboxes gets the
    // message in its own mailbox, where the listing reads it.
    struct Case {
        QString folder;
        QString file;
    };
    // The first row makes Archive a plain folder and 2010 a mailbox. The second shows that a lost
    // inbox account comes back under the mailboxes, not as a new account. In the third both
    // Projects and Projects.mbox exist, and the message belongs in the mailbox.
    const Case cases[] = {
        { "/On my Mac/Archive/2010/", m_store.Mailboxes() + "Archive/2010.mbox/Messages/restaure_0.emlx" },
        { "/Mac Inbox/gone/INBOX/", m_store.Mailboxes() + "gone/INBOX.mbox/Messages/restaure_0.emlx" },
        { "/On my Mac/Projects/", m_store.Mailboxes() + "Projects.mbox/Messages/restaure_0.emlx" },
    };
    for (const Case& c : cases) {
        // The previous row may have created folders that the shared list does not know yet, so
        // each row starts with a new walk.
        C_KVVaultMailMacMail::SetLastFolderIndexTime(QDateTime());
        target.SetAbsolutePath(c.folder);
        EXPECT_EQ(m_meta->Req_PUT(0, saved, &target, false, static_cast<e_KVCrypto>(0)), KVNET_OK)
            << c.folder.toStdString();
        EXPECT_EQ(ReadAll(c.file), content) << c.folder.toStdString();
    }
    C_KVVaultMailMacMail::SetLastFolderIndexTime(QDateTime());
    EXPECT_EQ(Names(List("/On my Mac/Projects/")).filter("Hello").size(), 1);

    // A failed copy leaves the mail application's index alone.
    C_KVReportCapture log;
    // The successful restores above removed both files; they have to be back before a failure can
    // be shown to spare them.
    makeIndexes();
    target.SetAbsolutePath("/On my Mac/Work/");
    EXPECT_EQ(
        m_meta->Req_PUT(0, m_home.Sub("missing.emlx"), &target, false, static_cast<e_KVCrypto>(0)), KVNET_FAILURE);
    // 0 and 1 are taken, so 2 would be the next name. Its absence shows that the failed copy left
    // no empty or partial file.
    EXPECT_FALSE(QFileInfo::exists(messages + "restaure_2.emlx"));
    EXPECT_TRUE(QFileInfo::exists(index));
    EXPECT_TRUE(QFileInfo::exists(indexShm));

    // A folder name that leads out of the store is refused.
    target.SetAbsolutePath("/On my Mac/../../Out/");
    EXPECT_EQ(m_meta->Req_PUT(0, saved, &target, false, static_cast<e_KVCrypto>(0)), KVNET_FAILURE);
    EXPECT_TRUE(log.Contains(
        "   -Error-C_KVVaultMailMacMail::Req_PUT : couldn't find or create Path for folder /On my Mac/../../Out/"));
    EXPECT_FALSE(QFileInfo::exists(m_home.Sub("Library/Out")));
    EXPECT_TRUE(QFileInfo::exists(index));

    // The missing record is given to the vault directly, to test its own check.
    I_KVVault* vault = m_meta->CreateVault(kVault);
    EXPECT_EQ(vault->Req_PUT(0, saved, nullptr, false, static_cast<e_KVCrypto>(0)), KVNET_BAD_PARAMETER);

    // While the mail application runs nothing is written.
    C_KVNamedProcess mail("Mail");
    // This part comes last because the process lives until the end of the test, and from here on
    // restores are refused. The wait is needed as a started process is not necessarily visible at
    // once.
    ASSERT_TRUE(mail.Started());
    ASSERT_TRUE(kvtest::WaitUntil([] { return C_KVVaultMailMacMail::IsMacMailOpened(); }));
    target.SetAbsolutePath("/On my Mac/Fresh/");
    EXPECT_EQ(m_meta->Req_PUT(0, saved, &target, false, static_cast<e_KVCrypto>(0)), KVNET_FAILURE);
    EXPECT_TRUE(
        log.Contains("   -Error-C_KVVaultMailMacMail::Req_PUT couldn't restore message because Mac Mail is launched"));
    // The refusal comes before the folder is looked up or made, so not even an empty mailbox
    // appears, and the index stays.
    EXPECT_FALSE(QFileInfo::exists(m_store.Mailboxes() + "Fresh.mbox"));
    EXPECT_TRUE(QFileInfo::exists(index));
}
