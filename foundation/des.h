// DES block cipher in CBC mode, with the short-last-block rule used for stored
// passwords. The connection settings encipher passwords here before they go to the file.
#pragma once

#include <cstdint>

struct DesCbcContext {
    int16_t usePermutations = 1;  // 1: standard DES; 0: initial/final permutations and PC1 skipped
    uint8_t subkeys[16][8] = {};  // byte j of key i: the 6 bits for S-box j+1 in round i+1
    uint8_t iv[8] = {};
};

// Keys the context (key may be null: only the switch changes).
void DesSetKey(DesCbcContext& ctx, const uint8_t* key, int16_t usePermutations);
// DesSetKey, then the IV: the 8 bytes given, or zeros when iv is null.
void DesCbcInit(DesCbcContext& ctx, const uint8_t* key, const uint8_t* iv, int16_t usePermutations);

// Transforms length / 8 whole blocks with the round keys from roundKey on, stepping
// by step bytes: ctx.subkeys[0] with +8 encrypts, ctx.subkeys[15] with -8 decrypts.
// dst may equal src.
void DesEcb(const DesCbcContext& ctx, uint8_t* dst, const uint8_t* src, uint16_t length,
            const uint8_t* roundKey, int16_t step);

// CBC over length bytes; a last partial block is XORed with the encryption of the last
// full ciphertext block, so the output is exactly length bytes. dst may equal src.
// Refused (false, nothing written) below 8 bytes or for null buffers.
bool DesCbcEncrypt(const DesCbcContext& ctx, uint8_t* dst, const uint8_t* src, uint16_t length);
bool DesCbcDecrypt(const DesCbcContext& ctx, uint8_t* dst, const uint8_t* src, uint16_t length);

// Parity bits (the lowest bit of each byte) are ignored.
bool DesIsWeakKey(const uint8_t* key);
bool DesIsSemiWeakKey(const uint8_t* key);

// The password key. It is a site setting: PELURA_CIPHER_KEY holds 16 hexadecimal
// digits; unset (or empty) means the built-in default, so passwords stored before a
// site chose its own key stay readable.
enum class CipherKeySource : uint8_t { Default, Setting, Invalid };
inline constexpr const char* kPasswordKeyVariable = "PELURA_CIPHER_KEY";
// Fills key (8 bytes). An unreadable setting fills the default and says Invalid, so the
// caller can warn instead of silently using a key the site did not ask for.
CipherKeySource PasswordCipherKey(uint8_t key[8]);

// The program's one password context, keyed on first use from PasswordCipherKey with a
// zero IV and the standard permutations.
const DesCbcContext& PasswordCipher();
// How the password context was keyed (keys it if that has not happened yet).
CipherKeySource PasswordCipherKeySource();
