// The configuration of a memory link (the link toward the icon-overlay companion): its receiver,
// its mode and the name both processes know it by.
#pragma once

#include "core/command/I_KVConnectConfig.h"

#include <QString>

enum e_KVConnectMode : int {
    // The client's side: it connects to the companion's end of the link.
    KVCONNECT_MODE_CLIENT = 1,
};

class C_KVConnectConfigMemory : public I_KVConnectConfig
{
public:
    // The receiver is not owned.
    C_KVConnectConfigMemory(I_KVConnectReceive* receiver, e_KVConnectMode mode, QString name);

    int GetType() const override { return KVCONNECT_TYPE_MEMORY; }
    I_KVConnectReceive* GetConnectReceive() const override { return m_receiver; }
    e_KVConnectMode GetMode() const { return m_mode; }
    QString GetName() const { return m_name; }

private:
    I_KVConnectReceive* m_receiver;
    e_KVConnectMode m_mode;
    QString m_name;
};
