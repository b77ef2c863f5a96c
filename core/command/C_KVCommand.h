// The command of the in-process bus: one contiguous buffer (33-byte big-endian header, then typed
// parameters), so that it can be copied, queued and sent to another process as plain bytes.
#pragma once

#include "foundation/I_KVCommand.h"

#include <memory>
#include <vector>

class C_KVCommand : public I_KVCommand
{
public:
    static constexpr uint32_t kHeaderSize = 33;
    static constexpr uint32_t kInitialCapacity = 512;

    enum e_KVParamType : unsigned char {
        KVPARAM_INT16 = 1,
        KVPARAM_UINT16 = 2,
        KVPARAM_INT32 = 3,
        KVPARAM_UINT32 = 4,
        KVPARAM_INT64 = 5,
        KVPARAM_UINT64 = 6,
        KVPARAM_BOOL = 7,
        KVPARAM_TEXT = 8,
        KVPARAM_BYTES = 9,
        KVPARAM_DOUBLE = 10,
    };

    // Without a buffer: only Init may be called on it.
    C_KVCommand();
    explicit C_KVCommand(uint32_t id);
    // A refused buffer leaves a command with identifier 0 and no parameters.
    C_KVCommand(const unsigned char* bytes, uint32_t length);
    C_KVCommand(const C_KVCommand& other);
    C_KVCommand& operator=(const C_KVCommand& other);
    ~C_KVCommand() override;

    // A new command owned by the caller: the maker the core layer installs for KVNewCommand.
    static I_KVCommand* Make(uint32_t id);

    bool Init(const unsigned char* bytes, uint32_t length) override;
    bool Init(uint32_t id) override;

    uint32_t GetCommandID() const override { return m_commandID; }
    void SetCancel(unsigned char code) override;
    void ChangeCommandID(uint32_t id) override;
    void SetNormal() override;
    bool IsCancel() const override;
    unsigned char GetCodeCancel() const override;
    unsigned char* GetBuffer() override { return m_buffer.get(); }
    const unsigned char* GetBuffer() const { return m_buffer.get(); }
    uint32_t GetBufferSize() const override { return m_size; }
    uint32_t GetCapacity() const { return m_capacity; }

    uint64_t GetReceiverID() const override { return m_receiverID; }
    void SetReceiverID(uint64_t id) override;
    uint64_t GetConnectID() const override { return m_connectID; }
    void SetConnectID(uint64_t id) override;
    uint64_t GetTransactionID() const override { return m_transactionID; }
    void SetTransactionID(uint64_t id) override;

    void AddParam(uint32_t value) override;
    void AddParam(uint64_t value) override;
    void AddParam(uint16_t value) override;
    void AddParam(int16_t value) override;
    void AddParam(int32_t value) override;
    void AddParam(int64_t value) override;
    void AddParam(double value) override;
    void AddParam(bool value) override;
    void AddParam(const QString& value) override;
    void AddParam(const char* value) override;
    void AddParam(char* value) override;
    void AddParam(const unsigned char* bytes, uint32_t length) override;
    void AddParam(const I_KVSerialize* object) override;

    uint32_t GetNbParam() const override { return m_nbParam; }
    // Type byte of a parameter, 0 when there is no such parameter.
    unsigned char GetParamType(unsigned int index) const;
    // Recorded value size of a parameter (a text counts its zero byte), 0 when there is none.
    uint32_t GetParamSize(unsigned int index) const;

    bool GetParam(unsigned int index, uint32_t* value) const override;
    bool GetParam(unsigned int index, int32_t* value) const override;
    bool GetParam(unsigned int index, uint64_t* value) const override;
    bool GetParam(unsigned int index, int64_t* value) const override;
    bool GetParam(unsigned int index, double* value) const override;
    bool GetParam(unsigned int index, uint16_t* value) const override;
    bool GetParam(unsigned int index, int16_t* value) const override;
    bool GetParam(unsigned int index, bool* value) const override;
    bool GetParam(unsigned int index, QString* value) const override;
    bool GetParam(unsigned int index, char** value) const override;
    bool GetParam(unsigned int index, unsigned char** bytes, uint32_t* length) const override;
    bool GetParam(unsigned int index, I_KVSerialize** object) const override;

    bool IsSame(const I_KVCommand* other) const override;
    QString ToString() const override;

private:
    // Room for `needed` more bytes; false when the command would outgrow 32-bit sizes.
    bool Reserve(uint32_t needed);
    void WriteHeaderField(uint32_t offset, uint64_t value, int bytes);
    void AppendFixed(unsigned char type, uint64_t bits, int bytes);
    void AppendText(const char* text, uint32_t length);
    void Record(unsigned char type, uint32_t offset, uint32_t size);
    void IndexParameters();
    // Value bytes of a parameter when it has the given type and at least `size` bytes recorded.
    const unsigned char* Value(unsigned int index, unsigned char type, uint32_t size) const;

    std::unique_ptr<unsigned char[]> m_buffer;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    uint32_t m_nbParam = 0;
    // One entry per parameter, in buffer order.
    struct s_Param {
        uint32_t offset;
        uint32_t size;
        unsigned char type;
    };
    std::vector<s_Param> m_params;
    uint32_t m_commandID = 0;
    uint64_t m_receiverID = 0;
    uint64_t m_connectID = 0;
    uint64_t m_transactionID = 0;
};
