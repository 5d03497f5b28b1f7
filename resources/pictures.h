// Builds the program's pictures from character art at compile time, so that the
// bitmaps and the icon read as what they show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pictures {

inline constexpr uint32_t kTransparent = 0xFF00FF;

constexpr uint32_t ColorOf(char c) {
    switch (c) {
        case 'k': return 0x000000;  // black
        case 'w': return 0xFFFFFF;  // white
        case 'g': return 0x008000;  // green
        case 'G': return 0x00C000;  // light green
        case 'r': return 0xB00000;  // red
        case 'R': return 0xFF3030;  // light red
        case 'b': return 0x000080;  // dark blue
        case 'B': return 0x2060E0;  // blue
        case 'y': return 0xFFD800;  // yellow
        case 'c': return 0x00C0C0;  // cyan
        case 'm': return 0xC000C0;  // magenta
        case 's': return 0x808080;  // grey
        default: return kTransparent;  // '.'
    }
}

template <size_t N>
constexpr std::array<uint32_t, N - 1> FromArt(const char (&art)[N]) {
    std::array<uint32_t, N - 1> px{};
    for (size_t i = 0; i + 1 < N; ++i)
        px[i] = ColorOf(art[i]);
    return px;
}

}  // namespace pictures
