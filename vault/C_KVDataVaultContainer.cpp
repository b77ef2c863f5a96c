/*
 * Turns the lines of a stored listing into file or folder records on request. The constructor
 * takes over the listing and keeps the folder's path, vault id and application data, which Extract
 * gives to each record it builds. After DeleteContainerFile, Count gives 0 and Extract null.
 */
#include "vault/C_KVDataVaultContainer.h"

#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/StringFile.h"

C_KVDataVaultContainer::C_KVDataVaultContainer(StringFile* listing, const C_KVDataFolderInfo* folder)
    : m_listing(listing)
    , m_parentPath(folder ? folder->GetAbsoluteName() : QString())
    , m_vaultID(folder ? folder->GetVaultID() : -1)
    , m_applicationData(folder ? folder->GetApplicationData() : QString())
{
}

C_KVDataVaultContainer::~C_KVDataVaultContainer() = default;

unsigned long C_KVDataVaultContainer::Count()
{
    return m_listing ? m_listing->count() : 0;
}

// The caller owns the record returned; each call builds a new one, even for the same index.
I_KVDataInfo* C_KVDataVaultContainer::Extract(unsigned long index)
{
    if (!m_listing || index >= Count())
        return nullptr;
    const QString line = m_listing->Get(static_cast<unsigned>(index));
    if (line.startsWith(QLatin1Char('F'))) {
        auto* file = new C_KVDataRemoteFileInfo;
        if (file->Import(line, m_parentPath, m_vaultID, m_applicationData))
            return file;
        delete file;
        return nullptr;
    }
    auto* folder = new C_KVDataFolderInfo;
    if (folder->Import(line, m_parentPath, m_vaultID, m_applicationData))
        return folder;
    delete folder;
    return nullptr;
}

void C_KVDataVaultContainer::DeleteContainerFile()
{
    // The mark has to be set before the reset, which destroys the listing.
    if (m_listing)
        m_listing->SetDeleteOnDestroy(true);
    m_listing.reset();
}
