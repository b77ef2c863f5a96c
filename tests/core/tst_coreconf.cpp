// The client's own CoreConf.ini: valid, complete, pointing at the stand-in service, copied beside the
// programs.
#include "core/C_KVCoreOption.h"
#include "core/C_KVJsonObject.h"
#include "foundation/C_KVSlowDown.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The kind picks the lookup used in the first test. ARRAY has no key list of its own: such options
// are fetched with GetObject and counted among the other keys.
enum e_Kind { BOOL, INT, STRING, ARRAY };

// Every core option the system reads, by kind.
const struct {
    // Must match the name in the file letter for letter, as the key lists are searched
    // case-sensitively. A name may stand in one row only: a repeated row would raise the count of
    // rows above the count of stored keys and fail the final comparison.
    const char* name;
    e_Kind kind;
} kOptions[] = {
    { "APP_NAME", STRING },
    { "EXE_NAME", STRING },
    { "CLIENT_NAME", STRING },
    { "COMPANY_NAME", STRING },
    { "RELEASE_ID", STRING },
    { "APP_CLSID", STRING },
    { "VERSION_NUMBER", STRING },
    { "SERVER_URL", STRING },
    { "SERVER_LOGIN_URL", STRING },
    { "OLD_CONFIG_FOLDER_TO_MIGRATE", STRING },
    { "SERVER_GET_3G_URL", STRING },
    { "LANGUAGE", STRING },
    { "SEND_CRYPTED_DATA", STRING },
    { "SSO_MODE", STRING },
    { "SSO_DOMAIN", STRING },
    { "HTTP_URL", STRING },
    { "URL_COOKIES_DOMAIN", STRING },
    { "COOKIE_NAME", STRING },
    { "COOKIE_PASSWORD", STRING },
    { "COOKIE_EMAIL", STRING },
    { "COMPANY_URL", STRING },
    { "VERSION_DISPLAY", STRING },
    { "PURGE_MIN_DAYS", INT },
    { "MAX_RETRY_ON503", INT },
    { "UPLOAD_BLOCK_SIZE", INT },
    { "UPLOAD_BANDWIDTH", INT },
    { "VERSION_DEFAULT", INT },
    { "SPACE_WARNING_INTERVAL", INT },
    { "KVVAULTPROTOCOL_KV5", INT },
    { "WAIT_BETWEEN_BACKUP", INT },
    { "UPGRADE_EVERY_MIN", INT },
    { "CPU_HIGH", INT },
    { "CPU_LOW", INT },
    { "VERSION_MIN", INT },
    { "VERSION_MAX", INT },
    { "MANUAL_UPGRADE", BOOL },
    { "BACKUP_DISCARDBIGFILES", BOOL },
    { "VIDEO_WITH_PICTURES", BOOL },
    { "MUSIC_WITH_VIDEO", BOOL },
    { "BOOKMARKS_WITH_MAIL", BOOL },
    { "BOOKMARKS_IS_CATEGORY", BOOL },
    { "ACTIVE_FIREFOX3", BOOL },
    { "ICON_OVERLAY", BOOL },
    { "MASK_THUNDERBIRD", BOOL },
    { "NO_MAILER_IN_DEFAULT_SELECTION", BOOL },
    { "BOOKMARK_IN_DEFAULT_SELECTION", BOOL },
    { "LIMITED_SELECTION", BOOL },
    { "RESTORATION_MAILER_IDENTIFICATION", BOOL },
    { "SEND_LOG", BOOL },
    { "ENABLE_UPDATE", BOOL },
    { "START_INSTALL_ON_UPDATE", BOOL },
    { "SSL_VERIFY_HOST", BOOL },
    { "VEXGAR_DEVICE", STRING },
    { "UPDATE_SIGNING_KEY", STRING },
    { "SHOW_HIDDEN", BOOL },
    { "INSTALL_VERY_SILENT", BOOL },
    { "BANDWIDTH_SETTINGS", BOOL },
    { "UPLOAD_IN_WLAN", BOOL },
    { "UPLOAD_IN_MOBILE_CONNEXION", BOOL },
    { "UPLOAD_IN_MOBILE_2G_CONNEXION", BOOL },
    { "UPLOAD_IN_MOBILE_3G_CONNEXION", BOOL },
    { "UPLOAD_IN_MOBILE_ROAMING_CONNEXION", BOOL },
    { "ICON_OVERLAY_DISPLAY", BOOL },
    { "VERSIONNING_BY_BACK", BOOL },
    { "VERSION_ENABLE", BOOL },
    { "CAN_CONFIGURE_SHOWBACKUP_ON_WEB", BOOL },
    { "SYSTEM_FILES_DISABLE", BOOL },
    { "ENABLE_DA", BOOL },
    { "ENABLE_NL", BOOL },
    { "ENABLE_FI", BOOL },
    { "ENABLE_FR", BOOL },
    { "ENABLE_DE", BOOL },
    { "ENABLE_HU", BOOL },
    { "ENABLE_IT", BOOL },
    { "ENABLE_PL", BOOL },
    { "ENABLE_BR", BOOL },
    { "ENABLE_PT", BOOL },
    { "ENABLE_SL", BOOL },
    { "ENABLE_ES", BOOL },
    { "ENABLE_SE", BOOL },
    { "ENABLE_EN", BOOL },
    { "MACOSX__LANGUAGE_CHOOSEN_AT_SETUP", BOOL },
    { "WORKS_WITH_SERVICE_CENTER", BOOL },
    { "VERSION_DISPLAY_BUILD", BOOL },
    { "DISABLE_MAIL_TO_ORIGIN", BOOL },
    { "EXTENSION_PICTURES", ARRAY },
    { "EXTENSION_VIDEOS", ARRAY },
    { "EXTENSION_MUSICS", ARRAY },
    { "EXTENSION_DOCUMENTS", ARRAY },
};

// The macro has to expand to a string literal, because it is joined to "/resources" at compile
// time inside QStringLiteral.
QString SourceFolder()
{
    return QStringLiteral(KV_TEST_SOURCE_DIR "/resources");
}

QString ProgramFolder()
{
    return QStringLiteral(KV_TEST_PROGRAM_DIR);
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller has to
// rule out emptiness before it compares two results; otherwise two missing files would count as
// equal.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Checks both directions: the loop proves that each row of the table is in the file under its
// kind, and the totals at the end prove that the file holds nothing beyond the table. Adding an
// option to the file therefore means adding a row to the table.
TEST(CoreConf, ShippedFileHoldsEveryOptionWithItsKind)
{
    std::unique_ptr<C_KVCoreOption> options(C_KVCoreOption::CreateCoreOption(SourceFolder()));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->GetError(), "");
    int count = 0;
    for (const auto& option : kOptions) {
        // Puts the option name into each failure message below, since the expressions themselves
        // only show a variable.
        SCOPED_TRACE(option.name);
        switch (option.kind) {
        case BOOL:
            EXPECT_TRUE(options->GetBoolKeys().contains(option.name));
            break;
        case INT:
            EXPECT_TRUE(options->GetIntKeys().contains(option.name));
            break;
        case STRING:
            EXPECT_TRUE(options->GetStringKeys().contains(option.name));
            break;
        case ARRAY: {
            const C_KVJsonObject* list = options->GetObject(option.name);
            // GetObject gives null for an absent name as well as for a value of another kind. The
            // assertion leaves the whole test, so the rows after a bad array are not checked and
            // the totals are not compared.
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->GetType(), KVJSON_ARRAY);
            // An empty list would pass the element loop below without a single check.
            EXPECT_GT(list->GetArraySize(), 0);
            for (int i = 0; i < list->GetArraySize(); ++i)
                EXPECT_EQ(list->GetArrayAt(i)->GetType(), KVJSON_STRING);
            break;
        }
        }
        ++count;
    }
    // Arrays land in the other keys, so the five lists together cover all kinds. One extra option
    // in the file would make this sum one larger than the number of rows.
    const int stored = options->GetBoolKeys().size() + options->GetIntKeys().size() + options->GetStringKeys().size()
        + options->GetDoubleKeys().size() + options->GetOtherKeys().size();
    EXPECT_EQ(stored, count);
}

TEST(CoreConf, ShippedValuesSuitTheStandInService)
{
    std::unique_ptr<C_KVCoreOption> options(C_KVCoreOption::CreateCoreOption(SourceFolder()));
    ASSERT_TRUE(options);
    // Host and port are read through QUrl, so they are compared as parsed parts and not as pieces
    // of text.
    const QUrl server(options->GetString("SERVER_URL"));
    EXPECT_EQ(server.host(), "127.0.0.1");
    EXPECT_EQ(server.port(), 8711);
    EXPECT_TRUE(options->GetString("SERVER_URL").endsWith('/'));
    // The one-argument GetBool answers true for this name even when the option is absent, so this
    // line rules out an explicit false. That the option is present is proved by the first test.
    EXPECT_TRUE(options->GetBool("SSL_VERIFY_HOST"));
    EXPECT_EQ(options->GetString("VEXGAR_DEVICE"), QStringLiteral("KVR83fbq29wmn5y1"));
    // GetString also gives an empty text for an absent name; the table in the first test is what
    // shows that the option exists and is meant to be blank.
    EXPECT_TRUE(options->GetString("SERVER_LOGIN_URL").isEmpty());
    EXPECT_FALSE(options->GetString("APP_NAME").isEmpty());
    EXPECT_FALSE(options->GetString("CLIENT_NAME").isEmpty());
    EXPECT_FALSE(options->GetString("VERSION_NUMBER").isEmpty());
    // Together the two comparisons keep minimum <= default <= maximum. Equal values are accepted,
    // and an absent option would read as 0.
    EXPECT_LE(options->GetInt("VERSION_MIN"), options->GetInt("VERSION_DEFAULT"));
    EXPECT_LE(options->GetInt("VERSION_DEFAULT"), options->GetInt("VERSION_MAX"));
    EXPECT_LE(options->GetInt("CPU_LOW"), options->GetInt("CPU_HIGH"));
    // An exact count: adding or removing an extension in the shipped list means changing this
    // number too.
    EXPECT_EQ(options->GetObject("EXTENSION_DOCUMENTS")->GetArraySize(), 87);
    // Measured after decoding: 32 bytes take 44 base64 characters including the padding. By
    // default fromBase64 skips characters outside its alphabet, so a damaged text shows up here as
    // a wrong size.
    EXPECT_EQ(QByteArray::fromBase64(options->GetString("UPDATE_SIGNING_KEY").toLatin1()).size(), 32);
}

// The speed choice shows in the throttled loops: with the shipped processor values full speed pauses
// less often than the gentle mode at every weight the engine uses, weight 1 (encryption, decryption,
// uploads) included, at the same pause.
TEST(CoreConf, ShippedProcessorValuesMakeFullSpeedPauseLessOften)
{
    std::unique_ptr<C_KVCoreOption> options(C_KVCoreOption::CreateCoreOption(SourceFolder()));
    ASSERT_TRUE(options);
    // The low value stands for the gentle mode and the high one for full speed; the loop compares
    // the two periods at the same weight. The comparison is strict, because equal periods at a
    // weight would make both speed choices behave alike there.
    const int low = int(options->GetInt("CPU_LOW"));
    const int high = int(options->GetInt("CPU_HIGH"));
    for (const int weight : { 1, 4, 5, 10, 50 })
        EXPECT_GT(C_KVSlowDown::Period(weight, high), C_KVSlowDown::Period(weight, low))
            << "weight " << weight << ", cpu_low " << low << ", cpu_high " << high;
    // A shorter period means nothing if the pause itself lasts no time, so the gentle mode must
    // also yield a pause above zero.
    EXPECT_GT(C_KVSlowDown::Pause(40, low), 0);
}

TEST(CoreConf, BuildCopiesTheFileBesideThePrograms)
{
    // Raw bytes are compared, not parsed options, so a difference in a comment or a line ending is
    // noticed as well. The check for emptiness has to come first, because ReadAll gives the same
    // empty result for two missing files.
    const QByteArray shipped = ReadAll(SourceFolder() + "/CoreConf.ini");
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(ReadAll(ProgramFolder() + "/CoreConf.ini"), shipped);
}
