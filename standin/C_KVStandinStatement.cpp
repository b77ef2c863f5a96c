/*
 * Wraps one SQLite statement from compiling to finalising, and adds the shared time and query text
 * helpers. Parameters are bound from index 1, then Row or Done steps, and columns are read from
 * index 0.
 */
#include "standin/C_KVStandinStatement.h"

#include <ctime>

C_KVStandinStatement::C_KVStandinStatement(sqlite3* db, const char* sql)
{
    sqlite3_prepare_v2(db, sql, -1, &handle, nullptr);
}

C_KVStandinStatement::~C_KVStandinStatement()
{
    sqlite3_finalize(handle);
}

C_KVStandinStatement& C_KVStandinStatement::Bind(int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be bound.
    sqlite3_bind_text(handle, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

C_KVStandinStatement& C_KVStandinStatement::Bind(int index, int64_t value)
{
    sqlite3_bind_int64(handle, index, value);
    return *this;
}

// False covers both the end of the rows and an error.
bool C_KVStandinStatement::Row()
{
    return handle && sqlite3_step(handle) == SQLITE_ROW;
}

bool C_KVStandinStatement::Done()
{
    return handle && sqlite3_step(handle) == SQLITE_DONE;
}

std::string C_KVStandinStatement::Text(int column)
{
    const unsigned char* text = sqlite3_column_text(handle, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

int64_t C_KVStandinStatement::Int(int column)
{
    return sqlite3_column_int64(handle, column);
}

std::string StandinNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string StandinQueryValue(const std::string& body, const std::string& key)
{
    size_t p = 0;
    while (p <= body.size()) {
        size_t end = body.find('&', p);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(p, end - p);
        const auto equal = pair.find('=');
        // The first exact match wins: for "b" in "a=1&b=2" the second pair, starting at 4, gives
        // "2". A missing key and an empty value both give an empty string.
        if (equal != std::string::npos && pair.substr(0, equal) == key)
            return pair.substr(equal + 1);
        p = end + 1;
    }
    return std::string();
}
