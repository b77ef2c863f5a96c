/*
 * Wraps one record file and forwards adding, reading and counting to it. Serialize writes the
 * file's name rather than the records, and DeSerialize opens that file again in another container.
 * Once DeleteContainerFile has run there is no file: adding returns false, Count gives 0 and
 * Extract gives null until DeSerialize binds a new one.
 */
#include "data/C_KVDataContainer.h"

#include "data/C_KVDataInfoFile.h"
#include "data/I_KVDataInfo.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

C_KVDataContainer::C_KVDataContainer(bool inMemory, bool sorted)
    : m_file(new C_KVDataInfoFile(inMemory))
{
    m_file->SetSorted(sorted);
}

C_KVDataContainer::C_KVDataContainer(const QString& fileName)
    : m_file(new C_KVDataInfoFile(fileName))
{
}

C_KVDataContainer::~C_KVDataContainer() = default;

QString C_KVDataContainer::Serialize() const
{
    QStringList parts { C_KVSerialize::Serialize(KVTYPE_CONTAINER, 0) };
    if (m_file)
        parts.append(m_file->nom_fichier());
    return Join(parts, QLatin1Char('|'));
}

// Both checks come before the old list is released, so a refused text changes nothing. The
// envelope that Serialize writes without a file has no name and is refused here.
bool C_KVDataContainer::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != KVTYPE_CONTAINER)
        return false;
    const QStringList parts = Split(text, QLatin1Char('|'));
    if (parts.size() < 2 || parts.at(1).isEmpty())
        return false;
    // The old list goes first: a temporary one takes its files with it.
    m_file.reset();
    m_file.reset(new C_KVDataInfoFile(parts.at(1)));
    return true;
}

bool C_KVDataContainer::Add(I_KVDataInfo* record)
{
    return AddCopy(record);
}

bool C_KVDataContainer::AddCopy(const I_KVDataInfo* record)
{
    if (!record || !m_file)
        return false;
    m_file->Add(record);
    return true;
}

// The record is taken by value, so it is destroyed when the call returns false; the caller has
// given it up either way.
bool C_KVDataContainer::AddOwned(std::unique_ptr<I_KVDataInfo> record)
{
    if (!record || !m_file)
        return false;
    m_file->Add(std::move(record));
    return true;
}

bool C_KVDataContainer::TakeAll(std::vector<std::unique_ptr<I_KVDataInfo>>& records)
{
    if (!m_file || !m_file->IsInMemory())
        return false;
    const QList<const I_KVDataInfo*> taken = m_file->TakeFirsts(m_file->count(), false);
    // Reserved ahead so that the loop never reallocates and no record is left without an owner
    // halfway. Records already in the vector stay in front.
    records.reserve(records.size() + static_cast<size_t>(taken.size()));
    // The list made these records (copies or records it was given) and now hands them over.
    for (const I_KVDataInfo* record : taken)
        records.emplace_back(const_cast<I_KVDataInfo*>(record));
    return true;
}

I_KVDataInfo* C_KVDataContainer::Extract(unsigned long index)
{
    if (!m_file || index >= m_file->count())
        return nullptr;
    return m_file->GetDataInfo(static_cast<unsigned int>(index));
}

unsigned long C_KVDataContainer::Count()
{
    return m_file ? m_file->count() : 0;
}

void C_KVDataContainer::DeleteContainerFile()
{
    if (!m_file)
        return;
    // Must be set before the reset, since the list acts on it when destroyed; a named list would
    // otherwise leave its file behind.
    m_file->SetDeleteOnDestroy(true);
    m_file.reset();
}
