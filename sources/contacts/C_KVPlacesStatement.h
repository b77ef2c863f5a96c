// One prepared statement over a places database, finalised when it goes. Values always travel as bound
// parameters, never inside the statement's text.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

class C_KVPlacesStatement
{
public:
    C_KVPlacesStatement(sqlite3* db, const char* sql);
    ~C_KVPlacesStatement();
    C_KVPlacesStatement(const C_KVPlacesStatement&) = delete;
    C_KVPlacesStatement& operator=(const C_KVPlacesStatement&) = delete;

    // False when the statement did not compile (a missing table or column).
    bool IsValid() const { return m_statement != nullptr; }

    // Parameters count from 1.
    C_KVPlacesStatement& BindText(int index, const QString& text);
    C_KVPlacesStatement& BindBlob(int index, const QByteArray& bytes);
    C_KVPlacesStatement& BindInt(int index, int64_t value);
    C_KVPlacesStatement& BindNull(int index);

    // True on a row; false at the end or on an error (see Done).
    bool Next();
    // True when the last step ended the statement without error.
    bool Done() const { return m_done; }
    // Steps a statement that returns no rows; true when it ran to its end.
    bool Run();

    // Columns count from 0; a null reads as "" or 0.
    QString Text(int column) const;
    int64_t Int(int column) const;
    bool IsNull(int column) const;
    bool IsBlob(int column) const;
    // The column's bytes as given (pointer valid until the next step).
    const unsigned char* Bytes(int column, int& size) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    bool m_done = false;
};
