// Windows-1252 agrees with Latin-1 except in 0x80 to 0x9F, where it has
// typographic characters.
#include "toolkit/fltk/cp1252.h"

#include <cstdint>

namespace sv::cp1252 {

namespace {

// Unicode of 0x80 to 0x9F; the undefined codes keep their own number.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Only 0x80 to 0x9F go through the table; every other byte is its own code point, as in Latin-1.
char32_t Unicode(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c; }

// The byte of a character, or -1.
int Byte(char32_t u) {
    // Code points below 0x80 or from 0xA0 to 0xFF are their own byte. Any other code point must be
    // found in the table, which also holds the undefined codes under their own numbers, so 0x81
    // maps back to 0x81.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<int>(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

void Append(std::string& out, char32_t u) {
    // Every code point that Unicode() returns is below 0x10000, so at most three bytes are
    // written. Example: 0xE9 gives 0xC3 0xA9.
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Decodes the character at `i` and moves past it; false for a malformed,
// overlong or truncated sequence.
bool Next(std::string_view s, size_t& i, char32_t& u) {
    const auto b = static_cast<unsigned char>(s[i]);
    int more;
    char32_t least;
    if (b < 0x80) {
        u = b;
        ++i;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        u = b & 0x1F, more = 1, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        u = b & 0x0F, more = 2, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        u = b & 0x07, more = 3, least = 0x10000;
    } else {
        return false;
    }
    // The last continuation byte, at i + more, must lie inside the string.
    if (i + static_cast<size_t>(more) >= s.size())
        return false;
    for (int k = 1; k <= more; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80)
            return false;
        u = (u << 6) | (c & 0x3F);
    }
    // The minimum for each length rejects overlong forms, such as C0 80 decoding to 0, which is
    // below 0x80; surrogates and values past 0x10FFFF are rejected too.
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        return false;
    i += static_cast<size_t>(more) + 1;
    return true;
}

}  // namespace

std::string ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        Append(out, Unicode(static_cast<unsigned char>(c)));
    return out;
}

bool FromUtf8(std::string_view utf8, std::string& out) {
    // Bytes are built in a local string and swapped in only on success, so out keeps its contents
    // on failure.
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t u;
        if (!Next(utf8, i, u))
            return false;
        const int b = Byte(u);
        if (b < 0)
            return false;
        bytes += static_cast<char>(b);
    }
    out.swap(bytes);
    return true;
}

bool Fits(std::string_view utf8) {
    std::string ignored;
    return FromUtf8(utf8, ignored);
}

size_t CharsBefore(std::string_view utf8, size_t byteOffset) {
    size_t chars = 0;
    // Counts the lead bytes (those not of the form 10xxxxxx) among the first byteOffset bytes. An
    // offset inside a character counts that character, so for "é" (C3 A9) offsets 1 and 2 both
    // give 1.
    for (size_t i = 0; i < byteOffset && i < utf8.size(); ++i)
        chars += (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    return chars;
}

size_t ByteOffsetOf(std::string_view utf8, size_t chars) {
    size_t i = 0;
    // Stops at the lead byte of the character numbered chars, counting from zero: for "aé", chars
    // 1 gives offset 1. A count at or past the number of characters gives the string's size.
    for (; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && chars-- == 0)
            break;
    return i;
}

}  // namespace sv::cp1252
