/*
 * Holds a command as one contiguous byte buffer: a header with identity, cancel byte and four IDs,
 * then typed parameters one after another. The IDs are mirrored in members, and m_params records
 * type, offset and size of each parameter so that readers need not walk the buffer. A command is
 * either built with Init(id) and AddParam or taken from received bytes, which IndexParameters
 * walks once to make the same records. Building and indexing must agree on the layout, above all
 * that a text's size counts its final zero.
 */
#include "core/command/C_KVCommand.h"

#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/I_KVSerialize.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <cstring>
#include <limits>

namespace {
constexpr unsigned long kErrorTag = 2048;

// Byte positions in the header: identity in 0 to 3, the cancel byte at 4, the command ID in 5 to
// 8, then three IDs of eight bytes each, the last ending at byte 32.
constexpr uint32_t kCommandIDOffset = 5;
constexpr uint32_t kReceiverOffset = 9;
constexpr uint32_t kConnectOffset = 17;
constexpr uint32_t kTransactionOffset = 25;
constexpr unsigned char kCancelFlag = 0x80;
// Room for the parameters of an ordinary command in one allocation.
constexpr size_t kUsualParams = 8;

void ReportError(const char* text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QString::fromUtf8(text), KVREPORT_ERROR, kErrorTag);
}

// Writes the lowest bytes of the value, highest first: 0x0102 in four bytes becomes 00 00 01 02.
// Bits above the given width are dropped.
void WriteBigEndian(unsigned char* at, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

uint64_t ReadBigEndian(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

// Value size of the fixed-size types, 0 for the others.
uint32_t FixedSize(unsigned char type)
{
    // The 0 for text, byte blocks and unknown types sends IndexParameters on to its other
    // branches.
    switch (type) {
    case C_KVCommand::KVPARAM_INT16:
    case C_KVCommand::KVPARAM_UINT16:
        return 2;
    case C_KVCommand::KVPARAM_INT32:
    case C_KVCommand::KVPARAM_UINT32:
        return 4;
    case C_KVCommand::KVPARAM_INT64:
    case C_KVCommand::KVPARAM_UINT64:
    case C_KVCommand::KVPARAM_DOUBLE:
        return 8;
    case C_KVCommand::KVPARAM_BOOL:
        return 1;
    default:
        return 0;
    }
}
} // namespace

C_KVCommand::C_KVCommand() = default;

C_KVCommand::C_KVCommand(uint32_t id)
{
    Init(id);
}

C_KVCommand::C_KVCommand(const unsigned char* bytes, uint32_t length)
{
    // The refused bytes stay in the buffer, but ID 0 marks the command as invalid: IsSame answers
    // false, and SetCancel and SetNormal do nothing.
    if (!Init(bytes, length))
        m_commandID = 0;
}

C_KVCommand::C_KVCommand(const C_KVCommand& other)
    : m_capacity(other.m_capacity)
    , m_size(other.m_size)
    , m_nbParam(other.m_nbParam)
    , m_params(other.m_params)
    , m_commandID(other.m_commandID)
    , m_receiverID(other.m_receiverID)
    , m_connectID(other.m_connectID)
    , m_transactionID(other.m_transactionID)
{
    if (other.m_buffer) {
        // The copy gets the same capacity but only the used bytes. The records hold offsets, not
        // pointers, so they fit the new buffer as they are.
        m_buffer.reset(new unsigned char[m_capacity]);
        std::memcpy(m_buffer.get(), other.m_buffer.get(), m_size);
    }
}

C_KVCommand& C_KVCommand::operator=(const C_KVCommand& other)
{
    if (this != &other) {
        // All allocation happens in the copy; if it throws, this command is unchanged. The old
        // buffer is freed along with the copy.
        C_KVCommand copy(other);
        std::swap(m_buffer, copy.m_buffer);
        m_capacity = copy.m_capacity;
        m_size = copy.m_size;
        m_nbParam = copy.m_nbParam;
        m_params.swap(copy.m_params);
        m_commandID = copy.m_commandID;
        m_receiverID = copy.m_receiverID;
        m_connectID = copy.m_connectID;
        m_transactionID = copy.m_transactionID;
    }
    return *this;
}

C_KVCommand::~C_KVCommand() = default;

I_KVCommand* C_KVCommand::Make(uint32_t id)
{
    // Nothing here keeps the pointer; the caller has to delete it.
    return new C_KVCommand(id);
}

// Starts the command afresh with no parameters and no cancel mark. Receiver, connection and
// transaction are taken from the members, so values set earlier carry over into the new header.
bool C_KVCommand::Init(uint32_t id)
{
    m_params.clear();
    m_nbParam = 0;
    m_buffer.reset(new unsigned char[kInitialCapacity]);
    m_capacity = kInitialCapacity;

    unsigned char* buffer = m_buffer.get();
    const C_IDDravonix identity(GetDravonixID());
    std::memcpy(buffer, identity.GetBuffer(), 4);
    buffer[4] = 0;
    m_commandID = id;
    WriteBigEndian(buffer + kCommandIDOffset, id, 4);
    WriteBigEndian(buffer + kReceiverOffset, m_receiverID, 8);
    WriteBigEndian(buffer + kConnectOffset, m_connectID, 8);
    WriteBigEndian(buffer + kTransactionOffset, m_transactionID, 8);
    m_size = kHeaderSize;
    return true;
}

bool C_KVCommand::Init(const unsigned char* bytes, uint32_t length)
{
    // A null pointer counts as an empty buffer, whatever length came with it.
    if (!bytes)
        length = 0;
    m_params.clear();
    m_nbParam = 0;
    m_buffer.reset(length ? new unsigned char[length] : nullptr);
    if (length)
        std::memcpy(m_buffer.get(), bytes, length);
    m_size = length;
    // The capacity is exactly what arrived, so the first parameter added afterwards makes the
    // buffer grow.
    m_capacity = length;

    if (length < kHeaderSize) {
        ReportError("Reception d'un buffer de taille invalide");
        return false;
    }
    const unsigned char* buffer = m_buffer.get();
    if (!C_IDDravonix(buffer).IsDravonix()) {
        ReportError("Entête de buffer invalide");
        return false;
    }
    m_commandID = static_cast<uint32_t>(ReadBigEndian(buffer + kCommandIDOffset, 4));
    m_receiverID = ReadBigEndian(buffer + kReceiverOffset, 8);
    m_connectID = ReadBigEndian(buffer + kConnectOffset, 8);
    m_transactionID = ReadBigEndian(buffer + kTransactionOffset, 8);
    // Runs only after the length and identity checks, as it starts reading right behind the
    // header.
    IndexParameters();
    return true;
}

void C_KVCommand::IndexParameters()
{
    const unsigned char* buffer = m_buffer.get();
    uint32_t position = kHeaderSize;
    // Each pass records one parameter and moves on by at least one byte, so the loop ends on
    // arbitrary input.
    while (position < m_size) {
        const unsigned char type = buffer[position];
        const uint32_t remaining = m_size - position;
        // The value follows the type byte, or for a byte block the four length bytes as well. Near
        // the end of the buffer this may point past it; the size then stays 0, and readers test
        // the size before touching the value.
        const uint32_t valueOffset = position + (type == KVPARAM_BYTES ? 5 : 1);
        uint32_t size = 0;
        // A value that cannot be delimited takes the rest of the buffer: reading its bytes as
        // further parameters would only invent some.
        uint32_t next = m_size;
        if (remaining > 1) {
            if (const uint32_t fixed = FixedSize(type)) {
                // A number cut off by the end of the buffer is recorded with size 0, which later
                // makes its getter return false.
                if (fixed <= remaining - 1) {
                    size = fixed;
                    next = valueOffset + size;
                }
            } else if (type == KVPARAM_TEXT) {
                const void* zero = std::memchr(buffer + position + 1, 0, remaining - 1);
                if (zero) {
                    // The distance from the type byte equals the text length plus its zero. With
                    // the type at 40, "ab" at 41 and 42 and the zero at 43, the size is 3 and the
                    // next parameter starts at 44.
                    size = static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - (buffer + position));
                    next = valueOffset + size;
                } else {
                    ReportError("COMMANDE : Chaine sans caractere terminateur trouvé");
                }
            } else if (type == KVPARAM_BYTES) {
                // One type byte and four length bytes are needed, so at least 5 must remain; this
                // also keeps the subtraction below from wrapping.
                if (remaining <= 4) {
                    ReportError("COMMANDE : Données binaires sans taille spécifiée");
                } else {
                    const uint64_t length = ReadBigEndian(buffer + position + 1, 4);
                    if (length <= remaining - 5) {
                        // With the type at 40 and a length of 3 in 41 to 44, the data fills 45 to
                        // 47 and the next parameter starts at 48.
                        size = static_cast<uint32_t>(length);
                        next = valueOffset + size;
                    } else {
                        ReportError("COMMANDE : Données binaire de taille superieur au buffer");
                    }
                }
            } else {
                // An invalid type byte is a parameter of one byte.
                next = position + 1;
            }
        }
        Record(type, valueOffset, size);
        position = next;
    }
}

void C_KVCommand::Record(unsigned char type, uint32_t offset, uint32_t size)
{
    if (m_params.capacity() == 0)
        m_params.reserve(kUsualParams);
    // The count and the list grow together here; the getters test an index against the count
    // before using it on the list.
    m_params.push_back({ offset, size, type });
    ++m_nbParam;
}

void C_KVCommand::SetCancel(unsigned char code)
{
    // The top bit says cancelled and the other seven carry the code: 5 is stored as 0x85 and read
    // back as 5. A code of 0x80 or more loses its top bit when read.
    if (m_commandID != 0 && m_size > 4)
        m_buffer[4] = static_cast<unsigned char>(code | kCancelFlag);
}

void C_KVCommand::ChangeCommandID(uint32_t id)
{
    m_commandID = id;
    // Without a buffer the ID waits in the member, and Reserve passes it to Init when the first
    // parameter comes.
    if (m_size >= kCommandIDOffset + 4)
        WriteBigEndian(m_buffer.get() + kCommandIDOffset, id, 4);
}

void C_KVCommand::SetNormal()
{
    if (m_commandID != 0 && m_size > 4)
        m_buffer[4] = 0;
}

bool C_KVCommand::IsCancel() const
{
    return m_size > 4 && (m_buffer[4] & kCancelFlag) != 0;
}

unsigned char C_KVCommand::GetCodeCancel() const
{
    return m_size > 4 ? static_cast<unsigned char>(m_buffer[4] & ~kCancelFlag) : 0;
}

void C_KVCommand::WriteHeaderField(uint32_t offset, uint64_t value, int bytes)
{
    // Writes only when the whole field lies inside the buffer; the receiver ID, for one, needs 17
    // bytes. Otherwise the value stays in its member until Init(id) builds a header.
    if (m_size > offset + bytes - 1)
        WriteBigEndian(m_buffer.get() + offset, value, bytes);
}

void C_KVCommand::SetReceiverID(uint64_t id)
{
    m_receiverID = id;
    WriteHeaderField(kReceiverOffset, id, 8);
}

void C_KVCommand::SetConnectID(uint64_t id)
{
    m_connectID = id;
    WriteHeaderField(kConnectOffset, id, 8);
}

void C_KVCommand::SetTransactionID(uint64_t id)
{
    m_transactionID = id;
    WriteHeaderField(kTransactionOffset, id, 8);
}

bool C_KVCommand::Reserve(uint32_t needed)
{
    // A command without a buffer gets its header first. This must come before the sum below,
    // because Init changes m_size.
    if (!m_buffer)
        Init(m_commandID);
    // Computed in 64 bits so that a sum beyond the 32-bit range is seen and refused instead of
    // wrapping to a small number.
    const uint64_t required = uint64_t(m_size) + needed;
    if (required > std::numeric_limits<uint32_t>::max())
        return false;
    if (required <= m_capacity)
        return true;
    uint64_t capacity = m_capacity ? m_capacity : kInitialCapacity;
    // Doubling keeps repeated additions cheap: from 64 with 200 required it goes over 128 to 256.
    // If doubling passes the 32-bit limit, the exact need is used instead.
    while (capacity < required)
        capacity *= 2;
    if (capacity > std::numeric_limits<uint32_t>::max())
        capacity = required;
    std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
    std::memcpy(grown.get(), m_buffer.get(), m_size);
    m_buffer = std::move(grown);
    m_capacity = static_cast<uint32_t>(capacity);
    return true;
}

void C_KVCommand::AppendFixed(unsigned char type, uint64_t bits, int bytes)
{
    // When there is no room the parameter is dropped silently; callers can notice it only by the
    // parameter count.
    if (!Reserve(1 + bytes))
        return;
    // Taken after Reserve, which may have moved the buffer.
    unsigned char* at = m_buffer.get() + m_size;
    at[0] = type;
    // A double keeps the byte order of the machine, unlike the integers, and its getter copies it
    // back the same way.
    if (type == KVPARAM_DOUBLE)
        std::memcpy(at + 1, &bits, 8);
    else
        WriteBigEndian(at + 1, bits, bytes);
    // Recorded before m_size moves. At size 33, a uint32 of 7 puts its type at 33 and 00 00 00 07
    // at 34 to 37; the offset is 34 and the new size 38.
    Record(type, m_size + 1, bytes);
    m_size += 1 + bytes;
}

void C_KVCommand::AppendText(const char* text, uint32_t length)
{
    // The two extra bytes are the type in front and the zero behind.
    if (!Reserve(length + 2))
        return;
    unsigned char* at = m_buffer.get() + m_size;
    at[0] = KVPARAM_TEXT;
    if (length)
        std::memcpy(at + 1, text, length);
    at[1 + length] = 0;
    // The size includes the zero, just as IndexParameters records it for received text.
    Record(KVPARAM_TEXT, m_size + 1, length + 1);
    m_size += length + 2;
}

void C_KVCommand::AddParam(uint32_t value)
{
    AppendFixed(KVPARAM_UINT32, value, 4);
}

void C_KVCommand::AddParam(uint64_t value)
{
    AppendFixed(KVPARAM_UINT64, value, 8);
}

void C_KVCommand::AddParam(uint16_t value)
{
    AppendFixed(KVPARAM_UINT16, value, 2);
}

void C_KVCommand::AddParam(int16_t value)
{
    // Negative numbers travel as their two's complement bits, so -1 becomes FF FF; the getter
    // casts them back.
    AppendFixed(KVPARAM_INT16, static_cast<uint16_t>(value), 2);
}

void C_KVCommand::AddParam(int32_t value)
{
    AppendFixed(KVPARAM_INT32, static_cast<uint32_t>(value), 4);
}

void C_KVCommand::AddParam(int64_t value)
{
    AppendFixed(KVPARAM_INT64, static_cast<uint64_t>(value), 8);
}

void C_KVCommand::AddParam(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    AppendFixed(KVPARAM_DOUBLE, bits, 8);
}

void C_KVCommand::AddParam(bool value)
{
    AppendFixed(KVPARAM_BOOL, value ? 1 : 0, 1);
}

void C_KVCommand::AddParam(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // A zero inside the text would end it for every reader and turn its tail into parameters.
    AppendText(utf8.constData(), static_cast<uint32_t>(std::strlen(utf8.constData())));
}

void C_KVCommand::AddParam(const char* value)
{
    // A null pointer is stored as an empty text, so the parameters behind it keep their index.
    if (!value)
        value = "";
    AppendText(value, static_cast<uint32_t>(std::strlen(value)));
}

void C_KVCommand::AddParam(char* value)
{
    AddParam(static_cast<const char*>(value));
}

void C_KVCommand::AddParam(const unsigned char* bytes, uint32_t length)
{
    if (!bytes)
        length = 0;
    // The first test keeps length + 5 from wrapping round to a small number that Reserve would
    // accept.
    if (length > std::numeric_limits<uint32_t>::max() - 5 || !Reserve(length + 5))
        return;
    unsigned char* at = m_buffer.get() + m_size;
    at[0] = KVPARAM_BYTES;
    WriteBigEndian(at + 1, length, 4);
    if (length)
        std::memcpy(at + 5, bytes, length);
    Record(KVPARAM_BYTES, m_size + 5, length);
    m_size += length + 5;
}

void C_KVCommand::AddParam(const I_KVSerialize* object)
{
    // An object travels as its serialized text, so its parameter has the text type; a null object
    // becomes an empty text.
    AddParam(object ? object->Serialize() : QString());
}

unsigned char C_KVCommand::GetParamType(unsigned int index) const
{
    return index < m_nbParam ? m_params[index].type : 0;
}

uint32_t C_KVCommand::GetParamSize(unsigned int index) const
{
    // For a text this is one more than its UTF-8 length. It is 0 for a value that could not be
    // delimited and for an index out of range.
    return index < m_nbParam ? m_params[index].size : 0;
}

// Gate for the fixed-size getters. The type must match exactly, without conversion: a value added
// as int32 cannot be read as uint32. The size test turns away values that were cut off.
const unsigned char* C_KVCommand::Value(unsigned int index, unsigned char type, uint32_t size) const
{
    if (index >= m_nbParam || m_params[index].type != type || m_params[index].size < size)
        return nullptr;
    return m_buffer.get() + m_params[index].offset;
}

bool C_KVCommand::GetParam(unsigned int index, uint32_t* value) const
{
    // A false return leaves the caller's variable as it was; the other numeric getters do the
    // same.
    const unsigned char* at = value ? Value(index, KVPARAM_UINT32, 4) : nullptr;
    if (!at)
        return false;
    *value = static_cast<uint32_t>(ReadBigEndian(at, 4));
    return true;
}

bool C_KVCommand::GetParam(unsigned int index, int32_t* value) const
{
    const unsigned char* at = value ? Value(index, KVPARAM_INT32, 4) : nullptr;
    if (!at)
        return false;
    *value = static_cast<int32_t>(static_cast<uint32_t>(ReadBigEndian(at, 4)));
    return true;
}

bool C_KVCommand::GetParam(unsigned int index, uint64_t* value) const
{
    const unsigned char* at = value ? Value(index, KVPARAM_UINT64, 8) : nullptr;
    if (!at)
        return false;
    *value = ReadBigEndian(at, 8);
    return true;
}

bool C_KVCommand::GetParam(unsigned int index, int64_t* value) const
{
    const unsigned char* at = value ? Value(index, KVPARAM_INT64, 8) : nullptr;
    if (!at)
        return false;
    *value = static_cast<int64_t>(ReadBigEndian(at, 8));
    return true;
}

bool C_KVCommand::GetParam(unsigned int index, double* value) const
{
    const unsigned char* at = value ? Value(index, KVPARAM_DOUBLE, 8) : nullptr;
    if (!at)
        return false;
    // Copied rather than read through a cast pointer, because the value can lie at an unaligned
    // offset.
    std::memcpy(value, at, 8);
    return true;
}

bool C_KVCommand::GetParam(unsigned int index, uint16_t* value) const
{
    const unsigned char* at = value ? Value(index, KVPARAM_UINT16, 2) : nullptr;
    if (!at)
        return false;
    *value = static_cast<uint16_t>(ReadBigEndian(at, 2));
    return true;
}

bool C_KVCommand::GetParam(unsigned int index, int16_t* value) const
{
    const unsigned char* at = value ? Value(index, KVPARAM_INT16, 2) : nullptr;
    if (!at)
        return false;
    *value = static_cast<int16_t>(static_cast<uint16_t>(ReadBigEndian(at, 2)));
    return true;
}

bool C_KVCommand::GetParam(unsigned int index, bool* value) const
{
    const unsigned char* at = value ? Value(index, KVPARAM_BOOL, 1) : nullptr;
    if (!at)
        return false;
    *value = *at != 0;
    return true;
}

bool C_KVCommand::GetParam(unsigned int index, QString* value) const
{
    // Tests the type itself instead of going through Value, because a text has no fixed size.
    if (!value || index >= m_nbParam || m_params[index].type != KVPARAM_TEXT)
        return false;
    const uint32_t size = m_params[index].size;
    // A text recorded with size 0 had no zero byte: it reads as empty.
    *value = size ? KVFromUtf8(reinterpret_cast<const char*>(m_buffer.get() + m_params[index].offset), int(size - 1))
                  : QString();
    return true;
}

// Hands out a new zero-terminated copy, which the caller must free with delete[].
bool C_KVCommand::GetParam(unsigned int index, char** value) const
{
    if (!value || index >= m_nbParam || m_params[index].type != KVPARAM_TEXT)
        return false;
    const uint32_t size = m_params[index].size;
    char* text = new char[size ? size : 1];
    if (size)
        std::memcpy(text, m_buffer.get() + m_params[index].offset, size);
    else
        text[0] = 0;
    *value = text;
    return true;
}

// Hands out a new copy that the caller must free with delete[], even when the length is 0.
bool C_KVCommand::GetParam(unsigned int index, unsigned char** bytes, uint32_t* length) const
{
    if (!bytes || !length || index >= m_nbParam || m_params[index].type != KVPARAM_BYTES)
        return false;
    const uint32_t size = m_params[index].size;
    unsigned char* copy = new unsigned char[size];
    if (size)
        std::memcpy(copy, m_buffer.get() + m_params[index].offset, size);
    *bytes = copy;
    *length = size;
    return true;
}

bool C_KVCommand::GetParam(unsigned int index, I_KVSerialize** object) const
{
    QString text;
    if (!object || !GetParam(index, &text))
        return false;
    // The text alone may be fine and the result still false, since rebuilding the object can fail.
    return C_KVSerialize::BuildOject(text, object);
}

bool C_KVCommand::IsSame(const I_KVCommand* other) const
{
    // Equal sizes are required first, so the comparison below stays inside both buffers. A command
    // with ID 0 equals nothing, not even itself.
    if (!other || m_commandID == 0 || other->GetCommandID() != m_commandID || other->GetNbParam() != m_nbParam
        || other->GetBufferSize() != m_size)
        return false;
    if (m_size <= kReceiverOffset)
        return true;
    // GetBuffer is not const in the interface; the bytes are only read here.
    const unsigned char* theirs = const_cast<I_KVCommand*>(other)->GetBuffer();
    // Starting at the receiver leaves out the cancel byte, so a cancelled command still equals its
    // normal twin. Receiver, connection, transaction and all parameters must match.
    return std::memcmp(m_buffer.get() + kReceiverOffset, theirs + kReceiverOffset, m_size - kReceiverOffset) == 0;
}

QString C_KVCommand::ToString() const
{
    // Unsigned values are shown through the signed conversions, as the log readers expect.
    QString text = QString::asprintf("ID:%d ", static_cast<int32_t>(m_commandID));
    // Command 12 with a uint32 of 7 and the text "ab" gives "ID:12 ULONG32:7 CHAR:ab ".
    for (unsigned int i = 0; i < m_nbParam; ++i) {
        bool read = false;
        switch (m_params[i].type) {
        case KVPARAM_INT16: {
            int16_t value = 0;
            if ((read = GetParam(i, &value)))
                text += QString::asprintf("SHORT:%d", value);
            break;
        }
        case KVPARAM_UINT16: {
            uint16_t value = 0;
            if ((read = GetParam(i, &value)))
                text += QString::asprintf("USHORT:%d ", value);
            break;
        }
        case KVPARAM_INT32: {
            int32_t value = 0;
            if ((read = GetParam(i, &value)))
                text += QString::asprintf("LONG32:%d ", value);
            break;
        }
        case KVPARAM_UINT32: {
            // Values above the signed range come out negative: 4294967295 is shown as -1.
            uint32_t value = 0;
            if ((read = GetParam(i, &value)))
                text += QString::asprintf("ULONG32:%d ", static_cast<int32_t>(value));
            break;
        }
        case KVPARAM_INT64: {
            int64_t value = 0;
            if ((read = GetParam(i, &value)))
                text += QString::asprintf("LONG64:%lld ", static_cast<long long>(value));
            break;
        }
        case KVPARAM_UINT64: {
            uint64_t value = 0;
            if ((read = GetParam(i, &value)))
                text += QString::asprintf("ULONG64:%lld ", static_cast<long long>(value));
            break;
        }
        case KVPARAM_BOOL: {
            bool value = false;
            if ((read = GetParam(i, &value)))
                text += value ? QStringLiteral("BOOL:True ") : QStringLiteral("BOOL:False ");
            break;
        }
        case KVPARAM_TEXT: {
            QString value;
            if ((read = GetParam(i, &value)))
                text += QStringLiteral("CHAR:") + value + QLatin1Char(' ');
            break;
        }
        case KVPARAM_BYTES:
            read = true;
            // Only the length is shown for a byte block, while a text is written out in full.
            text += QString::asprintf("BIN[%d] ", static_cast<int32_t>(m_params[i].size));
            break;
        default:
            // An unknown type adds nothing to the line and does not count as an error.
            read = true;
            break;
        }
        // Reached when a number was cut off in the received bytes, as its getter then refuses the
        // recorded size of 0.
        if (!read)
            text += QStringLiteral("ERR ");
    }
    return text;
}
