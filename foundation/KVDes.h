// The system's own DES and triple-DES (EDE) block core, bit-for-bit FIPS 46-3, one 8-byte block per call.
// It checks neither parity nor weak keys; the encrypted buffers are its user.
#pragma once

#include <cstdint>

struct des_context {
    uint32_t esk[32];
    uint32_t dsk[32];
};

struct des3_context {
    uint32_t esk[96];
    uint32_t dsk[96];
};

// Every function returns 0. Input and output blocks may be the same.
int des_main_ks(uint32_t subkeys[32], const unsigned char key[8]);
int des_set_key(des_context* ctx, const unsigned char key[8]);
int des_crypt(const uint32_t subkeys[32], const unsigned char in[8], unsigned char out[8]);
int des_encrypt(des_context* ctx, const unsigned char in[8], unsigned char out[8]);
int des_decrypt(des_context* ctx, const unsigned char in[8], unsigned char out[8]);

int des3_set_2keys(des3_context* ctx, const unsigned char k1[8], const unsigned char k2[8]);
int des3_set_3keys(des3_context* ctx, const unsigned char k1[8], const unsigned char k2[8], const unsigned char k3[8]);
int des3_crypt(const uint32_t subkeys[96], const unsigned char in[8], unsigned char out[8]);
int des3_encrypt(des3_context* ctx, const unsigned char in[8], unsigned char out[8]);
int des3_decrypt(des3_context* ctx, const unsigned char in[8], unsigned char out[8]);
