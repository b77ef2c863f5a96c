// The translator over the compiled-in skin: texts by source, the account's words, and a small panel
// of translated labels and buttons in English and in French.
#include "data/C_KVDataLoginInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVTranslator.h"
#include "tests/gui/centre/KVGuiCentreKit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kvgui;

namespace {

// Installs a C_KVTranslator in the running application and checks what Qt then shows for a source
// text. The fixture creates and installs a fresh translator per test; Load puts translation
// entries into the test's own tree and loads them, StoreLogin puts a login record into the
// configuration, and Tr asks the application the way a widget would. The first two tests use their
// own entries, the last two switch customisation off and load a locale by name. A test has to load
// before it asks for texts, and a changed file takes part after another load.
class TranslatorTest : public GuiCentreTest
{
protected:
    void SetUp() override
    {
        GuiCentreTest::SetUp();
        // The login record rebuilds its backup-set record through the registered data types.
        RegisterDataTypes();
        m_translator = new C_KVTranslator(qApp);
        QApplication::installTranslator(m_translator);
    }
    void TearDown() override
    {
        // Uninstalled while still whole, then deleted, and both before the base fixture is torn
        // down, so no lookup can reach a translator that is going away.
        QApplication::removeTranslator(m_translator);
        delete m_translator;
        GuiCentreTest::TearDown();
    }
    void Load(const QByteArray& entries)
    {
        // The file has to be in the tree before LoadCusto reads it. A failed ASSERT_TRUE leaves
        // this helper and not the calling test.
        Write("All/All/translation.ini", entries);
        m_centre->SetCustomizable(true, Tree());
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    }
    // A null backupName stores a record without any backup set, which is a different case from a
    // set with an empty name.
    void StoreLogin(const QString& login, const QString* backupName)
    {
        C_KVDataLoginInfo record(login, "secret");
        if (backupName) {
            C_KVDataBackupInfo set;
            set.m_name = *backupName;
            // The set is a local that is gone before Serialize runs below, so the record must hold
            // its content by itself from here on.
            record.SetBackupInfo(&set);
        }
        m_access.SetConfValue("LoginInfo", record.Serialize(), 0);
    }

    C_KVTranslator* m_translator = nullptr;
};

QString Tr(const char* source)
{
    return QApplication::translate("C_KVTest", source);
}

} // namespace

TEST_F(TranslatorTest, SourcesWithoutTextShowAsWritten)
{
    Load(R"([ {"name": "IDTS_Known", "description": "t", "value": "Known text"},
              {"name": "IDTS_Empty", "description": "t", "value": ""},
              {"name": "IDTS_Cut", "description": "t", "value": "$APP_NAME $LOGIN"} ])");
    EXPECT_EQ(Tr("Known"), "Known text");
    EXPECT_EQ(Tr("Empty"), "Empty");
    EXPECT_EQ(Tr("Unknown source"), "Unknown source");
    // Asked directly, the translator answers an empty entry with a null string. Qt takes null as
    // "no translation" and falls back to the source, whereas an empty but non-null string would
    // blank the label.
    EXPECT_TRUE(m_translator->translate("C", "Empty").isNull());
    // No login record: the account's words stay in place.
    EXPECT_EQ(Tr("Cut"), "KVBackup $LOGIN");
}

TEST_F(TranslatorTest, TheAccountsLoginAndBackupName)
{
    Load(R"([ {"name": "IDTS_Welcome", "description": "t", "value": "$LOGIN / $LOGIN / $login : $BACKUP_NAME"} ])");
    // The marker and what precedes it are cut from the backup name. With the stamp flag on, the
    // digits up to and including # go too; with it off they stay, giving 1700000000#Office. A
    // plain Office passes unchanged. Both $LOGIN are replaced, while $login stays because case
    // counts.
    struct Case {
        const char* name;
        bool stamped;
        const char* expected;
    } cases[] = {
        { "PC-17z3y1x4w5v7Office", false, "ann / ann / $login : Office" },
        { "PC-17z3y1x4w5v71700000000#Office", true, "ann / ann / $login : Office" },
        { "Office", true, "ann / ann / $login : Office" },
        { "PC-17z3y1x4w5v71700000000#Office", false, "ann / ann / $login : 1700000000#Office" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrites only the flag's file; translation.ini from Load is still in the tree, so the
        // reload picks up both.
        Write("All/All/var.ini",
            QByteArray(R"([ {"name": "TIMESTAMP_BACKUP_POINT", "description": "t", "value": )")
                + (c.stamped ? "true" : "false") + "} ]");
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
        const QString name = c.name;
        StoreLogin("ann", &name);
        EXPECT_EQ(Tr("Welcome"), c.expected);
    }
    StoreLogin("ann", nullptr);
    // Without a backup set the word becomes a single space, which follows the space already in the
    // text, hence two at the end.
    EXPECT_EQ(Tr("Welcome"), "ann / ann / $login :  ");
}

TEST_F(TranslatorTest, APanelInEnglishAndInFrench)
{
    struct Case {
        const char* locale;
        const char* backup;
        const char* offline;
    } cases[] = { { "en_GB", "Backup", "Offline" }, { "fr_FR", "Sauvegarde", "Hors ligne" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        m_centre->SetCustomizable(false, QString());
        // The labels copy their text when they are built, so the locale has to be loaded before
        // the panel is made.
        ASSERT_TRUE(m_centre->LoadCusto(c.locale));
        QWidget panel;
        panel.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&panel);
        auto* title = new QLabel(Tr("BACKUP"));
        title->setObjectName("IDLBL_TEST_TITLE");
        column->addWidget(title);
        auto* state = new QLabel(Tr("Offline"));
        column->addWidget(state);
        // The markup stays outside Tr, so the lookup key is just HELP.
        auto* link = new QLabel("<a href=\"https://example.org/help\">" + Tr("HELP") + "</a>");
        column->addWidget(link);
        auto* buttons = new QHBoxLayout;
        for (const char* source : { "Pause", "Resume", "Quit" })
            buttons->addWidget(new QPushButton(Tr(source)));
        column->addLayout(buttons);
        panel.resize(320, 140);
        panel.show();
        EXPECT_EQ(title->text(), c.backup);
        EXPECT_EQ(state->text(), c.offline);
        SaveScreenshot(panel, QString("centre_panel_") + c.locale);
    }
}

TEST_F(TranslatorTest, SizesShowTheUnitsOfEachShippedLocale)
{
    struct Case {
        const char* locale;
        QStringList expected;
    } cases[] = { { "en_GB", { "512 B", "1.5 KB", "1.11 MB", "10 GB", "2 TB", "3 PB" } },
        { "fr_FR", { "512 o", "1,5 Ko", "1,11 Mo", "10 Go", "2 To", "3 Po" } } };
    // Steps are of 1024: 1536 / 1024 is 1.5, and 1164000 / 1048576 is about 1.1101, shown as 1.11.
    // Whole results carry no decimals, and French uses a comma.
    const QList<unsigned long long> sizes = { 512, 1536, 1164000, 10ULL << 30, 2ULL << 40, 3ULL << 50 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        m_centre->SetCustomizable(false, QString());
        ASSERT_TRUE(m_centre->LoadCusto(c.locale));
        QStringList shown;
        for (unsigned long long size : sizes)
            shown << SizeToString(size);
        EXPECT_EQ(shown, c.expected);
    }
}
