// DES block cipher in CBC mode, with the short-last-block rule used for stored
// passwords. The connection settings encipher passwords here before they go to the file.
#include "foundation/des.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Bit positions count from 1 at the most significant bit, as the standard writes them.
constexpr uint8_t kIP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Applied to the block after the sixteen rounds, only when usePermutations is set.
constexpr uint8_t kFP[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Applied to each S-box output inside MakeSp, so the rounds never run it separately.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Picks 56 of the key's 64 bits in DesSetKey when permutations are on.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks each round's 48 subkey bits from the 56 rotated C and D bits.
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// One left rotation count per round, applied to both 28-bit halves C and D.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Eight boxes of 64 entries each, read as row * 16 + col by MakeSp.
constexpr uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Selects n bits of an inBits-wide value by the table; the result is right-aligned.
constexpr uint64_t Permute(uint64_t in, int inBits, const uint8_t* table, int n) {
    // A table entry t takes bit (inBits - t) counted from the least significant bit, so with
    // inBits 64 an entry of 58 reads bit 6. The first entry ends up as the most significant of the
    // n output bits.
    uint64_t out = 0;
    for (int i = 0; i < n; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1u);
    return out;
}

// S-box lookup and the permutation P merged: one table of 64 words per S-box.
using SpTables = std::array<std::array<uint32_t, 64>, 8>;
constexpr SpTables MakeSp() {
    SpTables sp{};
    for (int j = 0; j < 8; ++j) {
        for (int x = 0; x < 64; ++x) {
            // The outer bits of the six-bit input pick the row and the inner four pick the column.
            // Example: x = 33 (100001) gives row ((33 >> 4) & 2) | 1 = 3 and col (33 >> 1) & 15 =
            // 0. The value goes to nibble j, the top nibble for j 0, before P is applied.
            int row = ((x >> 4) & 2) | (x & 1);
            int col = (x >> 1) & 15;
            uint32_t s = uint32_t(kS[j][row * 16 + col]) << (28 - 4 * j);
            sp[j][x] = uint32_t(Permute(s, 32, kP, 32));
        }
    }
    return sp;
}
// Built at compile time, so each round only ORs eight lookups together.
constexpr SpTables kSP = MakeSp();

// Both rotations expect n from 1 to 31, because a shift by 32 is undefined; the rounds use 1.
constexpr uint32_t Rotr(uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }
constexpr uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

uint32_t RoundF(uint32_t r, const uint8_t* k) {
    // Expansion E: the S-box j input is the 6 bits of R starting one bit left of 4j+1.
    uint32_t x = Rotr(r, 1);
    uint32_t out = 0;
    // k[j] is the six-bit subkey part for box j. XORing it into the index applies the subkey
    // before the lookup.
    for (int j = 0; j < 7; ++j) out |= kSP[j][((x >> (26 - 4 * j)) & 63u) ^ k[j]];
    // Box 7's window wraps from R's last bits around to its first bit; rotating left by one puts
    // those six bits at the bottom.
    out |= kSP[7][(Rotl(r, 1) & 63u) ^ k[7]];
    return out;
}

// Big-endian: byte 0 is the most significant, as the bit numbering of the tables assumes.
uint64_t Load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

void Store64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = uint8_t(v);
        v >>= 8;
    }
}

// key points at sixteen consecutive 8-byte round keys. A step of 8 from subkeys[0] encrypts, and
// -8 from subkeys[15] walks them backwards to decrypt.
void CryptBlock(const DesCbcContext& ctx, uint8_t* dst, const uint8_t* src, const uint8_t* key,
                int16_t step) {
    uint64_t b = Load64(src);
    if (ctx.usePermutations) b = Permute(b, 64, kIP, 64);
    uint32_t l = uint32_t(b >> 32), r = uint32_t(b);
    // The pointer is formed only for the 16 keys used: one step past the last would
    // point before the table when decrypting.
    for (int i = 0; i < 16; ++i) {
        uint32_t t = r;
        r = l ^ RoundF(r, key + i * step);
        l = t;
    }
    // The halves are joined in swapped order, which undoes the exchange made by the last round.
    uint64_t pre = (uint64_t(r) << 32) | l;
    if (ctx.usePermutations) pre = Permute(pre, 64, kFP, 64);
    Store64(dst, pre);
}

void Xor8(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < 8; ++i) dst[i] = a[i] ^ b[i];
}

bool KeyMatches(const uint8_t* key, const uint8_t (*table)[8], int n) {
    for (int t = 0; t < n; ++t) {
        int i = 0;
        while (i < 8 && (key[i] & 0xFE) == (table[t][i] & 0xFE)) ++i;
        if (i == 8) return true;
    }
    return false;
}

// Nine characters, of which the first eight key the cipher.
constexpr char kDefaultPasswordKey[] = "vt3rolk9m";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct PasswordContext {
    DesCbcContext ctx;
    CipherKeySource source;
    PasswordContext() {
        uint8_t key[8];
        source = PasswordCipherKey(key);
        // The password cipher uses a zero IV with permutations on, and the key copy is wiped once
        // the schedule is built.
        DesCbcInit(ctx, key, nullptr, 1);
        std::memset(key, 0, sizeof key);
    }
};

PasswordContext& ThePasswordContext() {
    // A function-local static, so the key source is read only once, on the first call of either
    // public accessor, and its initialisation is thread-safe.
    static PasswordContext pc;
    return pc;
}

}  // namespace

void DesSetKey(DesCbcContext& ctx, const uint8_t* key, int16_t usePermutations) {
    ctx.usePermutations = usePermutations;
    // A null key only records the permutation flag and leaves any earlier subkeys in place.
    if (!key) return;
    uint64_t k = Load64(key);
    // Without permutations, the top 56 bits of the key are taken as they are.
    uint64_t cd = usePermutations ? Permute(k, 64, kPC1, 56) : (k >> 8);
    uint32_t c = uint32_t(cd >> 28) & 0x0FFFFFFFu;
    uint32_t d = uint32_t(cd) & 0x0FFFFFFFu;
    for (int i = 0; i < 16; ++i) {
        int s = kShifts[i];
        c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFFu;
        d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFFu;
        uint64_t k48 = Permute((uint64_t(c) << 28) | d, 56, kPC2, 48);
        // The 48 bits are split into eight six-bit values, box 0 taking the top six (k48 >> 42).
        for (int j = 0; j < 8; ++j) ctx.subkeys[i][j] = uint8_t((k48 >> (42 - 6 * j)) & 63u);
    }
}

void DesCbcInit(DesCbcContext& ctx, const uint8_t* key, const uint8_t* iv, int16_t usePermutations) {
    DesSetKey(ctx, key, usePermutations);
    if (iv)
        std::memcpy(ctx.iv, iv, 8);
    else
        std::memset(ctx.iv, 0, 8);
}

void DesEcb(const DesCbcContext& ctx, uint8_t* dst, const uint8_t* src, uint16_t length,
            const uint8_t* roundKey, int16_t step) {
    // Only whole blocks are processed: with length 13, one block is written and dst's last 5 bytes
    // are left untouched.
    for (uint16_t n = length / 8; n > 0; --n, dst += 8, src += 8) CryptBlock(ctx, dst, src, roundKey, step);
}

bool DesCbcEncrypt(const DesCbcContext& ctx, uint8_t* dst, const uint8_t* src, uint16_t length) {
    // Fewer than 8 bytes are refused, because the short-block rule needs a previous ciphertext
    // block. The output is exactly as long as the input, with no padding.
    if (length < 8 || !dst || !src) return false;
    const uint8_t* prev = ctx.iv;
    uint16_t pos = 0;
    for (; length - pos >= 8; pos += 8) {
        // XORing into dst before enciphering there works even when dst equals src, since each byte
        // is read before it is written.
        Xor8(dst + pos, src + pos, prev);
        CryptBlock(ctx, dst + pos, dst + pos, ctx.subkeys[0], 8);
        prev = dst + pos;
    }
    if (pos < length) {
        uint8_t t[8];
        // A short last block is XORed with the encryption of the previous ciphertext block.
        // Example: length 13 enciphers bytes 0 to 7, then XORs bytes 8 to 12 with the first 5
        // bytes of E(C0).
        CryptBlock(ctx, t, prev, ctx.subkeys[0], 8);
        for (uint16_t i = 0; pos + i < length; ++i) dst[pos + i] = src[pos + i] ^ t[i];
    }
    return true;
}

bool DesCbcDecrypt(const DesCbcContext& ctx, uint8_t* dst, const uint8_t* src, uint16_t length) {
    if (length < 8 || !dst || !src) return false;
    uint16_t blocks = length / 8;
    uint16_t tail = blocks * 8;
    uint8_t t[8];
    // The tail first: its keystream comes from the last ciphertext block, which the
    // block loop below overwrites when working in place.
    if (tail < length) {
        // The keystream uses the forward key order (subkeys[0], step 8), matching the encrypt
        // side, not the decryption order.
        CryptBlock(ctx, t, src + tail - 8, ctx.subkeys[0], 8);
        for (uint16_t i = 0; tail + i < length; ++i) dst[tail + i] = src[tail + i] ^ t[i];
    }
    // Blocks go from last to first, so in-place decryption still reads each earlier ciphertext
    // block before it is overwritten. With one block, the loop is skipped.
    for (uint16_t b = blocks - 1; b > 0; --b) {
        CryptBlock(ctx, t, src + b * 8, ctx.subkeys[15], -8);
        Xor8(dst + b * 8, t, src + (b - 1) * 8);
    }
    CryptBlock(ctx, t, src, ctx.subkeys[15], -8);
    // The first block is chained to the IV rather than to a previous block.
    Xor8(dst, t, ctx.iv);
    return true;
}

bool DesIsWeakKey(const uint8_t* key) {
    static constexpr uint8_t kWeak[4][8] = {
        {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
        {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
        {0xE0, 0xE0, 0xE0, 0xE0, 0xF1, 0xF1, 0xF1, 0xF1},
        {0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E}};
    // A null key is reported as not weak; the four rows are matched through KeyMatches.
    return key && KeyMatches(key, kWeak, 4);
}

bool DesIsSemiWeakKey(const uint8_t* key) {
    static constexpr uint8_t kSemiWeak[12][8] = {
        {0x01, 0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E}, {0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E, 0x01},
        {0x01, 0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1}, {0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1, 0x01},
        {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE}, {0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01},
        {0x1F, 0xE0, 0x1F, 0xE0, 0x0E, 0xF1, 0x0E, 0xF1}, {0xE0, 0x1F, 0xE0, 0x1F, 0xF1, 0x0E, 0xF1, 0x0E},
        {0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E, 0xFE}, {0xFE, 0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E},
        {0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1, 0xFE}, {0xFE, 0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1}};
    return key && KeyMatches(key, kSemiWeak, 12);
}

CipherKeySource PasswordCipherKey(uint8_t key[8]) {
    // The default key is copied first, so key holds it even when the variable is rejected and the
    // result is Invalid.
    std::memcpy(key, kDefaultPasswordKey, 8);
    const char* s = std::getenv(kPasswordKeyVariable);
    if (!s || !*s) return CipherKeySource::Default;
    uint8_t parsed[8];
    for (int i = 0; i < 8; ++i) {
        int hi = HexDigit(s[2 * i]);
        // The low digit is read only when the high one was valid, so a shorter string stops at its
        // terminator. HexDigit of '\0' is -1, so 15 digits fail at byte 7.
        int lo = hi < 0 ? -1 : HexDigit(s[2 * i + 1]);
        if (lo < 0) return CipherKeySource::Invalid;
        // Two digits make one byte, either case accepted: "1A" gives 0x1A.
        parsed[i] = uint8_t(hi << 4 | lo);
    }
    // Exactly 16 digits are required, so a 17th character makes the value Invalid.
    if (s[16] != '\0') return CipherKeySource::Invalid;
    std::memcpy(key, parsed, 8);
    std::memset(parsed, 0, sizeof parsed);
    return CipherKeySource::Setting;
}

// Shares the single static context with PasswordCipherKeySource, so a change to the variable after
// the first call has no effect.
const DesCbcContext& PasswordCipher() { return ThePasswordContext().ctx; }

CipherKeySource PasswordCipherKeySource() { return ThePasswordContext().source; }
