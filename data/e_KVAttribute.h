// Attribute bits of an item record: the service's rights on a stored item and the local file-system flags.
// Stored in record texts as one unsigned 64-bit number, so the values never change.
#pragma once

#include <QString>

#include <cstdint>

enum e_KVAttribute : uint64_t {
    KVATTRIBUTE_READ = 0x1,
    KVATTRIBUTE_WRITE = 0x2,
    KVATTRIBUTE_DELETE = 0x4,
    KVATTRIBUTE_RENAME = 0x8,
    // Old record texts marked a folder written as a file record with this bit.
    KVATTRIBUTE_LEGACY_DIRECTORY = 0x20,
    KVATTRIBUTE_RIGHT_S = 0x2000,
    KVATTRIBUTE_DRIVE = 0x4000,
    KVATTRIBUTE_RIGHT_CD = 0x8000,
    KVATTRIBUTE_RIGHT_RMV = 0x10000,
    KVATTRIBUTE_READONLY = 0x100000,
    KVATTRIBUTE_HIDDEN = 0x200000,
    KVATTRIBUTE_SYSTEM = 0x400000,
    KVATTRIBUTE_EXECUTABLE = 0x800000,
};

// The bits of the rights letters of a service listing line. Each letter group is looked for as a
// substring, case-sensitive, so "Ren" also grants "R": the service's own reading of its letters.
inline uint64_t KVRightsToAttributes(const QString& letters)
{
    static const struct {
        const char* letters;
        e_KVAttribute bit;
    } kRights[] = {
        { "R", KVATTRIBUTE_READ },
        { "W", KVATTRIBUTE_WRITE },
        { "S", KVATTRIBUTE_RIGHT_S },
        { "Del", KVATTRIBUTE_DELETE },
        { "Ren", KVATTRIBUTE_RENAME },
        { "Drv", KVATTRIBUTE_DRIVE },
        { "Cd", KVATTRIBUTE_RIGHT_CD },
        { "rMv", KVATTRIBUTE_RIGHT_RMV },
    };
    uint64_t bits = 0;
    for (const auto& right : kRights) {
        if (letters.contains(QLatin1String(right.letters)))
            bits |= right.bit;
    }
    return bits;
}
