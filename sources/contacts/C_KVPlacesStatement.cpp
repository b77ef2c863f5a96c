/*
 * Wraps a single SQLite statement from prepare to finalize. A statement that does not compile
 * leaves a null handle, on which binding does nothing and Next and Run return false, so callers
 * may bind first and check once at the end. The column readers have no such check and need a row
 * that Next has just reported.
 */
#include "sources/contacts/C_KVPlacesStatement.h"

#include <sqlite3.h>

C_KVPlacesStatement::C_KVPlacesStatement(sqlite3* db, const char* sql)
{
    if (!db || sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

C_KVPlacesStatement::~C_KVPlacesStatement()
{
    sqlite3_finalize(m_statement);
}

C_KVPlacesStatement& C_KVPlacesStatement::BindText(int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The encoded bytes die with this call, so SQLITE_TRANSIENT makes SQLite take its own copy.
    if (m_statement)
        sqlite3_bind_text(m_statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

C_KVPlacesStatement& C_KVPlacesStatement::BindBlob(int index, const QByteArray& bytes)
{
    if (m_statement)
        sqlite3_bind_blob(m_statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

C_KVPlacesStatement& C_KVPlacesStatement::BindInt(int index, int64_t value)
{
    if (m_statement)
        sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

C_KVPlacesStatement& C_KVPlacesStatement::BindNull(int index)
{
    if (m_statement)
        sqlite3_bind_null(m_statement, index);
    return *this;
}

bool C_KVPlacesStatement::Next()
{
    // Reset before each step, so that Done speaks of the latest one: false after a row or an
    // error, true only at the end.
    m_done = false;
    if (!m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    m_done = rc == SQLITE_DONE;
    return rc == SQLITE_ROW;
}

bool C_KVPlacesStatement::Run()
{
    // Any rows are passed over; the loop ends at the end or at an error, and m_done tells the two
    // apart.
    while (Next()) { }
    return m_done;
}

QString C_KVPlacesStatement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // The size is asked for after the text, so it counts the UTF-8 bytes just produced, and text
    // with a zero byte inside is kept whole.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)) : QString();
}

int64_t C_KVPlacesStatement::Int(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool C_KVPlacesStatement::IsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

bool C_KVPlacesStatement::IsBlob(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_BLOB;
}

const unsigned char* C_KVPlacesStatement::Bytes(int column, int& size) const
{
    // A blob of no bytes also gives a null pointer, with size 0; IsNull tells it from a real null.
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
    size = sqlite3_column_bytes(m_statement, column);
    return bytes;
}
