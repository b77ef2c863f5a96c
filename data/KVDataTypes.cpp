/*
 * Fills the object factory with one builder function per type number and rebuilds item records
 * through it. A builder makes an object, lets it read the text and hands it over, or returns null
 * when the text is refused. RegisterDataTypes has to run before KVRebuildDataInfo, which relies on
 * the factory finding a builder for the number at hand. Four builder shapes cover the types:
 * plain, container, configuration with a root, and record that may turn out to be an old folder.
 */
#include "data/KVDataTypes.h"

#include "data/C_KVBackupStrategy.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVContactConfigMac.h"
#include "data/C_KVContactConfigThunderbird.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDisplayInfo.h"
#include "data/C_KVFiltreExcludeExtension.h"
#include "data/C_KVFiltreExtension.h"
#include "data/C_KVFiltreSize.h"
#include "data/C_KVMailConfigMacMail.h"
#include "data/C_KVMailConfigThunderbird.h"
#include "data/C_KVMultiSelection.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/C_KVVaultToRestore.h"
#include "data/C_KVVersionInfo.h"
#include "foundation/C_KVSerialize.h"

#include <memory>

namespace {
// T needs a default constructor. Success passes ownership to the caller; a refused text frees the
// partly read object, so no half-filled one gets out.
template <typename T> I_KVSerialize* Build(QString& text)
{
    auto* object = new T;
    if (object->DeSerialize(text))
        return object;
    delete object;
    return nullptr;
}

// A container rebuilt from its text works on the named list, which it never removes.
I_KVSerialize* BuildContainer(QString& text)
{
    auto* container = new C_KVDataContainer(false, true);
    if (container->DeSerialize(text))
        return container;
    delete container;
    return nullptr;
}

// Configurations are made with an empty root, then read.
template <typename T> I_KVSerialize* BuildConfig(QString& text)
{
    // For types constructed from a root; a refused text ends in null here too.
    auto* object = new T(QString());
    if (object->DeSerialize(text))
        return object;
    delete object;
    return nullptr;
}

// Old texts wrote folders as records of these kinds with the legacy directory bit: what such a
// text describes is a folder.
template <typename T> I_KVSerialize* BuildOrLegacyFolder(QString& text)
{
    // The record must outlive a failed read, because the conversion works on what DeSerialize left
    // in it. The unique_ptr then frees it on return, so the folder handed back has to be a
    // separate object.
    std::unique_ptr<T> record(new T);
    if (record->DeSerialize(text))
        return record.release();
    return record->ToFolder_OldCompatibility();
}
} // namespace

I_KVDataInfo* KVRebuildDataInfo(const QString& text)
{
    if (text.isEmpty() || C_KVSerialize::ExtractType(text) == KVTYPE_CONTAINER)
        return nullptr;
    // The factory and its builders take a modifiable string, so they work on a copy and the
    // caller's text stays as it was.
    QString copy = text;
    I_KVSerialize* object = nullptr;
    if (!C_KVSerialize::BuildOject(copy, &object))
        return nullptr;
    // The factory also builds filters, configurations and other types. One that is not an item
    // record fails the cast and is freed here, since nobody else holds it.
    auto* record = dynamic_cast<I_KVDataInfo*>(object);
    if (!record)
        delete object;
    return record;
}

void RegisterDataTypes()
{
    // For file, contact and remote file texts the object built may be a folder instead of the kind
    // registered, so callers must not cast by type number alone.
    C_KVSerialize::RegisterBuilder(KVTYPE_FILE, &BuildOrLegacyFolder<C_KVDataFileInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_MAIL, &Build<C_KVDataMailInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_FOLDER, &Build<C_KVDataFolderInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_BOOKMARK, &Build<C_KVDataBookmarkInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_CONTACT, &BuildOrLegacyFolder<C_KVDataContactsInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_REMOTE_FILE, &BuildOrLegacyFolder<C_KVDataRemoteFileInfo>);
    // The type numbers the mail and contact sources use are made as their records, whose readers
    // refuse any type but their own: such texts never rebuild.
    for (int type : { 5, 6, 7, 8, 9, 19 })
        C_KVSerialize::RegisterBuilder(type, &Build<C_KVDataMailInfo>);
    C_KVSerialize::RegisterBuilder(15, &Build<C_KVDataContactsInfo>);

    C_KVSerialize::RegisterBuilder(KVTYPE_LOGIN, &Build<C_KVDataLoginInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_DISPLAY_INFO, &Build<C_KVDisplayInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_VERSION_INFO, &Build<C_KVVersionInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_BACKUP_INFO, &Build<C_KVDataBackupInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_CHILD_INFO, &Build<C_KVChildInfo>);

    C_KVSerialize::RegisterBuilder(KVTYPE_FILTER_EXTENSION, &Build<C_KVFiltreExtension>);
    C_KVSerialize::RegisterBuilder(KVTYPE_FILTER_SIZE, &Build<C_KVFiltreSize>);
    C_KVSerialize::RegisterBuilder(KVTYPE_FILTER_EXCLUDE_EXTENSION, &Build<C_KVFiltreExcludeExtension>);
    C_KVSerialize::RegisterBuilder(KVTYPE_VAULT_LOCAL_CONFIG, &BuildConfig<C_KVVaultLocalConfig>);
    C_KVSerialize::RegisterBuilder(KVTYPE_VAULT_REMOTE_CONFIG, &BuildConfig<C_KVVaultRemoteConfig>);
    C_KVSerialize::RegisterBuilder(KVTYPE_MAIL_CONFIG_THUNDERBIRD, &BuildConfig<C_KVMailConfigThunderbird>);
    C_KVSerialize::RegisterBuilder(KVTYPE_MAIL_CONFIG_MACMAIL, &BuildConfig<C_KVMailConfigMacMail>);
    C_KVSerialize::RegisterBuilder(KVTYPE_CONTACT_CONFIG_THUNDERBIRD, &BuildConfig<C_KVContactConfigThunderbird>);
    C_KVSerialize::RegisterBuilder(KVTYPE_CONTACT_CONFIG_MAC, &BuildConfig<C_KVContactConfigMac>);
    C_KVSerialize::RegisterBuilder(KVTYPE_MULTI_SELECTION, &Build<C_KVMultiSelection>);
    C_KVSerialize::RegisterBuilder(KVTYPE_BACKUP_STRATEGY, &Build<C_KVBackupStrategy>);
    C_KVSerialize::RegisterBuilder(KVTYPE_VAULT_TO_RESTORE, &Build<C_KVVaultToRestore>);
    // The factory does build containers when asked directly; KVRebuildDataInfo keeps them out by
    // checking the type before it calls the factory.
    C_KVSerialize::RegisterBuilder(KVTYPE_CONTAINER, &BuildContainer);
}
