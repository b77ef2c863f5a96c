/*
 * Tests that a vault listing on disk can be read line by line through an index, sorted by name and
 * turned into file and folder records. Each test writes a listing with a four-byte identity into a
 * temporary folder and opens it as a C_KVVaultFile. The last two tests then hand that list to a
 * C_KVDataVaultContainer, which builds records from its lines and removes the listing and its
 * index when it is destroyed.
 */
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"
#include "tests/data/KVQStringPrint.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVTempHome.h"
#include "vault/C_KVDataVaultContainer.h"
#include "vault/C_KVVaultFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a file line of 14 fields. The third, 12, comes back as the record's size, and the
// seventh, did, as its server directory ID. Sort tests vary did to make lines with equal names
// differ.
QString FileLine(const QString& name, const QString& did = QStringLiteral("7"))
{
    return Join({ "F", name, "12", "RWDelRen", "2026-01-02 03:04:05", "2026-01-03 03:04:05", did, "", "", " ", "ABC",
                    "NOT_CRYPTED", "0", "0" },
               QLatin1Char('|'))
        + "\n";
}

QString FolderLine(const QString& name)
{
    return Join({ "D", name, "0", "RWDelRen", "2026-01-02 03:04:05", "", "55", "", "0" }, QLatin1Char('|')) + "\n";
}

class VaultFile : public ::testing::Test
{
protected:
    // QFile does not create missing parent folders, so without this Listing could not open its
    // file.
    void SetUp() override { QDir().mkpath(tmppath()); }

    // The counter gives each listing in a test its own path. The local QFile is closed on return,
    // so the bytes are on disk before the caller opens the path.
    QString Listing(const QByteArray& body)
    {
        const QString path = tmppath() + QStringLiteral("ListVaultTest") + QString::number(m_next++);
        QFile file(path);
        // ASSERT_TRUE cannot be used here, because it returns void and this method returns a
        // string.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("KV\x05\x03", 4) + body);
        return path;
    }

    static QStringList Names(StringFile& list)
    {
        QStringList names;
        for (unsigned i = 0; i < list.count(); ++i) {
            QString line = list.Get(i);
            // The line end goes first, so that a line with a single field, such as "garbage",
            // gives a name without a newline.
            const QStringList fields = Split(SupprEndL(line), QLatin1Char('|'));
            names << (fields.size() > 1 ? fields.at(1) : fields.at(0));
        }
        return names;
    }

    // Files in the temporary folder, without the listings the test wrote itself.
    static QStringList LeftOver()
    {
        QStringList files = QDir(tmppath()).entryList(QDir::Files);
        return files.filter(QRegularExpression("^(?!ListVaultTest)"));
    }

    // Members are built in this order and destroyed in reverse, so m_home outlives m_folders.
    C_KVTempHome m_home;
    kvtest::C_TestFolders m_folders;
    int m_next = 0;
};

} // namespace

TEST_F(VaultFile, IndexesEveryLineAfterTheIdentity)
{
    // The last name holds the field separator and a two-byte UTF-8 character: it must come back
    // whole from Split, and lengths must be counted in bytes, not characters.
    const QString body = FileLine("b.txt") + FolderLine("sub") + FileLine("é|x.txt");
    const QString path = Listing(body.toUtf8());
    C_KVVaultFile list(path, false);
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.Get(0), FileLine("b.txt"));
    EXPECT_EQ(list.Get(2), FileLine("é|x.txt"));
    EXPECT_EQ(Names(list), (QStringList { "b.txt", "sub", "é|x.txt" }));
    // The index is the temporary list's; the data is the listing itself.
    EXPECT_EQ(list.nom_fichier(), path);
    QFile index(list.IndexName());
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray entries = index.readAll();
    // Three entries of six bytes: a four-byte offset, then a two-byte length, both with the low
    // byte first. The first offset is 4, just past the identity.
    ASSERT_EQ(entries.size(), 18);
    EXPECT_EQ(static_cast<unsigned char>(entries.at(0)), 4u);
    EXPECT_EQ(entries.mid(1, 3), QByteArray(3, '\0'));
    const int firstLength = FileLine("b.txt").toUtf8().size();
    EXPECT_EQ(static_cast<unsigned char>(entries.at(4)) | static_cast<unsigned char>(entries.at(5)) << 8, firstLength);
    // The first line takes 86 bytes, so the second starts at 4 + 86 = 90. Comparing one byte is
    // enough only while this sum stays below 256.
    EXPECT_EQ(static_cast<unsigned char>(entries.at(6)), 4u + firstLength);
}

TEST_F(VaultFile, ALineLongerThanTheBufferIsIndexedInPieces)
{
    // 2 + 20000 + 1 = 20003 bytes. The first piece holds kReadBuffer - 1 bytes and the second the
    // rest with the newline, so two lines give three entries.
    const QByteArray longLine = QByteArray("F|") + QByteArray(20000, 'n') + "\n";
    const QString path = Listing(longLine + FileLine("a").toUtf8());
    C_KVVaultFile list(path, false);
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.Get(0).toUtf8().size(), C_KVVaultFile::kReadBuffer - 1);
    EXPECT_EQ(list.Get(1).toUtf8().size(), longLine.size() - (C_KVVaultFile::kReadBuffer - 1));
    EXPECT_EQ(list.Get(2), FileLine("a"));
}

TEST_F(VaultFile, AnEmptyOrMissingListingHasNoLine)
{
    C_KVVaultFile empty(Listing(QByteArray()), false);
    EXPECT_EQ(empty.count(), 0u);
    C_KVVaultFile missing(tmppath() + "nothing-here", false);
    EXPECT_EQ(missing.count(), 0u);
    EXPECT_EQ(missing.Get(0), "");
}

TEST_F(VaultFile, SortsByNameWithoutRegardToCaseAndKeepsTheServicesOrderOfEqualNames)
{
    // "A" and "a" compare equal here, so they keep their listing order, while "b" moves from first
    // to last.
    C_KVVaultFile list(Listing((FileLine("b") + FileLine("A", "1") + FileLine("a", "2")).toUtf8()), false);
    list.Sort(false);
    EXPECT_EQ(Names(list), (QStringList { "A", "a", "b" }));

    // With case, capitals come first by character code: "B" is 66, "a" 97 and "b" 98.
    C_KVVaultFile sensitive(Listing((FileLine("b") + FileLine("a") + FileLine("B")).toUtf8()), false);
    sensitive.Sort(true);
    EXPECT_EQ(Names(sensitive), (QStringList { "B", "a", "b" }));

    // A line without a second field stays ahead of the line it meets.
    C_KVVaultFile ahead(Listing((QString("garbage\n") + FileLine("a")).toUtf8()), false);
    ahead.Sort(false);
    EXPECT_EQ(Names(ahead), (QStringList { "garbage", "a" }));
    // By plain text "garbage" would move ahead of "z", and in the case above "a" ahead of
    // "garbage". Neither pair is swapped.
    C_KVVaultFile behind(Listing((FileLine("z") + QString("garbage\n")).toUtf8()), false);
    behind.Sort(false);
    EXPECT_EQ(Names(behind), (QStringList { "z", "garbage" }));
}

TEST_F(VaultFile, TheContainerBuildsOneRecordPerLine)
{
    const QString path = Listing((FolderLine("sub") + FileLine("sub/x.txt", "99") + QString("D|short\n")).toUtf8());
    auto* list = new C_KVVaultFile(path, false);
    list->SetDeleteOnDestroy(true);
    // Read while the list still exists, since the container disposes of it along with its files.
    const QString index = list->IndexName();
    C_KVDataFolderInfo folder(QStringLiteral("/docs/"), 10000, QStringLiteral("app"));
    {
        C_KVDataVaultContainer container(list, &folder);
        EXPECT_EQ(container.GetType(), 24);
        ASSERT_EQ(container.Count(), 3u);

        // The caller owns what Extract returns, hence the unique_ptr.
        std::unique_ptr<I_KVDataInfo> first(container.Extract(0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetType(), KVTYPE_FOLDER);
        EXPECT_EQ(static_cast<C_KVDataFolderInfo*>(first.get())->GetAbsoluteName(), "/docs/sub/");
        EXPECT_EQ(first->GetVaultID(), 10000);

        std::unique_ptr<I_KVDataInfo> second(container.Extract(1));
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(second->GetType(), KVTYPE_REMOTE_FILE);
        // The folder "/docs/" and the listed name "sub/x.txt" are joined and split again at the
        // last slash. The application data comes from the folder, not from the line.
        const auto* file = static_cast<C_KVDataRemoteFileInfo*>(second.get());
        EXPECT_EQ(file->GetAbsolutePath(), "/docs/sub/");
        EXPECT_EQ(file->GetName(), "x.txt");
        EXPECT_EQ(file->GetServerDirectoryID(), "99");
        EXPECT_EQ(file->GetSize(), 12u);
        EXPECT_EQ(file->GetApplicationData(), "app");

        // A line that does not import gives nothing; past the end too.
        EXPECT_EQ(container.Extract(2), nullptr);
        EXPECT_EQ(container.Extract(3), nullptr);

        // The container cannot be filled by hand: Add refuses the record, so this stack object
        // stays the test's own, and DeSerialize refuses even text that carries the container's
        // type, 24.
        C_KVDataFolderInfo other(QStringLiteral("/x/"), 1, QStringLiteral("-"));
        EXPECT_FALSE(container.Add(&other));
        EXPECT_EQ(container.Count(), 3u);
        EXPECT_EQ(container.Serialize(), "");
        QString text = QStringLiteral("type=24|x");
        EXPECT_FALSE(container.DeSerialize(text));

        container.DeleteContainerFile();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(QFile::exists(index));
        EXPECT_EQ(container.Count(), 0u);
        EXPECT_EQ(container.Extract(0), nullptr);
    }
    EXPECT_TRUE(LeftOver().isEmpty()) << LeftOver().join(",").toStdString();
}

TEST_F(VaultFile, DestroyingTheContainerRemovesTheListingAndItsIndex)
{
    // Here the destructor alone must remove both files, without a call to DeleteContainerFile.
    // Counting lines works with a null folder.
    const QString path = Listing(FileLine("a").toUtf8());
    auto* list = new C_KVVaultFile(path, false);
    list->SetDeleteOnDestroy(true);
    const QString index = list->IndexName();
    {
        C_KVDataVaultContainer container(list, nullptr);
        EXPECT_EQ(container.Count(), 1u);
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(index));
}
