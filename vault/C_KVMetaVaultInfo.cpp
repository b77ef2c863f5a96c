/*
 * Maps vault identifiers to configurations and back. A lookup goes through the built-in table
 * first and then through the registry list, whose keys are the configurations' own texts and whose
 * values are their identifiers. The same list holds a counter entry with the next identifier to
 * hand out, and a registration stores the new pair, moves the counter and saves the list in one
 * go. Each object has its own list, while the mutex around registration is shared by all objects.
 * The configurations handed out are new objects that the caller deletes.
 */
#include "vault/C_KVMetaVaultInfo.h"

#include "data/C_KVContactConfigMac.h"
#include "data/C_KVContactConfigThunderbird.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVMailConfigMacMail.h"
#include "data/C_KVMailConfigThunderbird.h"
#include "data/C_KVVaultBookmarkChromeConfig.h"
#include "data/C_KVVaultBookmarkFirefox3Config.h"
#include "data/C_KVVaultBookmarkFirefoxConfig.h"
#include "data/C_KVVaultBookmarkSafariConfig.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/KVConfigText.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVServer.h"

#include <QMutexLocker>

QMutex C_KVMetaVaultInfo::m_vaultMutex;

namespace {
// Shares the list with the configuration texts, so a walk over the keys has to skip it.
const QString kLastID = QStringLiteral("LastID");
constexpr int kRegistryVersion = 3;
constexpr e_KVType kNoType = static_cast<e_KVType>(-2);

// The service's folders the backup sets store into, each its own cached remote vault.
bool IsBackupFolder(long id)
{
    // The steps matter as much as the bounds: 11600 passes, while 11650 is no multiple of 100 and
    // 12000 lies between two ranges.
    if (id == 10000 || id == 19000)
        return true;
    if (id >= 11000 && id <= 11600 && id % 100 == 0)
        return true;
    if (id >= 13000 && id <= 17000 && id % 1000 == 0)
        return true;
    if (id >= 18000 && id <= 18500 && id % 100 == 0)
        return true;
    return id >= 21000 && id <= 25000 && id % 1000 == 0;
}

C_KVVaultRemoteConfig* Remote(long id, bool useCache, const QString& root = QString())
{
    auto* config = new C_KVVaultRemoteConfig(root);
    config->SetInitId(static_cast<int32_t>(id));
    config->SetUseCache(useCache);
    return config;
}
} // namespace

C_KVMetaVaultInfo::C_KVMetaVaultInfo()
    : m_list(RegistryFileName())
{
    Open();
}

C_KVMetaVaultInfo::C_KVMetaVaultInfo(const QString& fileName)
    : m_list(fileName)
{
    Open();
}

C_KVMetaVaultInfo::~C_KVMetaVaultInfo() = default;

QString C_KVMetaVaultInfo::RegistryFileName()
{
    const QString folder = GetAllUserAppDataPath() + GetAppClient() + QStringLiteral("/DataCfg/");
    return folder + QStringLiteral("VaultsInfos.cfg");
}

void C_KVMetaVaultInfo::Open()
{
    ForcePrivateDirectory(ExtractPath(m_list.GetFileName()));
    // A file that is missing or does not decrypt loads as an empty list and starts afresh.
    m_list.Load(true);
    // A list without the counter is new or could not be read: it starts at 200000 and is saved at
    // once, so that GetVaultID finds a number to hand out.
    if (!m_list.Exists(kLastID)) {
        m_list[kLastID] = QString::number(kFirstID);
        m_list.Save(true, kRegistryVersion);
    }
}

long C_KVMetaVaultInfo::GetVaultID(const I_KVVaultInfo* config)
{
    if (!config)
        return -1;
    // The text is the identity: two configurations that write the same text share one identifier.
    const QString key = config->ToDisk();
    // A configuration registered before the texts were escaped keeps its identifier under its old key.
    const QString legacy = KVLegacyConfigText(key);
    auto known = [&](long& id) {
        for (const QString& text : { key, legacy }) {
            if (m_list.Exists(text)) {
                id = static_cast<long>(KVStrToInt(m_list[text]));
                return true;
            }
        }
        return false;
    };
    long id = -1;
    if (known(id))
        return id;

    QMutexLocker locker(&m_vaultMutex);
    // Another thread may have registered the same configuration while this one waited.
    if (known(id))
        return id;
    // The counter holds the next free number. On a new registry the first configuration gets
    // 200000 and the counter moves to 200001, both in the one save below.
    id = static_cast<long>(KVStrToInt(m_list[kLastID]));
    m_list[key] = QString::number(id);
    m_list[kLastID] = QString::number(id + 1);
    // A failed save is not reported: the pair stays in memory and the identifier holds for this run.
    m_list.Save(true, kRegistryVersion);
    return id;
}

// Covers more types than FromDisk rebuilds: 115, for example, has a record type here but no case
// there.
e_KVType C_KVMetaVaultInfo::DataTypeOfConfig(int configType)
{
    switch (configType) {
    case 100:
    case 115:
    case 116:
    case 117:
        return KVTYPE_FILE;
    case 101:
        return KVTYPE_REMOTE_FILE;
    case 102:
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
        return KVTYPE_CONTACT;
    case 103:
        return static_cast<e_KVType>(11);
    case 104:
    case 105:
    case 106:
    case 107:
    case 108:
    case 109:
        return KVTYPE_MAIL;
    case 121:
        return KVTYPE_BOOKMARK;
    default:
        return kNoType;
    }
}

// Builds the configuration just to read its type, then deletes it; an identifier outside the
// built-in table therefore costs a reload of the registry file.
e_KVType C_KVMetaVaultInfo::GetDataType(long vaultID)
{
    I_KVVaultInfo* config = GetVaultInfo(vaultID);
    if (!config)
        return kNoType;
    const e_KVType type = DataTypeOfConfig(config->GetType());
    delete config;
    return type;
}

// Null means the identifier is not in the table, which sends GetVaultInfo on to the registry.
// Table identifiers stay below kFirstID, so the two ranges never meet.
I_KVVaultInfo* C_KVMetaVaultInfo::BuiltIn(long id)
{
    switch (id) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 42:
        return Remote(id, false);
    case 5:
        // Older services (init protocol 0) know the online computer only by its folder.
        if (C_KVServer::GetSessionVersion(QStringLiteral("init")) == 0)
            return Remote(id, false, QLatin1Char('/') + C_KVDataUtils::GetDisplayVaultName(5) + QLatin1Char('/'));
        return Remote(id, false);
    case 100000:
        return new C_KVVaultLocalConfig(QString());
    case 100001:
        return new C_KVVaultLocalConfig(GetMyDocsPath());
    case 100002:
        return new C_KVVaultLocalConfig(GetImagesPath());
    case 100003:
        return new C_KVVaultLocalConfig(GetVideosPath());
    case 100004:
        return new C_KVVaultLocalConfig(GetMusicPath());
    case 100005:
        return new C_KVVaultLocalConfig(GetFavoritPath());
    case 100006:
        return new C_KVVaultLocalConfig(GetDesktopPath());
    case 100007:
        return new C_KVVaultBookmarkFirefoxConfig;
    case 100008:
        return new C_KVVaultBookmarkSafariConfig;
    case 100009:
        return new C_KVVaultBookmarkChromeConfig;
    case 100013:
        return new C_KVVaultBookmarkFirefox3Config;
    case 101200:
        return new C_KVMailConfigThunderbird(QString());
    case 101600:
        return new C_KVMailConfigMacMail(QString());
    case 110200:
        return new C_KVContactConfigThunderbird(QString());
    case 110500:
        return new C_KVContactConfigMac(QString());
    default:
        return IsBackupFolder(id) ? Remote(id, true) : nullptr;
    }
}

I_KVVaultInfo* C_KVMetaVaultInfo::GetVaultInfo(long vaultID)
{
    if (I_KVVaultInfo* builtIn = BuiltIn(vaultID))
        return builtIn;
    // Read again at each lookup that gets this far, so that pairs saved through another registry
    // object are found.
    m_list.Load(true);
    if (vaultID == -1)
        return nullptr;
    // A number above the counter was not handed out by this registry, so it gives null without the
    // error report: with the counter at 200002, 200005 stops here.
    const long long last = m_list.Exists(kLastID) ? KVStrToInt(m_list[kLastID]) : kFirstID;
    if (vaultID > last)
        return nullptr;
    const QStringList keys = m_list.GetKeys();
    for (const QString& key : keys) {
        if (key == kLastID)
            continue;
        if (KVStrToInt(m_list[key]) != static_cast<long long>(vaultID))
            continue;
        // FromDisk takes its text by non-const reference, so it gets a copy of the key.
        QString text = key;
        I_KVVaultInfo* config = nullptr;
        // A kind FromDisk does not rebuild leaves null here, which is returned as it is, without
        // the report.
        FromDisk(text, &config);
        return config;
    }
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVMetaVaultInfo::GetVautInfo() ")
            + QString::number(vaultID) + QStringLiteral(" not found"),
        KVREPORT_ERROR, 2048);
    return nullptr;
}

// The type read from the text picks the class, and the new object then reads its own fields. True
// tells that the kind was known, not that the text was accepted. The caller owns the object.
bool C_KVMetaVaultInfo::FromDisk(QString& text, I_KVVaultInfo** out)
{
    if (!out)
        return false;
    I_KVVaultInfo* config = nullptr;
    switch (C_KVSerialize::ExtractType(text)) {
    case 100:
        config = new C_KVVaultLocalConfig(QString());
        break;
    case 101:
        config = new C_KVVaultRemoteConfig(QString());
        break;
    case 107:
        config = new C_KVMailConfigThunderbird(QString());
        break;
    case 109:
        config = new C_KVMailConfigMacMail(QString());
        break;
    case 112:
        config = new C_KVContactConfigThunderbird(QString());
        break;
    case 114:
        config = new C_KVContactConfigMac(QString());
        break;
    case 121:
        config = new C_KVVaultBookmarkFirefox3Config;
        break;
    default:
        *out = nullptr;
        return false;
    }
    // A text the configuration refuses leaves it as built.
    config->FromDisk(text);
    *out = config;
    return true;
}
