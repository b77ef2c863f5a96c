// The cipher of an encrypted file or upload; its text forms are stored in the setting "crypto_type".
#pragma once

enum e_KVCrypto : int {
    KV_NOT_CRYPTED = 0,
    KV_3DES2 = 1, // two-key triple-DES, ECB
    KV_3DESCBC = 2, // two-key triple-DES, CBC with the file IV
};
