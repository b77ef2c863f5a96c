/*
 * Tests the record container that keeps its items in files. Its serialized text holds only the
 * type and the file name, so a second container given that text reads the same records from the
 * same file. File lifetime follows from this: a container made without a name removes its files
 * when it goes, while a named one, or one rebuilt from a text, leaves them until
 * DeleteContainerFile is called.
 */
#include "data/C_KVDataContainer.h"
#include "tests/data/KVRecordFileTestKit.h"

using namespace kvrecords;

namespace {

class DataContainer : public C_RecordTest
{
};

// Reads by index and frees each extracted record. A record that cannot be extracted shows up as
// "?" in the comparison instead of being dereferenced.
QStringList Contents(I_KVDataContainer& container)
{
    QStringList ids;
    for (unsigned long i = 0; i < container.Count(); ++i) {
        const std::unique_ptr<I_KVDataInfo> record(container.Extract(i));
        ids << (record ? record->GetID() : QStringLiteral("?"));
    }
    return ids;
}

TEST_F(DataContainer, TravelsAsTheNameOfItsFile)
{
    C_KVDataContainer sender(false, true);
    for (const char* id : { "/b", "/a", "/c" })
        ASSERT_TRUE(sender.Add(File(id).get()));
    const QString text = sender.Serialize();
    EXPECT_EQ(text, "type=18|" + sender.GetFile()->nom_fichier());
    EXPECT_TRUE(text.contains(tmppath() + "di"));

    C_KVDataContainer receiver(false, true);
    QString copy = text;
    ASSERT_TRUE(receiver.DeSerialize(copy));
    EXPECT_EQ(receiver.Count(), 3u);
    EXPECT_EQ(Contents(receiver), QStringList({ "/a", "/b", "/c" }));
    EXPECT_EQ(Contents(receiver), Contents(sender));

    // The factory rebuilds one the same way.
    I_KVSerialize* object = nullptr;
    ASSERT_TRUE(C_KVSerialize::BuildOject(copy, &object));
    const std::unique_ptr<I_KVSerialize> built(object);
    auto* rebuilt = dynamic_cast<I_KVDataContainer*>(object);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetType(), KVTYPE_CONTAINER);
    EXPECT_EQ(Contents(*rebuilt), QStringList({ "/a", "/b", "/c" }));
}

TEST_F(DataContainer, RefusesTextsWithoutAFileOrOfAnotherType)
{
    C_KVDataContainer container(false, true);
    ASSERT_TRUE(container.Add(File("/kept").get()));
    const QString before = container.Serialize();
    for (QString text :
        { QString("type=18"), QString("type=18|"), QString("type=2|") + m_home.Sub("x"), QString("junk") }) {
        // The texts fail for different reasons: no bar, no name after the bar, another type, no
        // type at all. One container serves for all of them, so a refusal that let go of its file
        // or its record would show here.
        EXPECT_FALSE(container.DeSerialize(text)) << text.toStdString();
        EXPECT_EQ(container.Serialize(), before);
        EXPECT_EQ(Contents(container), QStringList({ "/kept" }));
    }
}

TEST_F(DataContainer, ANameWithABarSurvives)
{
    const QString name = m_home.Sub("odd|name/list|1");
    C_KVDataContainer named(name);
    ASSERT_TRUE(named.Add(File("/a").get()));
    // The name itself contains bars, so the reader must take everything after the first bar as the
    // name.
    QString text = named.Serialize();
    C_KVDataContainer other(false, true);
    ASSERT_TRUE(other.DeSerialize(text));
    EXPECT_EQ(other.GetFile()->nom_fichier(), name);
    EXPECT_EQ(Contents(other), QStringList({ "/a" }));
}

TEST_F(DataContainer, SortedAndUnsortedAdding)
{
    for (const bool inMemory : { false, true }) {
        C_KVDataContainer sorted(inMemory, true);
        EXPECT_TRUE(sorted.Add(Folder("/d/").get()));
        EXPECT_TRUE(sorted.Add(Folder("/d/").get()));
        // A folder with a known ID is taken only once, though Add still answers true. Files are
        // not merged: one folder plus the same file twice makes 3.
        EXPECT_EQ(sorted.Count(), 1u);
        EXPECT_TRUE(sorted.Add(File("/f").get()));
        EXPECT_TRUE(sorted.Add(File("/f").get()));
        EXPECT_EQ(sorted.Count(), 3u);
        EXPECT_FALSE(sorted.Add(nullptr));

        C_KVDataContainer unsorted(inMemory, false);
        for (const char* id : { "/c", "/a", "/b" })
            ASSERT_TRUE(unsorted.Add(File(id).get()));
        EXPECT_EQ(Contents(unsorted), QStringList({ "/c", "/a", "/b" }));
        EXPECT_EQ(unsorted.Extract(unsorted.Count()), nullptr);
    }
}

TEST_F(DataContainer, FilesGoWithTemporaryContainersAndOnRequest)
{
    QString temporary;
    QString rebuiltName;
    {
        C_KVDataContainer container(false, true);
        ASSERT_TRUE(container.Add(File("/a").get()));
        temporary = container.GetFile()->nom_fichier();
        QString text = container.Serialize();
        {
            C_KVDataContainer rebuilt(false, true);
            ASSERT_TRUE(rebuilt.DeSerialize(text));
        }
        EXPECT_TRUE(QFileInfo::exists(temporary)) << "a rebuilt container leaves the files";
        // The count file is looked for only after a flush, which makes sure that it has been
        // written.
        ASSERT_TRUE(container.GetFile()->Flush());
        EXPECT_TRUE(QFileInfo::exists(temporary + ".count"));
    }
    for (const QString& path : { temporary, temporary + ".idx", temporary + ".count" })
        EXPECT_FALSE(QFileInfo::exists(path));

    const QString name = m_home.Sub("lists/named");
    {
        C_KVDataContainer named(name);
        ASSERT_TRUE(named.Add(File("/a").get()));
    }
    EXPECT_TRUE(QFileInfo::exists(name));
    {
        C_KVDataContainer rebuilt(false, true);
        QString text = "type=18|" + name;
        ASSERT_TRUE(rebuilt.DeSerialize(text));
        EXPECT_EQ(rebuilt.Count(), 1u);
        // Afterwards the container stays usable but empty: it counts 0, extracts null and refuses
        // additions. A second call must do no harm.
        rebuilt.DeleteContainerFile();
        EXPECT_EQ(rebuilt.Count(), 0u);
        EXPECT_EQ(rebuilt.Extract(0), nullptr);
        EXPECT_FALSE(rebuilt.Add(File("/b").get()));
        rebuilt.DeleteContainerFile();
        EXPECT_EQ(rebuilt.GetFile(), nullptr);
    }
    for (const QString& path : { name, name + ".idx", name + ".count" })
        EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(DataContainer, ANameThatDoesNotExistGivesAnEmptyList)
{
    C_KVDataContainer container(false, true);
    QString text = "type=18|" + m_home.Sub("new/list");
    // A missing file is not an error: it is created, along with the folder "new" above it.
    ASSERT_TRUE(container.DeSerialize(text));
    EXPECT_EQ(container.Count(), 0u);
    EXPECT_TRUE(QFileInfo::exists(m_home.Sub("new/list")));
}

} // namespace
