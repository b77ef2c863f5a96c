/*
 * Reads and writes a 4-byte identity at the start of a file. Both methods move the file's own
 * position, so the file must be open and the caller continues from where they leave it.
 */
#include "data/C_KVFile.h"

#include "foundation/C_IDDravonix.h"

C_KVFile::C_KVFile(const QString& path)
    : QFile(path)
{
}

C_KVFile::~C_KVFile() = default;

unsigned char C_KVFile::GetVersion()
{
    unsigned char header[4];
    if (seek(0) && read(reinterpret_cast<char*>(header), 4) == 4) {
        const C_IDDravonix identity(header);
        if (identity.IsDravonix())
            return identity.GetVersion();
    }
    // The attempt may have consumed up to 4 bytes that belong to the content.
    seek(0);
    return 0;
}

bool C_KVFile::SetVersion(unsigned char version)
{
    C_IDDravonix identity(kApp, version);
    return seek(0) && write(reinterpret_cast<const char*>(identity.GetBuffer()), 4) == 4;
}
