// DES-CBC: public vectors, openssl as a second opinion, the short-last-block rule,
// in-place work, weak keys and the password key setting.
#include "foundation/des.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Parses pairs of hex digits. A trailing odd digit is dropped, and an empty string gives no bytes.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Lowercase hex, two digits per byte, high nibble first.
std::string ToHex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

DesCbcContext Keyed(const std::string& keyHex, const std::string& ivHex) {
    DesCbcContext ctx;
    Bytes k = FromHex(keyHex), iv = FromHex(ivHex);
    // An empty ivHex passes a null IV. The final 1 turns on the standard permutations; the variant
    // test passes 0 to turn them off.
    DesCbcInit(ctx, k.data(), ivHex.empty() ? nullptr : iv.data(), 1);
    return ctx;
}

Bytes Encrypt(const DesCbcContext& ctx, Bytes in) {
    // The output is exactly as long as the input, because this CBC adds no padding and a short
    // last block keeps its length. The length is narrowed to uint16_t.
    Bytes out(in.size());
    EXPECT_TRUE(DesCbcEncrypt(ctx, out.data(), in.data(), uint16_t(in.size())));
    return out;
}

Bytes Decrypt(const DesCbcContext& ctx, Bytes in) {
    Bytes out(in.size());
    EXPECT_TRUE(DesCbcDecrypt(ctx, out.data(), in.data(), uint16_t(in.size())));
    return out;
}

// Runs openssl over whole blocks; mode is "des-cbc" or "des-ecb".
bool OpenSsl(const std::string& mode, const std::string& keyHex, const std::string& ivHex, const Bytes& in,
             Bytes& out) {
    // The process id in the file names keeps test processes that run in parallel from sharing
    // files.
    std::string base = ::testing::TempDir() + "des_openssl_" + std::to_string(::getpid());
    {
        std::ofstream f(base + ".in", std::ios::binary);
        f.write(reinterpret_cast<const char*>(in.data()), std::streamsize(in.size()));
    }
    // -nopad needs whole blocks, and callers pass only whole blocks. Both providers are named
    // because DES lives in the legacy provider, and naming any provider drops the implicit default
    // one.
    std::string cmd = "openssl enc -" + mode + " -K " + keyHex + (ivHex.empty() ? "" : " -iv " + ivHex) +
                      " -nopad -provider legacy -provider default -in " + base + ".in -out " + base + ".out";
    // Both temporary files are removed whatever rc is. An output file that was never written reads
    // back as empty.
    int rc = std::system(cmd.c_str());
    std::ifstream f(base + ".out", std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return rc == 0;
}

TEST(Des, Fips81CbcVector) {
    DesCbcContext ctx = Keyed("0123456789abcdef", "1234567890abcdef");
    // 24 bytes, so three whole blocks.
    std::string text = "Now is the time for all ";
    Bytes plain(text.begin(), text.end());
    const std::string cipher = "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6";
    EXPECT_EQ(ToHex(Encrypt(ctx, plain)), cipher);
    EXPECT_EQ(Decrypt(ctx, FromHex(cipher)), plain);

    // In place gives the same, and the IV does not advance between calls.
    Bytes buf = plain;
    // Source and destination are the same buffer here, so each block must be read before it is
    // overwritten.
    ASSERT_TRUE(DesCbcEncrypt(ctx, buf.data(), buf.data(), uint16_t(buf.size())));
    EXPECT_EQ(ToHex(buf), cipher);
    ASSERT_TRUE(DesCbcDecrypt(ctx, buf.data(), buf.data(), uint16_t(buf.size())));
    EXPECT_EQ(buf, plain);
}

TEST(Des, EcbKnownAnswersBothDirections) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
        {"0101010101010101", "95f8a5e5dd31d900", "8000000000000000"},
        {"7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    };
    for (const Case& c : cases) {
        DesCbcContext ctx = Keyed(c.key, "");
        Bytes p = FromHex(c.plain), out(8);
        // The subkey pointer and the signed step choose the order of the schedule: forward from
        // subkeys[0] to encrypt, and backward from subkeys[15] with -8 to decrypt in place.
        DesEcb(ctx, out.data(), p.data(), 8, ctx.subkeys[0], 8);
        EXPECT_EQ(ToHex(out), c.cipher) << c.key;
        DesEcb(ctx, out.data(), out.data(), 8, ctx.subkeys[15], -8);
        EXPECT_EQ(ToHex(out), c.plain) << c.key;
    }
}

TEST(Des, EcbIgnoresTrailingBytes) {
    DesCbcContext ctx = Keyed("133457799bbcdff1", "");
    // 19 bytes: two whole blocks and 3 trailing bytes.
    Bytes p = FromHex("0123456789abcdef0123456789abcdefaabbcc");
    Bytes out(p.size(), 0x5a);
    DesEcb(ctx, out.data(), p.data(), uint16_t(p.size()), ctx.subkeys[0], 8);
    // Without chaining, the two equal plaintext blocks give equal ciphertext, and the 3 trailing
    // output bytes keep their 0x5a fill.
    EXPECT_EQ(ToHex(out), "85e813540f0ab40585e813540f0ab4055a5a5a");
}

TEST(Des, CbcAgreesWithOpenSsl) {
    // A missing binary fails the test instead of skipping it, so the cross-check can never
    // silently stop running.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
        FAIL() << "the openssl binary is not installed; it is the second opinion for this test";

    // The fixed seed gives the same keys, IVs and data on every run.
    std::mt19937 rng(4711);
    auto randomBytes = [&](size_t n) {
        Bytes b(n);
        for (auto& x : b) x = uint8_t(rng());
        return b;
    };
    // 8, 16, 40 and 64 are whole blocks. 12, 23, 63 and 129 leave tails of 4, 7, 7 and 1 bytes.
    for (size_t len : {8u, 12u, 16u, 23u, 40u, 63u, 64u, 129u}) {
        std::string keyHex = ToHex(randomBytes(8)), ivHex = ToHex(randomBytes(8));
        DesCbcContext ctx = Keyed(keyHex, ivHex);
        Bytes plain = randomBytes(len);
        // For len 23, whole is 16 and the tail is 7 bytes.
        size_t whole = len / 8 * 8;

        Bytes expected;
        ASSERT_TRUE(OpenSsl("des-cbc", keyHex, ivHex, Bytes(plain.begin(), plain.begin() + long(whole)), expected))
            << "openssl enc -des-cbc failed (DES needs its legacy provider)";
        ASSERT_EQ(expected.size(), whole);
        if (whole < len) {
            // Short last block: source XOR the encryption of the last ciphertext block.
            Bytes t;
            // The last whole ciphertext block is encrypted in ECB under the same key with no IV.
            // Its first bytes are then XORed into the tail, so the output length equals the input
            // length.
            ASSERT_TRUE(OpenSsl("des-ecb", keyHex, "", Bytes(expected.end() - 8, expected.end()), t));
            ASSERT_EQ(t.size(), 8u);
            for (size_t i = whole; i < len; ++i) expected.push_back(plain[i] ^ t[i - whole]);
        }

        Bytes cipher = Encrypt(ctx, plain);
        EXPECT_EQ(ToHex(cipher), ToHex(expected)) << "length " << len;
        EXPECT_EQ(Decrypt(ctx, cipher), plain) << "length " << len;

        Bytes buf = plain;
        ASSERT_TRUE(DesCbcEncrypt(ctx, buf.data(), buf.data(), uint16_t(len)));
        EXPECT_EQ(buf, cipher) << "in place, length " << len;
        ASSERT_TRUE(DesCbcDecrypt(ctx, buf.data(), buf.data(), uint16_t(len)));
        EXPECT_EQ(buf, plain) << "in place, length " << len;
    }
}

TEST(Des, TwelveBytesAreOneBlockAndFourXoredBytes) {
    DesCbcContext ctx = Keyed("0123456789abcdef", "1234567890abcdef");
    std::string text = "Now is the t";
    Bytes plain(text.begin(), text.end());
    // The first 8 bytes match the 24-byte case, so the first cipher block must match that case's
    // first block.
    Bytes c = Encrypt(ctx, plain);
    ASSERT_EQ(c.size(), 12u);
    EXPECT_EQ(ToHex(Bytes(c.begin(), c.begin() + 8)), "e5c7cdde872bf27c");
    Bytes t(8);
    // Encrypting ciphertext block 0 with forward subkeys rebuilds the keystream that the 4-byte
    // tail was XORed with.
    DesEcb(ctx, t.data(), c.data(), 8, ctx.subkeys[0], 8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[8 + i], uint8_t(plain[8 + i] ^ t[i]));
    EXPECT_EQ(Decrypt(ctx, c), plain);
}

TEST(Des, MissingIvMeansZeros) {
    // A null IV and an explicit all-zero IV must encrypt alike.
    DesCbcContext a = Keyed("0123456789abcdef", "");
    DesCbcContext b = Keyed("0123456789abcdef", "0000000000000000");
    // 10 bytes, so one block plus a 2-byte tail, which also exercises the tail rule.
    Bytes p = FromHex("00112233445566778899");
    EXPECT_EQ(Encrypt(a, p), Encrypt(b, p));
    // Setting only the switch keeps the round keys.
    DesSetKey(a, nullptr, 0);
    // Passing a null key with switch 0 changes only usePermutations. The round keys still match
    // b's.
    EXPECT_EQ(a.usePermutations, 0);
    EXPECT_EQ(0, std::memcmp(a.subkeys, b.subkeys, sizeof a.subkeys));
}

TEST(Des, ShortInputIsRefusedAndLeftAlone) {
    DesCbcContext ctx = Keyed("0123456789abcdef", "");
    // Every length below one block is refused in both directions, and the buffer stays unchanged:
    // a lone short tail has no earlier ciphertext block to draw its XOR bytes from.
    for (uint16_t len = 0; len < 8; ++len) {
        Bytes buf = FromHex("0102030405060708"), before = buf;
        EXPECT_FALSE(DesCbcEncrypt(ctx, buf.data(), buf.data(), len));
        EXPECT_FALSE(DesCbcDecrypt(ctx, buf.data(), buf.data(), len));
        EXPECT_EQ(buf, before);
    }
    uint8_t b[8] = {};
    // A null destination or source is refused even when the length is valid.
    EXPECT_FALSE(DesCbcEncrypt(ctx, nullptr, b, 8));
    EXPECT_FALSE(DesCbcDecrypt(ctx, b, nullptr, 8));
}

// Without permutations the rounds run on the raw bytes: standard DES equals the
// inverse initial permutation of the variant applied to the initially permuted block,
// when the variant's key bytes are the standard key after PC1.
TEST(Des, VariantWithoutPermutations) {
    // Both tables hold 1-based bit positions in the order that bit() reads them.
    static const uint8_t ip[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                   62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                   57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                   61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
    static const uint8_t pc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
    // bit(b, n) returns bit n of b, where bit 1 is the top bit of b[0].
    auto bit = [](const Bytes& b, int n) { return (b[(n - 1) / 8] >> (7 - (n - 1) % 8)) & 1; };
    // Output bit i is taken from input bit table[i]. With n = 56, output byte 7 stays zero.
    auto permute = [&](const Bytes& in, const uint8_t* table, int n) {
        Bytes out(8, 0);
        for (int i = 0; i < n; ++i)
            if (bit(in, table[i])) out[i / 8] |= uint8_t(0x80 >> (i % 8));
        return out;
    };
    // Reverses permute for a 64-entry table by sending input bit i+1 back to position table[i].
    auto inversePermute = [&](const Bytes& in, const uint8_t* table) {
        Bytes out(8, 0);
        for (int i = 0; i < 64; ++i)
            if (bit(in, i + 1)) out[(table[i] - 1) / 8] |= uint8_t(0x80 >> ((table[i] - 1) % 8));
        return out;
    };

    Bytes key = FromHex("133457799bbcdff1"), plain = FromHex("0123456789abcdef");
    // PC1 fills bytes 0..6. Byte 7 then gets an arbitrary value to show that the variant ignores
    // it.
    Bytes rawKey = permute(key, pc1, 56);
    rawKey[7] = 0xA5;  // the eighth byte plays no part
    DesCbcContext ctx;
    // With 0, the key bytes feed the schedule as they are, and the rounds take the block without
    // the initial permutation.
    DesCbcInit(ctx, rawKey.data(), nullptr, 0);
    Bytes in = permute(plain, ip, 64), out(8);
    DesEcb(ctx, out.data(), in.data(), 8, ctx.subkeys[0], 8);
    // The expected value is the standard cipher of the same key and plaintext, as in the first ECB
    // case.
    EXPECT_EQ(ToHex(inversePermute(out, ip)), "85e813540f0ab405");
    DesEcb(ctx, out.data(), out.data(), 8, ctx.subkeys[15], -8);
    EXPECT_EQ(out, in);
}

TEST(Des, WeakAndSemiWeakKeys) {
    const char* weak[] = {"0101010101010101", "fefefefefefefefe", "e0e0e0e0f1f1f1f1", "1f1f1f1f0e0e0e0e"};
    const char* semi[] = {"011f011f010e010e", "1f011f010e010e01", "01e001e001f101f1", "e001e001f101f101",
                          "01fe01fe01fe01fe", "fe01fe01fe01fe01", "1fe01fe00ef10ef1", "e01fe01ff10ef10e",
                          "1ffe1ffe0efe0efe", "fe1ffe1ffe0efe0e", "e0fee0fef1fef1fe", "fee0fee0fef1fef1"};
    // Each weak key must still count as weak after the low bit of any byte is flipped, so the
    // check ignores parity bits.
    for (const char* w : weak) {
        Bytes k = FromHex(w);
        EXPECT_TRUE(DesIsWeakKey(k.data())) << w;
        EXPECT_FALSE(DesIsSemiWeakKey(k.data())) << w;
        for (int i = 0; i < 8; ++i) {
            Bytes flipped = k;
            flipped[i] ^= 1;
            EXPECT_TRUE(DesIsWeakKey(flipped.data())) << w << " parity of byte " << i;
        }
    }
    for (const char* s : semi) {
        Bytes k = FromHex(s);
        EXPECT_TRUE(DesIsSemiWeakKey(k.data())) << s;
        EXPECT_FALSE(DesIsWeakKey(k.data())) << s;
    }
    // nearWeak differs from a weak key in bit 1 of its last byte, which is not a parity bit, so
    // the key is not weak.
    Bytes ordinary = FromHex("133457799bbcdff1"), nearWeak = FromHex("0101010101010103");
    EXPECT_FALSE(DesIsWeakKey(ordinary.data()));
    EXPECT_FALSE(DesIsSemiWeakKey(ordinary.data()));
    EXPECT_FALSE(DesIsWeakKey(nearWeak.data()));
}

// The environment is shared by the whole process, so the fixture records the variable's value, or
// its absence, and restores it after each test.
class PasswordKeySetting : public ::testing::Test {
protected:
    void SetUp() override {
        const char* v = std::getenv(kPasswordKeyVariable);
        saved_ = v ? std::optional<std::string>(v) : std::nullopt;
    }
    void TearDown() override {
        if (saved_)
            ::setenv(kPasswordKeyVariable, saved_->c_str(), 1);
        else
            ::unsetenv(kPasswordKeyVariable);
    }
    std::optional<std::string> saved_;
};

TEST_F(PasswordKeySetting, DefaultSettingAndMalformedValues) {
    uint8_t builtin[8], key[8];
    ::unsetenv(kPasswordKeyVariable);
    // While the variable is unset, builtin captures the default key. The later fallback cases
    // compare against it.
    EXPECT_EQ(PasswordCipherKey(builtin), CipherKeySource::Default);
    ::setenv(kPasswordKeyVariable, "", 1);
    EXPECT_EQ(PasswordCipherKey(key), CipherKeySource::Default);
    EXPECT_EQ(0, std::memcmp(key, builtin, 8));

    ::setenv(kPasswordKeyVariable, "0123456789ABCDEF", 1);
    // Uppercase digits are accepted, and the key is the decoded bytes.
    EXPECT_EQ(PasswordCipherKey(key), CipherKeySource::Setting);
    EXPECT_EQ(ToHex(Bytes(key, key + 8)), "0123456789abcdef");

    // 15 digits, 17 digits, a non-hex digit, a leading space and plain junk each give Invalid. The
    // zeroed buffer still comes back holding the built-in key.
    for (const char* bad : {"0123456789abcde", "0123456789abcdef0", "0123456789abcdeg", " 0123456789abcdef", "x"}) {
        ::setenv(kPasswordKeyVariable, bad, 1);
        std::memset(key, 0, 8);
        EXPECT_EQ(PasswordCipherKey(key), CipherKeySource::Invalid) << bad;
        EXPECT_EQ(0, std::memcmp(key, builtin, 8)) << bad;
    }
}

TEST_F(PasswordKeySetting, PasswordContextUsesTheKeyWithZeroIv) {
    uint8_t key[8];
    // The variable is left as the fixture found it, so the expected key is whatever
    // PasswordCipherKey reports in this environment.
    PasswordCipherKey(key);
    DesCbcContext expected;
    DesCbcInit(expected, key, nullptr, 1);
    const DesCbcContext& ctx = PasswordCipher();
    EXPECT_EQ(ctx.usePermutations, 1);
    EXPECT_EQ(0, std::memcmp(ctx.subkeys, expected.subkeys, sizeof expected.subkeys));
    EXPECT_EQ(ToHex(Bytes(ctx.iv, ctx.iv + 8)), "0000000000000000");
}

}  // namespace
