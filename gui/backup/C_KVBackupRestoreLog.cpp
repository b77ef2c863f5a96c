/*
 * Keeps three records of a restore in step: the table on screen, the list m_entries behind it and
 * the run's log file. The table runs newest first and m_entries oldest first, so entry i sits in
 * row rowCount - 1 - i, and every insertion or removal has to touch both. InitRestoreLogFile comes
 * first in a run, because it sets the path the file lines go to. AddLogLine then opens an item as
 * downloading, and ChgLogLineState ends it, files it as failed or present and writes its line.
 */
#include "gui/backup/C_KVBackupRestoreLog.h"

#include "foundation/KVFileUtils.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVActivityLog.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/C_KVPathDelegate.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QProgressBar>
#include <QStyle>
#include <QTableWidget>

namespace {

constexpr int kRowHeight = 17;
constexpr int kLinePointSize = 8;
const int kColumnWidths[4] = { 190, 110, 70, 80 };
// The widest texts the date and size columns show: two-digit months and days, and three digits
// with the widest unit.
const QDateTime kWidestDate(QDate(2026, 12, 28), QTime(20, 48));

} // namespace

C_KVBackupRestoreLog::C_KVBackupRestoreLog(QWidget* parent)
    : QObject(parent)
{
    // The order must match e_KVBackupRestoreState, which StatusText uses as the index; the empty
    // last text belongs to KVRESTORESTATE_INFO.
    m_statusTexts << tr("Downloading...") << tr("Restored") << tr("Already present") << tr("Transfer error")
                  << tr("User canceled") << QString();

    // The parent widget owns both the table and this object, so the destructor has nothing to
    // delete.
    m_table = new QTableWidget(0, 4, parent);
    m_table->setObjectName(QStringLiteral("RestoreLogTable"));
    m_table->setHorizontalHeaderLabels({ tr("File"), tr("Date"), tr("Size"), tr("Status") });
    for (int column = 0; column < 4; ++column)
        m_table->setColumnWidth(column, kColumnWidths[column]);
    m_table->setDragEnabled(false);
    m_table->setAcceptDrops(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setShowGrid(false);
    // A row is one line 17 pixels high: a wrapped path would show only its first folder. A path
    // too long for its column loses folders, never its file name.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    // A view does not take ownership of a delegate, so the table is made its parent to have it
    // deleted.
    m_table->setItemDelegateForColumn(0, new C_KVPathDelegate(m_table));
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setFont(LineFont(true));
    // Comes after the status texts and the header font are set, since it measures both.
    FitColumns();
}

// The date, size and status columns take the room their widest text needs in this language; the
// file column takes what is left of the table's width.
void C_KVBackupRestoreLog::FitColumns()
{
    QHeaderView* header = m_table->horizontalHeader();
    const QFontMetrics bold(LineFont(true));
    const QFontMetrics normal(LineFont(false));
    // Qt keeps the focus margin plus one pixel free on each side of a cell's text, and 6 more are
    // added here: a margin of 2 gives 2 * 3 + 6 = 12.
    const int padding = 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1) + 6;
    // The outer list starts at column 1, hence column - 1 below. Two sizes are measured because
    // which unit is widest depends on the font and the language.
    const QList<QStringList> texts = { { C_KVActivityLog::LineDate(kWidestDate) },
        { SizeToString(999ull * 1024 * 1024 * 1024, KVSIZE_DIGIT_3), SizeToString(999ull * 1024, KVSIZE_DIGIT_3) },
        m_statusTexts };
    for (int column = 1; column < 4; ++column) {
        int width = QFontMetrics(header->font()).horizontalAdvance(m_table->horizontalHeaderItem(column)->text());
        // Dates and sizes are measured in bold, the weight a new line has, while a status is
        // written in the normal weight.
        for (const QString& text : texts.at(column - 1))
            width = qMax(width, (column == 3 ? normal : bold).horizontalAdvance(text));
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        // The constants act as minimums: for the date column, a 60-pixel text with 12 of padding
        // keeps 110, while a 120-pixel text widens it to 132.
        m_table->setColumnWidth(column, qMax(kColumnWidths[column], width + padding));
    }
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

C_KVBackupRestoreLog::~C_KVBackupRestoreLog() = default;

QString C_KVBackupRestoreLog::StatusText(e_KVBackupRestoreState state) const
{
    return state >= 0 && state < m_statusTexts.size() ? m_statusTexts.at(state) : QString();
}

QDateTime C_KVBackupRestoreLog::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// The skin's normal font at the table's size, so that a skin without the family still reads well.
QFont C_KVBackupRestoreLog::LineFont(bool bold) const
{
    QFont font = QApplication::font();
    if (C_KVGUICenter* centre = GetGUICenter()) {
        const s_KVSkinFont skin = centre->GetFont(QStringLiteral("IDFONT_KVFONT_NORMAL"));
        if (skin.IsValid())
            font = skin.font;
    }
    font.setPointSize(kLinePointSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

// The item has no owner until setItem hands it to the table.
QTableWidgetItem* C_KVBackupRestoreLog::MakeItem(const QString& text, bool bold, bool centred) const
{
    auto* item = new QTableWidgetItem(text);
    item->setFont(LineFont(bold));
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

void C_KVBackupRestoreLog::MakeRoom()
{
    if (m_entries.size() < kMaxLines)
        return;
    // The bottom row and the first entry are the same line, so both go together: with 50 lines,
    // row 49 and entry 0.
    m_table->removeRow(m_table->rowCount() - 1);
    m_entries.removeFirst();
}

void C_KVBackupRestoreLog::InsertTopRow(const QList<QTableWidgetItem*>& items, const s_KVRestoreLogEntry& entry)
{
    MakeRoom();
    m_table->insertRow(0);
    for (int row = 0; row < m_table->rowCount(); ++row)
        m_table->setRowHeight(row, kRowHeight);
    for (int column = 0; column < items.size(); ++column)
        m_table->setItem(0, column, items.at(column));
    // Appending here matches the insertion at row 0: with three lines, entry 2 is row 0 and entry
    // 0 is row 2.
    m_entries.append(entry);
}

void C_KVBackupRestoreLog::AddLogLine(const QString& name, quint64 size, e_KVBackupRestoreState state, long root)
{
    s_KVRestoreLogEntry entry;
    entry.time = Now();
    // One leading slash is dropped, so "/a/b.txt" is kept as "a/b.txt". ChgLogLineState does the
    // same to its name, or the two would never match.
    entry.name = name.startsWith('/') ? name.mid(1) : name;
    entry.size = size;
    entry.state = state;
    entry.root = root;
    // Only three cells are filled: the status cell gets a progress bar while downloading and
    // otherwise stays empty.
    InsertTopRow({ MakeItem(entry.name, true, false), MakeItem(C_KVActivityLog::LineDate(entry.time), true, true),
                     MakeItem(SizeToString(size, KVSIZE_DIGIT_3), true, true) },
        entry);
    if (state == KVRESTORESTATE_DOWNLOADING) {
        auto* bar = new QProgressBar();
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setAlignment(Qt::AlignCenter);
        QPalette palette = bar->palette();
        // The text over the filled part is set in each colour group, so that it stays black when
        // the window is inactive or disabled.
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
            palette.setColor(group, QPalette::HighlightedText, Qt::black);
        bar->setPalette(palette);
        bar->setFormat(StatusText(KVRESTORESTATE_DOWNLOADING));
        // A point below the row's font, so that the text fits the 80-pixel cell.
        QFont font = LineFont(false);
        font.setPointSize(kLinePointSize - 1);
        bar->setFont(font);
        m_table->setCellWidget(0, 3, bar);
        // The table owns the bar once it is a cell widget. m_progress is a QPointer, so it turns
        // null by itself when the table deletes the bar along with its row.
        m_progress = bar;
    }
    // The insertion pushed the current cell down a row; making the top one current brings the view
    // back to the newest line.
    m_table->setCurrentCell(0, 0);
}

void C_KVBackupRestoreLog::AddLogLineInfo(const QString& text)
{
    s_KVRestoreLogEntry entry;
    entry.time = Now();
    entry.name = text;
    // This state keeps the line out of ChgLogLineState's search, which accepts only lines still
    // downloading, even if an item has the same name.
    entry.state = KVRESTORESTATE_INFO;
    InsertTopRow({ MakeItem(text, true, true), MakeItem(C_KVActivityLog::LineDate(entry.time), true, true) }, entry);
    m_table->setCurrentCell(0, 0);
}

void C_KVBackupRestoreLog::EraseLogLine(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_table->removeRow(m_table->rowCount() - 1 - index);
    m_entries.removeAt(index);
}

void C_KVBackupRestoreLog::SetCurrentProgressBar(quint64 downloaded)
{
    quint64 percent = 0;
    // The newest entry supplies the total. 150 of 600 bytes gives 25, a size of 0 gives 0 instead
    // of a division by zero, and 700 of 600 gives 116, which is capped at 100 below.
    if (!m_entries.isEmpty() && m_entries.last().size != 0)
        percent = downloaded * 100 / m_entries.last().size;
    if (m_progress)
        m_progress->setValue(int(qMin<quint64>(percent, 100)));
}

QProgressBar* C_KVBackupRestoreLog::CurrentProgressBar() const
{
    return m_progress.data();
}

quint64 C_KVBackupRestoreLog::GetFileSizeInErrorLog() const
{
    quint64 sum = 0;
    for (const s_KVRestoreFailedItem& item : m_failed)
        sum += item.size;
    return sum;
}

quint64 C_KVBackupRestoreLog::GetFileSizeSkippedInLog() const
{
    quint64 sum = 0;
    for (const s_KVRestorePresentItem& item : m_present)
        sum += item.size;
    return sum;
}

bool C_KVBackupRestoreLog::TakeLastFailed(s_KVRestoreFailedItem& item)
{
    if (m_failed.isEmpty())
        return false;
    // The caller's item is written only on success; with an empty list it keeps what it held.
    item = m_failed.takeLast();
    return true;
}

void C_KVBackupRestoreLog::DeleteProgressBar()
{
    if (!m_progress)
        return;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->cellWidget(row, 3) == m_progress) {
            m_table->removeCellWidget(row, 3);
            break;
        }
    }
    // removeCellWidget only schedules the bar's deletion. Deleting it here clears m_progress at
    // once, and also covers a bar already taken out of its cell, which the loop does not find.
    delete m_progress.data();
}

void C_KVBackupRestoreLog::InitRestoreLogFile(const QString& userPath)
{
    // The start is read once and used for both the folder and the file, so they agree even when a
    // run begins in the last second of a month. Lines of earlier runs stay in the table.
    m_runStart = Now();
    ForcePrivateDirectory(C_KVActivityLog::Folder(userPath, m_runStart));
    m_logPath = C_KVActivityLog::RestoreFile(userPath, m_runStart);
    m_userStopped = false;
    DeleteProgressBar();
    m_failed.clear();
    m_present.clear();
}

void C_KVBackupRestoreLog::AddLogLineToFile(const QString& text, bool clearFirst)
{
    C_KVActivityLog::Append(m_logPath, text, false);
    if (clearFirst)
        m_firstLineWritten = false;
}

void C_KVBackupRestoreLog::AddFirstLogLine()
{
    if (m_firstLineWritten)
        return;
    // The write below passes false and so leaves this mark set. AddLastLogLine and
    // EndRestoreLogFile pass true, after which the next call writes a start line again.
    m_firstLineWritten = true;
    const QString text = tr("Recovery started");
    AddLogLineToFile(C_KVActivityLog::LineDate(Now()) + QStringLiteral(" : ") + text + QStringLiteral("\n"), false);
    AddLogLineInfo(text);
}

void C_KVBackupRestoreLog::AddLastLogLine(bool cancelled)
{
    const QString text = cancelled ? tr("Recovery canceled") : tr("Recovery ended");
    AddLogLineToFile(C_KVActivityLog::LineDate(Now()) + QStringLiteral(" : ") + text + QStringLiteral("\n"), true);
    AddLogLineInfo(text);
}

void C_KVBackupRestoreLog::EndRestoreLogFile()
{
    const QDateTime now = Now();
    // The duration runs from InitRestoreLogFile; if no run was started it counts as 0 seconds.
    const qint64 seconds = m_runStart.isValid() ? m_runStart.secsTo(now) : 0;
    AddLogLineToFile(C_KVActivityLog::LineDate(now) + QStringLiteral(" => ") + tr("Restoration ended.")
            + QStringLiteral(" ") + tr("Duration") + QStringLiteral(" : ") + C_KVActivityLog::FullDuration(seconds)
            + QStringLiteral("\n"),
        true);
}

// The entry that ends is the newest of that name still downloading: an older line of the same name
// that already ended is passed over, and a name without such a line changes nothing.
void C_KVBackupRestoreLog::ChgLogLineState(QString name, e_KVBackupRestoreState state, bool updateRow, bool writeLine)
{
    if (m_entries.isEmpty())
        return;
    if (name.startsWith('/'))
        name.remove(0, 1);
    int index = m_entries.size() - 1;
    while (index >= 0 && !(m_entries.at(index).name == name && m_entries.at(index).state == KVRESTORESTATE_DOWNLOADING))
        --index;
    if (index < 0)
        return;

    // This reference stays valid because nothing is added to or removed from m_entries until the
    // erase at the very end.
    s_KVRestoreLogEntry& entry = m_entries[index];
    const QDateTime now = Now();
    // Taken before entry.time is overwritten with the end: a line added at 10:00:05 and ended at
    // 10:00:42 lasted 37 seconds.
    const qint64 seconds = entry.time.secsTo(now);
    if (updateRow) {
        const int row = m_table->rowCount() - 1 - index;
        for (int column = 0; column < 3; ++column) {
            // New lines are bold; going back to the normal weight shows that the item has ended.
            if (QTableWidgetItem* item = m_table->item(row, column))
                item->setFont(LineFont(false));
        }
        if (QTableWidgetItem* item = m_table->item(row, 1))
            item->setText(C_KVActivityLog::LineDate(now));
        // An error after the user's stop is counted as canceled. The change comes before the
        // status text and entry.state are set, so the row, the entry and the file line all say the
        // same.
        if (state == KVRESTORESTATE_ERROR && m_userStopped)
            state = KVRESTORESTATE_CANCELED;
        // A line that ends leaves no bar of its own behind, even when it was not the newest.
        m_table->removeCellWidget(row, 3);
        m_table->setItem(row, 3, MakeItem(StatusText(state), false, true));
        DeleteProgressBar();
    }
    // Must precede the file line, which reads its status from the entry.
    entry.state = state;
    entry.time = now;

    // Canceled items join the failed list too, which is where TakeLastFailed finds the one a stop
    // interrupted.
    if (state == KVRESTORESTATE_ERROR || state == KVRESTORESTATE_CANCELED)
        m_failed.append({ entry.name, C_KVActivityLog::LineDate(now), entry.size, entry.root });
    else if (state == KVRESTORESTATE_PRESENT)
        m_present.append({ entry.name, entry.size });

    if (writeLine)
        AddLogLineToFile(index, seconds);
    // Without a row update the line leaves the table altogether. This comes last because the file
    // line still needs the entry at that index.
    if (!updateRow)
        EraseLogLine(index);
}

void C_KVBackupRestoreLog::AddLogLineToFile(int index, qint64 seconds)
{
    if (index < 0 || index >= m_entries.size())
        return;
    const s_KVRestoreLogEntry& entry = m_entries.at(index);
    // The status text, size and name come from the entry, so it must already hold its final state;
    // only the duration is handed in.
    AddLogLineToFile(C_KVActivityLog::ItemLine(Now(), StatusText(entry.state), seconds, entry.size, entry.name), true);
}
