// What the stand-in service keeps for each account besides its sign-in: its backup sets, its file
// key, its settings and its automatic sign-in hashes. Shares the service's SQLite database over a
// connection of its own. Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

class C_KVStandinAccounts
{
public:
    struct s_BackupSet {
        std::string name;
        std::string workstationId;
        std::string workstationName;
        std::string session;
        std::string network;
        std::string lastUse;
    };
    struct s_Setting {
        std::string key;
        std::string value;
        bool multi = false;
    };

    C_KVStandinAccounts() = default;
    ~C_KVStandinAccounts();
    C_KVStandinAccounts(const C_KVStandinAccounts&) = delete;
    C_KVStandinAccounts& operator=(const C_KVStandinAccounts&) = delete;

    bool Open(const std::string& databasePath, std::string& error);

    // False when the account has a set of that name already.
    bool AddSet(int64_t account, const s_BackupSet& set);
    // Renames (newName not empty) and replaces the non-empty fields; false for an unknown set or a
    // new name already taken.
    bool UpdateSet(int64_t account, const std::string& name, const std::string& newName, const s_BackupSet& fields);
    bool RemoveSet(int64_t account, const std::string& name);
    bool FindSet(int64_t account, const std::string& name, s_BackupSet& set);
    std::vector<s_BackupSet> Sets(int64_t account);
    // The set a session works on: the one it signed in to, else the account's first set ("" for
    // none), as a sign-in of the legacy form names none.
    std::string CurrentSet(int64_t account, const std::string& sessionSet);
    // Marks the set as used now.
    void TouchSet(int64_t account, const std::string& name);

    // The account's file key as 32 hexadecimal digits, made on first use: two DES keys of odd
    // parity, neither weak nor semi-weak.
    std::string FileKey(int64_t account);

    // Stores a setting; multi < 0 keeps the flag of an existing one.
    void SetSetting(int64_t account, const std::string& key, const std::string& value, int multi);
    std::vector<s_Setting> Settings(int64_t account);

    std::string MakeAutoLogin(int64_t account);
    int64_t AutoLoginAccount(const std::string& hash);
    void RemoveAutoLogins(int64_t account);

private:
    bool Exec(const char* sql);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};
