// A parsed FLU service reply: its records filed by type (META, READ, ERROR) and the result code
// its ERROR records stand for.
#pragma once

#include "foundation/KVNetResult.h"

#include <QList>
#include <QString>

class C_KVFLU;

class C_KVDeepwynResult
{
public:
    C_KVDeepwynResult() = default;
    ~C_KVDeepwynResult();
    C_KVDeepwynResult(const C_KVDeepwynResult&) = delete;
    C_KVDeepwynResult& operator=(const C_KVDeepwynResult&) = delete;

    // 0, or 14 at the first record that fails to parse (the records filed before it stay).
    e_KVNetResult SetResultString(const QString& reply);

    const QList<C_KVFLU*>& GetMETA() const { return m_meta; }
    const QList<C_KVFLU*>& GetREAD() const { return m_read; }
    const QList<C_KVFLU*>& GetERROR() const { return m_error; }

    // The mapped code of the ERROR records; 1 when they disagree.
    e_KVNetResult GetErrorResult() const;
    // As GetErrorResult, but 1 for an error reply that holds no META or READ record.
    e_KVNetResult GetGlobalResult() const;

    // A service error n becomes n + 16 while that stays within the client's table.
    static e_KVNetResult MapServiceCode(long long code);

    static constexpr e_KVNetResult kLastMappedCode = 1540;

private:
    QList<C_KVFLU*> m_meta;
    QList<C_KVFLU*> m_read;
    QList<C_KVFLU*> m_error;
};
