// Fuzz target for the settings-file reader: arbitrary bytes are read as a settings file,
// what was read is written back, and that file must read back as the same entries.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
