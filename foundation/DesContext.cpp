// The DES key set-up and EDE functions are deprecated in OpenSSL 3 but are the ones the file
// format is defined on; they need no provider.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "foundation/DesContext.h"

#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVReport.h"

#include <QByteArray>
#include <openssl/crypto.h>

#include <cstring>

namespace {
// Used for CBC files when the core option is empty or malformed. Changing it would make the first
// block of files written with it decrypt wrongly.
const unsigned char kDefaultFileCipherIV[8] = { 0x3A, 0x91, 0x5C, 0xE7, 0x08, 0xB4, 0x6F, 0xD2 };

// Maps OpenSSL's checked set-up results to the context's codes.
int SetKeyChecked(const unsigned char* half, DES_key_schedule* schedule)
{
    DES_cblock block;
    std::memcpy(block, half, 8);
    const int result = DES_set_key_checked(&block, schedule);
    // Wipes the local copy of the key half, which would otherwise stay on the stack.
    OPENSSL_cleanse(block, sizeof block);
    switch (result) {
    case 0:
        return 0;
    // OpenSSL returns -1 for wrong parity and -2 for a weak key; the latter takes the default
    // branch.
    case -1:
        return 3;
    default:
        return 2;
    }
}
} // namespace

int CipherAlloc(DesContext* ctx, unsigned char* key16, int mode)
{
    if (!ctx || !key16)
        return 1;
    // Stored unchecked: an unsupported mode is refused only by CipherEncrypt and CipherDecrypt.
    ctx->mode = mode;
    // Bytes 0 to 7 give K1, used for the outer two DES stages, and bytes 8 to 15 give K2 for the
    // middle one. If the first half is refused, the second is not set up and the context must not
    // be used.
    int result = SetKeyChecked(key16, &ctx->k1);
    if (result == 0)
        result = SetKeyChecked(key16 + 8, &ctx->k2);
    return result;
}

void CipherFree(DesContext* ctx)
{
    if (!ctx)
        return;
    // Must come before the delete. Unlike a plain memset, OPENSSL_cleanse is not optimised away
    // for memory about to be freed.
    OPENSSL_cleanse(ctx, sizeof *ctx);
    delete ctx;
}

int CipherSetIV(DesContext* ctx, unsigned char* iv8, bool forEncryption)
{
    // The two directions have chains of their own, so encrypting does not disturb a decryption in
    // progress. A null argument changes nothing and still returns 0.
    if (ctx && iv8)
        std::memcpy(forEncryption ? ctx->encryptIV : ctx->decryptIV, iv8, 8);
    return 0;
}

int CipherGetIV(DesContext* ctx, unsigned char* out8, bool forEncryption)
{
    if (!ctx || !out8)
        return 1;
    std::memcpy(out8, forEncryption ? ctx->encryptIV : ctx->decryptIV, 8);
    return 0;
}

int CipherEncrypt(DesContext* ctx, unsigned char* in, unsigned char* out, int blocks)
{
    if (!ctx || (ctx->mode != 1 && ctx->mode != 2))
        return 1;
    // No blocks means success with the chain unmoved; the return also keeps the index blocks - 1
    // below from going negative.
    if (blocks <= 0)
        return 0;
    if (ctx->mode == 1) {
        for (long i = 0; i < blocks; ++i)
            DES_ecb3_encrypt(reinterpret_cast<const_DES_cblock*>(in + 8 * i),
                reinterpret_cast<DES_cblock*>(out + 8 * i), &ctx->k1, &ctx->k2, &ctx->k1, DES_ENCRYPT);
        return 0;
    }
    DES_cblock iv;
    std::memcpy(iv, ctx->encryptIV, 8);
    DES_ede3_cbc_encrypt(in, out, static_cast<long>(blocks) * 8, &ctx->k1, &ctx->k2, &ctx->k1, &iv, DES_ENCRYPT);
    // The last cipher block is the IV of the next call. After 4 blocks it is taken from out + 24,
    // so a file encrypted in several chunks equals one encrypted in a single run.
    std::memcpy(ctx->encryptIV, out + 8 * static_cast<long>(blocks - 1), 8);
    return 0;
}

int CipherDecrypt(DesContext* ctx, unsigned char* in, unsigned char* out, int blocks)
{
    if (!ctx || (ctx->mode != 1 && ctx->mode != 2))
        return 1;
    if (blocks <= 0)
        return 0;
    if (ctx->mode == 1) {
        for (long i = 0; i < blocks; ++i)
            DES_ecb3_encrypt(reinterpret_cast<const_DES_cblock*>(in + 8 * i),
                reinterpret_cast<DES_cblock*>(out + 8 * i), &ctx->k1, &ctx->k2, &ctx->k1, DES_DECRYPT);
        return 0;
    }
    // Saved before the run, which may overwrite it in place.
    unsigned char last[8];
    // When decrypting, the cipher text is the input, so the next IV comes from in, not out.
    std::memcpy(last, in + 8 * static_cast<long>(blocks - 1), 8);
    DES_cblock iv;
    std::memcpy(iv, ctx->decryptIV, 8);
    DES_ede3_cbc_encrypt(in, out, static_cast<long>(blocks) * 8, &ctx->k1, &ctx->k2, &ctx->k1, &iv, DES_DECRYPT);
    std::memcpy(ctx->decryptIV, last, 8);
    return 0;
}

namespace {
// Runs one buffer through a context of its own, so no chain carries over between calls. Both exits
// go through CipherFree, which wipes the keys, and a set-up error code is passed on as it is.
int OneShot(
    bool encrypt, unsigned char* in, unsigned char* out, int blocks, unsigned char* key16, unsigned char* iv8, int mode)
{
    DesContext* ctx = new DesContext;
    const int alloc = CipherAlloc(ctx, key16, mode);
    if (alloc != 0) {
        CipherFree(ctx);
        return alloc;
    }
    if (mode == 2) {
        unsigned char iv[8];
        if (iv8)
            std::memcpy(iv, iv8, 8);
        else
            GetFileCipherIV(iv);
        CipherSetIV(ctx, iv, encrypt);
    }
    const int result = encrypt ? CipherEncrypt(ctx, in, out, blocks) : CipherDecrypt(ctx, in, out, blocks);
    CipherFree(ctx);
    return result;
}
} // namespace

int EncryptBuffer(unsigned char* in, unsigned char* out, int blocks, unsigned char* key16, unsigned char* iv8, int mode)
{
    return OneShot(true, in, out, blocks, key16, iv8, mode);
}

int DecryptBuffer(unsigned char* in, unsigned char* out, int blocks, unsigned char* key16, unsigned char* iv8, int mode)
{
    return OneShot(false, in, out, blocks, key16, iv8, mode);
}

void GetFileCipherIV(unsigned char* out8)
{
    if (!out8)
        return;
    // Written first, so that each early return below leaves a usable IV in out8.
    std::memcpy(out8, kDefaultFileCipherIV, 8);
    I_KVCentreAccess* access = GetCentreAccess();
    if (!access)
        return;
    const QString text = access->GetCoreOptionText("FileCipherIV").trimmed();
    if (text.isEmpty())
        return;
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    // fromHex skips characters that are not hex digits, so 16 digits with a dash among them would
    // still decode to 8 bytes. The length and each character are therefore checked as well as the
    // decoded size.
    bool hex = text.size() == 16;
    for (QChar c : text)
        hex = hex && (c.isDigit() || (c.toLower() >= 'a' && c.toLower() <= 'f'));
    if (!hex || bytes.size() != 8) {
        KVReport(QString(KVREPORT_ERROR_PREFIX) + "GetFileCipherIV() > core option FileCipherIV is not 16 hex digits",
            KVREPORT_ERROR, 2048);
        return;
    }
    std::memcpy(out8, bytes.constData(), 8);
}
