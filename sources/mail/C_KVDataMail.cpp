/*
 * Keeps its own clone of a mail record; other records leave it empty.
 */
#include "sources/mail/C_KVDataMail.h"

#include "data/I_KVDataInfo.h"
#include "foundation/I_KVSerialize.h"

C_KVDataMail::C_KVDataMail(const I_KVDataInfo* record)
    : m_info(record && record->GetType() == KVTYPE_MAIL ? record->Clone() : nullptr)
{
}

C_KVDataMail::~C_KVDataMail() = default;
