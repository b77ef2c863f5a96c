// The verdicts of the three selection filters on every kind of record, and their copies.
#include "KVQStringPrint.h"

#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVFiltreExcludeExtension.h"
#include "data/C_KVFiltreExtension.h"
#include "data/C_KVFiltreSize.h"
#include "data/KVDataTypes.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
// Each filter maker below passes this to AddTypeDisk, and it comes back as the 262144 in the
// serialized texts of the last test.
constexpr uint64_t kEngineMask = 0x40000;
// The vault of every folder here, and of a file unless its case names another. Exempting it turns
// the verdict on a file from 1 to 0.
constexpr int32_t kLocal = 100000;

using RecordMaker = std::function<std::unique_ptr<I_KVDataInfo>()>;
using FilterMaker = std::function<std::unique_ptr<I_KVDataFilter>()>;

// Gives back a maker rather than a record, so a table row holds a recipe and builds its own object
// when it runs. The lambda captures by copy because it runs after this function has returned. Of
// the name only the pointer is copied, so it has to outlive the maker, as a string literal does.
RecordMaker File(const char* name, uint64_t size = 0, int32_t vault = kLocal)
{
    return [=] {
        auto file = std::make_unique<C_KVDataFileInfo>(name, vault, "-");
        file->SetSize(size);
        return std::unique_ptr<I_KVDataInfo>(std::move(file));
    };
}

// With the default attributes of 0 the drive bit is clear and the record is judged as a plain
// folder. The drive rows pass kMatchingDrive or kPlainDrive instead.
RecordMaker Folder(const char* name, uint64_t attributes = 0)
{
    return [=] {
        auto folder = std::make_unique<C_KVDataFolderInfo>(name, kLocal, "-");
        folder->SetAllAttributes(attributes);
        return std::unique_ptr<I_KVDataInfo>(std::move(folder));
    };
}

// The path holds ".jpg", yet a jpg extension filter must answer 3 for a mail and not the 0 it
// gives a jpg file. The default vault is the one that the exempt-vault row names.
RecordMaker Mail(uint64_t size, int32_t vault = 101200)
{
    return [=] {
        auto mail = std::make_unique<C_KVDataMailInfo>();
        mail->SetAbsolutePath("/Mail/Inbox.jpg/");
        mail->SetVaultID(vault);
        mail->SetSize(size);
        return std::unique_ptr<I_KVDataInfo>(std::move(mail));
    };
}

// Makes an empty pointer, so that ApplyFilter receives nullptr; each of the three filters answers
// 3 to it.
RecordMaker Null()
{
    return [] { return std::unique_ptr<I_KVDataInfo>(); };
}

// The engine's own drive: the drive bit and the disk-type bit its filters test.
constexpr uint64_t kMatchingDrive = 0x4000 | kEngineMask;
// A drive as the local disk lists it: the drive bit alone.
constexpr uint64_t kPlainDrive = 0x4000;

// Exclusions still count when all is set: with { "tmp" } excluded, x.tmp gets 1 and x.doc gets 0.
// They also win over an include of the same extension.
FilterMaker Extension(QStringList include, QStringList exclude = {}, bool all = false)
{
    return [=] {
        auto filter = std::make_unique<C_KVFiltreExtension>();
        filter->AddTypeDisk(kEngineMask);
        filter->AddExtension(include);
        filter->ExcludeExtension(exclude);
        if (all)
            filter->AddAllExtension();
        return std::unique_ptr<I_KVDataFilter>(std::move(filter));
    };
}

// Unlike the extension filter, a listed extension gives 3 here and an unlisted one 1. An exempt
// vault gives 0 whatever the extension, for mails as for files.
FilterMaker Whitelist(QStringList extensions, QList<long> exempt = {})
{
    return [=] {
        auto filter = std::make_unique<C_KVFiltreExcludeExtension>();
        filter->AddTypeDisk(kEngineMask);
        filter->AddExtension(extensions);
        for (long vault : exempt)
            filter->DoNotApplyOnThisVault(vault);
        return std::unique_ptr<I_KVDataFilter>(std::move(filter));
    };
}

// Both bounds are inclusive: with 100 and 200, sizes 100 and 200 get 3 while 99 and 201 get 1. Two
// zeros mean no bounds at all.
FilterMaker Size(uint64_t minimum, uint64_t maximum)
{
    return [=] {
        auto filter = std::make_unique<C_KVFiltreSize>();
        filter->AddTypeDisk(kEngineMask);
        filter->SetSize(minimum, maximum);
        return std::unique_ptr<I_KVDataFilter>(std::move(filter));
    };
}

struct s_Case {
    const char* what;
    FilterMaker filter;
    RecordMaker record;
    // The rows pair 0 with a record that is taken, 1 with one that is refused, 2 with a folder or
    // drive to descend into, and 3 with the rest, null included.
    int verdict;
};

class SelectionFilters : public ::testing::Test
{
protected:
    // Runs before each test, so the registration is repeated within one process and has to bear
    // that.
    void SetUp() override { RegisterDataTypes(); }
};
} // namespace

TEST_F(SelectionFilters, VerdictsOnEveryKindOfRecord)
{
    // In the drive rows kMatchingDrive is 0x44000 and shares 0x40000 with the mask of the filter,
    // while kPlainDrive, 0x4000, shares nothing and gets 1 from all three filters. In
    // "/Users/a.b/README" the last dot belongs to a folder, so the file counts as having no
    // extension.
    const s_Case cases[] = {
        { "listed extension, any case", Extension({ "jpg" }), File("/p/PHOTO.JPG"), 0 },
        { "unlisted extension", Extension({ "jpg" }), File("/p/a.doc"), 3 },
        { "last dot wins", Extension({ "gz" }), File("/p/archive.tar.gz"), 0 },
        { "dot in a folder name", Extension({ "jpg" }), File("/Users/a.b/README"), 3 },
        { "dot in a folder name, all", Extension({}, {}, true), File("/Users/a.b/README"), 0 },
        { "include and exclude", Extension({ "jpg" }, { "jpg" }), File("/p/x.jpg"), 1 },
        { "all but excluded", Extension({}, { "tmp" }, true), File("/p/x.tmp"), 1 },
        { "all takes the rest", Extension({}, { "tmp" }, true), File("/p/x.doc"), 0 },
        { "empty lists", Extension({}), File("/p/x.doc"), 3 },
        { "folder descends", Extension({ "jpg" }), Folder("/p/q/"), 2 },
        { "drive outside the mask", Extension({ "jpg" }), Folder("/Volumes/D/", kPlainDrive), 1 },
        { "drive of the mask", Extension({ "jpg" }), Folder("/Volumes/D/", kMatchingDrive), 2 },
        { "mail", Extension({ "jpg" }), Mail(10), 3 },
        { "null", Extension({ "jpg" }), Null(), 3 },

        { "whitelisted, any case", Whitelist({ "jpg" }), File("/p/PHOTO.JPG"), 3 },
        { "not whitelisted", Whitelist({ "jpg" }), File("/p/a.doc"), 1 },
        { "dot in a folder name", Whitelist({ "jpg" }), File("/Users/a.b/README"), 1 },
        { "empty whitelist", Whitelist({}), File("/p/a.jpg"), 1 },
        { "folder", Whitelist({}), Folder("/p/q/"), 3 },
        { "drive outside the mask", Whitelist({}), Folder("/Volumes/D/", kPlainDrive), 1 },
        { "drive of the mask", Whitelist({}), Folder("/Volumes/D/", kMatchingDrive), 3 },
        { "mail", Whitelist({}), Mail(10), 3 },
        { "mail of an exempt vault", Whitelist({}, { 101200 }), Mail(10), 0 },
        { "file of an exempt vault", Whitelist({}, { kLocal }), File("/p/a.doc"), 0 },
        { "null", Whitelist({}), Null(), 3 },

        { "minimum passes", Size(100, 200), File("/p/a", 100), 3 },
        { "maximum passes", Size(100, 200), File("/p/a", 200), 3 },
        { "below the minimum", Size(100, 200), File("/p/a", 99), 1 },
        { "above the maximum", Size(100, 200), File("/p/a", 201), 1 },
        { "no bounds", Size(0, 0), File("/p/a", 1u << 30), 3 },
        { "mail judged by its size", Size(100, 200), Mail(5000), 1 },
        { "folder", Size(100, 200), Folder("/p/q/"), 3 },
        { "drive outside the mask", Size(100, 200), Folder("/Volumes/D/", kPlainDrive), 1 },
        { "drive of the mask", Size(100, 200), Folder("/Volumes/D/", kMatchingDrive), 2 },
        { "null", Size(100, 200), Null(), 3 },
    };
    for (const s_Case& c : cases) {
        const auto filter = c.filter();
        const auto record = c.record();
        EXPECT_EQ(filter->ApplyFilter(record.get()), c.verdict) << filter->Serialize().toStdString() << ": " << c.what;
        // A copy judges alike.
        const std::unique_ptr<I_KVDataFilter> copy(filter->Clone());
        // The same record is judged a second time, so ApplyFilter must neither take ownership of
        // it nor change it in a way that alters the next verdict.
        EXPECT_EQ(copy->ApplyFilter(record.get()), c.verdict)
            << "copy of " << filter->Serialize().toStdString() << ": " << c.what;
    }
}

TEST_F(SelectionFilters, ExtensionFilterLogsTheDriveItWalksAtTheFullestLevel)
{
    // The capture has to exist before the filter runs, or the line it logs would be missed.
    C_KVReportCapture log;
    const auto drive = Folder("/Volumes/D/", kMatchingDrive)();
    // Even with no extension listed the drive is walked: the mask decides here, not the lists.
    EXPECT_EQ(Extension({})()->ApplyFilter(drive.get()), 2);
    EXPECT_TRUE(log.Contains("C_KVFiltreExtension::ApplyFilter() scan it !"));
}

TEST_F(SelectionFilters, CopiesKeepTheTextsExceptTheIncludesOfAnAllExtensionsFilter)
{
    const FilterMaker makers[]
        = { Extension({ "jpg", "png" }, { "tmp" }), Whitelist({ "pdf" }, { 100001, 100013 }), Size(1, 2) };
    for (const FilterMaker& maker : makers) {
        const auto filter = maker();
        // Clone hands over a raw pointer that the caller owns, hence the unique_ptr.
        const std::unique_ptr<I_KVDataFilter> copy(filter->Clone());
        EXPECT_EQ(copy->GetType(), filter->GetType());
        EXPECT_EQ(copy->Serialize(), filter->Serialize());
    }
    // After the type come the mask, the all-extensions flag, the count of includes with their
    // names, then the count of excludes, here 0.
    EXPECT_EQ(Extension({ "jpg", "png" })()->Serialize(), "type=50|262144|0|2|jpg|png|0");

    const auto all = Extension({ "jpg" }, { "tmp" }, true)();
    const std::unique_ptr<I_KVDataFilter> copy(all->Clone());
    // The flag is 1 and the include count 0: jpg is gone from the copy, while the one exclude,
    // tmp, is kept.
    EXPECT_EQ(copy->Serialize(), "type=50|262144|1|0|1|tmp");
    const auto doc = File("/p/x.doc")();
    // Losing the includes does not change the verdict, since the flag alone takes a doc file.
    EXPECT_EQ(copy->ApplyFilter(doc.get()), 0);
}
