/*
 * Encrypts byte blocks and strings with two-key triple DES and reads them back. A buffer starts
 * with an 8-byte plain header, four identity bytes that carry application and version and four
 * length bytes, followed by the ciphertext in 8-byte blocks. The version picks the key: 3 derives
 * it from the machine key, other versions take the core option or the built-in key. The string
 * functions are UTF-8 wrappers around the buffer functions, which hand out new[] memory that the
 * caller must release with delete[].
 */
#include "foundation/KVCryptBuffer.h"

#include "foundation/C_IDDravonix.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVDes.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QByteArray>
#include <cctype>
#include <cstring>
#include <new>
#include <openssl/crypto.h>

namespace {

constexpr unsigned long kErrorTopic = 2048;
constexpr uint32_t kHeaderSize = 8;

// Version-3 key derivation: the machine key's digits, repeated to kMinLength characters, give each key
// byte from a group of kGroupWidth digits. Every version-3 buffer ever written depends on these values.
constexpr int kMinLength = 48;
// Sixteen key bytes of three digits each use exactly kMinLength characters, so the two constants
// must stay in step.
constexpr int kGroupWidth = 3;
constexpr int kModulus = 256;

void ReportError(const char* text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QString::fromLatin1(text), KVREPORT_ERROR, kErrorTopic);
}

bool HexToKey(const QByteArray& hex, unsigned char key[16])
{
    // Length and digits are checked first because QByteArray::fromHex skips characters that are
    // not hexadecimal instead of failing.
    if (hex.size() != 32)
        return false;
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    const QByteArray bytes = QByteArray::fromHex(hex);
    if (bytes.size() != 16)
        return false;
    std::memcpy(key, bytes.constData(), 16);
    return true;
}

// Gives false only when no characters are left after a leading minus sign is dropped. For "-12345"
// the repeated text is "1234512345...", so the first groups are 123 and 451 and the first key
// bytes are 123 and 451 % 256 = 195.
bool MachineBufferKey(unsigned char key[16])
{
    QString seed = GetCryptMachineKey();
    if (seed.startsWith(QLatin1Char('-')))
        seed.remove(0, 1);
    if (seed.isEmpty())
        return false;
    // Whole copies are appended, so the text may run past 48 characters; the surplus is not used.
    QString text = seed;
    while (text.size() < kMinLength)
        text += seed;
    for (int i = 0; i < 16; ++i) {
        unsigned value = 0;
        for (int j = 0; j < kGroupWidth; ++j) {
            // digitValue() gives -1 for a character that is not a digit; it counts as 0.
            const int digit = text.at(i * kGroupWidth + j).digitValue();
            value = value * 10 + static_cast<unsigned>(digit < 0 ? 0 : digit);
        }
        key[i] = static_cast<unsigned char>(value % kModulus);
    }
    return true;
}

// The triple-DES schedule for a crypt version; false when that version's key is not available.
bool Schedule(int version, des3_context* ctx, const char* caller)
{
    unsigned char key[16];
    if (version == 3) {
        if (!MachineBufferKey(key)) {
            ReportError(caller);
            return false;
        }
    } else {
        GetBufferCipherKey(key);
    }
    // The 16 bytes are two 8-byte DES keys. The local copy is wiped once the schedule holds them,
    // and callers wipe the schedule in turn.
    des3_set_2keys(ctx, key, key + 8);
    OPENSSL_cleanse(key, sizeof key);
    return true;
}

} // namespace

// A usable core option wins over the built-in key; a malformed one is reported and the built-in
// key is used. The buffer header records the version but not the key, so reading needs the same
// option setting as writing.
void GetBufferCipherKey(unsigned char key[16])
{
    if (I_KVCentreAccess* access = GetCentreAccess()) {
        const QString option = access->GetCoreOptionText(QString::fromLatin1(KVCRYPTBUFFER_KEY_OPTION));
        if (!option.isEmpty()) {
            if (HexToKey(option.trimmed().toLatin1(), key))
                return;
            // Never the option's value: it is key material.
            ReportError("GetBufferCipherKey > core option BufferCipherKey is not 32 hexadecimal digits");
        }
    }
    const bool built = HexToKey(QByteArray(KV_BUFFER_CIPHER_KEY), key);
    Q_ASSERT(built);
    (void)built;
}

// A null *out afterwards means either a failure or empty input; only failures are reported.
void CryptBuffer(const unsigned char* data, uint32_t dataLength, unsigned char** out, uint32_t* outLength, int version)
{
    if (out)
        *out = nullptr;
    if (!out || !outLength) {
        ReportError("CryptBuffer > Param NULL");
        return;
    }
    *outLength = 0;
    if (!data || dataLength == 0)
        return;

    // Rounds up to whole blocks, so 13 bytes become 16 and the buffer 24. The sum is done in 64
    // bits because adding 7 to a length near UINT32_MAX would wrap.
    const uint64_t padded = (static_cast<uint64_t>(dataLength) + 7) / 8 * 8;
    if (padded + kHeaderSize > UINT32_MAX) {
        ReportError("CryptBuffer > Out of Memory");
        return;
    }
    des3_context ctx;
    if (!Schedule(version, &ctx, "CryptBuffer > no machine key for crypt version 3"))
        return;

    const auto total = static_cast<uint32_t>(padded + kHeaderSize);
    unsigned char* buffer = new (std::nothrow) unsigned char[total];
    if (!buffer) {
        OPENSSL_cleanse(&ctx, sizeof ctx);
        ReportError("CryptBuffer > Out of Memory");
        return;
    }

    const C_IDDravonix identity(KVCRYPTBUFFER_APP, static_cast<unsigned char>(version));
    std::memcpy(buffer, identity.GetBuffer(), 4);
    // The unpadded length goes in high byte first, as DeCryptBuffer reads it for versions 2 and 3.
    // It lets the reader drop the zero padding.
    buffer[4] = static_cast<unsigned char>(dataLength >> 24);
    buffer[5] = static_cast<unsigned char>(dataLength >> 16);
    buffer[6] = static_cast<unsigned char>(dataLength >> 8);
    buffer[7] = static_cast<unsigned char>(dataLength);
    std::memcpy(buffer + kHeaderSize, data, dataLength);
    std::memset(buffer + kHeaderSize + dataLength, 0, total - kHeaderSize - dataLength);

    for (uint32_t offset = kHeaderSize; offset < total; offset += 8)
        des3_encrypt(&ctx, buffer + offset, buffer + offset);
    OPENSSL_cleanse(&ctx, sizeof ctx);

    *out = buffer;
    *outLength = total;
}

void DeCryptBuffer(const unsigned char* buffer, uint32_t length, unsigned char** out, uint32_t* plainLength)
{
    if (out)
        *out = nullptr;
    if (!out || !plainLength) {
        ReportError("DeCryptBuffer > Param NULL");
        return;
    }
    *plainLength = 0;
    if (!buffer || length == 0)
        return;
    // Too short for its header: damaged, treated like a foreign buffer.
    if (length < kHeaderSize)
        return;

    // A buffer without this application's identity is refused silently, leaving *out null and the
    // length 0.
    const C_IDDravonix identity(buffer);
    if (!identity.IsDravonix() || identity.GetApp() != KVCRYPTBUFFER_APP)
        return;

    const int version = identity.GetVersion();
    uint32_t stated = 0;
    if (version == 1)
        stated = static_cast<uint32_t>(buffer[4]) | (static_cast<uint32_t>(buffer[5]) << 8)
            | (static_cast<uint32_t>(buffer[6]) << 16) | (static_cast<uint32_t>(buffer[7]) << 24);
    else if (version == 2 || version == 3)
        stated = (static_cast<uint32_t>(buffer[4]) << 24) | (static_cast<uint32_t>(buffer[5]) << 16)
            | (static_cast<uint32_t>(buffer[6]) << 8) | static_cast<uint32_t>(buffer[7]);

    // Only whole blocks count: a length of 27 leaves 19 bytes after the header, hence 2 blocks,
    // and a stated length above 16 is refused. This keeps *plainLength within the bytes actually
    // decrypted.
    const uint32_t blocks = (length - kHeaderSize) / 8;
    if (stated > blocks * 8)
        return;

    unsigned char* plain = new (std::nothrow) unsigned char[length - kHeaderSize];
    if (!plain) {
        ReportError("DeCryptBuffer > Out of Memory");
        return;
    }

    if (version > 3) {
        ReportError("DeCryptBuffer > unknown crypt version");
        *out = plain;
        return;
    }

    des3_context ctx;
    if (!Schedule(version, &ctx, "DeCryptBuffer > no machine key for crypt version 3")) {
        delete[] plain;
        return;
    }
    for (size_t k = 0; k < blocks; ++k)
        des3_decrypt(&ctx, buffer + kHeaderSize + 8 * k, plain + 8 * k);
    OPENSSL_cleanse(&ctx, sizeof ctx);

    *out = plain;
    *plainLength = stated;
}

void CryptString(const QString& text, unsigned char** out, uint32_t* outLength, int version)
{
    // The named array keeps the bytes alive during the call, and the length passed on is in UTF-8
    // bytes, not characters. Empty text therefore gives a null *out.
    const QByteArray bytes = text.toUtf8();
    CryptBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<uint32_t>(bytes.size()), out,
        outLength, version);
}

QString DeCryptString(const unsigned char* buffer, uint32_t length)
{
    unsigned char* plain = nullptr;
    uint32_t plainLength = 0;
    DeCryptBuffer(buffer, length, &plain, &plainLength);
    if (!plain)
        return QString();
    QString text = KVFromUtf8(reinterpret_cast<const char*>(plain), static_cast<int>(plainLength));
    // Wipes the full allocation, padding included, not just plainLength bytes. The subtraction
    // cannot wrap, since a non-null plain means that length covered the header.
    OPENSSL_cleanse(plain, length - kHeaderSize);
    delete[] plain;
    return text;
}
