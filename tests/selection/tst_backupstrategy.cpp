// The plan of a backup run: its steps asked together, the text and files it is exported to, and a
// copy rebuilt on another thread from the text alone that selects exactly what the original selects.
#include "tests/data/KVQStringPrint.h"
#include "tests/selection/KVSelectionTestKit.h"

#include "data/C_KVBackupStrategy.h"
#include "data/C_KVFiltreExcludeExtension.h"
#include "data/C_KVFiltreExtension.h"
#include "data/C_KVFiltreSize.h"
#include "data/C_KVMultiSelection.h"
#include "data/KVDataTypes.h"
#include "data/ValueList.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVMachineKey.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {
constexpr auto IN = KVSELECTION_INCLUDE;
constexpr auto EX = KVSELECTION_EXCLUDE;
constexpr auto CAN = KVSELECTION_CAN_INCLUDE;

// A fixed key handed to SetMachineKeySource in SetUp, so that what depends on the machine key
// comes out alike on every machine that runs the tests. It is a plain function because its address
// is passed.
QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

// Turns an exported text back into a strategy owned by the caller, or null when BuildOject refuses
// the text. The tests use the null to tell a refused plan from a readable one.
std::unique_ptr<C_KVBackupStrategy> Rebuild(const QString& text)
{
    // BuildOject gets a string of its own to work on, so the caller's text stays whole and can
    // serve several rebuilds.
    QString copy = text;
    I_KVSerialize* object = nullptr;
    if (!C_KVSerialize::BuildOject(copy, &object))
        return nullptr;
    // The cast is unchecked: only text that a strategy's Serialize returned may be passed to this
    // helper.
    return std::unique_ptr<C_KVBackupStrategy>(static_cast<C_KVBackupStrategy*>(object));
}

// A plan shaped as the selection model builds one: a size filter as the global step, then the
// manual, first automatic and second automatic steps over selections of several categories.
class BackupStrategy : public ::testing::Test
{
protected:
    // Types, key source and selection layer come first, before any filter or selection is filled.
    // If the layer cannot be installed, the fatal assertion ends SetUp and gtest skips the test
    // body.
    void SetUp() override
    {
        RegisterDataTypes();
        SetMachineKeySource(&TestMachineKey);
        ASSERT_TRUE(kvtest::InstallSelectionLayer());

        // Bounds of 0 and 0 do not mean that only empty files pass: no file made by Records has
        // size 0, and still more than 50 records must be selected through this global filter.
        m_size.SetSize(0, 0);
        C_KVFiltreExtension documents;
        documents.AddExtension(QStringList { "doc", "pdf", "txt" });
        C_KVFiltreExtension pictures;
        pictures.AddExtension(QStringList { "jpg", "png" });
        // Despite the type's name these are the extensions that stay in: below the notes root g.md
        // must be selected and k, which has no extension, must not.
        C_KVFiltreExcludeExtension onlyText;
        onlyText.AddExtension(QStringList { "txt", "md" });
        C_KVFiltreSize small;
        small.SetSize(0, 5000);

        // The ID is independent of the position in the step: this selection is the first member of
        // step 0, yet its exported file is #0/select4.
        Fill(m_manualFiles, 4,
            { { IN, "/Users/u/Projects/" }, { EX, "/Users/u/Projects/build/" }, { IN, "/Users/u/.profile" } });
        m_manualFiles.AddFilter(&small);
        Fill(m_manualNotes, 0, { { IN, "/Users/u/Notes/" } });
        m_manualNotes.AddFilter(&onlyText);
        // ID 0 is used again here. The exports do not collide because each step has its own
        // folder, #0/select0 and #1/select0.
        Fill(m_autoDocuments, 0, { { CAN, "/Users/u/Documents/" }, { EX, "/Users/u/Documents/Old/" } });
        m_autoDocuments.AddFilter(&documents);
        Fill(m_autoPictures, 1, { { CAN, "/Users/u/Pictures/" }, { EX, "/Users/u/Pictures/.thumbs/" } });
        m_autoPictures.AddFilter(&pictures);
        Fill(m_wholeComputer, 1, { { CAN, "/" } });
        m_wholeComputer.AddFilter(&pictures);
        Fill(m_excludeOnly, 2, { { EX, "/Users/u/Music/" } });

        m_manual.AddSelection(&m_manualFiles);
        m_manual.AddSelection(&m_manualNotes);
        m_first.AddSelection(&m_autoDocuments);
        m_first.AddSelection(&m_autoPictures);
        // Six selections are handed over but five count: the one holding nothing but an exclude is
        // left out, so this step exports two members and selectionsCount() gives 5.
        m_first.AddSelection(&m_excludeOnly);
        m_second.AddSelection(&m_wholeComputer);
        m_strategy.AddGlobalStep({ &m_size });
        m_strategy.AddStep(&m_manual);
        m_strategy.AddStep(&m_first);
        m_strategy.AddStep(&m_second);
    }
    // Takes the test key away again, so that a later test in the same process does not run with it
    // unknowingly.
    void TearDown() override { SetMachineKeySource(nullptr); }

    static void Fill(C_KVDataInfoSelection& selection, long id,
        std::initializer_list<std::pair<e_KVSelectionMode, const char*>> entries)
    {
        selection.SetID(id);
        KVTestFill(selection, entries);
    }

    // Files of several categories, in selected and excluded folders, hidden names and folders.
    static std::vector<std::unique_ptr<I_KVDataInfo>> Records()
    {
        // The last entry reaches the projects folder through "..", so both strategies are also
        // asked about a path that is not in its shortest form.
        const char* folders[] = { "/Users/u/Projects/", "/Users/u/Projects/build/", "/Users/u/Documents/",
            "/Users/u/Documents/Old/", "/Users/u/Pictures/", "/Users/u/Pictures/.thumbs/", "/Users/u/Music/",
            "/Users/u/Notes/", "/Users/u/", "/tmp/", "/Users/u/Documents/../Projects/" };
        // The names mix upper and lower case extensions, a double extension, names without one,
        // and hidden names with and without an extension, since each of these can take a different
        // way through the extension filters.
        const char* names[] = { "a.doc", "b.pdf", "c.jpg", "d.png", "e.mp3", "f.txt", "g.md", ".hidden", ".secret.jpg",
            "Makefile", "h.tar.gz", "i.JPG", "j.Doc", ".profile", "k" };
        std::vector<std::unique_ptr<I_KVDataInfo>> records;
        uint64_t size = 0;
        for (const char* folder : folders) {
            records.push_back(KVTestRecord(folder));
            for (const char* name : names) {
                // Each name lies directly in the folder, in a plain subfolder and in a hidden one:
                // 11 folders x 15 names x 3 places give 495 files, and with the 11 folder records
                // 506 in all.
                for (const char* below : { "", "sub/", ".dot/" }) {
                    auto record = KVTestRecord(QString(folder) + below + name);
                    // Spreads the sizes on both sides of the 5000 limit of the manual files'
                    // filter: 1777, 3554, 5331, 7108, 8885, then 10662 wraps to 1662.
                    size = (size + 1777) % 9000;
                    record->SetSize(size);
                    records.push_back(std::move(record));
                }
            }
        }
        return records;
    }

    // What a strategy says of one record. The selection ID per step is kept beside the two
    // verdicts, because two plans could agree that a record is selected while different selections
    // take it.
    struct s_Answer {
        bool selected;
        bool contains;
        long step0;
        long step1;
        long step2;
        bool operator==(const s_Answer& other) const
        {
            return selected == other.selected && contains == other.contains && step0 == other.step0
                && step1 == other.step1 && step2 == other.step2;
        }
    };

    // Asks about the records in their given order, so that two results can be compared index by
    // index. The strategy must have three steps: GetMultiSelection gives null past the last one
    // and is not checked here.
    static std::vector<s_Answer> Answers(
        const C_KVBackupStrategy& strategy, const std::vector<std::unique_ptr<I_KVDataInfo>>& records)
    {
        std::vector<s_Answer> answers;
        for (const auto& record : records) {
            answers.push_back({ strategy.IsSelected(record.get()), strategy.ContainsSelectedData(record.get()),
                strategy.GetMultiSelection(0)->GetSelID(record.get()),
                strategy.GetMultiSelection(1)->GetSelID(record.get()),
                strategy.GetMultiSelection(2)->GetSelID(record.get()) });
        }
        return answers;
    }

    // Declared first, so the temporary home exists before the selections are built and is
    // destroyed after them.
    C_KVTempHome m_home;
    C_KVFiltreSize m_size;
    C_KVDataInfoSelection m_manualFiles;
    C_KVDataInfoSelection m_manualNotes;
    C_KVDataInfoSelection m_autoDocuments;
    C_KVDataInfoSelection m_autoPictures;
    C_KVDataInfoSelection m_wholeComputer;
    C_KVDataInfoSelection m_excludeOnly;
    // The steps follow the selections they are given by address, and the strategy follows the
    // steps. Destruction runs in reverse, so no holder outlives what it was given.
    C_KVMultiSelection m_manual;
    C_KVMultiSelection m_first;
    C_KVMultiSelection m_second;
    C_KVBackupStrategy m_strategy;
};

TEST_F(BackupStrategy, ExportTextAndFiles)
{
    const QString base = m_home.Sub("B/");
    EXPECT_EQ(m_strategy.selectionsCount(), 5);
    const QString text = m_strategy.Serialize(base);
    // After the type and the folder come the number of global steps and the number of steps, here
    // 1 and 3. The content itself is in the files below the folder.
    EXPECT_EQ(text, "type=201|" + base + "|1|3");

    ValueList filters(base + "GlobalFilter");
    ASSERT_TRUE(filters.Load(true));
    // Key "0" holds how many filters global step 0 has, and "0#0" the text of its first filter.
    EXPECT_EQ(filters.GetKeys(), QStringList({ "0", "0#0" }));
    EXPECT_EQ(filters["0"], "1");
    EXPECT_EQ(filters["0#0"], m_size.Serialize());
    ValueList steps(base + "SelectionList");
    ASSERT_TRUE(steps.Load(true));
    EXPECT_EQ(steps.GetKeys(), QStringList({ "0", "1", "2" }));
    // Behind the folder stand the member count and two numbers per member, both equal to its ID,
    // in the order of adding: two members, 4|4 and then 0|0.
    EXPECT_EQ(steps["0"], "type=200|" + base + "#0/|2|4|4|0|0");
    EXPECT_EQ(steps["1"], "type=200|" + base + "#1/|2|0|0|1|1");
    EXPECT_EQ(steps["2"], "type=200|" + base + "#2/|1|1|1");

    // Nothing but the two files and the member files, also after a second export over the first.
    ASSERT_FALSE(m_strategy.Serialize(base).isEmpty());
    QStringList written;
    // Hidden files are listed as well, so a dot file left over from writing would show up in the
    // comparison.
    QDirIterator it(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(base).relativeFilePath(it.next());
    // QDirIterator promises no order, so the names are sorted before they are compared with a
    // fixed list.
    written.sort();
    EXPECT_EQ(written,
        QStringList(
            { "#0/select0", "#0/select4", "#1/select0", "#1/select1", "#2/select1", "GlobalFilter", "SelectionList" }));

    const auto back = Rebuild(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->globalStepCount(), 1);
    ASSERT_EQ(back->GetGlobalFilter(0).size(), 1);
    EXPECT_EQ(back->GetGlobalFilter(0).at(0)->Serialize(), m_size.Serialize());
    ASSERT_EQ(back->stepCount(), 3);
    EXPECT_EQ(back->GetMultiSelection(0)->Count(), 2);
    EXPECT_EQ(back->GetMultiSelection(1)->Count(), 2);
    EXPECT_EQ(back->GetMultiSelection(2)->Count(), 1);
    EXPECT_EQ(back->GetMultiSelection(3), nullptr);
    EXPECT_EQ(back->selectionsCount(), 5);
}

TEST_F(BackupStrategy, EmptyPlans)
{
    const QString base = m_home.Sub("E/");
    C_KVBackupStrategy empty;
    const auto file = KVTestRecord("/Users/u/Projects/a.doc");
    EXPECT_FALSE(empty.IsSelected(file.get()));
    EXPECT_FALSE(empty.ContainsSelectedData(file.get()));
    EXPECT_FALSE(m_strategy.IsSelected(nullptr));
    EXPECT_FALSE(m_strategy.ContainsSelectedData(nullptr));
    // The counter-check: the same file is selected by the full plan, so the refusals above come
    // from the empty strategy and the null record, not from the file.
    EXPECT_TRUE(m_strategy.IsSelected(file.get()));

    // An empty strategy writes two files without keys, and its text does not rebuild.
    const QString text = empty.Serialize(base);
    EXPECT_EQ(text, "type=201|" + base + "|0|0");
    EXPECT_TRUE(QFile::exists(base + "GlobalFilter"));
    EXPECT_TRUE(QFile::exists(base + "SelectionList"));
    EXPECT_EQ(Rebuild(text), nullptr);
}

TEST_F(BackupStrategy, PlanWhoseFilesDoNotReadIsRefused)
{
    const QString base = m_home.Sub("B/");
    const QString text = m_strategy.Serialize(base);
    // The text must rebuild while its files are whole. Otherwise the refusals below would prove
    // nothing about the damage.
    ASSERT_NE(Rebuild(text), nullptr);

    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
    } damages[] = {
        { "member file", base + "#1/select1", QByteArray("KV\x01\x02+type=2|cut") },
        { "member of another version", base + "#0/select4", QByteArray("KV\x01\x01-FILTER-\n") },
        { "step list", base + "SelectionList", QByteArray("not encrypted") },
        { "filter list", base + "GlobalFilter", QByteArray() },
    };
    for (const auto& damage : damages) {
        // A fresh export to the same folder repairs the previous round's damage, so just one file
        // is bad at a time and the text still fits.
        ASSERT_FALSE(m_strategy.Serialize(base).isEmpty());
        QFile file(damage.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << damage.name;
        file.write(damage.bytes);
        // Closed before the rebuild, so that the bytes have left QFile's buffer when the strategy
        // reads them.
        file.close();
        C_KVBackupStrategy strategy;
        QString copy = text;
        // Both ways in must refuse: reading into an existing strategy and building a new object
        // from the text.
        EXPECT_FALSE(strategy.DeSerialize(copy)) << damage.name;
        EXPECT_EQ(Rebuild(text), nullptr) << damage.name;
    }
}

TEST_F(BackupStrategy, CopyRebuiltOnAnotherThreadSelectsWhatTheOriginalSelects)
{
    const auto records = Records();
    ASSERT_GE(records.size(), 400u);
    const std::vector<s_Answer> original = Answers(m_strategy, records);
    const QString text = m_strategy.Serialize();
    ASSERT_FALSE(text.isEmpty());

    // Written by the other thread and read here only after join(), so they need no lock. The copy
    // itself is built, asked and destroyed inside that thread.
    std::vector<s_Answer> copied;
    bool rebuilt = false;
    std::thread other([&] {
        const auto copy = Rebuild(text);
        rebuilt = copy != nullptr;
        if (copy)
            copied = Answers(*copy, records);
    });
    other.join();
    ASSERT_TRUE(rebuilt);
    // Fatal, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(copied.size(), original.size());
    int selected = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_TRUE(copied[i] == original[i]) << records[i]->Serialize().toStdString();
        selected += original[i].selected ? 1 : 0;
    }
    // The plan is no trivial one: it takes some records and leaves others.
    EXPECT_GT(selected, 50);
    // With 506 records the number selected has to lie between 51 and 455.
    EXPECT_LT(selected, static_cast<int>(records.size()) - 50);

    // A few verdicts the records must get, whichever copy answers. The extension filters select their
    // files wherever they lie: the walk, not the verdict, keeps to the can-include roots.
    const struct {
        const char* name;
        bool selected;
    } known[] = {
        { "/Users/u/Projects/sub/k", true },
        { "/Users/u/Projects/build/k", false },
        { "/Users/u/Projects/build/a.doc", true },
        { "/Users/u/Documents/Old/a.doc", false },
        { "/Users/u/Documents/.dot/b.pdf", true },
        { "/Users/u/Pictures/.thumbs/c.JPG", true },
        { "/Users/u/Pictures/.thumbs/k", false },
        { "/tmp/.secret.jpg", true },
        { "/Users/u/Notes/g.md", true },
        { "/Users/u/Notes/k", false },
        { "/Users/u/.profile", true },
        { "/Users/u/Music/e.mp3", false },
    };
    // The steps complement each other. build/a.doc is excluded from the manual files but taken by
    // the document extensions; .thumbs/c.JPG is excluded from the automatic pictures but taken by
    // the whole-computer selection, whatever the case of its extension. Documents/Old/a.doc stays
    // out, as no other selection takes a doc file there.
    const auto copy = Rebuild(text);
    ASSERT_NE(copy, nullptr);
    for (const auto& k : known) {
        const auto record = KVTestRecord(k.name);
        EXPECT_EQ(copy->IsSelected(record.get()), k.selected) << k.name;
    }
}
} // namespace
