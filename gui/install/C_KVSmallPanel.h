// The backup-set tile of the install wizards: one set of the account on a 520 x 80 card (name, file
// count and size, last use) with its Restore and X (erase) buttons.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/widgets/C_KVPanel.h"

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;

// An owner with several tiles has to number them through SetIndex: the index starts at 0, so tiles
// left unnumbered all give the same Index(). Both signals carry an int index, while the button
// slots take no argument.
class C_KVSmallPanel : public C_KVPanel
{
    Q_OBJECT
public:
    // Both sizes are compile-time constants, so a layout can be worked out before a tile exists.
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 80;

    explicit C_KVSmallPanel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~C_KVSmallPanel() override;

    bool Init(C_KVBackupGUI* gui);
    bool Shut() override;
    void SetName(const QString& name, const QString& computer);
    void SetFilesAndSize(int count, quint64 size);
    void SetInfos(const s_KVBackupInfo& info);
    void SetDates(const QString& date);
    // Only stores the number. Nothing is emitted or redrawn, so it can be renumbered freely when a
    // list changes.
    void SetIndex(int index) { m_index = index; }
    int Index() const { return m_index; }
    void SetButtonEnabled(bool enabled);
    void SetButtonsVisible(bool visible);

    // Reads the stored string, not the text of the label.
    QString Name() const { return m_name; }
    // The accessors return the tile's own pointers as they stand. These are null by default, so
    // they are only useful once the tile's parts have been built.
    C_KVLabel* NameLabel() const { return m_nameLabel; }
    C_KVLabel* ComputerLabel() const { return m_computerLabel; }
    C_KVLabel* FilesLabel() const { return m_filesLabel; }
    C_KVLabel* LastUseLabel() const { return m_lastUseLabel; }
    C_KVButton* RestoreButton() const { return m_restore; }
    C_KVButton* DeleteButton() const { return m_delete; }

signals:
    void ButtonClickedSignal(int index);
    void DelButtonClickedSignal(int index);

public slots:
    void ButtonClicked();
    void DelButtonClicked();

private:
    C_KVBackupGUI* m_gui = nullptr;
    int m_index = 0;
    int m_margin = 10;
    QString m_name;
    QString m_filesAndSize;
    QString m_lastUse;
    C_KVLabel* m_frame = nullptr;
    C_KVLabel* m_background = nullptr;
    C_KVLabel* m_icon = nullptr;
    C_KVLabel* m_nameLabel = nullptr;
    C_KVLabel* m_computerLabel = nullptr;
    C_KVLabel* m_filesLabel = nullptr;
    C_KVLabel* m_lastUseLabel = nullptr;
    C_KVButton* m_restore = nullptr;
    C_KVButton* m_delete = nullptr;
};
