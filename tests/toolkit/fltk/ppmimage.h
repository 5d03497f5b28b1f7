// Reads back the binary PPM files that the FLTK backend writes of a shown window,
// for the tests that look at what a real window drew.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

inline bool ReadPpm(const std::string& path, Image& img) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> img.width >> img.height >> maxval) || magic != "P6" || maxval != 255)
        return false;
    in.get();
    img.rgb.resize(size_t(img.width) * img.height * 3);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size())));
}
