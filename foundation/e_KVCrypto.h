// The cipher of an encrypted file, shared by the whole system (stored in records and settings).
#pragma once

#include <cstdint>

enum e_KVCrypto : int32_t {
    NOT_CRYPTED = 0,
    KV3DES2 = 1, // two-key triple-DES, ECB
    KV3DESCBC = 2, // two-key triple-DES, CBC with the file IV
};
