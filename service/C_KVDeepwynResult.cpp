#include "service/C_KVDeepwynResult.h"

#include "foundation/C_KVFLU.h"
#include "foundation/KVStringUtils.h"

#include <QStringList>

C_KVDeepwynResult::~C_KVDeepwynResult()
{
    qDeleteAll(m_meta);
    qDeleteAll(m_read);
    qDeleteAll(m_error);
}

e_KVNetResult C_KVDeepwynResult::SetResultString(const QString& reply)
{
    const QByteArray bytes = reply.toUtf8();
    int pos = 0;
    do {
        auto* record = new C_KVFLU;
        if (!record->SetResultString(bytes, pos)) {
            delete record;
            return KVNET_BAD_REPLY;
        }
        const QString type = record->GetCommand();
        if (type == QLatin1String("META"))
            m_meta.append(record);
        else if (type == QLatin1String("READ"))
            m_read.append(record);
        else if (type == QLatin1String("ERROR"))
            m_error.append(record);
        else
            delete record;
    } while (pos < bytes.size());
    return KVNET_OK;
}

e_KVNetResult C_KVDeepwynResult::MapServiceCode(long long code)
{
    if (code > 0 && code + 16 <= kLastMappedCode)
        return static_cast<e_KVNetResult>(code + 16);
    return static_cast<e_KVNetResult>(code);
}

e_KVNetResult C_KVDeepwynResult::GetErrorResult() const
{
    bool first = true;
    e_KVNetResult result = KVNET_OK;
    for (const C_KVFLU* record : m_error) {
        QStringList codes;
        record->GetParam(QStringLiteral("code"), codes);
        for (const QString& text : codes) {
            const e_KVNetResult code = MapServiceCode(KVStrToInt(text));
            if (first) {
                result = code;
                first = false;
            } else if (code != result) {
                return KVNET_FAILURE;
            }
        }
    }
    // The service's "not signed in" reads as a bad login to the client.
    if (result == 132)
        result = 17;
    return result;
}

e_KVNetResult C_KVDeepwynResult::GetGlobalResult() const
{
    const e_KVNetResult error = GetErrorResult();
    if (error == KVNET_OK)
        return KVNET_OK;
    if (m_meta.isEmpty() && m_read.isEmpty())
        return KVNET_FAILURE;
    return error;
}
