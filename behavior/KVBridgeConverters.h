// Converters between the engine's records and the plain records of the interface: backup sets, logins,
// items, containers and selections. Functions returning a pointer hand a new object to the caller.
#pragma once

#include "behavior/KVBridgeRecords.h"

class C_KVDataBackupInfo;
class C_KVDataInfoSelection;
class C_KVDataLoginInfo;
class I_KVDataContainer;
class I_KVDataInfo;
class I_KVDataInfoSelection;

C_KVDataBackupInfo* StructToBackupInfo(const s_KVBackupInfo& set);
// The free space is the record's GetSizeFree(): stored, else worked out, all ones when unlimited.
s_KVBackupInfo BackupInfoToStruct(const C_KVDataBackupInfo* set);
// The single-sign-on mode and the domain come from the core options, whatever the interface gave.
C_KVDataLoginInfo* StructToDataLogin(const s_KVLoginInfo& login);
s_KVLoginInfo DataLoginToStruct(const C_KVDataLoginInfo* login);
s_KVData DataInfoToStruct(const I_KVDataInfo* record);
// A vault root for an empty data text with an empty or "/" path; null for another empty one and for a
// text that rebuilds no record.
I_KVDataInfo* StructToDataInfo(const s_KVData& item);
QList<s_KVData> ContainerToList(I_KVDataContainer* container);
s_KVDataSelection SelectionToStruct(I_KVDataInfoSelection* selection);
// Folders enter before the items below them, includes before excludes of the same level. Never null.
C_KVDataInfoSelection* StructToSelection(const s_KVDataSelection& selection);
