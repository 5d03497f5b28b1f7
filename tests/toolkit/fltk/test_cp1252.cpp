// The FLTK backend's character set boundary: the program's 8-bit Windows-1252
// texts and FLTK's UTF-8, checked against glibc's own converter (iconv).
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "toolkit/fltk/cp1252.h"

namespace {

using namespace sv::cp1252;

// glibc's conversion of one Windows-1252 byte, or "" where it has none.
std::string IconvUtf8(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    return r == static_cast<size_t>(-1) ? std::string() : std::string(out, outp);
}

TEST(Cp1252, EveryByteRoundTripsAndAgreesWithIconv) {
    const unsigned char undefined[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = ToUtf8(byte);
        std::string back;
        ASSERT_TRUE(FromUtf8(utf8, back));
        EXPECT_EQ(back, byte);
        if (std::find(std::begin(undefined), std::end(undefined), b) != std::end(undefined)) {
            // Kept as the control character of the same number.
            EXPECT_EQ(utf8, std::string({static_cast<char>(0xC2), static_cast<char>(b)}));
        } else {
            EXPECT_EQ(utf8, IconvUtf8(static_cast<unsigned char>(b)));
        }
    }
    EXPECT_EQ(ToUtf8("Z\xFCrich \x80"), "Z\xC3\xBCrich \xE2\x82\xAC");
}

TEST(Cp1252, TextsOutsideTheSetOrBrokenUtf8AreRefused) {
    const struct {
        const char* utf8;
        bool fits;
        const char* bytes;
    } cases[] = {
        {"", true, ""},
        {"Stra\xC3\x9F" "e", true, "Stra\xDF" "e"},
        {"\xE2\x80\x9Cquoted\xE2\x80\x9D", true, "\x93quoted\x94"},
        {"\xC2\x80", false, ""},                      // a control character Windows-1252 has no byte for
        {"\xC4\x8D", false, ""},                      // c with caron
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", false, ""},  // the euro sign, then an emoji
        {"\xC3", false, ""},                          // cut short
        {"\xC0\xA4", false, ""},                      // overlong
        {"\xED\xA0\x80", false, ""},                  // a surrogate
        {"\xFF", false, ""},
        {"a\x80", false, ""},                         // a lone continuation byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out = "before";
        EXPECT_EQ(FromUtf8(c.utf8, out), c.fits);
        EXPECT_EQ(Fits(c.utf8), c.fits);
        EXPECT_EQ(out, c.fits ? c.bytes : "before");
    }
}

TEST(Cp1252, PositionsCountCharactersNotBytes) {
    const std::string utf8 = ToUtf8("Z\xFCrich\x80!");  // Z ü r i c h € !
    EXPECT_EQ(CharsBefore(utf8, 0), 0u);
    EXPECT_EQ(CharsBefore(utf8, 3), 2u);  // after "Zü"
    EXPECT_EQ(CharsBefore(utf8, utf8.size()), 8u);
    for (size_t chars = 0; chars <= 8; ++chars) EXPECT_EQ(CharsBefore(utf8, ByteOffsetOf(utf8, chars)), chars);
    EXPECT_EQ(ByteOffsetOf(utf8, 2), 3u);
    EXPECT_EQ(ByteOffsetOf(utf8, 99), utf8.size());
}

}  // namespace
