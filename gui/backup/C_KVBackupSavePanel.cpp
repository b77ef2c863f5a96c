/*
 * Shows what is selected for backup and how the upload is going. Figures arrive by signal from the
 * account behaviour and end up in the tiles, the totals and the title. Upload progress arrives as
 * the whole queue, which LogGuiRefresh maps onto a sliding window in the log table and a smaller
 * one in the mini log. Each table holds at most one progress bar, tracked by a pointer and a row
 * index that change together. Init has to run before the log methods, since it creates the tables
 * they write to. The activity log file is written apart from the tables and shares only the state
 * texts with them.
 */
#include "gui/backup/C_KVBackupSavePanel.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorManager.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVActivityLog.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVPauseButton.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/C_KVPathDelegate.h"
#include "gui/widgets/C_KVProgressBar.h"
#include "gui/widgets/I_KVLinkOpener.h"

#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Queue entries shown at once in the log table. The summary row, when there is one, sits just
// after them at index kLogRows, so a row count above this value means that it is present.
constexpr int kLogRows = 50;
constexpr int kMiniRows = 7;
constexpr int kRowHeight = 17;
// A name of up to 34 characters is shown whole. A longer one keeps its first 31 and gets three
// dots, which makes 34 again, so the two constants have to change together.
constexpr int kMiniNameLength = 34;
constexpr int kMiniNameKept = 31;

// The figures of the shipped layout when the panel stands alone.
struct s_Layout {
    // These defaults follow the same rule as the computed case: l is x less a gap of 10, here 255
    // - 10 = 245.
    int x = 255;
    int t = 5;
    int l = 245;
    int w = 480;
    int h = 454;
};

// Takes the right column's position and size from the GUI's own measures, or the defaults above
// without a GUI, so Init can build the panel either way.
s_Layout Layout(const C_KVBackupGUI* gui)
{
    s_Layout layout;
    if (!gui)
        return layout;
    layout.x = gui->KVBACKUP_CENTRAL_RIGHT_PANEL_POS_X;
    layout.t = gui->KVBACKUP_CENTRAL_RIGHT_PANEL_MARGIN;
    layout.l = layout.x - 10;
    // What is left of the window's width after the left column, the panel's margin and both side
    // margins.
    layout.w = gui->APP_WIDTH - layout.x - layout.t - 2 * gui->KVBACKUP_RIGHT_LEFT_MARGIN;
    layout.h = gui->APP_HEIGHT - 2 * (gui->KVBACKUP_HEADER_MARGIN + gui->KVBACKUP_FOOTER_MARGIN)
        - gui->KVBACKUP_HEADER_HEIGHT - gui->KVBACKUP_TABBAR_HEIGHT - gui->KVBACKUP_FOOTER_HEIGHT;
    return layout;
}

// Makes a table display-only: no drag, selection, editing, grid or row header. Both logs go
// through it so that they look and behave alike.
void Quiet(QTableWidget* table)
{
    table->setDragEnabled(false);
    table->setAcceptDrops(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    // The style's minimum would keep rows taller than the log's own.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// Gets a cell's item, creating it on first use. The table owns the item after setItem, and later
// refreshes reuse it instead of allocating a new one. The result is never null.
QTableWidgetItem* Item(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    return item;
}

void Paint(QTableWidgetItem* item, const C_KVFont& font, const QColor& colour)
{
    item->setFont(font.textFont());
    item->setForeground(colour);
}

// Contact items keep their path; the vault roots of the address books.
bool IsContactRoot(long root)
{
    // MiniName keeps the path of entries under these roots and cuts others to their last
    // component.
    return root == 110100 || root == 110200 || root == 110300 || root == 110400;
}

} // namespace

// Creates no child widgets. They stay null until Init, which is why several setters test a pointer
// before using it.
C_KVBackupSavePanel::C_KVBackupSavePanel()
{
    setObjectName(QStringLiteral("IDPANEL_SAVE"));
}

// A virtual call in a destructor runs this class's own Shut. It repeats harmlessly after an
// explicit Shut, because the tile list is empty by then.
C_KVBackupSavePanel::~C_KVBackupSavePanel()
{
    Shut();
}

// Null when no behaviour is set or when it is of another type, so callers have to test the result.
C_KVBackupSavePanelBehavior* C_KVBackupSavePanel::Controller() const
{
    return dynamic_cast<C_KVBackupSavePanelBehavior*>(m_behavior);
}

// Builds the right column, then the left one, then makes the connections. The result is true only
// if the base initialised, every connection succeeded and the account behaviour exists; on false
// the widgets have still been built.
bool C_KVBackupSavePanel::Init(C_KVBackupGUI* gui)
{
    bool ok = C_KVBackupSaveRestoPanel::Init();
    SetGUI(gui);
    kvbackup::Log(" C_KVBackupSavePanel::Init() > init ...");
    const s_Layout at = Layout(gui);

    // Right column.
    m_header = new C_KVLabel(this);
    m_header->setGeometry(at.x, at.t, at.w, 80);
    m_header->setScaledContents(true);
    m_header->setPixmap(kvbackup::Pixmap(QStringLiteral("IDRSC_GUI_SaveHeader")));
    m_title = new C_KVLabel(kvbackup::Font(QStringLiteral("IDFONT_KVFONT_RESTORETYPEFONT")), m_header);
    m_title->setGeometry(10, 10, at.w - 20, 20);
    m_description = new C_KVLabel(kvbackup::Font(QStringLiteral("IDFONT_KVFONT_CONFTITLE")), m_header);
    m_description->setGeometry(10, 30, at.w - 10, 50);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_description->setWordWrap(true);
    C_KVFont link = kvbackup::Font(QStringLiteral("IDFONT_KVFONT_LINK"));
    // The underline goes on a copy of the QFont, which is then set back into the link's font.
    QFont underlined = link.textFont();
    underlined.setUnderline(true);
    link.setTextFont(underlined);
    m_viewLogs = new C_KVLinkLabel(tr("View logs"), link, m_header);
    m_viewLogs->setGeometry(at.w - 110, 55, 100, 20);
    m_viewLogs->setAlignment(Qt::AlignCenter);
    // Only the log view offers this link; ShowLogClicked shows and hides it with the table.
    m_viewLogs->hide();
    m_showLog = new C_KVButton(tr("Show log"), m_header);
    m_showLog->setGeometry(at.w - 150, 10, 140, 20);

    // Created before the tiles panel with the same geometry, so it lies beneath it: later siblings
    // stack on top in Qt.
    m_tilesBackground = new C_KVLabel(this);
    m_tilesBackground->setGeometry(at.x, at.t + 80, at.w, at.h - 80);
    m_tilesBackground->setScaledContents(true);
    m_tilesBackground->setPixmap(kvbackup::Pixmap(QStringLiteral("IDRSC_GUI_SaveEltGlobalBg")));
    m_tilesPanel = new C_KVPanel(this);
    m_tilesPanel->setObjectName(QStringLiteral("IDPANEL_SAVE_TILES"));
    m_tilesPanel->setGeometry(at.x, at.t + 80, at.w, at.h - 80);
    auto* tiles = new QVBoxLayout(m_tilesPanel);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(0);
    // m_tiles and the layout are filled in the same pass, so both follow TileOrder. The layout
    // gives each tile its Qt parent; SetParentPanel separately tells the tile which panel to
    // report to.
    for (const e_KVBackupCategory category : TileOrder()) {
        auto* tile = new C_KVBackupEltPanel;
        tile->Init(category, gui);
        m_tiles.append(tile);
        tiles->addWidget(tile);
        tile->SetParentPanel(this);
    }

    m_logPanel = new C_KVPanel(this);
    m_logPanel->setGeometry(at.x, at.t + 80, at.w, at.h - 86);
    auto* logs = new QVBoxLayout(m_logPanel);
    logs->setContentsMargins(0, 0, 0, 0);
    // Starts without rows. LogGuiRefresh adds them as the queue fills and removes them when it
    // shrinks.
    m_logTable = new QTableWidget(0, 4, m_logPanel);
    m_logTable->setObjectName(QStringLiteral("IDTABLE_SAVE_LOG"));
    m_logTable->setHorizontalHeaderLabels({ tr("File"), tr("Date"), tr("Size"), tr("Action") });
    const int widths[] = { 190, 110, 70, 80 };
    for (int column = 0; column < 4; ++column)
        m_logTable->setColumnWidth(column, widths[column]);
    Quiet(m_logTable);
    m_logTable->setFont(kvbackup::Font(QStringLiteral("IDFONT_KVFONT_NORMAL")).textFont());
    m_logTable->horizontalHeader()->setSectionsClickable(false);
    // The date, size and action as wide as their texts; a path loses folders, never its file name.
    for (int column = 1; column < 4; ++column)
        m_logTable->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_logTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Without wrapping, a long path stays on one line, as the fixed row height needs, and is
    // shortened in the middle.
    m_logTable->setWordWrap(false);
    m_logTable->setTextElideMode(Qt::ElideMiddle);
    // setItemDelegateForColumn does not take ownership, so the table is passed as parent to delete
    // the delegate with it.
    m_logTable->setItemDelegateForColumn(0, new C_KVPathDelegate(m_logTable));
    logs->addWidget(m_logTable);
    m_logPanel->hide();

    // Left column.
    BuildStateWidgets(QRect(5, 8, at.l, 30), QRect(24, 5, at.l, 30), QStringLiteral("IDFONT_KVFONT_SECURIZEDELTFONT"));
    m_tabTitle
        = new C_KVLabel(" " + tr("Your Backup"), kvbackup::Font(QStringLiteral("IDFONT_KVFONT_TABBUTTONOFF")), this);
    m_tabTitle->setGeometry(5, 40, 200, 20);
    m_count = new C_KVLabel(kvbackup::Font(QStringLiteral("IDFONT_KVFONT_SAVEINFO_ELT")), this);
    m_count->setGeometry(10, 50, 150, 30);
    m_count->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_size = new C_KVLabel(kvbackup::Font(QStringLiteral("IDFONT_KVFONT_SAVEINFO_SIZE")), this);
    m_size->setGeometry(at.x - 160, 52, 150, 30);
    m_size->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_showSaved = new C_KVButton(tr("Show saved files"), this);
    m_showSaved->setGeometry(130, 85, 120, 20);
    m_logSection
        = new C_KVLabel(tr("Backuped items"), kvbackup::Font(QStringLiteral("IDFONT_KVFONT_NORMAL_COLORED")), this);
    m_logSection->setGeometry(5, 110, at.l, 20);
    // Unlike the log table, this one keeps its seven rows for good: a refresh fills or blanks them
    // but never inserts or removes any.
    m_miniLog = new QTableWidget(kMiniRows, 2, this);
    m_miniLog->setObjectName(QStringLiteral("IDTABLE_SAVE_MINILOG"));
    m_miniLog->setGeometry(5, 130, at.l, 125);
    m_miniLog->setColumnWidth(0, 20);
    m_miniLog->setColumnWidth(1, 218);
    m_miniLog->horizontalHeader()->hide();
    Quiet(m_miniLog);
    m_miniLog->setFont(kvbackup::Font(QStringLiteral("IDFONT_KVFONT_NORMAL")).textFont());
    for (int row = 0; row < kMiniRows; ++row)
        m_miniLog->setRowHeight(row, kRowHeight);
    m_remaining = new C_KVLabel(tr("No pending element"), kvbackup::Font(QStringLiteral("IDFONT_KVFONT_NORMAL")), this);
    m_remaining->setObjectName(QStringLiteral("IDLBL_REMAINING_ITEM"));
    m_remaining->setGeometry(5, 260, at.l, 20);
    if (GetGUICenter())
        GetGUICenter()->CustomizeObject(m_remaining);
    // The same switch also suppresses the summary row at the end of the log table, in
    // LogGuiRefresh.
    if (kvbackup::Switch(QStringLiteral("MASK_BACKUP_REMAINING_LABEL")))
        m_remaining->hide();

    m_spaceBar = new C_KVProgressBar(this, 1);
    m_spaceBar->setGeometry(17, 314, 190, 13);
    m_spaceBar->SetBackground(kvbackup::Pixmap(QStringLiteral("IDRSC_progress_bar_limited_empty")), 0, 0);
    m_spaceBar->SetPixmap(0, kvbackup::Pixmap(QStringLiteral("IDRSC_progress_bar_limited_full")));
    // UpdateStatusWithMaskedCategories sets the bar as a percentage, so its maximum has to stay
    // 100.
    m_spaceBar->SetMaximum(100);
    m_spaceBar->hide();
    m_totalCaption = new C_KVLabel(tr("Size: "), kvbackup::Font(QStringLiteral("KVFONT_TOTAL_SPACE_IN_LIMITED")), this);
    // The caption is as wide as its text and the value starts 8 pixels after it, so a longer
    // translation pushes the value right instead of running under it.
    m_totalCaption->setGeometry(17, 336, m_totalCaption->getTextWidth(), 15);
    m_totalValue = new C_KVLabel(kvbackup::Font(QStringLiteral("KVFONT_TOTAL_SPACE_IN_LIMITED")), this);
    m_totalValue->setGeometry(m_totalCaption->x() + m_totalCaption->width() + 8, 336, 100, 15);
    m_freeCaption = new C_KVLabel(
        tr("Available") + " : ", kvbackup::Font(QStringLiteral("KVFONT_AVAILABLE_SPACE_IN_LIMITED")), this);
    m_freeCaption->setGeometry(17, 355, m_freeCaption->getTextWidth(), 15);
    m_freeValue = new C_KVLabel(kvbackup::Font(QStringLiteral("KVFONT_AVAILABLE_SPACE_IN_LIMITED")), this);
    m_freeValue->setGeometry(m_freeCaption->x() + m_freeCaption->width() + 8, 355, 100, 15);
    m_getMore = new C_KVButton(tr("Get more!"), this);
    // These stay hidden with the space bar until ShowStatusWithMaskedCategories shows the whole
    // group.
    for (QWidget* widget : { static_cast<QWidget*>(m_totalCaption), static_cast<QWidget*>(m_totalValue),
             static_cast<QWidget*>(m_freeCaption), static_cast<QWidget*>(m_freeValue),
             static_cast<QWidget*>(m_getMore) })
        widget->hide();

    const QFont buttons = kvbackup::Font(QStringLiteral("IDFONT_KVFONT_NORMAL")).textFont();
    // CleanupButton() has to exist by now, since the loop uses each pointer without a test.
    for (QWidget* button : { static_cast<QWidget*>(m_showLog), static_cast<QWidget*>(m_showSaved),
             static_cast<QWidget*>(m_getMore), static_cast<QWidget*>(CleanupButton()) })
        button->setFont(buttons);
    m_getMore->setGeometry(17, 375, m_getMore->getTextWidth() + 15, 20);
    // Indexed by an entry's state, so the order must match the state values. A state past the end
    // gives an empty text through value().
    m_stateTexts = QStringList({ tr("Uploading..."), tr("Updated"), tr("Added"), tr("Pending"), tr("Skipped") });
    // Parallel to m_stateTexts, one icon per state in the same order. Updated and Added share an
    // icon on purpose of the list, and an unknown state gives a null pixmap.
    for (const char* icon :
        { "IDRSC_icon_update", "IDRSC_icon_added", "IDRSC_icon_added", "IDRSC_icon_pending", "IDRSC_icon_error" })
        m_stateIcons << kvbackup::Pixmap(QLatin1String(icon));
    // Needs both header labels, so it comes after their creation.
    SetTitles();
    m_tilesPanel->show();
    m_tilesBackground->show();
    // Raised so that the widgets built above do not cover it.
    if (PauseButton())
        PauseButton()->raise();

    // actionTriggered comes from the user's scroll actions and not from setValue, so the automatic
    // scrolling in LogGuiRefresh does not switch itself off. Here and below ok is tested last, so
    // an earlier failure does not skip the connection.
    ok = bool(connect(m_logTable->verticalScrollBar(), &QScrollBar::actionTriggered, this,
             &C_KVBackupSavePanel::LogGuiScrollBarSliderPressed))
        && ok;
    ok = bool(connect(m_viewLogs, &C_KVLabel::clicked, this, &C_KVBackupSavePanel::HeaderButtonShowLogClicked)) && ok;
    ok = bool(connect(m_showLog, &C_KVButton::clicked, this, &C_KVBackupSavePanel::ShowLogClicked)) && ok;
    ok = bool(connect(m_showSaved, &C_KVButton::clicked, this, &C_KVBackupSavePanel::ShowSavedFilesClicked)) && ok;
    ok = bool(connect(m_getMore, &C_KVButton::clicked, this, &C_KVBackupSavePanel::BuyMoreClicked)) && ok;
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    // Without a manager or an account there is nothing to feed the figures, and Init returns
    // false.
    C_KVBehaviorAccountInfo* account = core ? core->GetBehaviorAccountInfo() : nullptr;
    ok = account
        && connect(account, &C_KVBehaviorAccountInfo::Update_BackupInfo, this, &C_KVBackupSavePanel::Update_BackupInfo)
        && connect(account, &C_KVBehaviorAccountInfo::Update_CategoryInfo, this, &C_KVBackupSavePanel::SetNumberAndSize)
        && ok;
    return ok;
}

// Deletes the tiles here rather than leaving them to their Qt parent, so that each one's Shut runs
// first. Works before Init, when there are no tiles, and more than once.
bool C_KVBackupSavePanel::Shut()
{
    for (C_KVBackupEltPanel* tile : qAsConst(m_tiles)) {
        tile->Shut();
        if (m_tilesPanel && m_tilesPanel->layout())
            m_tilesPanel->layout()->removeWidget(tile);
        delete tile;
    }
    m_tiles.clear();
    // The widgets go with the view; the bars are cell widgets of the tables.
    m_logBar = nullptr;
    m_miniBar = nullptr;
    // -1 means that no row holds a bar. The indices are reset with the pointers so that no later
    // call looks for a bar that has been forgotten.
    m_logProgressRow = -1;
    m_miniProgressRow = -1;
    return true;
}

// Chooses the header's two texts from m_tilesMode, so it has to run again after that flag or the
// file count changes.
void C_KVBackupSavePanel::SetTitles()
{
    if (m_tilesMode) {
        // A brand's text may hold the count.
        const QString title = tr("Selected items for backup");
        // The count is filled in only where the text has a place for it: with 12 files, "%1 items"
        // becomes "12 items", while a text without "%1" is used as it stands.
        m_title->setText(title.contains(QLatin1String("%1")) ? title.arg(m_info.nbFiles) : title);
        m_description->setText(tr("All your important data is automatically selected for backup\nYou can edit your "
                                  "selection by clicking on the \"Configure\" button"));
    } else {
        m_title->setText(tr("Recently backuped items"));
        m_description->setText(tr("The list below allows you to see the history of recent backups\nClick on the "
                                  "\"Show panel\" button to switch back to item selection"));
    }
}

// Stores the info first, because SetTitles reads the file count from m_info. The tiles are not
// touched; their figures come through SetNumberAndSize.
void C_KVBackupSavePanel::Update_BackupInfo(const s_KVBackupInfo& info)
{
    m_info = info;
    // A negative count is taken as 0; cast directly to an unsigned type it would become a huge
    // number.
    SetGlobalNumberAndSize(ulong(qMax(0, info.nbFiles)), info.used);
    if (m_title)
        SetTitles();
}

// Keeps each category's own figures and derives from them what the tiles show. A category with no
// tile is ignored, except bookmarks. The arguments come as size then count, while the stored pairs
// hold the count first.
void C_KVBackupSavePanel::SetNumberAndSize(e_KVBackupCategory category, ulong64 size, ulong32 count)
{
    if (category != KVCATEGORY_BOOKMARKS && !TileOrder().contains(category))
        return;
    m_categoryFigures.insert(category, qMakePair(quint32(count), quint64(size)));
    // Bookmarks have no tile of their own: the other files' tile shows them too.
    const auto files = m_categoryFigures.value(KVCATEGORY_FILES);
    // The sum is rebuilt from both stored parts on each call, so a repeated signal replaces
    // figures instead of adding to them. With 10 files of 1000 bytes and 2 bookmarks of 50 bytes,
    // the tile shows 12 and 1050; a part not yet received counts as 0.
    const auto bookmarks = m_categoryFigures.value(KVCATEGORY_BOOKMARKS);
    m_tileFigures.insert(KVCATEGORY_FILES, qMakePair(files.first + bookmarks.first, files.second + bookmarks.second));
    if (category != KVCATEGORY_BOOKMARKS && category != KVCATEGORY_FILES)
        m_tileFigures.insert(category, qMakePair(quint32(count), quint64(size)));
    // Bookmark figures refresh the files tile, whose sum has just been rebuilt.
    const e_KVBackupCategory shownBy = category == KVCATEGORY_BOOKMARKS ? KVCATEGORY_FILES : category;
    if (C_KVBackupEltPanel* tile = GetSaveEltPanel(shownBy)) {
        const auto figures = m_tileFigures.value(shownBy);
        tile->SetNumberAndSize(figures.first, figures.second);
    }
}

// Searches the tiles in order. The panel keeps ownership, and the pointer is valid only until
// Shut.
C_KVBackupEltPanel* C_KVBackupSavePanel::GetSaveEltPanel(e_KVBackupCategory category) const
{
    for (C_KVBackupEltPanel* tile : m_tiles)
        if (tile->Category() == category)
            return tile;
    return nullptr;
}

// Updates the totals and greys the Cleanup button when there is nothing to clean. Testing m_count
// covers m_size as well, since Init creates them together.
void C_KVBackupSavePanel::SetGlobalNumberAndSize(unsigned long count, quint64 size)
{
    if (!m_count)
        return;
    m_count->setText(tr("%n files", nullptr, int(count)));
    // With no files the size is shown as 0, whatever size was passed.
    m_size->setText(SizeToString(count == 0 ? 0 : size, KVSIZE_DIGIT_3));
    GreyCleanUp(count == 0);
}

// Clears the stored figures along with the display; otherwise the next bookmark or files update
// would add an old part back into the shared tile.
void C_KVBackupSavePanel::ResetNumberAndSize()
{
    m_categoryFigures.clear();
    m_tileFigures.clear();
    for (C_KVBackupEltPanel* tile : qAsConst(m_tiles))
        tile->SetNumberAndSize(0, 0);
    SetGlobalNumberAndSize(0, 0);
    SetCurrentProgressBar(0, 0);
}

// Moves the bar of each log, if it has one. The division rounds down, so 199 of 200 gives 99 and
// 100 appears only once done reaches total. A total of 0 gives 0 instead of a division by zero.
void C_KVBackupSavePanel::SetCurrentProgressBar(quint64 done, quint64 total)
{
    const int percent = total == 0 ? 0 : int(done * 100 / total);
    if (m_logBar)
        m_logBar->setValue(percent);
    if (m_miniBar)
        m_miniBar->setValue(percent);
}

void C_KVBackupSavePanel::SetShowSavedFilesEnabled(bool enabled)
{
    if (m_showSaved)
        m_showSaved->setEnabled(enabled);
}

// Changes the label only; m_remainingText, which the summary row uses, keeps the text of the last
// refresh.
void C_KVBackupSavePanel::SetNoRemainingFiles()
{
    if (m_remaining)
        m_remaining->setText(tr("No pending element"));
}

// The request goes to the controller; without one the call does nothing.
void C_KVBackupSavePanel::ActivateBackupTimer()
{
    if (C_KVBackupSavePanelBehavior* controller = Controller())
        controller->SetAutomaticSelection(false);
}

// The bar has no parent yet: the caller hands it to a table with setCellWidget, which takes
// ownership. The given text replaces the default percentage text.
QProgressBar* C_KVBackupSavePanel::NewBar(const QString& text) const
{
    auto* bar = new QProgressBar;
    bar->setAlignment(Qt::AlignCenter);
    QPalette colours = bar->palette();
    // HighlightedText is the colour of the text over the filled part. It is set for all three
    // groups so that it stays black when the window is inactive or the panel disabled.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        colours.setColor(group, QPalette::HighlightedText, Qt::black);
    bar->setPalette(colours);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(text);
    return bar;
}

// Reuses the existing rows: it drops the summary row, places both windows, rewrites the rows
// present, adds or removes rows at the end, then puts the summary back. With first at -1 the
// windows and the pending text stay where they were and only the contents are rewritten.
void C_KVBackupSavePanel::LogGuiRefresh(int first, QList<st_BackupSaveQueueElt*>* queue)
{
    if (!m_logTable || !queue)
        return;
    const int n = queue->size();
    // Forces RowFonts to ask the skin again, once for this refresh.
    m_rowFonts.known = false;
    // Holds back repainting while many cells change. There is no return between here and the end,
    // where updates are switched on again; a new early exit would have to restore them.
    m_logTable->setUpdatesEnabled(false);
    m_miniLog->setUpdatesEnabled(false);
    // Removes the summary row first, so that the loop below meets only rows that stand for queue
    // entries.
    if (m_logTable->rowCount() > kLogRows)
        m_logTable->removeRow(kLogRows);
    if (first != -1) {
        // Puts the current entry about mid-window. With 200 entries and first at 100 the window
        // starts at 75. With first at 190 it would start at 165 and run past the end, so it is
        // pulled back to 150.
        m_logStart = qMax(first - 25, 0);
        if (n < m_logStart + kLogRows)
            m_logStart = n - kLogRows;
        // A queue shorter than the window gives a negative start, for example 20 - 50 = -30, which
        // becomes 0.
        m_logStart = qMax(m_logStart, 0);
        // Counts only what follows the current entry: first at 190 of 200 leaves 9.
        m_pendingCount = n - first - 1;
        m_pendingSize = 0;
        for (int i = first + 1; i < n; ++i)
            m_pendingSize += queue->at(i)->size;
        m_remainingText = m_pendingCount <= 0 ? tr("No other pending file.")
                                              : tr("%n files", nullptr, m_pendingCount) + ", "
                + SizeToString(m_pendingSize, KVSIZE_DIGIT_3) + " " + tr("pending");
        m_remaining->setText(m_remainingText);
        // Leaves three finished entries above the current one, which is then the fourth of seven
        // rows. Near the start of the queue the window begins at 0 and the current entry sits
        // higher.
        m_miniStart = qMax(first - 3, 0);
    }
    for (int row = 0; row < m_logTable->rowCount(); ++row) {
        // The queue ends inside the window: this row and those after it have no entry. Removing
        // them changes the row count, hence the break.
        if (m_logStart + row >= n) {
            LogGuiRemoveLastRows(m_logTable->rowCount() - row);
            break;
        }
        LogGuiUpdateRow(row, queue->at(m_logStart + row));
    }
    // The row count is read again on each pass because LogGuiAddRow raises it; the loop ends at a
    // full window or at the end of the queue.
    while (m_logTable->rowCount() < kLogRows && m_logStart + m_logTable->rowCount() < n)
        LogGuiAddRow(queue->at(m_logStart + m_logTable->rowCount()));
    // The summary appears only when the window is full and entries lie beyond it. Its text counts
    // everything after the current entry, including rows still visible above it, and not just the
    // entries out of view.
    if (m_logTable->rowCount() == kLogRows && m_logStart + kLogRows < n
        && !kvbackup::Switch(QStringLiteral("MASK_BACKUP_REMAINING_LABEL"))) {
        m_logTable->insertRow(kLogRows);
        QTableWidgetItem* summary = Item(m_logTable, kLogRows, 0);
        summary->setText(m_remainingText);
        const C_KVFont queued = kvbackup::Font(QStringLiteral("IDFONT_KVFONT_LOGGUIQUEUED"));
        Paint(summary, queued, queued.textColor());
        for (int column = 0; column < 4; ++column)
            Item(m_logTable, kLogRows, column)->setBackground(QColor(128, 128, 128));
    }
    for (int row = 0; row < m_logTable->rowCount(); ++row)
        m_logTable->setRowHeight(row, kRowHeight);

    // If the queue has shrunk below m_miniStart since it was set, the difference is negative and
    // no row is filled. With 200 entries and a start of 196, four rows are filled and the other
    // three blanked.
    const int shown = qMax(0, qMin(kMiniRows, n - m_miniStart));
    for (int row = 0; row < shown; ++row)
        SetMiniLogRow(row, queue->at(m_miniStart + row));
    for (int row = shown; row < kMiniRows; ++row)
        ClearMiniLogRow(row);
    for (int row = 0; row < kMiniRows; ++row)
        m_miniLog->setRowHeight(row, kRowHeight);

    // Follows the upload until the user scrolls; ShowLogClicked turns following on again.
    if (m_logProgressRow != -1 && m_autoScroll)
        m_logTable->scrollToItem(Item(m_logTable, m_logProgressRow, 0), QAbstractItemView::PositionAtCenter);
    m_logTable->setUpdatesEnabled(true);
    m_miniLog->setUpdatesEnabled(true);
}

// Fills the cache at the first row that needs it. A row added or updated outside a refresh uses
// the fonts already held, if any.
const C_KVBackupSavePanel::s_RowFonts& C_KVBackupSavePanel::RowFonts()
{
    if (!m_rowFonts.known) {
        m_rowFonts.current = kvbackup::Font(QStringLiteral("IDFONT_KVFONT_LOGGUICURRENT"));
        m_rowFonts.done = kvbackup::Font(QStringLiteral("IDFONT_KVFONT_LOGGUIDONE"));
        m_rowFonts.queued = kvbackup::Font(QStringLiteral("IDFONT_KVFONT_LOGGUIQUEUED"));
        m_rowFonts.normal = kvbackup::Font(QStringLiteral("IDFONT_KVFONT_NORMAL"));
        m_rowFonts.known = true;
    }
    return m_rowFonts;
}

// Writes a row's text and style by state. For an uploading entry the last column is left alone,
// because the caller covers it with the progress bar.
void C_KVBackupSavePanel::WriteRowCells(int row, const st_BackupSaveQueueElt& entry)
{
    QString name = entry.name;
    // Drops a single leading slash, so "/Documents/a.txt" is shown as "Documents/a.txt". Only the
    // copy changes, not the entry.
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    const s_RowFonts& fonts = RowFonts();
    const C_KVFont& current = fonts.current;
    const C_KVFont& done = fonts.done;
    const C_KVFont& queued = fonts.queued;
    const C_KVFont& normal = fonts.normal;
    // The starting font and colour serve skipped entries and any state not tested below. Added and
    // updated entries change only the font, since the colour is already theirs.
    C_KVFont font = normal;
    QColor colour = done.textColor();
    if (entry.state == KVSAVESTATE_UPLOADING) {
        font = current;
        colour = current.textColor();
    } else if (entry.state == KVSAVESTATE_ADDED || entry.state == KVSAVESTATE_UPDATED) {
        font = done;
    } else if (entry.state == KVSAVESTATE_PENDING) {
        font = queued;
        colour = queued.textColor();
    }
    const QString texts[]
        = { name, entry.date.toString(QStringLiteral("yyyy-MM-d hh:mm")), SizeToString(entry.size, KVSIZE_DIGIT_3) };
    for (int column = 0; column < 3; ++column) {
        QTableWidgetItem* item = Item(m_logTable, row, column);
        item->setText(texts[column]);
        item->setTextAlignment(column == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter));
        item->setBackground(QBrush());
        Paint(item, font, colour);
    }
    if (entry.state == KVSAVESTATE_UPLOADING)
        return;
    QTableWidgetItem* action = Item(m_logTable, row, 3);
    action->setText(m_stateTexts.value(entry.state));
    action->setTextAlignment(Qt::AlignCenter);
    action->setBackground(QBrush());
    // The action of a finished entry takes the current entry's colour, so it stands out from the
    // rest of its row.
    if (entry.state == KVSAVESTATE_ADDED || entry.state == KVSAVESTATE_UPDATED)
        Paint(action, done, current.textColor());
    else if (entry.state == KVSAVESTATE_PENDING)
        Paint(action, queued, queued.textColor());
    else
        Paint(action, normal, done.textColor());
}

// Appends a row for an entry, which must not be null. LogGuiRefresh uses it for entries that come
// into the window after the existing rows have been rewritten.
void C_KVBackupSavePanel::LogGuiAddRow(st_BackupSaveQueueElt* entry)
{
    const int row = m_logTable->rowCount();
    m_logTable->insertRow(row);
    m_logTable->setRowHeight(row, kRowHeight);
    WriteRowCells(row, *entry);
    if (entry->state != KVSAVESTATE_UPLOADING)
        return;
    Item(m_logTable, row, 3)->setText(QString());
    // Another row still holds the bar, for instance when two entries are uploading at once. It is
    // logged and the old bar removed, so the table never shows two.
    if (m_logProgressRow != -1) {
        kvbackup::LogErr("C_KVBackupSavePanel::LogGuiAddRow : New row before normal update ending");
        m_logTable->removeCellWidget(m_logProgressRow, 3);
    }
    m_logBar = NewBar(m_stateTexts.value(KVSAVESTATE_UPLOADING));
    m_logTable->setCellWidget(row, 3, m_logBar);
    m_logProgressRow = row;
}

// Rewrites an existing row and moves, keeps or removes the progress bar according to the entry's
// state. A row out of range or a null entry is ignored.
void C_KVBackupSavePanel::LogGuiUpdateRow(int row, st_BackupSaveQueueElt* entry)
{
    if (row < 0 || row >= m_logTable->rowCount() || !entry)
        return;
    if (entry->state != KVSAVESTATE_UPLOADING) {
        // The upload in this row is over. The bar goes first, as it would hide the action text,
        // and the pointer is cleared because removeCellWidget disposes of the widget.
        if (m_logProgressRow == row) {
            m_logTable->removeCellWidget(row, 3);
            m_logBar = nullptr;
            m_logProgressRow = -1;
        }
        WriteRowCells(row, *entry);
        return;
    }
    WriteRowCells(row, *entry);
    // The row already has the bar, which keeps its value until SetCurrentProgressBar is called.
    if (m_logProgressRow == row)
        return;
    // One bar in the table: it moves with the upload.
    if (m_logProgressRow != -1)
        m_logTable->removeCellWidget(m_logProgressRow, 3);
    // Clears the old action text so that it does not show behind the bar.
    Item(m_logTable, row, 3)->setText(QString());
    m_logBar = NewBar(m_stateTexts.value(KVSAVESTATE_UPLOADING));
    m_logTable->setCellWidget(row, 3, m_logBar);
    m_logProgressRow = row;
}

// Removes from the bottom, so the indices of the rows above stay valid. Stops at an empty table if
// count is too large.
void C_KVBackupSavePanel::LogGuiRemoveLastRows(int count)
{
    for (int i = 0; i < count && m_logTable->rowCount() > 0; ++i) {
        const int last = m_logTable->rowCount() - 1;
        // Forgets the bar before its row goes; otherwise SetCurrentProgressBar would write to a
        // deleted widget.
        if (last == m_logProgressRow) {
            m_logTable->removeCellWidget(last, 3);
            m_logBar = nullptr;
            m_logProgressRow = -1;
        }
        m_logTable->removeRow(last);
    }
}

// Shortens an entry's name to fit the mini log's narrow column, without changing the entry.
QString C_KVBackupSavePanel::MiniName(const st_BackupSaveQueueElt& entry) const
{
    QString name = entry.name;
    if (IsContactRoot(entry.root)) {
        if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
            name.remove(0, 1);
    } else {
        // Accepts either separator: "/Documents/report.pdf" gives "report.pdf". Without one, both
        // searches return -1 and the whole name is kept.
        const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
        name = name.mid(cut + 1);
    }
    if (name.size() > kMiniNameLength)
        name = name.left(kMiniNameKept) + QStringLiteral("...");
    return name;
}

// Fills one mini row with the state's icon and either the name or, during the upload, a bar that
// carries the name as its text.
void C_KVBackupSavePanel::SetMiniLogRow(int row, st_BackupSaveQueueElt* entry)
{
    if (row < 0 || row >= kMiniRows || !entry)
        return;
    const QString name = MiniName(*entry);
    // The row's icon is kept from one refresh to the next: a new one per stored item left the old ones
    // waiting for their deletion in the window's queue.
    auto* icon = qobject_cast<QLabel*>(m_miniLog->cellWidget(row, 0));
    if (!icon) {
        icon = new QLabel;
        icon->setFixedSize(16, 16);
        icon->setScaledContents(true);
        m_miniLog->setCellWidget(row, 0, icon);
    }
    icon->setPixmap(m_stateIcons.value(entry->state));
    if (entry->state != KVSAVESTATE_UPLOADING) {
        // The bar has to go before the name is written, since a cell widget covers the item's
        // text.
        if (m_miniProgressRow == row) {
            m_miniLog->removeCellWidget(row, 1);
            m_miniBar = nullptr;
            m_miniProgressRow = -1;
        }
        QTableWidgetItem* item = Item(m_miniLog, row, 1);
        item->setText(name);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    if (m_miniProgressRow == row)
        return;
    if (m_miniProgressRow != -1)
        m_miniLog->removeCellWidget(m_miniProgressRow, 1);
    Item(m_miniLog, row, 1)->setText(QString());
    m_miniBar = NewBar(name);
    m_miniLog->setCellWidget(row, 1, m_miniBar);
    m_miniProgressRow = row;
}

// Blanks a row that has no entry but leaves it in place. Its icon widget is removed, and
// SetMiniLogRow makes a new one when the row is used again.
void C_KVBackupSavePanel::ClearMiniLogRow(int row)
{
    if (row < 0 || row >= kMiniRows)
        return;
    m_miniLog->removeCellWidget(row, 0);
    if (m_miniProgressRow == row) {
        m_miniLog->removeCellWidget(row, 1);
        m_miniBar = nullptr;
        m_miniProgressRow = -1;
    }
    Item(m_miniLog, row, 1)->setText(QString());
}

// Moves the window's start back when entries leave the front of the queue, so that it still points
// at the same ones: a start of 75 becomes 65 after 10 are gone. Nothing is redrawn until the next
// refresh.
void C_KVBackupSavePanel::DecrementLogGuiPointer(int count)
{
    m_logStart = qMax(0, m_logStart - count);
}

// Whatever the scroll action, the user has taken over, and refreshes stop moving the table.
void C_KVBackupSavePanel::LogGuiScrollBarSliderPressed(int action)
{
    Q_UNUSED(action);
    m_autoScroll = false;
}

// Switches between tiles and log. The button names the view it leads to, not the one on screen.
void C_KVBackupSavePanel::ShowLogClicked()
{
    // Each switch, in either direction, makes the log follow the upload again.
    m_autoScroll = true;
    m_tilesMode = !m_tilesMode;
    if (!m_tilesMode) {
        kvbackup::Log("Button Show Log clicked in savePanel");
        m_showLog->setText(tr("Show panel"));
        m_tilesPanel->hide();
        m_tilesBackground->hide();
        m_logPanel->show();
        m_viewLogs->show();
    } else {
        kvbackup::Log("Button Show Panel clicked in savePanel");
        m_showLog->setText(tr("Show log"));
        m_logPanel->hide();
        m_viewLogs->hide();
        m_tilesPanel->show();
        m_tilesBackground->show();
    }
    // Comes after the flag has changed, because the titles depend on it.
    SetTitles();
}

// Opens the current month's log folder, found in a folder for its year.
void C_KVBackupSavePanel::HeaderButtonShowLogClicked()
{
    kvbackup::Log("Button View Log clicked in savePanel");
    const QString base = GetGUICenter() ? GetGUICenter()->GetUserPath() : QString();
    // The user path is joined as it is, so it has to end with a separator.
    const QString folder = base + QStringLiteral("Activity Logs/")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy/yyyy-MM/"));
    // Makes sure that the folder is there before it is opened, as nothing may have been logged yet
    // this month.
    ForcePrivateDirectory(folder);
    GetLinkOpener()->Open(folder);
}

void C_KVBackupSavePanel::ShowSavedFilesClicked()
{
    kvbackup::Log("Button Show Saved Files clicked in savePanel");
    if (m_behavior)
        m_behavior->ShowSavedFilesDialog(GUI());
}

void C_KVBackupSavePanel::BuyMoreClicked()
{
    // The address comes from the text table under this key, so it can change without touching the
    // code.
    GetLinkOpener()->Open(kvbackup::Text(QStringLiteral("GETMORE_LINK")));
}

void C_KVBackupSavePanel::ShowStatusWithMaskedCategories(bool show)
{
    // Init creates the whole group together, so the bar's pointer stands for the others too.
    if (!m_spaceBar)
        return;
    for (QWidget* widget : { static_cast<QWidget*>(m_spaceBar), static_cast<QWidget*>(m_totalCaption),
             static_cast<QWidget*>(m_totalValue), static_cast<QWidget*>(m_freeCaption),
             static_cast<QWidget*>(m_freeValue), static_cast<QWidget*>(m_getMore) })
        widget->setVisible(show);
}

// Each update also makes the group visible, so no separate call to show it is needed.
void C_KVBackupSavePanel::UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free)
{
    if (!m_spaceBar)
        return;
    ShowStatusWithMaskedCategories(true);
    m_getMore->raise();
    // The percentage loses its decimals and is held between 0 and 100: 42.9 gives 42, and 130
    // gives 100.
    m_spaceBar->SetValue(0, quint64(qBound(0, int(usedPercent), 100)));
    m_totalValue->setText(SizeToString(quota, KVSIZE_DIGIT_3));
    m_freeValue->setText(SizeToString(free, KVSIZE_DIGIT_3));
}

void C_KVBackupSavePanel::AddLogLineToFile(st_BackupSaveQueueElt* entry)
{
    if (!entry)
        return;
    // Seconds from the entry's date to now. If the clock was set back meanwhile the difference is
    // negative, and 0 is logged.
    const qint64 seconds = qMax<qint64>(0, entry->date.secsTo(QDateTime::currentDateTime()));
    AddLogLineToFile(
        C_KVActivityLog::ItemLine(entry->date, m_stateTexts.value(entry->state), seconds, entry->size, entry->name),
        true);
}

// Both the item lines and the start and end lines pass through here. Without a GUI centre there is
// no user path and nothing is written.
void C_KVBackupSavePanel::AddLogLineToFile(const QString& text, bool clearFirst)
{
    // A line that cannot be written is lost; the next one tries the folder again.
    if (C_KVGUICenter* centre = GetGUICenter())
        C_KVActivityLog::AppendToBackupLog(centre->GetUserPath(), QDateTime::currentDateTime(), text);
    // The mark is cleared whether or not the line reached the file.
    if (clearFirst)
        m_firstLine = false;
}

// A second call in a row writes nothing, so a start line is not repeated while no other line has
// followed it.
void C_KVBackupSavePanel::AddFirstLogLine()
{
    if (m_firstLine)
        return;
    m_firstLine = true;
    // Passes false, since clearing the mark here would undo the line above and let the next call
    // write a second start line.
    AddLogLineToFile(C_KVActivityLog::BackupStartLine(QDateTime::currentDateTime()), false);
}

// Clears the mark as well, so the next backup gets its own start line even if this one logged no
// item.
void C_KVBackupSavePanel::AddLastLogLine(bool cancelled)
{
    AddLogLineToFile(C_KVActivityLog::BackupEndLine(QDateTime::currentDateTime(), cancelled), true);
}
