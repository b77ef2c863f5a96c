// What the stand-in keeps of an account: the password only as a salted digest, sessions that end
// when their lifetime is over or a test ends them.
#include "tests/support/KVStandinLauncher.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace {
// Runs sql on the database file and returns each column of each row as text followed by a newline,
// so two rows of salt and digest give four lines. A failed open or prepare gives an empty string,
// just as a query without rows does.
std::string Query(const QString& database, const char* sql)
{
    sqlite3* db = nullptr;
    std::string out;
    // Read-only, so a missing file is an error here and isn't created empty.
    if (sqlite3_open_v2(database.toLocal8Bit().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    const unsigned char* text = sqlite3_column_text(statement, i);
                    // Copied at once, since the next step invalidates the pointer; a NULL still
                    // gives its empty line.
                    out += (text ? reinterpret_cast<const char*>(text) : "") + std::string("\n");
                }
        }
        sqlite3_finalize(statement);
    }
    // Needed after a failed open too, and only once the statement is finalized, or the close is
    // refused as busy.
    sqlite3_close(db);
    return out;
}
} // namespace

TEST(StandinAccounts, PasswordsAreKeptOnlyAsSaltedDigests)
{
    C_KVStandinLauncher standin;
    ASSERT_TRUE(standin.Start()) << standin.Output().toStdString();
    ASSERT_TRUE(standin.AddAccount("a@example.org", "same-secret"));
    ASSERT_TRUE(standin.AddAccount("b@example.org", "same-secret"));
    EXPECT_FALSE(standin.AddAccount("a@example.org", "other")) << "a login exists once";
    const std::string stored = Query(standin.DataDir() + "/standin.sqlite", "SELECT salt, digest FROM accounts");
    // Without this a failed query would pass the search below, as an empty string contains no
    // password.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("same-secret"), std::string::npos);
    const std::string digests = Query(standin.DataDir() + "/standin.sqlite", "SELECT DISTINCT digest FROM accounts");
    // One column means one newline per distinct digest: without a salt both accounts would share
    // one and the count would be 1.
    EXPECT_EQ(std::count(digests.begin(), digests.end(), '\n'), 2) << "the same password, two digests";
}

TEST(StandinAccounts, TestHooksRefuseWhatTheyCannotDo)
{
    C_KVStandinLauncher standin;
    ASSERT_TRUE(standin.Start({ "--session-ttl", "1" })) << standin.Output().toStdString();
    EXPECT_FALSE(standin.Control({ { "action", "expire" }, { "login", "nobody@example.org" } }));
    EXPECT_FALSE(standin.Control({ { "action", "setting" }, { "login", "nobody@example.org" }, { "key", "k" } }));
    // Unlike the two actions above, this one is accepted for a login the test never added.
    EXPECT_TRUE(standin.Control({ { "action", "sso" }, { "login", "x" }, { "pending", "1" } }));
}
