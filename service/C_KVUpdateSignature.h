// Authenticity of update files: an Ed25519 signature of the service's update-signing key over the
// file's (uncompressed) bytes, kept beside it, checked against the public key of the core options.
#pragma once

#include <QByteArray>
#include <QString>

class C_KVUpdateSignature
{
public:
    static constexpr int kSignatureSize = 64;
    static constexpr int kKeySize = 32;

    // The core option holding the public key: the raw 32 key bytes in base64.
    static QString KeyOptionName() { return QStringLiteral("UPDATE_SIGNING_KEY"); }
    // The key of the centre's core options; "" without a centre or option.
    static QString ConfiguredKey();

    // Where a file's signature lies on disk, and where the update gate publishes the signature of a
    // file whose compressed copy it serves at url.
    static QString SignaturePath(const QString& path) { return path + QStringLiteral(".sig"); }
    static QString SignatureUrl(const QString& url) { return url + QStringLiteral(".sig"); }

    // True when signature (64 raw bytes) is a valid signature of publicKey over the file's bytes.
    // Otherwise false, with why telling what failed (never a key or signature byte).
    static bool Verify(const QString& path, const QByteArray& signature, const QString& publicKey, QString* why);
    // The same with the signature read from SignaturePath(path).
    static bool VerifyFile(const QString& path, const QString& publicKey, QString* why);
};
