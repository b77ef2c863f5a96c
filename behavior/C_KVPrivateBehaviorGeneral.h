// The General behaviour's engine side: turns the start-up, connectivity, update, share and
// notification commands into signals, keeps the last start result, status and type for an interface
// that attaches late, stores the translated texts and opens the account's web page.
#pragma once

#include "behavior/C_KVBehaviorGeneral.h"
#include "foundation/I_KVCommandReceive.h"

#include <atomic>

class C_KVPrivateBehaviorGeneral : public C_KVBehaviorGeneral, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorGeneral();
    ~C_KVPrivateBehaviorGeneral() override;

    void LogOnWeb() override;
    void SetTranslation(s_KVTranslation texts) override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();

    // The start result of a start-up login error's code.
    static e_KVStart StartOfLoginError(uint16_t code);

private:
    void ReportStart(e_KVStart result);
    void OnShare(I_KVCommand* command);

    std::atomic<bool> m_startReported { false };
    std::atomic<int32_t> m_start { KVSTART_OK };
    std::atomic<uint16_t> m_status { 0 };
    std::atomic<uint16_t> m_type { 0 };
};
