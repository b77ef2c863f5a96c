/*
 * Holds one row of the vault tree: its own copy of a data record, the texts for its columns and
 * the comparison that orders it among its neighbours. Init takes the copy, and the comparison
 * later reads sizes and modification dates from it and not from the cells. Dates are shown in one
 * format taken from the configuration.
 */
#include "gui/widgets/C_KVDataInfoTreeItem.h"

#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/I_KVDataInfo.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"
#include "foundation/KVSystemInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>

namespace {

const QString kStoredDate = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kDayFirstDate = QStringLiteral("dd-MM-yyyy hh:mm:ss");

// The engine writes the setting's default at start; a tree shown before that uses the same default.
QString DateFormat()
{
    const I_KVCentreAccess* access = GetCentreAccess();
    const QString format = access ? access->GetConfValue(QStringLiteral("display_date_format")) : QString();
    return format.isEmpty() ? QStringLiteral("yyyy-MM-dd hh:mm") : format;
}

QString Unknown()
{
    return QCoreApplication::translate("C_KVDataInfoTreeItem", "unknown");
}

// The type tag is what makes the cast valid, so both steps test it first. A record built from a
// stored file leads back one step to that file; the pointer is borrowed.
const C_KVDataRemoteFileInfo* StoredFile(const I_KVDataInfo* record)
{
    if (!record)
        return nullptr;
    if (record->GetType() == KVTYPE_REMOTE_FILE)
        return static_cast<const C_KVDataRemoteFileInfo*>(record);
    const I_KVDataInfo* from = record->GetBuiltFrom();
    if (from && from->GetType() == KVTYPE_REMOTE_FILE)
        return static_cast<const C_KVDataRemoteFileInfo*>(from);
    return nullptr;
}

} // namespace

C_KVDataInfoTreeItem::C_KVDataInfoTreeItem() = default;

C_KVDataInfoTreeItem::~C_KVDataInfoTreeItem()
{
    delete m_record;
}

QString C_KVDataInfoTreeItem::DisplayDate(const QString& date)
{
    const QString format = DateFormat();
    QDateTime parsed = QDateTime::fromString(date, kStoredDate);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(date, kDayFirstDate);
    if (parsed.isValid() && parsed > QDateTime::currentDateTime())
        return Unknown();
    QString text = parsed.isValid() ? parsed.toString(format) : QString();
    if (text.isEmpty())
        text = date;
    // The whole first day of 1970 counts as unknown, so a zero time stamp is caught in time zones
    // ahead of UTC too: "1970-01-01 01:00:00" becomes "1970-01-01 01:00" in the default format and
    // then the word for unknown. A date in neither readable form comes to this test as it was
    // given.
    if (text.startsWith(QLatin1String("1970-01-01 ")) || text.startsWith(QLatin1String("01/01/1970 ")))
        return Unknown();
    return text;
}

// An unreadable date gives an invalid QDateTime and so an empty text, where DisplayDate would show
// the text as it came.
QString C_KVDataInfoTreeItem::DisplayUploadDate(const QString& date)
{
    return QDateTime::fromString(date, kStoredDate).toString(DateFormat());
}

void C_KVDataInfoTreeItem::Init(const I_KVDataInfo* record, int iconIndex, int state, int rank, bool multiColumn)
{
    if (!record) {
        C_KVDataTreeItem::Init(QString(), false, iconIndex, state, QString(), rank);
        return;
    }
    // The record passed in must not be the one this row holds, which is deleted before the clone
    // is made.
    delete m_record;
    m_record = record->Clone();
    const QString caption = record->GetDisplayInfo()->GetCaption();
    if (C_KVDataUtils::IsFolder(record)) {
        // A folder with a path is looked up by its full path, "/home" and "docs" giving
        // "/home/docs"; one without shows its caption. Folders return before the other columns are
        // filled.
        const QString& path = record->GetAbsolutePath();
        const QString display
            = path.isEmpty() ? caption : ExtractName(GetDisplayFolderName(path + QLatin1Char('/') + caption));
        C_KVDataTreeItem::Init(caption, true, iconIndex, state, display, rank);
        return;
    }
    C_KVDataTreeItem::Init(caption, false, iconIndex, state, QString(), rank);
    if (!multiColumn)
        return;
    setText(1, SizeToString(C_KVDataUtils::UserSize(record), KVSIZE_DIGIT_3));
    setText(2, DisplayDate(record->GetDateLastModif()));
    if (const C_KVDataRemoteFileInfo* stored = StoredFile(record))
        setText(3, DisplayUploadDate(stored->GetDepositDate()));
}

bool C_KVDataInfoTreeItem::operator<(const QTreeWidgetItem& otherItem) const
{
    const auto& other = static_cast<const C_KVDataInfoTreeItem&>(otherItem);
    const QHeaderView* header = treeWidget() ? treeWidget()->header() : nullptr;
    const bool ascending = !header || header->sortIndicatorOrder() == Qt::AscendingOrder;
    const int section = header ? header->sortIndicatorSection() : 0;
    // For a descending sort Qt calls this with the two rows swapped, so an answer that follows
    // ascending cancels the turn. Hidden rows come first, primary nodes keep their rank order and
    // folders stay ahead of files in either direction: ranks 1 and 2 stay 1, 2.
    if (isHidden())
        return ascending;
    if (other.isHidden())
        return !ascending;
    if (IsPrimaryNode() && other.IsPrimaryNode())
        return (GetRank() < other.GetRank()) == ascending;
    if (IsFolder() != other.IsFolder())
        return IsFolder() == ascending;
    const QString name = text(0).toLower();
    const QString otherName = other.text(0).toLower();
    if (IsFolder())
        return name < otherName;
    const bool records = m_record && other.m_record;
    switch (section) {
    case 1:
        if (!records)
            return false;
        // Compared as numbers from the records, since as text 10 would come before 9.
        if (C_KVDataUtils::UserSize(m_record) != C_KVDataUtils::UserSize(other.m_record))
            return C_KVDataUtils::UserSize(m_record) < C_KVDataUtils::UserSize(other.m_record);
        return (name < otherName) != ascending;
    case 2:
        if (!records)
            return false;
        if (m_record->GetDateLastModif() != other.m_record->GetDateLastModif())
            return m_record->GetDateLastModif() < other.m_record->GetDateLastModif();
        return (name < otherName) != ascending;
    case 3: {
        if (!records)
            return false;
        const QString upload = text(3).toLower();
        const QString otherUpload = other.text(3).toLower();
        if (upload != otherUpload)
            return upload < otherUpload;
        return (name < otherName) != ascending;
    }
    default:
        if (name != otherName)
            return name < otherName;
        if (!records)
            return false;
        // Of two rows with the same name the newer one comes first in either direction, as the
        // comparison is turned round with the sort order.
        if (m_record->GetDateLastModif() != other.m_record->GetDateLastModif())
            return (m_record->GetDateLastModif() < other.m_record->GetDateLastModif()) != ascending;
        return (C_KVDataUtils::UserSize(m_record) < C_KVDataUtils::UserSize(other.m_record)) != ascending;
    }
}
