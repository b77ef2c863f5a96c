// The priority of a record entering the backup run's priority queue: an interrupted upload before
// everything, then what the user asked to back up now, then mail, contacts and bookmarks before plain
// files, small before large, recent before old, pictures and documents before other file types.
#pragma once

#include "data/I_KVPriority.h"

#include <QDateTime>

#include <cstdint>

class C_KVBackupPriority : public I_KVPriority
{
public:
    C_KVBackupPriority();
    // The smaller of each pair is the lower bound, whatever the order they come in.
    C_KVBackupPriority(uint64_t sizeA, uint64_t sizeB, uint64_t ageA, uint64_t ageB);

    uint64_t Evaluate(const I_KVDataInfo* record) const override;
    I_KVPriority* Clone() const override;

    // The same, with the age counted to now (tests fix the clock).
    uint64_t Evaluate(const I_KVDataInfo* record, const QDateTime& now) const;

    uint64_t SmallSize() const { return m_smallSize; }
    uint64_t MediumSize() const { return m_mediumSize; }
    uint64_t RecentAge() const { return m_recentAge; }
    uint64_t MediumAge() const { return m_mediumAge; }

    static constexpr uint64_t kInterruptedUpload = uint64_t(0x40000000) << 32;

    static int KindClass(long vault);
    int SizeClass(uint64_t size) const;
    int AgeClass(const QString& modified, const QDateTime& now) const;
    static int FileTypeClass(int extensionType);

private:
    bool IsInterruptedUpload(const I_KVDataInfo* record) const;

    uint64_t m_smallSize;
    uint64_t m_mediumSize;
    uint64_t m_recentAge;
    uint64_t m_mediumAge;
};
