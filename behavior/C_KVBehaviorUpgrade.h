// The interface's side of software updates: a newer version found, its download begun and its
// progress; and the request to install a downloaded update now.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorUpgrade : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorUpgrade() = default;

public slots:
    virtual void StartManualUpgrade() = 0;
    virtual void SetVersion(QString version) = 0;

signals:
    void Ret_UpgradeAvailable(bool isNewVersion, QString versionBuild);
    void Ret_UpgradeDownloadStart();
    void Ret_UpgradeDownloadProgress(ulong64 currentSize, ulong64 totalSize);
};
