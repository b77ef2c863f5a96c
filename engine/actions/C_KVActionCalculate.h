// The statistics action: counts what the service holds for every automatic selection (the scanner
// bound to the remote side) and reports the figures per category, once until the setting
// "CalculateDone" is cleared; on request it moves into the service's trash the remote items whose
// local counterpart is gone.
#pragma once

#include "core/command/C_KVAction.h"

#include <QMutex>
#include <QString>

#include <cstdint>
#include <memory>

class C_KVCommand;
class C_KVDataInfoScan;
class C_KVMultiSelection;

class C_KVActionCalculate : public C_KVAction
{
public:
    C_KVActionCalculate();
    ~C_KVActionCalculate() override;

    void Cancel_old(unsigned char code) override;
    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    // Registers for nothing: any command is taken and ignored.
    bool ReceiveCommand(I_KVCommand* command) override;

    // Records per removal request pair, at most.
    static constexpr int kBatch = 200;

protected:
    void Action() override;

private:
    void calculate_start();
    // Removes the records of one container text, batch by batch, never mixing vaults in a batch.
    void REQ_TRASH(const QString& containerText);
    // The reply's overall result; 1 when the request holds no record, cannot be sent or gets no reply.
    uint16_t send_TRASH_cmd(C_KVCommand& request);
    // Whether orphans may be collected at all: the backup side must be known and not empty.
    bool OrphansAllowed() const;
    void SendOnSwitch(C_KVCommand& command);

    QMutex m_scanMutex;
    std::unique_ptr<C_KVDataInfoScan> m_scan;
    std::shared_ptr<C_KVMultiSelection> m_remote;
};
