// The start-up action: brings the engine from configured to signed in and scheduled. It decides
// whether the install wizard must run, signs in with a growing back-off while the network or the
// service is unavailable, runs the settings migration, stores the login record, reloads the settings,
// asks for the backup set's figures, and hands over to the backup cycle (a resumed restore or the
// space calculation).
#pragma once

#include "core/command/C_KVAction.h"

#include <memory>

class C_KVDataLoginInfo;

class C_KVActionBackupInit : public C_KVAction
{
public:
    // The modes, as character codes, and who sends them.
    enum e_Mode : uint32_t {
        // The scheduler, without parameters: install test, sign-in, backup-set figures.
        KVINIT_START = 44,
        // The user chose a backup set.
        KVINIT_SET_CHOSEN = 45,
        // The set was chosen read-only or had just been updated.
        KVINIT_SET_UPDATED = 46,
        // The login behaviour signed in.
        KVINIT_SIGNED_IN = 47,
        // The updater: no sign-in, only the figures.
        KVINIT_FOR_UPDATE = 48,
    };

    C_KVActionBackupInit();
    ~C_KVActionBackupInit() override;

    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    bool ReceiveCommand(I_KVCommand* command) override;

    // True when the install wizard must run; CMD_TOOL_MUST_INSTALL has then been sent.
    bool MustInstall();

    // The waits of the sign-in back-off, in seconds of connected time: 1, 3, 7, ... up to 1023.
    static constexpr unsigned kLongestWait = 1024;

    // A resumed restore read from "RestoreStarted": policy, to-origin flag, alternative folder.
    struct s_Restore {
        uint16_t policy = 0;
        bool toOrigin = false;
        QString folder;
    };
    // False for an empty or malformed value.
    static bool ParseRestoreStarted(const QString& value, s_Restore& restore);

protected:
    void Action() override;
    // One second of the sign-in's passes; a test puts its own clock behind it.
    virtual void SleepOneSecond();
    // Between two reset-cache requests.
    virtual void SleepBetweenResets();

    uint32_t m_mode = KVINIT_START;

private:
    enum e_SignIn { KVSIGNIN_OK, KVSIGNIN_FAILED, KVSIGNIN_ENDED };

    bool TakeCommand();
    void ResetCaches();
    e_SignIn SignIn();
    // The answer's code, or false when the answer is missing or malformed.
    bool AskLogin(uint16_t& code);
    void NetworkStatus(uint16_t status);
    void SendMustInstall(uint16_t reason);
    void HandOver();

    std::unique_ptr<C_KVDataLoginInfo> m_login;
};
