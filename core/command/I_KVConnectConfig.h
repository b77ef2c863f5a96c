// How a link is set up: its kind and whom it hands what arrives.
#pragma once

class I_KVConnectReceive;

// Kinds of link.
enum e_KVConnectType : int {
    KVCONNECT_TYPE_MEMORY = 4,
};

class I_KVConnectConfig
{
public:
    virtual int GetType() const = 0;
    // Not owned.
    virtual I_KVConnectReceive* GetConnectReceive() const = 0;
    virtual ~I_KVConnectConfig() = default;
};
