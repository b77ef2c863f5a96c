// The Configuration behaviour's engine side: every value lives in the settings store; each request
// writes and saves it, applies what takes effect at once (upload cap, proxy, login item, overlay
// command, state log) and answers. The proxy's connection checks, and the storing of a proxy that
// passed them, run off the caller's thread; the answer comes back on the behaviour's thread.
#pragma once

#include "behavior/C_KVBehaviorConf.h"
#include "behavior/C_KVBehaviorWorkers.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorConf : public C_KVBehaviorConf, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorConf();
    ~C_KVPrivateBehaviorConf() override;

    void SetConf_AutoStart(bool on) override;
    void SetConf_Speed(bool normal) override;
    void SetConf_Bandwith(int upload, int download) override;
    void SetConf_Purge(int days) override;
    void SetConf_Versionning(bool enabled, int versions) override;
    void SetConf_VersionningExtension(QStringList extensions) override;
    void SetConf_Proxy(bool enabled, QString address, QString port, QString login, QString password) override;
    void SetConf_Reporting(bool on) override;
    void SetConf_Save(bool hidden, bool system) override;
    void SetConf_StartBackupTime(QDateTime time) override;
    void SetConf_ExcludeTime(int day, bool excluded, QTime from, QTime to) override;
    void SetConf_Restore(bool toOrigin, QString path, e_KVRestoreOverwriteType mode, bool mailToOrigin) override;
    void SetConf_UploadInConnexionType(e_KVNetworkType type, bool allowed) override;
    void SetConf_IconOverlayDisplay(bool show) override;
    void AskConf() override;
    void SetConf_ToDefault() override;
    void AskConf_DefaultAutoStart() override;
    void AskConf_DefaultSpeed() override;
    void AskConf_DefaultBandwith() override;
    void AskConf_DefaultPurge() override;
    void AskConf_DefaultVersionning() override;
    void AskConf_DefaultProxy() override;
    void AskConf_DefaultReporting() override;
    void AskConf_DefaultSave() override;
    void AskConf_DefaultExcludeTime() override;
    void AskConf_DefaultRestore() override;
    void AskConf_DefaultUploadInConnexionType() override;
    void AskConf_DefaultIconOverlayDisplay() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    virtual void CheckSSOConf();
    void UIConnected();

    // "0" or "" none; "hh:mm-hh:mm" a range; anything else none.
    static void DecodeExcludeTime(const QString& text, bool& excluded, QTime& from, QTime& to);

private:
    struct s_Proxy {
        bool enabled = false;
        QString address, port, login, password;
    };
    static s_Proxy StoredProxy();
    // The proxy already on with these very values.
    static bool SameAsStored(const s_Proxy& stored, const s_Proxy& wanted);
    // Stores, saves and applies a proxy that passed its check.
    static void StoreProxy(const s_Proxy& wanted);
    // The answers once the checks ended, on the behaviour's thread.
    void EndProxy(e_KVProxyError result, const s_Proxy& stored, const s_Proxy& wanted);
    int VersionsDefault() const;
    void EmitPurgeFromStore();

    C_KVBehaviorWorkers m_workers;
};
