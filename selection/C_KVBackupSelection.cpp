/*
 * Keeps the selections of data for each pair of mode and category, and builds from them what a
 * backup or restore works with. Create must run first: it makes the filters and vault lists, and
 * then the selections that use them. Init loads the manual selections from disk and, by the
 * configured choice for each pair, combines manual and automatic ones into the backup strategy and
 * one multi-selection for each other mode. Shared pointers let readers go on with a selection
 * after it is replaced. Separate mutexes cover the selections, the saving and the list of records
 * being backed up now.
 */
#include "selection/C_KVBackupSelection.h"

#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "core/command/I_KVScheduler.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDataWithName.h"
#include "data/C_KVFiltreExcludeExtension.h"
#include "data/C_KVFiltreExtension.h"
#include "data/C_KVFiltreSize.h"
#include "data/C_KVMultiSelection.h"
#include "data/C_KVVaultToRestore.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVDataInfoSelection.h"
#include "selection/I_KVMailClients.h"
#include "service/C_KVCookiesManager.h"

#include <QDir>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <map>

namespace {
constexpr uint64_t kDiskMask = 0x40000;
// The order in which CreateSelections works, and so the order in which the restore selections
// enter the all-remote multi-selection.
constexpr int kCategoryOrder[] = { 0, 1, 2, 5, 3, 6, 4 };
const QString kMacMail = QStringLiteral("Mac Mail");
const QString kThunderbird = QStringLiteral("Mozilla Thunderbird");

// The local vaults that the code here names. Their IDs start at kComputer, and
// GetVaultCorrespondence uses that bound to tell the two sides apart.
enum e_Vault : int32_t {
    kComputer = 100000,
    kDocuments = 100001,
    kPictures = 100002,
    kVideos = 100003,
    kMusic = 100004,
    kDesktop = 100006,
    kFirefox = 100007,
    kSafari = 100008,
    kChrome = 100009,
    kFirefox3 = 100013,
    kThunderbirdMail = 101200,
    kMacMailBox = 101600,
    kThunderbirdContacts = 110200,
    kMacContacts = 110500,
};

// Gives an empty text while there is no centre, so callers need no check of their own.
QString Conf(const QString& key)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    return centre ? centre->GetConfValue(key) : QString();
}

// Without a centre the value is dropped silently.
void SetLocalConf(const QString& key, const QString& value)
{
    if (I_KVCentreAccess* centre = GetCentreAccess())
        centre->SetConfValue(key, value, 3);
}

QString CoreText(const QString& name)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    return centre ? centre->GetCoreOptionText(name) : QString();
}

bool CoreBool(const char* name)
{
    return StrToBool(CoreText(QLatin1String(name)));
}

// True when videos are handled as pictures or music. The videos category then has no filter,
// vaults or selections, so CreateFilters, CreateVaults and CreateSelections must all judge by the
// same two options.
bool VideosElsewhere()
{
    return CoreBool("VIDEO_WITH_PICTURES") || CoreBool("MUSIC_WITH_VIDEO");
}

QString ManualFolder()
{
    return userpath() + QStringLiteral("Selection/Manual/");
}

// The user's choice for a pair: automatic, manual, or anything else for none.
int Choice(int mode, int category)
{
    return static_cast<int>(KVStrToInt(Conf(C_KVBackupSelection::GetConfKeyForMode(mode, category))));
}

// The whole computer's walk starts at the top of the disk, or at the folder that the core option
// "COMPUTER_ROOT" names: a test's own world, so that nothing else on the machine takes part.
std::unique_ptr<C_KVDataFolderInfo> ComputerRoot()
{
    // Cleaning drops a final slash and resolves "..", so "/data/../" becomes "/" and counts as the
    // whole disk. An empty or relative folder also falls back to the usual root.
    const QString folder = QDir::cleanPath(CoreText(QStringLiteral("COMPUTER_ROOT")));
    if (!folder.startsWith(QLatin1Char('/')) || folder == QLatin1String("/"))
        return std::unique_ptr<C_KVDataFolderInfo>(C_KVDataUtils::GetRoot(kComputer));
    // The final slash that cleanPath removed is put back.
    return std::make_unique<C_KVDataFolderInfo>(folder + QLatin1Char('/'), kComputer, QStringLiteral("-"));
}

KVSelectionPtr NewSelection(long id, const I_KVDataFilter* filter)
{
    auto selection = std::make_shared<C_KVDataInfoSelection>();
    selection->SetID(id);
    if (filter)
        selection->AddFilter(filter);
    return selection;
}

// A multi-selection that keeps alive the selections it asks.
class C_HoldingMultiSelection : public C_KVMultiSelection
{
public:
    // The base class is given a plain pointer, so the shared one is kept beside it for as long as
    // this object lives. Null is ignored, which lets callers pass the selection of an absent
    // category.
    void Hold(const KVSelectionPtr& selection)
    {
        if (selection && AddSelection(selection.get()))
            m_held.push_back(selection);
    }

private:
    std::vector<KVSelectionPtr> m_held;
};

// A strategy that holds its steps, its size filter and, through the steps, their selections.
class C_HoldingStrategy : public C_KVBackupStrategy
{
public:
    // InitStrategy hands the addresses of these members to the base class, so the object must not
    // be copied or moved once its steps are added.
    C_HoldingMultiSelection manual;
    C_HoldingMultiSelection first;
    C_HoldingMultiSelection second;
    C_KVFiltreSize size;
};

std::atomic<C_KVBackupSelection*> g_backupSelection { nullptr };
} // namespace

C_KVBackupSelection::C_KVBackupSelection() = default;

C_KVBackupSelection::~C_KVBackupSelection() = default;

bool C_KVBackupSelection::ValidPair(int mode, int category)
{
    return mode >= 0 && mode < KVSELECTMODE_COUNT && category >= 0 && category < KVCATEGORY_COUNT;
}

QString C_KVBackupSelection::GetConfKeyForMode(int mode, int category)
{
    // Mode 1 with category 4 gives "SR1C4".
    return QStringLiteral("SR") + QString::number(mode) + QLatin1Char('C') + QString::number(category);
}

long C_KVBackupSelection::GetMigrateSelectionID(short category, long vaultID)
{
    // The category sits above bit 24, so a vault ID must stay below 33554432. Category 1 with
    // vault 19000 gives 33554432 + 19000 = 33573432; category 0 leaves the vault ID as it is.
    // TakeOver builds the names of the older files from this number.
    return vaultID | (static_cast<long>(category) << 25);
}

QString C_KVBackupSelection::ManualFile(int mode, int category)
{
    // Mode 0 with category 4 gives "select0-4". The hyphen matters: DeleteOlderFiles treats a name
    // with digits alone after "select" as an older file.
    return ManualFolder() + QStringLiteral("select") + QString::number(mode) + QLatin1Char('-')
        + QString::number(category);
}

void C_KVBackupSelection::Create()
{
    CreateFilters();
    CreateVaults();
    CreateVaultCorrespondence();
    CreateSelections();
}

bool C_KVBackupSelection::Init()
{
    // Load comes first because it replaces manual selections; a strategy built earlier would hold
    // the ones it replaced. Each later call stands before "&& done", so it runs even after a
    // failure and the result still reports that failure.
    bool done = Load();
    done = InitStrategy() && done;
    for (int mode = KVSELECTMODE_RESTORE; mode < KVSELECTMODE_COUNT; ++mode)
        done = InitSelection(mode) && done;
    return done;
}

void C_KVBackupSelection::CreateFilters()
{
    // The system list is fixed, while the other four come from the core options.
    m_extensions[KVEXT_SYSTEM] = KVBuiltInExtensions(KVEXT_SYSTEM);
    for (e_KVExtensionList list : { KVEXT_PICTURES, KVEXT_VIDEOS, KVEXT_MUSIC, KVEXT_DOCUMENTS })
        m_extensions[list] = KVExtensionsFromOption(list, CoreText(KVExtensionOption(list)));
    SetLocalConf(QStringLiteral("versioning_extension"), Join(m_extensions[KVEXT_DOCUMENTS], QLatin1Char('|')));

    const bool withPictures = CoreBool("VIDEO_WITH_PICTURES");
    const bool withMusic = CoreBool("MUSIC_WITH_VIDEO");
    const QStringList& videos = m_extensions[KVEXT_VIDEOS];
    // With both options on, the video extensions join the pictures and the music alike.
    const QStringList pictures = m_extensions[KVEXT_PICTURES] + (withPictures ? videos : QStringList());
    const QStringList music = m_extensions[KVEXT_MUSIC] + (withMusic ? videos : QStringList());
    // A null entry means no extension filter. That holds for mail and bookmarks, for videos
    // handled elsewhere, and for files, which get a size filter below.
    const QStringList* lists[KVCATEGORY_COUNT] = {};
    lists[KVCATEGORY_DOCUMENTS] = &m_extensions[KVEXT_DOCUMENTS];
    lists[KVCATEGORY_PICTURES] = &pictures;
    lists[KVCATEGORY_MUSIC] = &music;
    if (!withPictures && !withMusic)
        lists[KVCATEGORY_VIDEOS] = &videos;

    // This list owns the filters; m_filterAuto and m_filterManual only borrow from it, so both are
    // filled again after it is cleared.
    m_ownedFilters.clear();
    for (int category = 0; category < KVCATEGORY_COUNT; ++category) {
        m_filterAuto[category] = nullptr;
        m_filterManual[category] = nullptr;
        if (!lists[category])
            continue;
        auto automatic = std::make_unique<C_KVFiltreExtension>();
        automatic->AddExtension(*lists[category]);
        automatic->AddTypeDisk(kDiskMask);
        auto manual = std::make_unique<C_KVFiltreExcludeExtension>();
        manual->AddExtension(*lists[category]);
        manual->AddTypeDisk(kDiskMask);
        m_filterAuto[category] = automatic.get();
        m_filterManual[category] = manual.get();
        m_ownedFilters.push_back(std::move(automatic));
        m_ownedFilters.push_back(std::move(manual));
    }
    // The files' one size filter, without bounds, serves as both their filters.
    auto size = std::make_unique<C_KVFiltreSize>();
    size->SetSize(0, 0);
    size->AddTypeDisk(kDiskMask);
    m_filterAuto[KVCATEGORY_FILES] = size.get();
    m_filterManual[KVCATEGORY_FILES] = size.get();
    m_ownedFilters.push_back(std::move(size));
}

void C_KVBackupSelection::CreateVaults()
{
    const bool firefox3 = CoreBool("ACTIVE_FIREFOX3");
    const bool bookmarksAlone = CoreBool("BOOKMARKS_IS_CATEGORY");
    const bool bookmarksWithMail = CoreBool("BOOKMARKS_WITH_MAIL");
    const bool videosElsewhere = VideosElsewhere();
    // The first entry holds the local vault IDs, the second the smaller IDs used for a restore.
    // The loop below indexes the table by mode, so the order of the two must stay.
    const struct {
        QList<int32_t> mail;
        QList<int32_t> bookmarks;
        QList<int32_t> files;
    } sides[] = {
        { { 101600, 110500, 101200, 110200, 101300, 110300, 101100, 110100 },
            { kSafari, kChrome, firefox3 ? kFirefox3 : kFirefox },
            { kComputer, kDesktop, kDocuments, kPictures, kVideos, kMusic } },
        { { 11600, 11300, 11100, 11200, 23000, 22000, 25000, 21000 },
            firefox3 ? QList<int32_t> { 18300, 18400, 18500, 18200 } : QList<int32_t> { 18300, 18400, 18200 },
            { 19000, 17000, 13000, 14000, 16000, 15000 } },
    };
    for (int mode = 0; mode < 2; ++mode) {
        const auto& side = sides[mode];
        QList<int32_t>* roots = m_vaults[mode];
        roots[KVCATEGORY_DOCUMENTS] = side.files;
        roots[KVCATEGORY_PICTURES] = side.files;
        roots[KVCATEGORY_MUSIC] = side.files;
        // An empty list here goes with the missing selections: CreateSelections skips the videos
        // category under the same condition.
        roots[KVCATEGORY_VIDEOS] = videosElsewhere ? QList<int32_t>() : side.files;
        roots[KVCATEGORY_MAIL] = side.mail + (bookmarksWithMail ? side.bookmarks : QList<int32_t>());
        // Bookmarks go with the mail, into a category of their own or, with neither option on, to
        // the files. With both options on, the bookmarks category takes the mail list, which
        // already ends with the bookmark vaults, so the mail list must be filled before this line.
        roots[KVCATEGORY_BOOKMARKS] = bookmarksAlone ? roots[KVCATEGORY_MAIL] : QList<int32_t>();
        if (bookmarksAlone && !bookmarksWithMail)
            roots[KVCATEGORY_BOOKMARKS] = side.bookmarks;
        roots[KVCATEGORY_FILES]
            = side.files + (!bookmarksAlone && !bookmarksWithMail ? side.bookmarks : QList<int32_t>());
    }
    for (int category = 0; category < KVCATEGORY_COUNT; ++category) {
        // The two copy modes work on the same vaults as the modes they copy, so this must follow
        // the loop that fills those.
        m_vaults[KVSELECTMODE_BACKUP_COPY][category] = m_vaults[KVSELECTMODE_BACKUP][category];
        m_vaults[KVSELECTMODE_RESTORE_COPY][category] = m_vaults[KVSELECTMODE_RESTORE][category];
    }
}

void C_KVBackupSelection::CreateVaultCorrespondence()
{
    auto table = std::make_unique<C_KVVaultToRestore>();
    for (const auto& pair : C_KVVaultToRestore::BuiltInPairs())
        table->AddVaultToRestore(pair.first, pair.second);
    m_vaultToRestore = std::move(table);
}

void C_KVBackupSelection::CreateSelections()
{
    const bool videosElsewhere = VideosElsewhere();
    auto allRemote = std::make_shared<C_HoldingMultiSelection>();
    for (int mode = 0; mode < KVSELECTMODE_COUNT; ++mode) {
        for (int category : kCategoryOrder) {
            // Leaves the videos pointers null in every mode. The getters then return null, Hold
            // ignores them, and loading and saving pass over the category.
            if (category == KVCATEGORY_VIDEOS && videosElsewhere)
                continue;
            KVSelectionPtr manual = NewSelection(category, m_filterManual[category]);
            KVSelectionPtr first = NewSelection(category, m_filterAuto[category]);
            // Only the backup mode has a second automatic selection; in the other modes the
            // pointer stays null.
            KVSelectionPtr second
                = mode == KVSELECTMODE_BACKUP ? NewSelection(category, m_filterAuto[category]) : nullptr;
            // These three categories add their roots with KVSELECTION_INCLUDE; the ones chosen by
            // extension use KVSELECTION_CAN_INCLUDE.
            const bool include
                = category == KVCATEGORY_MAIL || category == KVCATEGORY_FILES || category == KVCATEGORY_BOOKMARKS;
            for (int32_t vault : m_vaults[mode][category]) {
                const std::unique_ptr<C_KVDataFolderInfo> root(C_KVDataUtils::GetRoot(vault));
                // In a backup the whole computer goes into the second selection, so its walk forms
                // a strategy step of its own after the named folders. The other modes have no
                // second selection and keep the computer among the roots of the first.
                if (second && vault == kComputer)
                    second->AddDataInfo(ComputerRoot().get(), KVSELECTION_CAN_INCLUDE);
                else
                    first->AddDataInfo(root.get(), include ? KVSELECTION_INCLUDE : KVSELECTION_CAN_INCLUDE);
            }
            // A pair without vaults, such as bookmarks that are no category of their own, keeps an
            // empty manual selection.
            if (!m_vaults[mode][category].isEmpty())
                SetSelectionToDefault(manual.get(), mode, category);
            if (mode == KVSELECTMODE_RESTORE)
                allRemote->Hold(first);
            // The selections are built without the lock, which is held only while the finished
            // pointers are stored.
            QMutexLocker lock(&m_mutex);
            m_manual[mode][category] = manual;
            m_auto1[mode][category] = first;
            m_auto2[mode][category] = second;
        }
    }
    QMutexLocker lock(&m_mutex);
    m_allRemote = allRemote;
}

bool C_KVBackupSelection::InitSelection(int mode)
{
    // The backup mode is refused here because InitStrategy serves it.
    if (mode <= KVSELECTMODE_BACKUP || mode >= KVSELECTMODE_COUNT)
        return false;
    // The choices are read before locking, so that the configuration is not called with m_mutex
    // held.
    int choices[KVCATEGORY_COUNT];
    for (int category = 0; category < KVCATEGORY_COUNT; ++category)
        choices[category] = Choice(mode, category);
    auto multi = std::make_shared<C_HoldingMultiSelection>();
    QMutexLocker lock(&m_mutex);
    // Lets go of the manual selections that SetManualSelection replaced in this mode.
    m_garbage[mode].clear();
    for (int category = 0; category < KVCATEGORY_COUNT; ++category) {
        // A category whose choice is neither automatic nor manual is left out of the
        // multi-selection.
        if (choices[category] == KVSELECT_AUTOMATIC)
            multi->Hold(m_auto1[mode][category]);
        else if (choices[category] == KVSELECT_MANUAL)
            multi->Hold(m_manual[mode][category]);
    }
    // Whoever got the previous multi-selection keeps it, with its selections, through the shared
    // pointer.
    m_multi[mode] = multi;
    return true;
}

bool C_KVBackupSelection::InitStrategy()
{
    int choices[KVCATEGORY_COUNT];
    for (int category = 0; category < KVCATEGORY_COUNT; ++category)
        choices[category] = Choice(KVSELECTMODE_BACKUP, category);
    auto strategy = std::make_shared<C_HoldingStrategy>();
    {
        QMutexLocker lock(&m_mutex);
        m_garbage[KVSELECTMODE_BACKUP].clear();
        // An automatic category feeds both automatic steps and a manual one only the manual step,
        // so no category takes part both ways.
        for (int category = 0; category < KVCATEGORY_COUNT; ++category) {
            if (choices[category] == KVSELECT_AUTOMATIC) {
                strategy->first.Hold(m_auto1[KVSELECTMODE_BACKUP][category]);
                strategy->second.Hold(m_auto2[KVSELECTMODE_BACKUP][category]);
            } else if (choices[category] == KVSELECT_MANUAL) {
                strategy->manual.Hold(m_manual[KVSELECTMODE_BACKUP][category]);
            }
        }
    }
    strategy->size.SetSize(0, 0);
    strategy->AddGlobalStep({ &strategy->size });
    // The order of the steps is the user's own picks, then the named folders, then the whole
    // computer.
    strategy->AddStep(&strategy->manual);
    strategy->AddStep(&strategy->first);
    strategy->AddStep(&strategy->second);
    // Empty only when none of the three steps holds anything.
    const bool empty = strategy->manual.IsSelectionEmpty() && strategy->first.IsSelectionEmpty()
        && strategy->second.IsSelectionEmpty();
    {
        QMutexLocker lock(&m_mutex);
        m_strategy = strategy;
    }
    // The strategy now matches the current choices, so the mark of a pending change is taken back.
    SetLocalConf(QStringLiteral("selection_changed"), QStringLiteral("0"));
    SetLocalConf(QStringLiteral("EmptySelection"), BoolToStr(empty));
    // Without a session the overlay asks for the strategy itself once the engine has one.
    const I_KVScheduler* scheduler = GetScheduler();
    I_KVCentreAccess* centre = GetCentreAccess();
    I_KVCommandSwitch* commandSwitch = centre ? centre->GetCmdSwitch() : nullptr;
    if (CoreBool("ICON_OVERLAY") && scheduler && scheduler->IsLoggedIn() && commandSwitch) {
        C_KVCommand info(CMD_TOOL_RET_OVERLAY_INFO);
        // Uses the local pointer rather than m_strategy, so no lock is needed while the strategy
        // is written out and the command is sent.
        AddOverlayInfo(info, *strategy);
        commandSwitch->SendCommand(&info);
    }
    return true;
}

void C_KVBackupSelection::AddOverlayInfo(I_KVCommand& command, const C_KVBackupStrategy& strategy)
{
    // Three parameters in a fixed order: what Serialize returns for the overlay folder, then the
    // "hidden" flag and the "system" flag.
    command.AddParam(strategy.Serialize(userpath() + QStringLiteral("IconOverlay/")));
    command.AddParam(StrToBool(Conf(QStringLiteral("hidden"))));
    command.AddParam(StrToBool(Conf(QStringLiteral("system"))));
}

QList<int32_t> C_KVBackupSelection::GetVaults(int mode, int category) const
{
    // Returns an empty list for a pair out of range. No lock is taken, because the lists are
    // filled during Create and only read afterwards.
    return ValidPair(mode, category) ? m_vaults[mode][category] : QList<int32_t>();
}

I_KVDataFilter* C_KVBackupSelection::GetFilterAuto(int category) const
{
    // Mode 0 merely satisfies ValidPair; only the category is tested. The filter stays owned by
    // this object, and is null for a category without one.
    return ValidPair(0, category) ? m_filterAuto[category] : nullptr;
}

I_KVDataFilter* C_KVBackupSelection::GetFilterManual(int category) const
{
    return ValidPair(0, category) ? m_filterManual[category] : nullptr;
}

KVSelectionPtr C_KVBackupSelection::GetSelectionManual(int mode, int category) const
{
    // The pointer is copied under the lock, so the caller's selection lives on even if Load or
    // SetManualSelection replaces it meanwhile.
    QMutexLocker lock(&m_mutex);
    return ValidPair(mode, category) ? m_manual[mode][category] : nullptr;
}

KVSelectionPtr C_KVBackupSelection::GetSelectionAuto1(int mode, int category) const
{
    QMutexLocker lock(&m_mutex);
    return ValidPair(mode, category) ? m_auto1[mode][category] : nullptr;
}

KVSelectionPtr C_KVBackupSelection::GetSelectionAuto2(int mode, int category) const
{
    QMutexLocker lock(&m_mutex);
    return ValidPair(mode, category) ? m_auto2[mode][category] : nullptr;
}

void C_KVBackupSelection::SetManualSelection(int mode, int category, C_KVDataInfoSelection* selection)
{
    // Takes ownership at once, so a selection refused below is deleted on return. The caller must
    // pass one that nothing else owns, and must not use the pointer after a refusal.
    KVSelectionPtr fresh(selection);
    if (!fresh || !ValidPair(mode, category))
        return;
    QMutexLocker lock(&m_mutex);
    KVSelectionPtr& current = m_manual[mode][category];
    // No current selection means that the category does not exist in this configuration, so there
    // is nothing to replace.
    if (!current)
        return;
    fresh->SetID(current->GetID());
    // The old selection stays alive until this mode is next initialised, so a plain pointer to it
    // remains valid until then.
    m_garbage[mode].push_back(current);
    current = fresh;
}

std::shared_ptr<C_KVMultiSelection> C_KVBackupSelection::GetMultiSelection(int mode) const
{
    QMutexLocker lock(&m_mutex);
    // Null for the backup mode, whose counterpart is GetStrategyToBackup.
    return mode > KVSELECTMODE_BACKUP && mode < KVSELECTMODE_COUNT ? m_multi[mode] : nullptr;
}

std::shared_ptr<C_KVBackupStrategy> C_KVBackupSelection::GetStrategyToBackup() const
{
    QMutexLocker lock(&m_mutex);
    return m_strategy;
}

std::shared_ptr<C_KVMultiSelection> C_KVBackupSelection::GetAllRemote() const
{
    QMutexLocker lock(&m_mutex);
    return m_allRemote;
}

const C_KVVaultToRestore* C_KVBackupSelection::GetVaultToRestore() const
{
    // Borrowed: the table belongs to this object and goes with it. Null before Create.
    return m_vaultToRestore.get();
}

long C_KVBackupSelection::GetVaultCorrespondence(long vaultID) const
{
    // Without the table, that is before Create, the answer is -1. After that the ID itself decides
    // the direction: 19000 lies below 100000 and is looked up as a vault to restore, while 100000
    // and above are looked up as local ones.
    if (!m_vaultToRestore)
        return -1;
    return vaultID < kComputer ? m_vaultToRestore->GetVaultToRestoreID(vaultID)
                               : m_vaultToRestore->GetVaultRemoteFromLocal(vaultID);
}

bool C_KVBackupSelection::IsDataBackupNow(const I_KVDataInfo* record) const
{
    if (!record)
        return false;
    QMutexLocker lock(&m_nowMutex);
    // Records are matched by IsSameID, not by address, so the caller may ask with an object of its
    // own.
    return std::any_of(m_backupNow.cbegin(), m_backupNow.cend(),
        [record](const std::unique_ptr<I_KVDataInfo>& entry) { return entry->IsSameID(record); });
}

std::vector<std::unique_ptr<I_KVDataInfo>> C_KVBackupSelection::GetBackupNowDatas() const
{
    // Clones let the caller go through the records without holding m_nowMutex, whatever is added
    // or removed meanwhile.
    std::vector<std::unique_ptr<I_KVDataInfo>> copies;
    QMutexLocker lock(&m_nowMutex);
    for (const auto& entry : m_backupNow)
        copies.emplace_back(entry->Clone());
    return copies;
}

void C_KVBackupSelection::AddBackupNowData(I_KVDataInfo* record)
{
    if (!record)
        return;
    QMutexLocker lock(&m_nowMutex);
    // The list takes ownership of the record. Duplicates are not looked for; RemoveBackupNowData
    // takes out every match.
    m_backupNow.emplace_back(record);
}

void C_KVBackupSelection::RemoveBackupNowData(const I_KVDataInfo* record)
{
    if (!record)
        return;
    QMutexLocker lock(&m_nowMutex);
    // Runs from the back, so that an erase shifts only entries already visited. With three entries
    // it visits 2, 1 and 0; the test before the decrement ends the loop without passing below
    // zero.
    for (auto it = m_backupNow.size(); it-- > 0;) {
        if (m_backupNow[it]->IsSameID(record))
            m_backupNow.erase(m_backupNow.begin() + static_cast<std::ptrdiff_t>(it));
    }
}

int C_KVBackupSelection::GetFileExtensionType(const I_KVDataInfo* record) const
{
    constexpr int kOther = 4;
    // Only files, local or remote, have a class; every other record, and null, counts as 4.
    if (!record || (record->GetType() != KVTYPE_FILE && record->GetType() != KVTYPE_REMOTE_FILE))
        return kOther;
    const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
    if (!named)
        return kOther;
    // The name is put in lower case before the search, so the lists match only where they hold
    // lower-case extensions.
    const QString ext = extension(named->GetName()).toLower();
    const struct {
        e_KVExtensionList list;
        int type;
    } classes[] = { { KVEXT_PICTURES, 0 }, { KVEXT_VIDEOS, 1 }, { KVEXT_MUSIC, 2 }, { KVEXT_DOCUMENTS, 3 },
        { KVEXT_SYSTEM, 5 } };
    // The first list that holds the extension wins: one listed under both pictures and videos
    // gives 0.
    for (const auto& c : classes) {
        if (m_extensions[c.list].contains(ext))
            return c.type;
    }
    return kOther;
}

void C_KVBackupSelection::AddRoots(I_KVDataInfoSelection* selection, const QList<int32_t>& vaults) const
{
    for (int32_t vault : vaults) {
        // The root is owned here and deleted at the end of each turn.
        const std::unique_ptr<C_KVDataFolderInfo> root(C_KVDataUtils::GetRoot(vault));
        selection->AddDataInfo(root.get(), KVSELECTION_INCLUDE);
    }
}

int C_KVBackupSelection::DefaultBrowser() const
{
    return C_KVCookiesManager::GetDefaultBrowser();
}

bool C_KVBackupSelection::SetSelectionToDefault(I_KVDataInfoSelection* selection, int mode, int category) const
{
    if (!selection)
        return false;
    selection->Clear();
    // For a restore the default is an empty selection.
    if (mode == KVSELECTMODE_RESTORE || mode == KVSELECTMODE_RESTORE_COPY)
        return true;
    if (category == KVCATEGORY_MAIL) {
        selection->SetID(KVCATEGORY_MAIL);
        I_KVMailClients* clients = GetMailClients();
        const QString mailer = clients ? clients->getDefaultMailer() : QString();
        QList<int32_t> roots;
        // With MASK_THUNDERBIRD on, a default mailer of Thunderbird is treated as Mac Mail. Any
        // other mailer, or none, leaves the roots empty.
        if (mailer == kMacMail || (mailer == kThunderbird && CoreBool("MASK_THUNDERBIRD")))
            roots = { kMacMailBox, kMacContacts };
        else if (mailer == kThunderbird)
            roots = { kThunderbirdMail, kThunderbirdContacts };
        if (!CoreBool("NO_MAILER_IN_DEFAULT_SELECTION"))
            AddRoots(selection, roots);
    } else if (category == KVCATEGORY_FILES) {
        selection->SetID(KVCATEGORY_FILES);
        QList<int32_t> roots { kDocuments };
        // At most one browser adds its root, the default one; an unknown browser adds nothing.
        if (CoreBool("BOOKMARK_IN_DEFAULT_SELECTION")) {
            switch (DefaultBrowser()) {
            case KVBROWSER_SAFARI:
                roots << kSafari;
                break;
            case KVBROWSER_CHROME:
                roots << kChrome;
                break;
            case KVBROWSER_FIREFOX:
                roots << (CoreBool("ACTIVE_FIREFOX3") ? kFirefox3 : kFirefox);
                break;
            default:
                break;
            }
        }
        roots << kDesktop;
        if (CoreBool("LIMITED_SELECTION"))
            roots << kMusic << kPictures << kVideos;
        AddRoots(selection, roots);
        selection->AddFilter(m_filterManual[KVCATEGORY_FILES]);
    }
    // Categories other than mail and files also end here: they are cleared, get no roots and still
    // report success.
    return true;
}

bool C_KVBackupSelection::SetSelectionToAllFiles(I_KVDataInfoSelection* selection, int mode, int category)
{
    if (!selection)
        return false;
    selection->Clear();
    // The selection has been cleared by now, so a false here still leaves it empty.
    if ((category != KVCATEGORY_MAIL && category != KVCATEGORY_FILES) || !ValidPair(mode, category))
        return false;
    selection->SetID(category);
    if (mode == KVSELECTMODE_RESTORE || mode == KVSELECTMODE_RESTORE_COPY) {
        // For a restore, everything means every vault listed for the pair.
        AddRoots(selection, m_vaults[mode][category]);
    } else if (category == KVCATEGORY_MAIL) {
        I_KVMailClients* clients = GetMailClients();
        // Goes by the mail clients found present, not by the default one, so both can be added.
        const QStringList present = clients ? clients->getMailClients() : QStringList();
        if (present.contains(kThunderbird))
            AddRoots(selection, { kThunderbirdMail, kThunderbirdContacts });
        if (present.contains(kMacMail))
            AddRoots(selection, { kMacMailBox, kMacContacts });
    } else {
        AddRoots(selection, { kDocuments, kDesktop, kComputer, kMusic, kPictures, kVideos });
        selection->AddFilter(m_filterManual[KVCATEGORY_FILES]);
    }
    return true;
}

bool C_KVBackupSelection::Save()
{
    // The set of written pairs matters only to Load; here it is dropped.
    std::set<Pair> written;
    return SaveManual(&written);
}

bool C_KVBackupSelection::SaveManual(std::set<Pair>* written)
{
    // Held for the whole save, so that two saves cannot write the same files at once. m_mutex is
    // taken inside it and only while the pointers are collected, so slow file writing does not
    // hold up readers. Keep this order of the two locks.
    QMutexLocker saving(&m_saveMutex);
    std::vector<std::pair<Pair, KVSelectionPtr>> selections;
    {
        QMutexLocker lock(&m_mutex);
        for (int mode = 0; mode < KVSELECTMODE_COUNT; ++mode) {
            for (int category = 0; category < KVCATEGORY_COUNT; ++category) {
                if (m_manual[mode][category])
                    selections.push_back({ { mode, category }, m_manual[mode][category] });
            }
        }
    }
    bool saved = true;
    // A failed file does not stop the others. Only pairs really written enter the set, and
    // DeleteOlderFiles relies on that.
    for (const auto& entry : selections) {
        if (entry.second->ToFiles(ManualFile(entry.first.first, entry.first.second)))
            written->insert(entry.first);
        else
            saved = false;
    }
    return saved;
}

bool C_KVBackupSelection::LoadFailed() const
{
    QMutexLocker lock(&m_mutex);
    // This flag stands for older files that the last Load could not read; the loop below asks each
    // current selection about its own file.
    if (m_loadFailed)
        return true;
    for (const auto& modes : m_manual) {
        for (const KVSelectionPtr& selection : modes) {
            if (selection && selection->LoadFailed())
                return true;
        }
    }
    return false;
}

bool C_KVBackupSelection::Load()
{
    bool read = true;
    std::vector<std::pair<QString, Pair>> takenOver;
    std::set<QString> unreadable;
    for (int mode = 0; mode < KVSELECTMODE_COUNT; ++mode) {
        for (int category = 0; category < KVCATEGORY_COUNT; ++category) {
            if (!GetSelectionManual(mode, category))
                continue;
            const QString file = ManualFile(mode, category);
            KVSelectionPtr fresh;
            // A current file takes precedence: the older files are then not read for this pair.
            if (FileExists(file)) {
                fresh = NewSelection(category, nullptr);
                // The selection is put in place even when reading fails, and LoadFailed then
                // learns of the failure from the selection itself. Reading stands before "&&
                // read", so it is done whatever failed earlier.
                read = fresh->FromFiles(file) && read;
                // The category's own filter, whatever the file held.
                fresh->ClearFilter();
                if (m_filterManual[category])
                    fresh->AddFilter(m_filterManual[category]);
            } else {
                fresh = TakeOver(mode, category, read, takenOver, unreadable);
            }
            // With neither a current nor a readable older file, the default made by
            // CreateSelections stays.
            if (fresh) {
                QMutexLocker lock(&m_mutex);
                m_manual[mode][category] = fresh;
            }
        }
    }
    {
        QMutexLocker lock(&m_mutex);
        m_loadFailed = !unreadable.empty();
    }
    // Older files are cleaned up only by a load that took at least one of them over.
    if (takenOver.empty())
        return read;
    // Every current file is written before any older one goes: a save that fails loses nothing.
    std::set<Pair> written;
    read = SaveManual(&written) && read;
    DeleteOlderFiles(takenOver, written, unreadable);
    return read;
}

KVSelectionPtr C_KVBackupSelection::TakeOver(int mode, int category, bool& read,
    std::vector<std::pair<QString, Pair>>& takenOver, std::set<QString>& unreadable) const
{
    KVSelectionPtr merged;
    bool any = false;
    // The older layout had one file for each vault; all those of the pair's vaults are merged into
    // one selection. For category 1 and vault 19000 the name is "select33573432".
    for (int32_t vault : m_vaults[mode][category]) {
        const QString older = ManualFolder() + QStringLiteral("select")
            + QString::number(GetMigrateSelectionID(static_cast<short>(category), vault));
        if (!FileExists(older))
            continue;
        if (!merged)
            merged = NewSelection(category, nullptr);
        C_KVDataInfoSelection part;
        if (part.FromFiles(older)) {
            read = merged->AddSelection(&part) && read;
            takenOver.push_back({ older, { mode, category } });
            any = true;
        } else {
            read = false;
            // Noted so that DeleteOlderFiles leaves this file in place and LoadFailed can report
            // it.
            unreadable.insert(older);
        }
    }
    // When every older file was unreadable, merged exists but holds nothing from them; null then
    // keeps the caller's default in place.
    return any ? merged : nullptr;
}

void C_KVBackupSelection::DeleteOlderFiles(const std::vector<std::pair<QString, Pair>>& takenOver,
    const std::set<Pair>& written, const std::set<QString>& unreadable) const
{
    // An older file may serve several pairs (the backup side and its working copy): it goes only
    // once each of them has its current file.
    std::map<QString, bool> deletable;
    for (const auto& entry : takenOver) {
        const auto found = deletable.find(entry.first);
        const bool pairWritten = written.count(entry.second) != 0;
        // True only while all pairs seen so far were written. If the backup pair was saved but its
        // copy was not, the value goes from true to false and the file stays.
        deletable[entry.first] = (found == deletable.end() || found->second) && pairWritten;
    }
    static const QRegularExpression olderName(QStringLiteral("^select[0-9]+$"));
    const QString folder = ManualFolder();
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (!olderName.match(name).hasMatch())
            continue;
        const QString path = folder + name;
        const auto found = deletable.find(path);
        // Kept are the unreadable files and those still needed by an unwritten pair. An older file
        // that no pair took over has no entry in the map and is deleted as well.
        if (unreadable.count(path) || (found != deletable.end() && !found->second))
            continue;
        DelFile(path);
    }
}

C_KVBackupSelection* CreateBackupSelection()
{
    // The previous object goes first, so GetBackupSelection returns null until the new one is
    // stored.
    DeleteBackupSelection();
    auto* selection = new C_KVBackupSelection;
    selection->Create();
    // Stored only after Create has finished, so other threads never get a half-built object. The
    // manual files are not read yet; that is left to InitBackupSelection.
    g_backupSelection.store(selection);
    return selection;
}

bool InitBackupSelection()
{
    C_KVBackupSelection* selection = g_backupSelection.load();
    // False also when no selection has been created.
    return selection && selection->Init();
}

C_KVBackupSelection* GetBackupSelection()
{
    // Borrowed: the pointer must not be used after DeleteBackupSelection or another
    // CreateBackupSelection.
    return g_backupSelection.load();
}

void DeleteBackupSelection()
{
    // The pointer is taken out in one step before the delete, so two calls cannot free the same
    // object, and a call without one does nothing.
    delete g_backupSelection.exchange(nullptr);
}
