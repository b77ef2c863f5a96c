// The processor and upload-speed choice shared by the Settings tab, the wizards and the account options:
// a full-speed box with a list of upload limits, or (without the bandwidth option) two radios. Each
// change is applied at once through the Conf behaviour, and every instance shows what it reports.
#pragma once

#include "gui/widgets/C_KVFont.h"

#include <QWidget>

class C_KVBackupGUI;
class C_KVCheckBox;
class C_KVComboBox;
class C_KVLabel;
class QRadioButton;

class C_KVConfPanelCPUBandwidth : public QWidget
{
    Q_OBJECT
public:
    explicit C_KVConfPanelCPUBandwidth(QWidget* parent);

    // Builds the form once, at the offsets inside the widget; false when a connection failed.
    bool Init(C_KVBackupGUI* gui, int x, int y, int gap);
    void UpdateByConf();
    void SetFont(const C_KVFont& font);
    // The limit of the list's entry in KB/s; 0 (unlimited) without the list.
    int GetBandWithValue() const;
    bool GetNormalSpeed() const;
    // The limit in KB/s of an entry of the list; 0 for an index outside it.
    static int LimitOfIndex(int index);
    static constexpr int kEntries = 16;

    C_KVCheckBox* FullSpeedBox() const { return m_fullSpeed; }
    C_KVComboBox* LimitList() const { return m_limits; }
    QRadioButton* OptimisedRadio() const { return m_optimisedRadio; }
    QRadioButton* FullSpeedRadio() const { return m_fullRadio; }

public slots:
    void cpuChanged(int state);
    void bandwithChanged(int index);
    void normal_speedRadioClicked();
    void FullSpeedRadioClicked();
    void ConfUpdate_Speed(bool normal);
    void ConfUpdate_Bandwith(int upload, int download);

private:
    void BuildList(int x, int y);
    void BuildRadios(int x, int y);

    C_KVCheckBox* m_fullSpeed = nullptr;
    C_KVLabel* m_limitLabel = nullptr;
    C_KVComboBox* m_limits = nullptr;
    QRadioButton* m_optimisedRadio = nullptr;
    QRadioButton* m_fullRadio = nullptr;
};
