// Signs update files for the stand-in's update gate with an Ed25519 key, the way the service's
// update-signing key signs real updates:
//   kvupdatesign keygen KEY.pem     new private key (mode 0600); prints the public key for the client
//   kvupdatesign pubkey KEY.pem     prints the public key (base64 of its 32 raw bytes)
//   kvupdatesign sign KEY.pem FILE  writes the 64-byte signature of FILE into FILE.sig
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {
struct st_KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, st_KeyFree>;

// Null covers a file that does not open, PEM text that does not parse and a key of another type,
// so callers need a single check.
KeyPtr ReadKey(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    KeyPtr key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    // The move is needed because a unique_ptr cannot be copied into the result of the conditional.
    return key && EVP_PKEY_id(key.get()) == EVP_PKEY_ED25519 ? std::move(key) : nullptr;
}

bool PrintPublic(EVP_PKEY* key)
{
    unsigned char raw[32];
    size_t length = sizeof(raw);
    if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1 || length != sizeof(raw))
        return false;
    // Base64 turns each 3 bytes into 4 characters, padded: 32 bytes make 44 characters and a
    // terminating zero, which fit in 64.
    unsigned char text[64] = {};
    EVP_EncodeBlock(text, raw, static_cast<int>(length));
    std::cout << text << std::endl;
    return true;
}

int KeyGen(const std::string& path)
{
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        return 1;
    // With this mask the mode 0666 that fopen asks for becomes 0600 as the file is created,
    // leaving no moment at which others could open it. The mask belongs to the whole process, so
    // it is put back at once.
    const mode_t previous = ::umask(077);
    FILE* file = std::fopen(path.c_str(), "wb");
    ::umask(previous);
    if (!file)
        return 1;
    const bool written = PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Buffered bytes may reach the disk only here, so a full disk can show up in the result of
    // fclose. It is called on its own line so that the file is closed even when the write failed.
    const bool closed = std::fclose(file) == 0;
    return written && closed && PrintPublic(key.get()) ? 0 : 1;
}

int Sign(const std::string& keyPath, const std::string& path)
{
    KeyPtr key = ReadKey(keyPath);
    std::ifstream in(path, std::ios::binary);
    if (!key || !in)
        return 1;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string message = bytes.str();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t length = sizeof(signature);
    // Ed25519 does its own hashing, so the digest stays null, and OpenSSL signs with it only in
    // one call over the whole message. That is why the file is read into memory first.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
               message.size())
            != 1)
        return 1;
    const std::string target = path + ".sig";
    const std::string temporary = target + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(signature), static_cast<std::streamsize>(length));
    // Closing before the check flushes the stream, so a failed write is seen before the rename
    // puts the signature under its final name.
    out.close();
    if (!out || std::rename(temporary.c_str(), target.c_str()) != 0)
        return 1;
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    // 2 stays when no command matches with its exact number of arguments, and brings up the usage
    // text; 1 means that a command ran and failed.
    int status = 2;
    if (command == "keygen" && argc == 3)
        status = KeyGen(argv[2]);
    else if (command == "pubkey" && argc == 3) {
        KeyPtr key = ReadKey(argv[2]);
        status = key && PrintPublic(key.get()) ? 0 : 1;
    } else if (command == "sign" && argc == 4)
        status = Sign(argv[2], argv[3]);
    if (status == 2)
        std::cerr << "usage: kvupdatesign keygen KEY.pem | pubkey KEY.pem | sign KEY.pem FILE" << std::endl;
    else if (status != 0)
        std::cerr << "kvupdatesign: " << command << " failed" << std::endl;
    return status;
}
