// Whether a Mozilla program (Thunderbird, Firefox) runs on a profile, from the profile's lock as the
// program itself tests it: a clean exit leaves the lock files behind, so only a live lock counts.
#pragma once

#include <QString>

namespace kvcontacts {

// True while another process holds the write lock on ".parentlock" (Linux) or "parent.lock" (the
// older place), or, where the file system has no such locks, while the "lock" link names a live
// process of this computer (or a process of another computer that shares the profile).
bool ProfileInUse(const QString& profileFolder);

} // namespace kvcontacts
