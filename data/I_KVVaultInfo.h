// A vault configuration: what kind of vault an identifier stands for (its type number) and where
// that vault is rooted. Travels in commands as its text and identifies the vault in the registry.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <QString>

class I_KVVaultInfo : public I_KVSerialize
{
public:
    ~I_KVVaultInfo() override = default;

    // The prefix under which the vault's records lie.
    virtual QString GetRoot() const = 0;
    // The text that identifies the configuration in the vault registry.
    virtual QString ToDisk() const = 0;
    virtual bool FromDisk(QString& text) = 0;
};
