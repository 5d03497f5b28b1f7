// Reads and writes the generator list in the settings file: [Teletext Generators]
// (name = kind label), one section per generator, [System] with the default.
#include "app/brivellist.h"

#include <sys/stat.h>

#include <cstring>

#include "foundation/profilefile.h"

namespace {
constexpr const char* kListSection = "Teletext Generators";
constexpr const char* kSystemSection = "System";
constexpr const char* kDefaultKey = "Default Teletext Generator";

bool FileExists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

BrivelList::~BrivelList() { DeleteAll(); }

int16_t BrivelList::Load(const char* path) {
    ProfileFile profile;
    ProfileError error = 0;
    if (!profile.Load(path, error)) {
        // A missing file is a first start; anything else (a syntax error, a file
        // held by another) must not end with its generators overwritten.
        if (FileExists(path)) unreadable = VTEXT(path);
        return 0;
    }
    unreadable.Release();
    ReadSettings(profile);
    return 1;
}

int16_t BrivelList::Save(const char* path, uint32_t* error) {
    ProfileFile profile;
    ProfileError err = 0;
    if (unreadable.Length() && unreadable.Compare(path) == 0) {
        if (error) *error = MakeProfileError(ProfileErrorRead);
        return 0;
    }
    if (!profile.Load(path, err) && FileExists(path)) {
        if (error) *error = err;
        return 0;
    }
    if (!WriteSettings(profile)) {
        // A Set refuses a full list, or a value the file cannot give back as it is.
        const bool full = profile.Data().Entries().Count() + 2 > kMaxProfileEntries;
        if (error) *error = MakeProfileError(full ? ProfileErrorFull : ProfileErrorValue);
        return 0;
    }
    err = 0;
    bool ok = profile.Save(path, err);
    if (error) *error = err;
    return ok ? 1 : 0;
}

void BrivelList::ReadSettings(ProfileFile& profile) {
    VTEXT key, value;
    // Collect first: the connections' own reads move the profile's cursors.
    VEC<VTEXT> names, labels;
    for (bool more = profile.FirstKey(kListSection, key, value); more; more = profile.NextKey(key, value)) {
        names.Append(key);
        labels.Append(value);
    }
    foreignSections.Clear();
    for (bool more = profile.FirstSection(key); more; more = profile.NextSection(key)) {
        bool named = key.Compare(kListSection) == 0 || key.Compare(kSystemSection) == 0;
        for (uint16_t i = 0; i < names.Count() && !named; ++i) named = names[i].Compare(key.Text()) == 0;
        if (!named) foreignSections.Append(key);
    }
    for (uint16_t i = 0; i < names.Count(); ++i) {
        const char* name = names[i].Text();
        // A second generator of one name would share the first one's section.
        if (!IsValidName(name) || IsNameTaken(name, nullptr)) continue;
        BrivelConnection* c = BrivelConnection::Create(labels[i].Text());
        if (!c) continue;
        c->name = names[i];
        Append(c);
    }
    for (uint16_t i = 0; i < Count(); ++i) (*this)[i]->ReadSettings(profile);
    profile.GetString(kSystemSection, kDefaultKey, defaultName);
}

bool BrivelList::WriteSettings(ProfileFile& profile) {
    // Deleting a section resets the profile's cursors, so the old names are
    // collected before anything is deleted.
    VEC<VTEXT> old;
    VTEXT key, value;
    for (bool more = profile.FirstKey(kListSection, key, value); more; more = profile.NextKey(key, value))
        old.Append(key);
    for (uint16_t i = 0; i < old.Count(); ++i) {
        const char* name = old[i].Text();
        // Never a section of the program's own (a hand-made entry could name one).
        if (IsValidName(name)) profile.DeleteSection(name);
    }
    profile.DeleteSection(kListSection);
    // First, so that a [System] this writes anew stands below the generators, as it
    // does at every later save.
    if (!profile.SetString(kSystemSection, kDefaultKey, defaultName.Text())) return false;
    // A new key goes directly under its section's header and a new section to the
    // top of the file, so both are written last first: the file then lists the
    // generators, and holds their sections, in list order, and the next load reads
    // the list back in the same order. The list's section ends up first.
    for (uint16_t i = Count(); i-- > 0;)
        if (!(*this)[i]->WriteSettings(profile)) return false;
    for (uint16_t i = Count(); i-- > 0;)
        if (!profile.SetString(kListSection, (*this)[i]->name.Text(), (*this)[i]->kindLabel.Text())) return false;
    return true;
}

BrivelConnection* BrivelList::Find(const char* name, uint16_t* index) const {
    for (uint16_t i = 0; i < Count(); ++i) {
        if ((*this)[i]->name.Compare(name) == 0) {
            if (index) *index = i;
            return (*this)[i];
        }
    }
    return nullptr;
}

bool BrivelList::IsValidName(const char* name) {
    if (!name) return false;
    size_t n = strnlen(name, size_t(kMaxConnectionName) + 1);
    if (n == 0 || n > kMaxConnectionName) return false;
    if (strcmp(name, kSystemSection) == 0 || strcmp(name, kListSection) == 0) return false;
    if (name[0] == '[' || name[0] == ';' || name[0] == '#') return false;
    if (IsWhite(name[0]) || IsWhite(name[n - 1])) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == ']' || c == '=' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool BrivelList::IsNameTaken(const char* name, const BrivelConnection* except) const {
    for (uint16_t i = 0; i < Count(); ++i)
        if ((*this)[i] != except && (*this)[i]->name.Compare(name) == 0) return true;
    for (uint16_t k = 0; k < foreignSections.Count(); ++k)
        if (foreignSections[k].Compare(name) == 0) return true;
    return false;
}
