// Test hooks of the restore action, apart from its header so that tests of the upper layers can
// reach them without the engine's own types.
#pragma once

#include <QString>

// While set, a restore to the original places takes this place for a missing drive and asks for
// another folder (the empty text: every place is reachable, as always here).
void KVSetMissingDriveForTest(const QString& place);
