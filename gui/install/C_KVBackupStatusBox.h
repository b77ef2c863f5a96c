// The box in the top right of the Settings tab: the current backup set's size, the space used and the
// space left, and a red low-space warning with a "Get more!" link. A passive view: the tab hands it
// each record and switches the warning; the box itself only ever switches the warning on.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QWidget>

class C_KVBackupGUI;
class C_KVLabel;
class C_KVLink;

class C_KVBackupStatusBox : public QWidget
{
    Q_OBJECT
public:
    C_KVBackupStatusBox(C_KVBackupGUI* gui, QWidget* parent);

    void Update(const s_KVBackupInfo& backup);
    void Warning(bool on);
    // The low-space rule: below 10 GiB a free share under 5 percent, and always under 500 MiB.
    static bool IsLow(quint64 free, quint64 maximum);

    C_KVLabel* SizeValue() const { return m_sizeValue; }
    C_KVLabel* UsedValue() const { return m_usedValue; }
    C_KVLabel* AvailableValue() const { return m_availableValue; }
    C_KVLabel* SizeCaption() const { return m_sizeCaption; }
    C_KVLabel* UsedCaption() const { return m_usedCaption; }
    C_KVLabel* AvailableCaption() const { return m_availableCaption; }
    C_KVLabel* WarningStrip() const { return m_strip; }
    C_KVLabel* WarningText() const { return m_warningText; }
    C_KVLink* GetMoreLink() const { return m_getMore; }

private:
    C_KVBackupGUI* m_gui = nullptr;
    quint64 m_free = 0;
    C_KVLabel* m_background = nullptr;
    C_KVLabel* m_sizeCaption = nullptr;
    C_KVLabel* m_sizeValue = nullptr;
    C_KVLabel* m_usedCaption = nullptr;
    C_KVLabel* m_usedValue = nullptr;
    C_KVLabel* m_availableCaption = nullptr;
    C_KVLabel* m_availableValue = nullptr;
    C_KVLabel* m_strip = nullptr;
    C_KVLabel* m_warningImage = nullptr;
    C_KVLabel* m_warningText = nullptr;
    C_KVLink* m_getMore = nullptr;
};
