// A prepared statement over the stand-in's SQLite tables, finalised when it goes, and the small
// text helpers every gate of the stand-in shares.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

class C_KVStandinStatement
{
public:
    C_KVStandinStatement(sqlite3* db, const char* sql);
    ~C_KVStandinStatement();
    C_KVStandinStatement(const C_KVStandinStatement&) = delete;
    C_KVStandinStatement& operator=(const C_KVStandinStatement&) = delete;

    C_KVStandinStatement& Bind(int index, const std::string& text);
    C_KVStandinStatement& Bind(int index, int64_t value);
    // One step: true on a row, or at the end of a statement that returns none.
    bool Row();
    bool Done();
    std::string Text(int column);
    int64_t Int(int column);

    // Null when the statement did not compile.
    sqlite3_stmt* handle = nullptr;
};

// Local time as the stand-in's tables and request log write it.
std::string StandinNow();
// A value of "a=1&b=2" as the update and download gates receive it: values are not percent-encoded.
std::string StandinQueryValue(const std::string& body, const std::string& key);
