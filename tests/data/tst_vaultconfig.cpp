/*
 * Checks that vault configurations survive being written as text and read back, both as disk text
 * and as the longer command text. The parts are joined with a bar, so fields that contain one are
 * the hard case, and older texts without escaping must still be read. Each round trip starts from
 * an object whose root is "other", so a read that changes nothing is noticed. Bookmark
 * configurations share the base class of the local one but refuse both forms.
 */
#include "KVQStringPrint.h"

#include "data/C_KVMailConfigThunderbird.h"
#include "data/C_KVVaultBookmarkChromeConfig.h"
#include "data/C_KVVaultBookmarkFirefox3Config.h"
#include "data/C_KVVaultBookmarkFirefoxConfig.h"
#include "data/C_KVVaultBookmarkSafariConfig.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/KVConfigText.h"
#include "foundation/KVStringUtils.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fills the spare texts by way of FromDisk, with text2 ahead of text1 as the disk text has them.
// It returns a value, so it can only use EXPECT: after a failed read the configuration still
// reaches the caller.
C_KVVaultRemoteConfig Remote(const QString& root, const QString& text1, const QString& text2, int32_t init)
{
    C_KVVaultRemoteConfig config(root);
    QString disk = KVJoinConfigText({ "type=101", root, text2, text1, QString::number(init), "0" });
    EXPECT_TRUE(config.FromDisk(disk));
    return config;
}

} // namespace

TEST(VaultConfig, TextsWithASeparatorInAFieldComeBackWhole)
{
    struct s_Case {
        QString root;
        QString text1;
        QString text2;
    };
    // The bars stand inside a field, at its start, at its end, alone and doubled; unescaped,
    // "/a||b/" would look like three parts with an empty one between.
    const s_Case cases[] = {
        { "/Backup/", "", "" },
        { "/a|b/", "", "" },
        { "|lead", "x|", "|" },
        { "/a||b/", "t1", "t2" },
        { "", "", "" },
    };
    for (const s_Case& test : cases) {
        const C_KVVaultRemoteConfig config = Remote(test.root, test.text1, test.text2, -3);
        EXPECT_EQ(config.GetRoot(), test.root);

        C_KVVaultRemoteConfig fromDisk(QStringLiteral("other"));
        QString disk = config.ToDisk();
        ASSERT_TRUE(fromDisk.FromDisk(disk)) << disk.toStdString();
        EXPECT_EQ(fromDisk.GetRoot(), test.root);
        EXPECT_EQ(fromDisk.GetSpareText1(), test.text1);
        EXPECT_EQ(fromDisk.GetSpareText2(), test.text2);
        // The id is negative, so its sign has to survive the text as well.
        EXPECT_EQ(fromDisk.GetInitId(), -3);
        EXPECT_FALSE(fromDisk.UseCache());

        C_KVVaultRemoteConfig fromCommand(QStringLiteral("other"));
        QString command = config.Serialize();
        ASSERT_TRUE(fromCommand.DeSerialize(command)) << command.toStdString();
        EXPECT_EQ(fromCommand.GetRoot(), test.root);
        EXPECT_EQ(fromCommand.GetSpareText1(), test.text1);
        EXPECT_EQ(fromCommand.GetSpareText2(), test.text2);
        // The disk text is one part short of a command text, in either form.
        EXPECT_FALSE(fromCommand.DeSerialize(disk)) << disk.toStdString();

        C_KVVaultLocalConfig local(test.root);
        C_KVVaultLocalConfig localBack(QStringLiteral("other"));
        QString localText = local.ToDisk();
        ASSERT_TRUE(localBack.FromDisk(localText));
        EXPECT_EQ(localBack.GetRoot(), test.root);

        C_KVMailConfigThunderbird mail(test.root);
        C_KVMailConfigThunderbird mailBack(QStringLiteral("other"));
        QString mailText = mail.Serialize();
        ASSERT_TRUE(mailBack.DeSerialize(mailText));
        EXPECT_EQ(mailBack.GetRoot(), test.root);
    }
}

TEST(VaultConfig, TheOlderUnescapedTextsStillRead)
{
    C_KVVaultRemoteConfig command(QStringLiteral("x"));
    // Seven parts: the type, the root, two empty spare texts, the spare flag, the id and the cache
    // flag.
    QString oldCommand = "type=101|/Backup/|||1|10000|1";
    ASSERT_TRUE(command.DeSerialize(oldCommand));
    EXPECT_EQ(command.GetRoot(), "/Backup/");
    EXPECT_EQ(command.GetSpareText1(), "");
    EXPECT_EQ(command.GetSpareText2(), "");
    EXPECT_TRUE(command.GetSpareFlag());
    EXPECT_EQ(command.GetInitId(), 10000);
    EXPECT_TRUE(command.UseCache());

    C_KVVaultRemoteConfig disk(QStringLiteral("x"));
    // Six parts, since the disk text has no spare flag; the flag is therefore false after reading.
    // The missing part is also why the same text is refused as a command below.
    QString oldDisk = "type=101|/Backup/|||10000|1";
    ASSERT_TRUE(disk.FromDisk(oldDisk));
    EXPECT_EQ(disk.GetRoot(), "/Backup/");
    EXPECT_EQ(disk.GetInitId(), 10000);
    EXPECT_FALSE(disk.GetSpareFlag());
    QString oldDiskAsCommand = oldDisk;
    EXPECT_FALSE(command.DeSerialize(oldDiskAsCommand));

    C_KVVaultLocalConfig local(QStringLiteral("x"));
    // Nothing follows the bar, which means an empty root and not a missing part.
    QString emptyRoot = "type=100|";
    ASSERT_TRUE(local.FromDisk(emptyRoot));
    EXPECT_EQ(local.GetRoot(), "");

    // What the registry kept under the older form is found again from the escaped text.
    C_KVVaultRemoteConfig backup(QStringLiteral("/Backup/"));
    backup.SetInitId(10000);
    // Only the id was set, so the final 1 shows that a new remote configuration starts with its
    // cache on.
    EXPECT_EQ(KVLegacyConfigText(backup.ToDisk()), "type=101|/Backup/|||10000|1");
    // A text with nothing to convert comes back unchanged, and a null one stays null rather than
    // becoming empty.
    EXPECT_EQ(KVLegacyConfigText("type=100|/a/"), "type=100|/a/");
    EXPECT_TRUE(KVLegacyConfigText(QString()).isNull());
}

TEST(VaultConfig, BookmarkConfigurationsHaveNoTexts)
{
    C_KVReportCapture log;
    std::unique_ptr<C_KVVaultLocalConfig> configs[]
        = { std::make_unique<C_KVVaultBookmarkFirefoxConfig>(), std::make_unique<C_KVVaultBookmarkSafariConfig>(),
              std::make_unique<C_KVVaultBookmarkChromeConfig>(), std::make_unique<C_KVVaultBookmarkFirefox3Config>() };
    // Runs parallel to configs, so the order of the two arrays must stay the same.
    const int types[] = { 115, 116, 117, 121 };
    for (int i = 0; i < 4; ++i) {
        C_KVVaultLocalConfig& config = *configs[i];
        EXPECT_EQ(config.GetType(), types[i]);
        EXPECT_EQ(config.GetRoot(), "");
        // Null is stricter than empty: a configuration that wrote "" would fail here.
        EXPECT_TRUE(config.Serialize().isNull());
        EXPECT_TRUE(config.ToDisk().isNull());
        // A valid text for a plain local configuration, which these types must refuse without
        // touching their root. A text with their own type number is refused as well.
        QString local = "type=100|/x/";
        EXPECT_FALSE(config.DeSerialize(local));
        EXPECT_FALSE(config.FromDisk(local));
        QString own = "type=" + QString::number(types[i]) + "|/x/";
        EXPECT_FALSE(config.FromDisk(own));
        EXPECT_EQ(config.GetRoot(), "");
    }
    // The reports name the base class, whose inherited methods turn these types away.
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultLocalConfig::Serialize() -> Invalid type"));
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultLocalConfig::ToDisk() -> Invalid type"));
}
