// The Backup tab: under a header, the category tiles or the upload log; in the left column the
// connection state, the set's totals, the Cleanup and "Show saved files" buttons, a mini log of the
// upload around the current one, the pending line and, when the main panel asks, the space bar.
#pragma once

#include "gui/backup/C_KVBackupSaveQueueElt.h"
#include "gui/backup/C_KVBackupSaveRestoPanel.h"
#include "gui/backup/I_KVBackupTileHost.h"
#include "gui/widgets/C_KVFont.h"

#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QVector>

class C_KVBackupEltPanel;
class C_KVBackupSavePanelBehavior;
class C_KVButton;
class C_KVLabel;
class C_KVLinkLabel;
class C_KVProgressBar;
class QProgressBar;
class QTableWidget;

class C_KVBackupSavePanel : public C_KVBackupSaveRestoPanel, public I_KVBackupTileHost
{
    Q_OBJECT
public:
    C_KVBackupSavePanel();
    ~C_KVBackupSavePanel() override;

    bool Init(C_KVBackupGUI* gui) override;
    bool Shut() override;
    void LoadPanelConfig() override { }
    void SavePanelConfig() { }

    void SetGlobalNumberAndSize(unsigned long count, quint64 size);
    void ResetNumberAndSize();
    void SetCurrentProgressBar(quint64 done, quint64 total);
    void SetShowSavedFilesEnabled(bool enabled);
    void SetNoRemainingFiles();
    // A tile's settings changed: a backup now.
    void ActivateBackupTimer() override;
    // Only the Restore tab has a restore button and restore settings.
    void EnableRestoreButton() override { }
    void InitRestoConfig() override { }
    // The tile of a category; null for a category without a tile.
    C_KVBackupEltPanel* GetSaveEltPanel(e_KVBackupCategory category) const;
    // The tiles from top to bottom, in the base's tile order.
    const QVector<C_KVBackupEltPanel*>& Tiles() const { return m_tiles; }

    // Redraws both logs from the whole queue; first is the entry that has just started, or -1.
    void LogGuiRefresh(int first, QList<st_BackupSaveQueueElt*>* queue);
    void LogGuiAddRow(st_BackupSaveQueueElt* entry);
    void LogGuiUpdateRow(int row, st_BackupSaveQueueElt* entry);
    void LogGuiRemoveLastRows(int count);
    void SetMiniLogRow(int row, st_BackupSaveQueueElt* entry);
    void ClearMiniLogRow(int row);
    void DecrementLogGuiPointer(int count);

    void ShowStatusWithMaskedCategories(bool show) override;
    void UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free) override;

    // The backup activity log, one file a day: a finished upload's line, dated from its start.
    void AddLogLineToFile(st_BackupSaveQueueElt* entry);
    // Appends the text as it stands to today's file; clearFirst clears the start-line mark.
    void AddLogLineToFile(const QString& text, bool clearFirst);
    // The start line, once until another line is written; the end line.
    void AddFirstLogLine();
    void AddLastLogLine(bool cancelled);

    // What the tile of a category shows: its count and size (bookmarks counted with other files).
    QPair<quint32, quint64> TileFigures(e_KVBackupCategory category) const { return m_tileFigures.value(category); }
    bool IsTilesMode() const { return m_tilesMode; }
    int LogWindowStart() const { return m_logStart; }
    int LogProgressRow() const { return m_logProgressRow; }
    int MiniWindowStart() const { return m_miniStart; }
    int MiniProgressRow() const { return m_miniProgressRow; }
    QString RemainingText() const { return m_remainingText; }
    QStringList StateTexts() const { return m_stateTexts; }
    QTableWidget* LogTable() const { return m_logTable; }
    QTableWidget* MiniLog() const { return m_miniLog; }
    QProgressBar* LogBar() const { return m_logBar; }
    QProgressBar* MiniBar() const { return m_miniBar; }
    C_KVLabel* Title() const { return m_title; }
    C_KVLabel* CountLabel() const { return m_count; }
    C_KVLabel* SizeLabel() const { return m_size; }
    C_KVLabel* RemainingLabel() const { return m_remaining; }
    C_KVButton* ShowLogButton() const { return m_showLog; }
    C_KVButton* ShowSavedFilesButton() const { return m_showSaved; }
    C_KVButton* GetMoreButton() const { return m_getMore; }
    C_KVLinkLabel* ViewLogsLink() const { return m_viewLogs; }
    C_KVProgressBar* SpaceBar() const { return m_spaceBar; }
    C_KVLabel* TotalValue() const { return m_totalValue; }
    C_KVLabel* FreeValue() const { return m_freeValue; }
    C_KVPanel* TilesPanel() const { return m_tilesPanel; }
    C_KVPanel* LogPanel() const { return m_logPanel; }

public slots:
    void Update_BackupInfo(const s_KVBackupInfo& info);
    void SetNumberAndSize(e_KVBackupCategory category, ulong64 size, ulong32 count);
    void LogGuiScrollBarSliderPressed(int action);
    void ShowLogClicked();
    void HeaderButtonShowLogClicked();
    void ShowSavedFilesClicked();
    void BuyMoreClicked();

private:
    C_KVBackupSavePanelBehavior* Controller() const;
    void SetTitles();
    void WriteRowCells(int row, const st_BackupSaveQueueElt& entry);
    // The skin's fonts of the log's rows, looked up once a refresh rather than once a row.
    struct s_RowFonts {
        bool known = false;
        C_KVFont current;
        C_KVFont done;
        C_KVFont queued;
        C_KVFont normal;
    };
    const s_RowFonts& RowFonts();
    QProgressBar* NewBar(const QString& text) const;
    QString MiniName(const st_BackupSaveQueueElt& entry) const;

    bool m_tilesMode = true;
    bool m_autoScroll = true;
    int m_logStart = 0;
    int m_logProgressRow = -1;
    int m_miniStart = 0;
    int m_miniProgressRow = -1;
    int m_pendingCount = 0;
    quint64 m_pendingSize = 0;
    QString m_remainingText;
    s_RowFonts m_rowFonts;
    QStringList m_stateTexts;
    QList<QPixmap> m_stateIcons;
    s_KVBackupInfo m_info;
    // The start line was written and no line since.
    bool m_firstLine = false;
    QHash<e_KVBackupCategory, QPair<quint32, quint64>> m_tileFigures;
    QHash<e_KVBackupCategory, QPair<quint32, quint64>> m_categoryFigures;

    C_KVLabel* m_header = nullptr;
    C_KVLabel* m_title = nullptr;
    C_KVLabel* m_description = nullptr;
    C_KVLinkLabel* m_viewLogs = nullptr;
    C_KVButton* m_showLog = nullptr;
    C_KVLabel* m_tilesBackground = nullptr;
    C_KVPanel* m_tilesPanel = nullptr;
    QVector<C_KVBackupEltPanel*> m_tiles;
    C_KVPanel* m_logPanel = nullptr;
    QTableWidget* m_logTable = nullptr;
    QProgressBar* m_logBar = nullptr;
    C_KVLabel* m_tabTitle = nullptr;
    C_KVLabel* m_count = nullptr;
    C_KVLabel* m_size = nullptr;
    C_KVButton* m_showSaved = nullptr;
    C_KVLabel* m_logSection = nullptr;
    QTableWidget* m_miniLog = nullptr;
    QProgressBar* m_miniBar = nullptr;
    C_KVLabel* m_remaining = nullptr;
    C_KVProgressBar* m_spaceBar = nullptr;
    C_KVLabel* m_totalCaption = nullptr;
    C_KVLabel* m_totalValue = nullptr;
    C_KVLabel* m_freeCaption = nullptr;
    C_KVLabel* m_freeValue = nullptr;
    C_KVButton* m_getMore = nullptr;
};
