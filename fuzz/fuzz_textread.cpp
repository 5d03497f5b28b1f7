// Fuzz target for the text readers under the settings file: the text-mode file
// buffer's line ends, VTEXT::ReadLine and ReadWord, BITVEC text input and
// SplitPath over arbitrary bytes. Each result is checked against the rules
// written out plainly.
//
// Input: byte 0 the line limit, byte 1 the line delimiter, then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "foundation/bitvec.h"
#include "foundation/paths.h"
#include "foundation/vtext.h"
#include "fuzz/fuzzcheck.h"
#include "platform/sharedfile.h"

namespace {

bool IsSpace(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

std::string Str(const VTEXT& t) { return std::string(t.Text(), t.Length()); }

// The bytes as a file read in text mode: each CR LF reads as LF, every other
// byte (a lone CR included) as it is, wherever the reads are cut.
void LineEnds(const std::string& disk) {
    std::string expected;
    for (size_t i = 0; i < disk.size(); ++i) {
        if (disk[i] == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n')
            continue;
        expected += disk[i];
    }
    int fd = memfd_create("textread", MFD_CLOEXEC);
    if (fd < 0)
        return;
    Check(write(fd, disk.data(), disk.size()) == static_cast<ssize_t>(disk.size()));
    Check(lseek(fd, 0, SEEK_SET) == 0);
    plat::FdStreamBuf buf;
    Check(buf.Attach(fd, true));
    std::istream in(&buf);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Check(got == expected);
}

// Lines up to each delimiter, each cut to max - 1 bytes; a last line without
// a delimiter counts when it holds a byte.
void Lines(const std::string& text, uint16_t max, char delim) {
    std::vector<std::string> expected;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(delim, at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        expected.push_back(line.substr(0, max - 1u));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    std::istringstream in(text);
    std::vector<std::string> got;
    VTEXT line("left over");
    while (line.ReadLine(in, max, delim))
        got.push_back(Str(line));
    Check(got == expected);
    Check(line.Length() == 0);  // the read that found the end leaves it empty
}

// Words between runs of the six white-space bytes, at most 65,023 bytes each.
void Words(const std::string& text) {
    std::vector<std::string> expected;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && IsSpace(static_cast<unsigned char>(text[at])))
            ++at;
        if (at == text.size())
            break;
        size_t end = at;
        while (end < text.size() && end - at < 65023 && !IsSpace(static_cast<unsigned char>(text[end])))
            ++end;
        expected.push_back(text.substr(at, end - at));
        at = end;
    }
    std::istringstream in(text);
    std::vector<std::string> got;
    VTEXT word("kept");
    while (ReadWord(in, word))
        got.push_back(Str(word));
    Check(got == expected);
    Check(expected.empty() ? Str(word) == "kept" : Str(word) == expected.back());
}

// White space once, then the run of 0 and 1 (at most 65,535); the byte that
// stopped it stays in the stream; with no digit the target keeps its bits.
void Bits(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && IsSpace(static_cast<unsigned char>(text[at])))
        ++at;
    size_t end = at;
    while (end < text.size() && end - at < BITVEC::MaxBits && (text[end] == '0' || text[end] == '1'))
        ++end;
    const std::string digits = text.substr(at, end - at);

    std::istringstream in(text);
    BITVEC v(3, true);
    in >> v;
    std::ostringstream out;
    out << v;
    Check(out.str() == (digits.empty() ? "111" : digits));
    Check(v.CountSet() + v.CountClear() == v.Size());
    Check(!in.fail());
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Check(rest == text.substr(end));
}

// The path up to its first NUL: parts that join to the path, each of its own
// form, or false with the outputs untouched when a second colon follows the first.
void Path(const std::string& text) {
    const std::string path = text.substr(0, text.find('\0'));
    VTEXT drive("d"), dir("p"), name("n"), ext("e");
    const bool ok = SplitPath(path.c_str(), drive, dir, name, ext);
    const size_t colon = path.find(':');
    Check(ok == (colon == std::string::npos || path.find(':', colon + 1) == std::string::npos));
    if (!ok) {
        Check(Str(drive) == "d" && Str(dir) == "p" && Str(name) == "n" && Str(ext) == "e");
        return;
    }
    const std::string d = Str(drive), p = Str(dir), n = Str(name), e = Str(ext);
    Check(d + p + n + e == path);
    Check(d == (colon == std::string::npos ? "" : path.substr(0, colon + 1)));
    Check(p.empty() || p.back() == '/' || p.back() == '\\');
    Check((n + e).find_first_of("/\\:") == std::string::npos);
    // The extension runs from the last "." of the name, which has none without one.
    Check(e.empty() ? n.find('.') == std::string::npos : e[0] == '.' && e.find('.', 1) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint16_t max = static_cast<uint16_t>(data[0] + 1);  // 1 to 256
    const char delim = static_cast<char>(data[1]);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    LineEnds(text);
    Lines(text, max, delim);
    Words(text);
    Bits(text);
    Path(text);
    return 0;
}
