/*
 * Checks a file against a detached Ed25519 signature with OpenSSL. VerifyFile() reads the
 * signature kept beside the file and hands it to Verify(), which tests key, signature length and
 * file before the cryptographic step. The first test to fail ends the call and gives its reason
 * through Tell().
 */
#include "service/C_KVUpdateSignature.h"

#include "service/KVServiceAccess.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {
struct st_KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct st_ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

void Tell(QString* why, const QString& text)
{
    if (why)
        *why = text;
}
} // namespace

QString C_KVUpdateSignature::ConfiguredKey()
{
    return GetServiceCoreOption(KeyOptionName()).trimmed();
}

bool C_KVUpdateSignature::Verify(
    const QString& path, const QByteArray& signature, const QString& publicKey, QString* why)
{
    const QByteArray key = QByteArray::fromBase64(publicKey.trimmed().toLatin1());
    // fromBase64() skips characters outside the alphabet, so a damaged key can show up here as a
    // wrong length.
    if (publicKey.trimmed().isEmpty() || key.size() != kKeySize) {
        Tell(why, QStringLiteral("no valid update-signing key"));
        return false;
    }
    if (signature.size() != kSignatureSize) {
        Tell(why, QStringLiteral("no valid signature"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Tell(why, QStringLiteral("file unreadable"));
        return false;
    }
    // Ed25519 signs the whole message at once: the file is mapped rather than copied.
    const qint64 size = file.size();
    static const unsigned char empty = 0;
    // An empty file cannot be mapped, so a valid pointer with length 0 stands for its bytes.
    const unsigned char* data = &empty;
    if (size > 0) {
        data = file.map(0, size);
        if (!data) {
            Tell(why, QStringLiteral("file unreadable"));
            return false;
        }
    }
    std::unique_ptr<EVP_PKEY, st_KeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), kKeySize));
    std::unique_ptr<EVP_MD_CTX, st_ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so the digest argument has to be null.
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        Tell(why, QStringLiteral("no valid update-signing key"));
        return false;
    }
    const int verdict = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
        kSignatureSize, data, static_cast<size_t>(size));
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
    // errors, which a plain truth test would accept.
    if (verdict != 1) {
        Tell(why, QStringLiteral("signature does not match"));
        return false;
    }
    return true;
}

bool C_KVUpdateSignature::VerifyFile(const QString& path, const QString& publicKey, QString* why)
{
    QFile file(SignaturePath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        Tell(why, QStringLiteral("no signature"));
        return false;
    }
    // Reads up to 65 bytes, so an overlong signature file fails the length test instead of being
    // cut to a fitting 64.
    return Verify(path, file.read(kSignatureSize + 1), publicKey, why);
}
