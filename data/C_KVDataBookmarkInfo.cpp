/*
 * Represents a bookmark as a record that can be identified, compared, converted and stored. Its
 * fields travel in two forms with separate keys: the child-class text, and the meta data, which
 * also carries the hash data. The ID is worked out from path, name and address when GetID first
 * finds none, and is then kept, so these should be set before the ID is read. RestoreFromMetaData
 * goes the other way and takes the ID from the stored item's name instead of calculating it.
 */
#include "data/C_KVDataBookmarkInfo.h"

#include "data/C_KVItemMetaData.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVToolCRC.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

namespace {
const QString kName = QStringLiteral("bname");
const QString kUrl = QStringLiteral("burl");
const QString kBrowser = QStringLiteral("bsb");
const QString kMetaBrowser = QStringLiteral("browser");
const QString kMetaAlias = QStringLiteral("alias");
const QString kMetaUrl = QStringLiteral("url");
const QString kMetaHash = QStringLiteral("hash");
constexpr unsigned long kTraceTag = 1;

// Any number is let through, since the enum has a fixed underlying type: a stored 7 stays 7
// although no enumerator has that value.
e_KVBookmarkBrowser ToBrowser(const QString& text)
{
    return static_cast<e_KVBookmarkBrowser>(static_cast<int32_t>(KVStrToInt(text)));
}

QString BrowserText(e_KVBookmarkBrowser browser)
{
    return IntToStr(static_cast<uint32_t>(browser));
}
} // namespace

C_KVDataBookmarkInfo::C_KVDataBookmarkInfo()
    : m_browser(KVBOOKMARK_BROWSER_NONE)
{
}

C_KVDataBookmarkInfo::C_KVDataBookmarkInfo(const QString& name, const QString& url, e_KVBookmarkBrowser browser)
    : m_name(name.isEmpty() ? url : name)
    , m_url(url)
    , m_browser(browser)
{
}

C_KVDataBookmarkInfo::C_KVDataBookmarkInfo(const C_KVDataBookmarkInfo& other)
    : C_KVDataInfo(other)
    , m_name(other.m_name.isEmpty() ? other.m_url : other.m_name)
    , m_url(other.m_url)
    , m_browser(other.m_browser)
{
}

C_KVDataBookmarkInfo::~C_KVDataBookmarkInfo() = default;

I_KVDataInfo* C_KVDataBookmarkInfo::Clone() const
{
    return new C_KVDataBookmarkInfo(*this);
}

// The generated ID is stored through a const method, so even a read can change the record. Later
// calls return the stored ID, and SetName or SetUrl does not refresh it; GenerateID does.
const QString& C_KVDataBookmarkInfo::GetID() const
{
    if (C_KVDataInfo::GetID().isEmpty())
        StoreGeneratedID(MakeID());
    return C_KVDataInfo::GetID();
}

// The checksum covers path#name#address, for example "/Bar#News#" followed by the address, so
// moving or renaming a bookmark gives it another ID. Changing the order, the mark or the dropped
// first character would give existing bookmarks new IDs that no longer match their stored items.
QString C_KVDataBookmarkInfo::MakeID() const
{
    const QChar mark(QLatin1Char('#'));
    const QString text = GetAbsolutePath() + mark + m_name + mark + m_url;
    QString id = C_KVToolCRC::crcStr(text).mid(1);
    KVReport(QStringLiteral("GENERATE ID C_KVDataBookmarkInfo : ") + text + QStringLiteral(" : ") + id, KVREPORT_FULL,
        kTraceTag);
    return id;
}

void C_KVDataBookmarkInfo::GenerateID()
{
    SetID(MakeID());
}

// Vaults other than the three listed leave the browser as it was.
void C_KVDataBookmarkInfo::SetVaultID(int32_t vaultID)
{
    C_KVDataInfo::SetVaultID(vaultID);
    switch (vaultID) {
    case 100013:
        m_browser = KVBOOKMARK_BROWSER_FIREFOX3;
        break;
    case 100012:
        m_browser = KVBOOKMARK_BROWSER_CHROME;
        break;
    case 100011:
        m_browser = KVBOOKMARK_BROWSER_SAFARI;
        break;
    default:
        break;
    }
}

// The test is one-sided: an empty hash in the other record counts as the same, but an empty hash
// here against a filled one there counts as different. A null record is never the same.
bool C_KVDataBookmarkInfo::IsSameData(const I_KVDataInfo* other) const
{
    return other && (other->GetHashData().isEmpty() || GetHashData() == other->GetHashData());
}

bool C_KVDataBookmarkInfo::BuildFrom(const C_KVDataInfo* source, int32_t vaultID)
{
    if (C_KVDataInfo::BuildFrom(source, vaultID)) {
        GetDisplayInfo()->SetIcon(KVICON_BOOKMARK);
        return true;
    }
    // The type check is what makes the static_cast below valid.
    if (!source || source->GetType() != KVTYPE_BOOKMARK)
        return false;
    const auto* bookmark = static_cast<const C_KVDataBookmarkInfo*>(source);
    // Reading the source's ID generates one if it had none, so both records end up with the same
    // ID.
    SetID(bookmark->GetID());
    SetMetaData(bookmark->GetMetaData());
    m_url = bookmark->m_url;
    m_name = bookmark->m_name.isEmpty() ? m_url : bookmark->m_name;
    m_browser = bookmark->m_browser;
    return true;
}

QString C_KVDataBookmarkInfo::ChildClassSerialize() const
{
    C_KVFLU fields;
    fields.AddParam(kName, m_name);
    fields.AddParam(kUrl, m_url);
    fields.AddParam(kBrowser, BrowserText(m_browser));
    return fields.GetFLUString();
}

// The hash data is not among these fields; of the two forms written here, only the meta data
// carries it.
bool C_KVDataBookmarkInfo::ChildClassDeSerialize(QString& text, int version)
{
    if (version != 1)
        return false;
    C_KVFLU fields;
    fields.SetFLUString(text);
    m_name = fields.GetParam(kName);
    m_url = fields.GetParam(kUrl);
    m_browser = ToBrowser(fields.GetParam(kBrowser));
    return true;
}

QString C_KVDataBookmarkInfo::BuildMetaData() const
{
    return C_KVItemMetaData::Build(KVTYPE_BOOKMARK,
        { { kMetaBrowser, BrowserText(m_browser) }, { kMetaAlias, m_name }, { kMetaUrl, m_url },
            { kMetaHash, GetHashData() } });
}

// A wrong type or an unexpected version is only reported and the entries are read all the same, as
// version 2; only a missing version makes the restore fail, before any field has changed.
bool C_KVDataBookmarkInfo::RestoreFromMetaData(const QString& meta)
{
    const C_KVItemMetaData data(meta);
    if (data.Type() != KVTYPE_BOOKMARK)
        C_KVItemMetaData::ReportError(QStringLiteral("C_KVDataBookmarkInfo::RestoreFromMetaData() metadata bad type ")
            + data.Text() + QStringLiteral(" try with corrupted data"));
    if (!data.HasVersion())
        return false;
    if (data.Version() != C_KVItemMetaData::kVersion2)
        C_KVItemMetaData::ReportError(
            QStringLiteral("C_KVDataBookmarkInfo::RestoreFromMetaData() metadata version not implemented ")
            + data.Text() + QStringLiteral(" try with version 2"));
    // Entries may come in any order: unknown keys are skipped, a repeated key keeps its last
    // value, and a missing one leaves the field as it was.
    for (const C_KVItemMetaData::Entry& entry : data.Entries()) {
        if (entry.first == kMetaBrowser)
            m_browser = ToBrowser(entry.second);
        else if (entry.first == kMetaAlias)
            m_name = entry.second;
        else if (entry.first == kMetaUrl)
            m_url = entry.second;
        else if (entry.first == kMetaHash)
            SetHashData(entry.second);
    }
    // Built after the loop because it needs both fields: name "News" with address "x" gives "News
    // (x)", and without an address just "News".
    GetDisplayInfo()->SetCaption(m_url.isEmpty() ? m_name : m_name + QStringLiteral(" (") + m_url + QLatin1Char(')'));
    // A record rebuilt from a stored item carries the stored path and name at first.
    SetID(C_KVItemMetaData::StoredItemID(C_KVDataInfo::GetID()));
    return true;
}
