// The numbered binary message of the command bus. Declared here so that the lowest layer (file
// tools reporting progress) can build and hand over commands; C_KVCommand in core/command is the
// only implementation, and the core's install call makes it the maker (foundation/KVCoreParts.h).
#pragma once

#include <QString>
#include <cstdint>

class I_KVSerialize;

class I_KVCommand
{
public:
    virtual bool Init(const unsigned char* bytes, uint32_t length) = 0;
    virtual bool Init(uint32_t id) = 0;
    virtual ~I_KVCommand() = default;

    virtual uint32_t GetCommandID() const = 0;
    virtual void SetCancel(unsigned char code) = 0;
    virtual void ChangeCommandID(uint32_t id) = 0;
    virtual void SetNormal() = 0;
    virtual bool IsCancel() const = 0;
    virtual unsigned char GetCodeCancel() const = 0;
    virtual unsigned char* GetBuffer() = 0;
    virtual uint32_t GetBufferSize() const = 0;

    virtual uint64_t GetReceiverID() const = 0;
    virtual void SetReceiverID(uint64_t id) = 0;
    virtual uint64_t GetConnectID() const = 0;
    virtual void SetConnectID(uint64_t id) = 0;
    virtual uint64_t GetTransactionID() const = 0;
    virtual void SetTransactionID(uint64_t id) = 0;

    virtual void AddParam(uint32_t value) = 0;
    virtual void AddParam(uint64_t value) = 0;
    virtual void AddParam(uint16_t value) = 0;
    virtual void AddParam(int16_t value) = 0;
    virtual void AddParam(int32_t value) = 0;
    virtual void AddParam(int64_t value) = 0;
    virtual void AddParam(double value) = 0;
    virtual void AddParam(bool value) = 0;
    virtual void AddParam(const QString& value) = 0;
    virtual void AddParam(const char* value) = 0;
    virtual void AddParam(char* value) = 0;
    virtual void AddParam(const unsigned char* bytes, uint32_t length) = 0;
    virtual void AddParam(const I_KVSerialize* object) = 0;

    virtual uint32_t GetNbParam() const = 0;

    virtual bool GetParam(unsigned int index, uint32_t* value) const = 0;
    virtual bool GetParam(unsigned int index, int32_t* value) const = 0;
    virtual bool GetParam(unsigned int index, uint64_t* value) const = 0;
    virtual bool GetParam(unsigned int index, int64_t* value) const = 0;
    virtual bool GetParam(unsigned int index, double* value) const = 0;
    virtual bool GetParam(unsigned int index, uint16_t* value) const = 0;
    virtual bool GetParam(unsigned int index, int16_t* value) const = 0;
    virtual bool GetParam(unsigned int index, bool* value) const = 0;
    virtual bool GetParam(unsigned int index, QString* value) const = 0;
    // New char array owned by the caller (delete[]).
    virtual bool GetParam(unsigned int index, char** value) const = 0;
    // New byte array owned by the caller (delete[]).
    virtual bool GetParam(unsigned int index, unsigned char** bytes, uint32_t* length) const = 0;
    // Object rebuilt through the object factory, owned by the caller.
    virtual bool GetParam(unsigned int index, I_KVSerialize** object) const = 0;

    virtual bool IsSame(const I_KVCommand* other) const = 0;
    virtual QString ToString() const = 0;
};

// A receiver's identity on the bus is its address in the process.
template <typename T> inline uint64_t KVIdentity(const T* object)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
}

using KVCommandMaker = I_KVCommand* (*)(uint32_t id);
// A new command with that identifier, owned by the caller; null, with an error line, while the core
// layer is not installed.
I_KVCommand* KVNewCommand(uint32_t id);
