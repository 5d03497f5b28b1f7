// The program's texts are 8-bit Windows-1252; FLTK reads and writes UTF-8. These
// convert at the FLTK backend's boundary, in both directions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sv::cp1252 {

// Every byte has a character: the five codes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same
// number, so that a generator's text shown and committed unchanged comes back
// byte for byte.
std::string ToUtf8(std::string_view text);

// False when `utf8` is no valid UTF-8 or holds a character Windows-1252 cannot
// hold; `out` is then left as it was.
bool FromUtf8(std::string_view utf8, std::string& out);

// Whether every character of `utf8` has a Windows-1252 byte.
bool Fits(std::string_view utf8);

// Positions: a byte offset into the UTF-8 form of a text and the number of
// characters (8-bit bytes) before it.
size_t CharsBefore(std::string_view utf8, size_t byteOffset);
size_t ByteOffsetOf(std::string_view utf8, size_t chars);

}  // namespace sv::cp1252
