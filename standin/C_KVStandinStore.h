// The stand-in service's state: accounts, sessions and backup sets in one SQLite database (the stored
// tree keeps its tables there too), the folders beside it for stored contents and uploads in progress,
// and what the debug gate received, one folder per upload. Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

class C_KVStandinStore
{
public:
    // One file part of a debug upload, as it was received.
    struct s_DebugFile {
        std::string part;
        std::string filename;
        std::string receivedPath;
        uint64_t size = 0;
    };

    C_KVStandinStore() = default;
    ~C_KVStandinStore();
    C_KVStandinStore(const C_KVStandinStore&) = delete;
    C_KVStandinStore& operator=(const C_KVStandinStore&) = delete;

    // Creates the folder, the database and its tables when missing.
    bool Open(const std::string& dataDir, std::string& error);

    // False when the login exists already.
    bool CreateAccount(const std::string& login, const std::string& password, const std::string& email = "");
    // The account of a login and password, 0 when they do not match.
    int64_t CheckLogin(const std::string& login, const std::string& password);
    // The account whose e-mail (or login) this is, 0 for none.
    int64_t AccountByEmail(const std::string& email);
    std::string AccountLogin(int64_t accountId);
    bool ChangePassword(int64_t accountId, const std::string& password);
    // A fresh random ticket for the account, valid for the session lifetime, on that backup set.
    std::string OpenSession(int64_t accountId, const std::string& backupSet = "");
    // The account a ticket belongs to, 0 for an unknown or expired ticket.
    int64_t SessionAccount(const std::string& ticket);
    // The same with the session's backup set.
    int64_t SessionAccount(const std::string& ticket, std::string& backupSet);
    // Ends the session of a ticket, or every session of a login; the number ended.
    int ExpireSessions(const std::string& ticket, const std::string& login);
    // Seconds a new session lives.
    void SetSessionLifetime(int seconds) { m_sessionLifetime = seconds; }
    // The path of the shared database, for the stores of other parts of the service.
    std::string DatabasePath() const { return m_dataDir + "/standin.sqlite"; }

    // A folder for uploads in progress, on the same volume as the stored contents.
    std::string UploadFolder() const { return m_dataDir + "/tmp"; }
    // The folder of debug uploads: "debug/NNNNNN/" per upload, numbered from 1 in arrival order.
    std::string DebugFolder() const { return m_dataDir + "/debug"; }
    // Keeps one debug upload in a new folder: the query as received in "query", each file under its
    // part name (a name that is not plain letters, digits, "_" and "-" becomes "partN"), moved from
    // where it was received (its receivedPath is cleared then), and one line per part in "parts"
    // (field values are not kept). False when the folder or a file cannot be written.
    bool KeepDebugUpload(const std::string& query, std::vector<s_DebugFile>& files,
        const std::vector<std::string>& fieldNames, std::string& folder);

    // For the stand-in's parts that keep tables and files of their own beside the store's; hold the
    // mutex while using the database, and call no method of the store meanwhile.
    sqlite3* Database() { return m_db; }
    std::mutex& Mutex() { return m_mutex; }
    const std::string& DataDir() const { return m_dataDir; }

private:
    bool Exec(const char* sql);

    std::mutex m_mutex;
    int m_lastDebugUpload = 0;
    sqlite3* m_db = nullptr;
    std::string m_dataDir;
    int m_sessionLifetime = 3600;
};
