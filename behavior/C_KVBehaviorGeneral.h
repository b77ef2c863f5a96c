// The interface's view of the engine's general state: how it started, connectivity and connection
// type, software updates, share links and notifications; and its two requests, the translated texts
// the engine needs and the account's web page.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>
#include <QStringList>

class C_KVBehaviorGeneral : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorGeneral() = default;

public slots:
    virtual void LogOnWeb() = 0;
    virtual void SetTranslation(s_KVTranslation texts) = 0;

signals:
    void UpdateStart();
    void UpdateEnd(bool ok);
    void NetworkStatusChanged(e_KVNetworkStatus status);
    void NetworkTypeChanged(e_KVNetworkType type);
    void Start(e_KVStart result);
    void ShareCreated(bool par_ok, QString par_url, QStringList par_filesName);
    void GUINotify(e_KVGUINotify code);
};
