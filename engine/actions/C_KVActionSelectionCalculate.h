// The selection sizing action: counts the current selection of one select mode, or of the whole
// backup strategy for mode 0, for the selection panels; the scanner reports the figures per category.
#pragma once

#include "core/command/C_KVAction.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class C_KVBackupStrategy;
class C_KVDataInfoScan;
class C_KVMultiSelection;

class C_KVActionSelectionCalculate : public C_KVAction
{
public:
    C_KVActionSelectionCalculate();
    ~C_KVActionSelectionCalculate() override;

    // Also stops a local-disk listing in progress.
    void Cancel_old(unsigned char code) override;
    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    // Registers for nothing: any command is taken and ignored.
    bool ReceiveCommand(I_KVCommand* command) override;

protected:
    void Action() override;

private:
    void calculate_start();

    QMutex m_scanMutex;
    std::unique_ptr<C_KVDataInfoScan> m_scan;
    std::shared_ptr<C_KVMultiSelection> m_multi;
    std::shared_ptr<C_KVBackupStrategy> m_strategy;
    std::atomic<uint16_t> m_selectMode { 0 };
};
