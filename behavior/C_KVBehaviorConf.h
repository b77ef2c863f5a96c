// The interface's side of the user's settings: each setting written with its checks and applied, the
// whole set read back, the product defaults, and the changes the service's copy brought.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTime>

// No slot returns a value, so a caller connects to the signals before it writes or asks. Only the
// versioning and proxy updates carry a result code; the other signals have no field to report a
// refusal.
class C_KVBehaviorConf : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorConf() = default;

public slots:
    virtual void SetConf_AutoStart(bool on) = 0;
    virtual void SetConf_Speed(bool normal) = 0;
    virtual void SetConf_Bandwith(int upload, int download) = 0;
    // Negative for off.
    virtual void SetConf_Purge(int days) = 0;
    virtual void SetConf_Versionning(bool enabled, int versions) = 0;
    virtual void SetConf_VersionningExtension(QStringList extensions) = 0;
    // The port travels as text, so text that is not a number can get this far; ConfUpdate_Proxy
    // has a result to tell the outcome.
    virtual void SetConf_Proxy(bool enabled, QString address, QString port, QString login, QString password) = 0;
    virtual void SetConf_Reporting(bool on) = 0;
    virtual void SetConf_Save(bool hidden, bool system) = 0;
    virtual void SetConf_StartBackupTime(QDateTime time) = 0;
    // Weekday 1 (Monday) to 7.
    virtual void SetConf_ExcludeTime(int day, bool excluded, QTime from, QTime to) = 0;
    virtual void SetConf_Restore(bool toOrigin, QString path, e_KVRestoreOverwriteType mode, bool mailToOrigin) = 0;
    // One call speaks of one connection type, so allowing two types takes two calls.
    virtual void SetConf_UploadInConnexionType(e_KVNetworkType type, bool allowed) = 0;
    virtual void SetConf_IconOverlayDisplay(bool show) = 0;
    virtual void AskConf() = 0;
    virtual void SetConf_ToDefault() = 0;
    // The requests for defaults have no answer signal of their own in this class. The signals with
    // matching fields are the ConfUpdate_ ones, and nothing in them marks a value as a default
    // rather than the stored setting.
    virtual void AskConf_DefaultAutoStart() = 0;
    virtual void AskConf_DefaultSpeed() = 0;
    virtual void AskConf_DefaultBandwith() = 0;
    virtual void AskConf_DefaultPurge() = 0;
    virtual void AskConf_DefaultVersionning() = 0;
    virtual void AskConf_DefaultProxy() = 0;
    virtual void AskConf_DefaultReporting() = 0;
    virtual void AskConf_DefaultSave() = 0;
    virtual void AskConf_DefaultExcludeTime() = 0;
    virtual void AskConf_DefaultRestore() = 0;
    virtual void AskConf_DefaultUploadInConnexionType() = 0;
    virtual void AskConf_DefaultIconOverlayDisplay() = 0;

signals:
    void ConfUpdate_AutoStart(bool on);
    void ConfUpdate_Speed(bool normal);
    void ConfUpdate_Bandwith(int upload, int download);
    // Negative: purge off.
    void ConfUpdate_Purge(int days);
    void ConfUpdate_Versionning(e_KVVersionningError result, bool enabled, int versions);
    void ConfUpdate_VersionningExtension(QStringList extensions);
    void ConfUpdate_Proxy(
        e_KVProxyError result, bool enabled, QString address, QString port, QString login, QString password);
    void ConfUpdate_Save(bool hidden, bool system);
    void ConfUpdate_Reporting(bool on);
    void ConfUpdate_StartBackupTime(QDateTime time);
    void ConfUpdate_ExcludeTime(int day, bool excluded, QTime from, QTime to);
    // The default argument lets a slot without the mail flag connect by the shorter signature too;
    // SetConf_Restore has no such default and needs all four values.
    void ConfUpdate_Restore(bool toOrigin, QString path, e_KVRestoreOverwriteType mode, bool mailToOrigin = false);
    void ConfUpdate_UploadInConnexionType(e_KVNetworkType type, bool allowed);
    void ConfUpdate_IconOverlayDisplay(bool show);
    // Goes one way only: no slot of this class writes or asks for these values.
    void ConfUpdate_SSO(s_KVSSO_Conf conf);
};
