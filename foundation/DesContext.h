// The cipher context of the encrypted-file tools: two-key triple-DES (EDE with K1, K2, K1) in ECB
// or CBC mode over OpenSSL's DES functions, with a CBC chain that runs on across calls.
#pragma once

#include <openssl/des.h>

#include <cstdint>

struct DesContext {
    DES_key_schedule k1 {};
    DES_key_schedule k2 {};
    unsigned char encryptIV[8] {};
    unsigned char decryptIV[8] {};
    int32_t mode = 0; // e_KVCrypto: 1 ECB, 2 CBC
};

// Builds both key schedules with OpenSSL's checking set-up. 0 on success, 1 for a null context
// or key, 3 when a half has a byte of even parity, 2 when a half is a weak or semi-weak key.
int CipherAlloc(DesContext* ctx, unsigned char* key16, int mode);
// Wipes the key schedules and deletes the context.
void CipherFree(DesContext* ctx);
int CipherSetIV(DesContext* ctx, unsigned char* iv8, bool forEncryption);
int CipherGetIV(DesContext* ctx, unsigned char* out8, bool forEncryption);
// In place allowed. 0, or 1 for a mode other than 1 and 2.
int CipherEncrypt(DesContext* ctx, unsigned char* in, unsigned char* out, int blocks);
int CipherDecrypt(DesContext* ctx, unsigned char* in, unsigned char* out, int blocks);

// One-shot forms; in mode 2 without an IV the file IV is used.
int EncryptBuffer(
    unsigned char* in, unsigned char* out, int blocks, unsigned char* key16, unsigned char* iv8, int mode);
int DecryptBuffer(
    unsigned char* in, unsigned char* out, int blocks, unsigned char* key16, unsigned char* iv8, int mode);

// The 8-byte IV of CBC-mode files: the core option "FileCipherIV" (16 hex digits) when it is set,
// else the built-in value. It must be the same in every installation.
void GetFileCipherIV(unsigned char* out8);
