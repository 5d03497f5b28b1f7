// Fuzz target for the settings-file reader: arbitrary bytes are read as a settings file,
// what was read is written back, and that file must read back as the same entries and
// hold the same lines, but for blank ones.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/profiledata.h"
#include "fuzz/fuzzfolder.h"

namespace {

// The private folder's files, which inputs name /proc/self/fd/200/inc.ini and
// /proc/self/fd/200/in.ini.
struct Sandbox {
    std::string path = FuzzFolder("fuzz_profile");
    std::string in = path + "/in.ini";
    Sandbox() {
        HoldFuzzFolder(path);
        // One file that inputs can include.
        FILE* f = std::fopen((path + "/inc.ini").c_str(), "wb");
        if (!f) std::abort();
        std::fputs(";dropped\r\n[inc]\r\nk=1\r\n", f);
        std::fclose(f);
    }
};

bool Same(const VTEXT& a, const VTEXT& b) {
    return a.Length() == b.Length() && std::string(a.Text(), a.Length()) == std::string(b.Text(), b.Length());
}

// The next entry of the top file (included content is not written), or null.
const ProfileEntryList::Node* NextTop(const ProfileEntryList::Node* p, bool& inside) {
    for (; p; p = p->next) {
        const ProfileEntryKind k = p->entry.kind;
        if (k == ProfileEntryKind::IncludeBegin) {
            inside = true;
            return p;
        }
        if (k == ProfileEntryKind::IncludeEnd) {
            inside = false;
            continue;
        }
        if (!inside || k == ProfileEntryKind::Comment) return p;
    }
    return nullptr;
}

std::string Slurp(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) std::abort();
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The lines of a file as the reader takes them (up to an LF, a CR before it
// dropped, a byte order mark before the first left out), without the blank ones.
std::vector<std::string> Lines(std::string text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t\n\v\f\r") != std::string::npos) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sandbox sandbox;
    static unsigned counter = 0;

    FILE* f = std::fopen(sandbox.in.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    ProfileError error = 0;
    std::unique_ptr<ProfileData> first = ProfileData::Read(sandbox.in.c_str(), false, nullptr, error);
    if (!first) {
        const uint16_t code = ProfileErrorCode(error);
        if ((error & 0xFFFF) != kProfileErrorGroup ||
            (code != ProfileErrorOpen && code != ProfileErrorSyntax && code != ProfileErrorNesting &&
             code != ProfileErrorContinuation && code != ProfileErrorTooLarge))
            std::abort();
        return 0;
    }

    // A fresh name each time, so that no input can include the file being checked.
    const std::string out = sandbox.path + "/out" + std::to_string(++counter) + ".ini";
    if (!ProfileData::Write(first.get(), out.c_str(), false, nullptr, error)) {
        // Refused only for a file whose lines the reader could not all keep.
        const uint16_t refusal = first->WriteRefusal();
        if (refusal == 0 || error != MakeProfileError(refusal) || ::access(out.c_str(), F_OK) == 0) std::abort();
        return 0;
    }
    std::unique_ptr<ProfileData> second = ProfileData::Read(out.c_str(), false, nullptr, error);
    if (!second) std::abort();
    // Nothing was changed: every line stands as it stood.
    if (Lines(Slurp(out)) != Lines(std::string(reinterpret_cast<const char*>(data), size))) std::abort();
    ::unlink(out.c_str());

    bool insideA = false, insideB = false;
    const ProfileEntryList::Node* a = NextTop(first->Entries().Head(), insideA);
    const ProfileEntryList::Node* b = NextTop(second->Entries().Head(), insideB);
    for (; a && b; a = NextTop(a->next, insideA), b = NextTop(b->next, insideB)) {
        if (a->entry.kind != b->entry.kind || !Same(a->entry.name, b->entry.name) ||
            !Same(a->entry.value, b->entry.value))
            std::abort();
    }
    if (a || b) std::abort();
    return 0;
}
