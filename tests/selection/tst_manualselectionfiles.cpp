// The manual selections in their files: save and load, the take-over of the older layout, and a
// take-over cut short at any step or with a failing save that loses no selection.
#include "tests/data/KVQStringPrint.h"
#include "tests/selection/KVBackupSelectionTestKit.h"
#include "tests/selection/KVSelectionTestKit.h"

#include "data/C_KVFiltreExtension.h"
#include "foundation/KVPaths.h"

#include <QDir>
#include <QFile>

namespace {
constexpr auto IN = KVSELECTION_INCLUDE;
constexpr auto EX = KVSELECTION_EXCLUDE;

class ManualSelectionFiles : public KVBackupSelectionTest
{
protected:
    QString Folder() const { return userpath() + "Selection/Manual/"; }
    QStringList Files() const { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // An older file: one root's records of a category, with a filter of its own.
    void WriteOlder(short category, long vault, std::initializer_list<const char*> names)
    {
        C_KVDataInfoSelection older;
        for (const char* name : names)
            older.AddDataInfo(KVTestRecord(name, static_cast<int32_t>(vault)).get(), IN);
        C_KVFiltreExtension filter;
        filter.AddExtension("old");
        older.AddFilter(&filter);
        const QString file
            = Folder() + "select" + QString::number(C_KVBackupSelection::GetMigrateSelectionID(category, vault));
        ASSERT_TRUE(older.ToFiles(file));
    }

    static QStringList Names(const KVSelectionPtr& selection)
    {
        return selection ? KVTestNames(selection->GetIncludeList()) : QStringList { "null" };
    }

    static QStringList CurrentNames()
    {
        QStringList names;
        for (int mode = 0; mode < 4; ++mode) {
            for (int category = 0; category < 7; ++category)
                names << QString("select%1-%2").arg(mode).arg(category);
        }
        names.sort();
        return names;
    }
};

TEST_F(ManualSelectionFiles, SavedAndLoadedWithTheCategoryFilter)
{
    EXPECT_EQ(C_KVBackupSelection::ManualFile(0, 4), userpath() + "Selection/Manual/select0-4");
    C_KVBackupSelection& model = Model();
    // No folder at all: nothing changes.
    EXPECT_TRUE(model.Load());
    EXPECT_FALSE(model.LoadFailed());
    EXPECT_EQ(Names(model.GetSelectionManual(0, 4)), QStringList({ "/", "/" }));

    auto edited = std::make_unique<C_KVDataInfoSelection>();
    KVTestFill(*edited, { { IN, "/Users/u/Work/" }, { EX, "/Users/u/Work/tmp/" } });
    C_KVFiltreExtension stray;
    stray.AddExtension("zzz");
    edited->AddFilter(&stray);
    model.SetManualSelection(0, 4, edited.release());
    ASSERT_TRUE(model.Save());
    EXPECT_EQ(Files(), CurrentNames());

    C_KVTestBackupSelection reread;
    reread.Create();
    ASSERT_TRUE(reread.Load());
    const KVSelectionPtr back = reread.GetSelectionManual(0, 4);
    EXPECT_EQ(Names(back), QStringList({ "/Users/u/Work/" }));
    EXPECT_EQ(KVTestNames(back->GetExcludeList()), QStringList({ "/Users/u/Work/tmp/" }));
    EXPECT_EQ(back->GetID(), 4);
    // The file's filters gave way to the category's size filter: no opinion on a large .zzz file.
    const auto file = KVTestRecord("/elsewhere/a.zzz");
    EXPECT_EQ(back->GetSelectedStatus(file.get()), KVFILTER_NO_OPINION);
}

TEST_F(ManualSelectionFiles, AFileThatDoesNotReadMarksTheModelAndIsKept)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    QFile bad(Folder() + "select0-3");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("KV\x01\x02+type=2|cut short");
    bad.close();
    C_KVBackupSelection& model = Model();
    EXPECT_FALSE(model.Load());
    EXPECT_TRUE(model.LoadFailed());
    EXPECT_FALSE(model.Init());
    EXPECT_FALSE(model.Save());
    QFile kept(Folder() + "select0-3");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("KV\x01\x02+type=2|cut short"));
    // A new selection from the user is a choice again.
    model.SetManualSelection(0, 3, new C_KVDataInfoSelection);
    EXPECT_FALSE(model.LoadFailed());
}

TEST_F(ManualSelectionFiles, OlderFilesAreTakenOver)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    WriteOlder(0, 100001, { "/Reports/" });
    WriteOlder(1, 100002, { "/Holidays/", "/Family/" });
    ASSERT_TRUE(QFile::exists(Folder() + "select100001"));
    ASSERT_TRUE(QFile::exists(Folder() + "select33654434"));
    // A pair with a current file reads only that one.
    C_KVDataInfoSelection current;
    current.SetID(4);
    KVTestFill(current, { { IN, "/Current/" } });
    ASSERT_TRUE(current.ToFiles(Folder() + "select0-4"));
    WriteOlder(4, 100006, { "/Ignored/" });

    C_KVBackupSelection& model = Model();
    ASSERT_TRUE(model.Load());
    for (int mode : { 0, 2 }) {
        EXPECT_EQ(Names(model.GetSelectionManual(mode, 0)), QStringList({ "/Reports/" })) << mode;
        EXPECT_EQ(Names(model.GetSelectionManual(mode, 1)), QStringList({ "/Family/", "/Holidays/" })) << mode;
    }
    EXPECT_EQ(Names(model.GetSelectionManual(0, 4)), QStringList({ "/Current/" }));
    EXPECT_EQ(Names(model.GetSelectionManual(2, 4)), QStringList({ "/Ignored/" }));
    EXPECT_TRUE(Names(model.GetSelectionManual(1, 0)).isEmpty());
    EXPECT_EQ(Files(), CurrentNames());

    C_KVTestBackupSelection reread;
    reread.Create();
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(Names(reread.GetSelectionManual(2, 1)), QStringList({ "/Family/", "/Holidays/" }));
}

TEST_F(ManualSelectionFiles, ATakeOverCutShortLosesNoSelection)
{
    const QStringList reports { "/Reports/" };
    const QStringList pictures { "/Holidays/" };
    struct Case {
        const char* step;
        // The current files that were written before the cut, with the older files still there.
        QStringList written;
        // Whether the older files go at the next start: only a take-over deletes them, and with
        // every current file written there is nothing left to take over.
        bool olderDeleted;
    };
    const Case cases[] = {
        { "before any current file", {}, true },
        { "after some current files", { "select0-0", "select0-1" }, true },
        { "after every current file, before the deletions", CurrentNames(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        QDir(Folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Folder()));
        WriteOlder(0, 100001, { "/Reports/" });
        WriteOlder(1, 100002, { "/Holidays/" });
        {
            // What the cut take-over had written: the selections it had merged, or defaults.
            C_KVTestBackupSelection cut;
            cut.Create();
            for (const QString& name : c.written) {
                const int mode = name.mid(6, 1).toInt();
                const int category = name.mid(8, 1).toInt();
                KVSelectionPtr selection = cut.GetSelectionManual(mode, category);
                if (!selection)
                    continue;
                if ((mode == 0 || mode == 2) && category == 0)
                    KVTestFill(*selection, { { IN, "/Reports/" } });
                if ((mode == 0 || mode == 2) && category == 1)
                    KVTestFill(*selection, { { IN, "/Holidays/" } });
                ASSERT_TRUE(selection->ToFiles(Folder() + name));
            }
        }
        C_KVTestBackupSelection model;
        model.Create();
        ASSERT_TRUE(model.Load());
        for (int mode : { 0, 2 }) {
            EXPECT_EQ(Names(model.GetSelectionManual(mode, 0)), reports) << mode;
            EXPECT_EQ(Names(model.GetSelectionManual(mode, 1)), pictures) << mode;
        }
        QStringList expected = CurrentNames();
        if (!c.olderDeleted)
            expected << "select100001"
                     << "select33654434";
        expected.sort();
        EXPECT_EQ(Files(), expected);
    }
}

TEST_F(ManualSelectionFiles, AFailedSaveKeepsTheOlderFiles)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    WriteOlder(0, 100001, { "/Reports/" });
    WriteOlder(1, 100002, { "/Holidays/" });
    // The current file of one pair that takes select100001 over cannot be written.
    ASSERT_TRUE(QDir().mkpath(Folder() + "select2-0"));
    C_KVBackupSelection& model = Model();
    EXPECT_FALSE(model.Load());
    EXPECT_EQ(Names(model.GetSelectionManual(2, 0)), QStringList({ "/Reports/" }));
    EXPECT_TRUE(QFile::exists(Folder() + "select100001"));
    // The other older file had every pair that took it written.
    EXPECT_FALSE(QFile::exists(Folder() + "select33654434"));

    // Once the folder is writable again, the next start finishes the take-over.
    ASSERT_TRUE(QDir(Folder() + "select2-0").removeRecursively());
    C_KVTestBackupSelection next;
    next.Create();
    ASSERT_TRUE(next.Load());
    for (int mode : { 0, 2 })
        EXPECT_EQ(Names(next.GetSelectionManual(mode, 0)), QStringList({ "/Reports/" })) << mode;
    EXPECT_EQ(Files(), CurrentNames());
}

TEST_F(ManualSelectionFiles, AnOlderFileThatDoesNotReadStays)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    WriteOlder(1, 100002, { "/Holidays/" });
    QFile bad(Folder() + "select100001");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("garbage");
    bad.close();
    C_KVBackupSelection& model = Model();
    EXPECT_FALSE(model.Load());
    EXPECT_TRUE(model.LoadFailed());
    EXPECT_TRUE(QFile::exists(Folder() + "select100001"));
    EXPECT_FALSE(QFile::exists(Folder() + "select33654434"));
    EXPECT_EQ(Names(model.GetSelectionManual(0, 1)), QStringList({ "/Holidays/" }));
}
} // namespace
