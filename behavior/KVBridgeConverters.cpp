/*
 * Translates engine records into plain value structs and back. An item crosses as its serialised
 * text plus fields for display; on the way back the record is rebuilt from the text alone, or from
 * the vault identifier for a root. The container and selection functions convert item by item
 * through that same pair. A null engine object gives a struct or list with its default content.
 */
#include "behavior/KVBridgeConverters.h"

#include "behavior/C_KVPrivateData.h"
#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVDataInfo.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVReport.h"
#include "selection/C_KVDataInfoSelection.h"

#include <memory>

namespace {

QString CoreOptionText(const char* name)
{
    // A missing application centre or missing options give an empty text, so a login can still be
    // converted without them.
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    return options ? options->GetString(QLatin1String(name)) : QString();
}

int Level(const s_KVData& item)
{
    // Depth is the number of slashes: "/a/" is 2, "/a/b/" is 3 and an empty path is 0.
    // StructToSelection sorts by it.
    return item.path.count(QLatin1Char('/'));
}

} // namespace

C_KVDataBackupInfo* StructToBackupInfo(const s_KVBackupInfo& set)
{
    auto* record = new C_KVDataBackupInfo;
    record->m_name = set.name;
    record->m_workstationID = set.computer.machineID;
    record->m_workstationName = set.computer.computerName;
    record->m_session = set.computer.session;
    record->m_network = set.computer.network;
    record->m_nbFiles = set.nbFiles;
    // The struct holds sizes unsigned and the record signed; the casts keep the 64 bits, so a
    // value of all ones is stored as -1 and reads back as all ones.
    record->m_used = static_cast<int64_t>(set.used);
    record->m_free = static_cast<int64_t>(set.free);
    record->m_quota = static_cast<int64_t>(set.quota);
    record->m_date = set.date;
    // The two sides hold opposite flags, so the value is inverted here and again in
    // BackupInfoToStruct.
    record->m_unlimited = !set.limited;
    return record;
}

s_KVBackupInfo BackupInfoToStruct(const C_KVDataBackupInfo* set)
{
    s_KVBackupInfo plain;
    if (!set)
        return plain;
    plain.name = set->m_name;
    plain.nbFiles = set->m_nbFiles;
    plain.used = static_cast<quint64>(set->m_used);
    plain.free = set->GetSizeFree();
    plain.quota = static_cast<quint64>(set->m_quota);
    plain.date = set->m_date;
    plain.limited = !set->m_unlimited;
    plain.computer.machineID = set->m_workstationID;
    plain.computer.computerName = set->m_workstationName;
    plain.computer.session = set->m_session;
    plain.computer.network = set->m_network;
    return plain;
}

C_KVDataLoginInfo* StructToDataLogin(const s_KVLoginInfo& login)
{
    auto* record = new C_KVDataLoginInfo;
    record->SetLogin(login.login);
    record->SetPass(login.password);
    record->SetEmail(login.email);
    // The two user type enumerations are matched by number only, so their values must stay equal.
    record->SetUserType(static_cast<e_KVUserType>(login.userType));
    record->SetQuota(login.quota);
    record->SetCount(login.count);
    record->SetSSOMode(CoreOptionText("SSO_MODE"));
    // The domain sent to the service is always the configured one.
    record->SetDomain(CoreOptionText("SSO_DOMAIN"));
    return record;
}

s_KVLoginInfo DataLoginToStruct(const C_KVDataLoginInfo* login)
{
    s_KVLoginInfo plain;
    if (!login)
        return plain;
    plain.login = login->GetLogin();
    plain.password = login->GetPass();
    plain.domain = login->GetDomain();
    plain.email = login->GetEmail();
    plain.userType = static_cast<e_KVUser_Type>(login->GetUserType());
    plain.quota = login->GetQuota();
    plain.count = login->GetCount();
    return plain;
}

s_KVData DataInfoToStruct(const I_KVDataInfo* record)
{
    s_KVData item;
    if (!record)
        return item;
    // The view supplies the display fields, while the text is the record's own serialisation.
    // StructToDataInfo ignores the display fields whenever there is a text, so changing them in
    // the struct does not change the rebuilt record.
    C_KVPrivateData view(record);
    item.type = view.GetType();
    item.data = record->Serialize();
    item.vaultID = view.GetRoot();
    item.path = view.GetPath();
    item.caption = view.GetCaption();
    item.lastModified = view.GetDateLastModif();
    item.nbVersions = view.GetNbVersions();
    return item;
}

I_KVDataInfo* StructToDataInfo(const s_KVData& item)
{
    if (item.data.isEmpty()) {
        if (item.path.isEmpty() || item.path == QLatin1String("/"))
            return C_KVDataUtils::GetRoot(item.vaultID);
        return nullptr;
    }
    QString text = item.data;
    I_KVSerialize* object = nullptr;
    const bool built = C_KVSerialize::BuildOject(text, &object);
    // Takes ownership before the checks, so that an object of another class, or one left by a
    // failed build, is deleted on the early return.
    std::unique_ptr<I_KVSerialize> owned(object);
    auto* record = dynamic_cast<I_KVDataInfo*>(object);
    if (!built || !record) {
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("StructToDataInfo() > Invalid struct - ID : ") + item.data,
            KVREPORT_ERROR, 2048);
        return nullptr;
    }
    (void)owned.release(); // the caller owns the record now
    return record;
}

QList<s_KVData> ContainerToList(I_KVDataContainer* container)
{
    QList<s_KVData> list;
    if (!container)
        return list;
    for (unsigned long index = 0; index < container->Count(); ++index) {
        // The extracted record is owned here only while it is converted. A null one still adds a
        // default item, so list positions keep matching the container's.
        const std::unique_ptr<I_KVDataInfo> record(container->Extract(index));
        list.append(DataInfoToStruct(record.get()));
    }
    return list;
}

s_KVDataSelection SelectionToStruct(I_KVDataInfoSelection* selection)
{
    s_KVDataSelection plain;
    if (!selection)
        return plain;
    // These records are only read, not deleted, unlike the ones ContainerToList extracts.
    for (const I_KVDataInfo* record : selection->GetIncludeList())
        plain.included.append(DataInfoToStruct(record));
    for (const I_KVDataInfo* record : selection->GetExcludeList())
        plain.excluded.append(DataInfoToStruct(record));
    return plain;
}

C_KVDataInfoSelection* StructToSelection(const s_KVDataSelection& selection)
{
    auto* result = new C_KVDataInfoSelection;
    // The count of both lists ends the loop below. With "/a/" and "/a/b/c/" included and "/a/b/"
    // excluded, total is 3: they enter at levels 2, 4 and 3, so the exclusion goes in between the
    // two includes, and levels without items just pass.
    const int total = selection.included.size() + selection.excluded.size();
    int added = 0;
    // Adding a folder drops what the selection held below it, so a level enters only once every level
    // above it is in.
    for (int level = 0; added < total; ++level) {
        for (const QList<s_KVData>* list : { &selection.included, &selection.excluded }) {
            const e_KVSelectionMode mode = list == &selection.included ? KVSELECTION_INCLUDE : KVSELECTION_EXCLUDE;
            for (const s_KVData& item : *list) {
                if (Level(item) != level)
                    continue;
                // The record is deleted at the end of this round, so the selection must not keep
                // this pointer.
                const std::unique_ptr<I_KVDataInfo> record(StructToDataInfo(item));
                result->AddDataInfo(record.get(), mode);
                // Counts an item even when its text rebuilt no record; otherwise added would never
                // reach total and the loop would not end.
                ++added;
            }
        }
    }
    return result;
}
