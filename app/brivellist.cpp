// Reads and writes the generator list in the settings file: [Teletext Generators]
// (name = kind label), one section per generator, [System] with the default.
#include "app/brivellist.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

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
        const uint16_t why = profile.Data().Refusal();
        if (error) *error = MakeProfileError(why ? why : uint16_t(ProfileErrorValue));
        return 0;
    }
    err = 0;
    bool ok = profile.Save(path, err);
    if (error) *error = err;
    if (!ok) return 0;
    for (uint16_t i = 0; i < Count(); ++i) (*this)[i]->storedName = (*this)[i]->name;
    return 1;
}

namespace {

// The entries of the list section that a load makes generators of: a name the
// file can hold, the first of its name, a kind's label.
void LoadableEntries(ProfileFile& profile, VEC<VTEXT>& names, VEC<VTEXT>& labels) {
    VTEXT key, value;
    for (bool more = profile.FirstKey(kListSection, key, value); more; more = profile.NextKey(key, value)) {
        if (!BrivelList::IsValidName(key.Text()) || !BrivelConnection::IsKindLabel(value.Text())) continue;
        bool again = false;
        for (uint16_t i = 0; i < names.Count() && !again; ++i) again = names[i].Compare(key.Text()) == 0;
        if (again) continue;
        names.Append(key);
        labels.Append(value);
    }
}

bool Among(const VEC<VTEXT>& names, const VTEXT& name) {
    for (uint16_t i = 0; i < names.Count(); ++i)
        if (names[i].Compare(name.Text()) == 0) return true;
    return false;
}

// The list section that a load reads, when it is one of the top file: the first
// of that name. -1 when there is none, or the first stands in an included file.
int32_t ReadListSection(ProfileData& data) {
    bool inTop = true;
    int32_t i = 0;
    for (const ProfileEntryList::Node* p = data.Entries().Head(); p; p = p->next, ++i) {
        const ProfileEntry& e = p->entry;
        if (e.kind == ProfileEntryKind::IncludeBegin) inTop = false;
        if (e.kind == ProfileEntryKind::IncludeEnd) inTop = true;
        if (e.kind == ProfileEntryKind::Section && e.name.Compare(kListSection) == 0) return inTop ? i : -1;
    }
    return -1;
}

}  // namespace

void BrivelList::ReadSettings(ProfileFile& profile) {
    VEC<VTEXT> names, labels;
    LoadableEntries(profile, names, labels);
    // Every other section, and every other entry of the list section, is a name
    // the operator cannot give a generator.
    foreignNames.Clear();
    const char* section = "";
    for (const ProfileEntryList::Node* p = profile.Data().Entries().Head(); p; p = p->next) {
        const ProfileEntry& e = p->entry;
        if (e.kind == ProfileEntryKind::Section) section = e.name.Text();
        const bool entry = e.kind == ProfileEntryKind::Key && strcmp(section, kListSection) == 0;
        if ((e.kind == ProfileEntryKind::Section || entry) && !Among(names, e.name)) foreignNames.Append(e.name);
    }
    for (uint16_t i = 0; i < names.Count(); ++i) {
        BrivelConnection* c = BrivelConnection::Create(labels[i].Text());
        c->name = names[i];
        c->storedName = names[i];
        Append(c);
    }
    for (uint16_t i = 0; i < Count(); ++i) (*this)[i]->ReadSettings(profile);
    profile.GetString(kSystemSection, kDefaultKey, defaultName);
}

bool BrivelList::WriteSettings(ProfileFile& profile) {
    if (!WriteInPlace(profile)) return false;
    // Whatever the file's layout, the next load must read the list as written.
    if (!ReadsBackAsWritten(profile)) return profile.Data().Refuse(ProfileErrorShadowed);
    return true;
}

namespace {

bool SameEntries(const ProfileData& a, const ProfileData& b) {
    const ProfileEntryList::Node* p = a.Entries().Head();
    const ProfileEntryList::Node* q = b.Entries().Head();
    auto same = [](const VTEXT& x, const VTEXT& y) {
        return x.Length() == y.Length() && memcmp(x.Text(), y.Text(), x.Length()) == 0;
    };
    for (; p && q; p = p->next, q = q->next)
        if (p->entry.kind != q->entry.kind || !same(p->entry.name, q->entry.name) ||
            !same(p->entry.value, q->entry.value))
            return false;
    return !p && !q;
}

}  // namespace

bool BrivelList::ReadsBackAsWritten(ProfileFile& profile) {
    // Compared as a load reads each: the list written into a file of its own, and
    // the profile, with everything its include lines bring in.
    ProfileFile alone;
    if (!WriteInPlace(alone)) return false;
    BrivelList expected, read;
    expected.ReadSettings(alone);
    read.ReadSettings(profile);
    ProfileFile a, b;
    return expected.WriteInPlace(a) && read.WriteInPlace(b) && SameEntries(a.Data(), b.Data());
}

bool BrivelList::WriteInPlace(ProfileFile& profile) {
    ProfileData& data = profile.Data();
    VEC<VTEXT> loaded, labels;
    LoadableEntries(profile, loaded, labels);
    auto holder = [&](const VTEXT& stored) -> BrivelConnection* {
        for (uint16_t i = 0; i < Count(); ++i)
            if ((*this)[i]->storedName.Length() && (*this)[i]->storedName.Compare(stored.Text()) == 0)
                return (*this)[i];
        return nullptr;
    };
    // The sections of generators that left the list go; a renamed one's move along.
    std::vector<std::pair<VTEXT, VTEXT>> renames;
    for (uint16_t i = 0; i < loaded.Count(); ++i) {
        BrivelConnection* c = holder(loaded[i]);
        if (!c) {
            while (data.DeleteSection(loaded[i].Text())) {
            }
        } else if (c->name.Compare(loaded[i].Text()) != 0) {
            renames.emplace_back(loaded[i], c->name);
        }
    }
    if (!data.RenameSections(renames)) return false;
    if (!WriteListSection(data, loaded)) return false;

    // Each generator writes into its section where the file holds it; a new one
    // goes below the one before it in the list, the first below the list section,
    // and below the comments that end that section.
    const int32_t list = ReadListSection(data);
    int32_t after = list >= 0 ? data.AfterSection(list) : data.TopPosition();
    for (uint16_t i = 0; i < Count(); ++i) {
        BrivelConnection* c = (*this)[i];
        if (data.FindTopSection(c->name.Text()) < 0 && !data.InsertSection(after, c->name)) return false;
        if (!c->WriteSettings(profile)) return false;
        const int32_t at = data.FindTopSection(c->name.Text());
        if (at >= 0) after = data.AfterSection(at);
    }
    if (data.FindTopSection(kSystemSection) < 0 && !data.InsertSection(after, VTEXT(kSystemSection))) return false;
    if (!profile.SetString(kSystemSection, kDefaultKey, defaultName.Text())) return false;
    data.DeleteShadowedKeys(kSystemSection, kDefaultKey);
    // A load reads the first copy of a section: an included one above the file's
    // own would be read in its place. A section that cannot be moved stays where it
    // is; the check that follows the writing refuses the save only when the next
    // load would then read something other than what was written (an unchanged
    // list is saved, not refused at every exit).
    for (uint16_t i = 0; i < Count(); ++i) RaiseOrLeave(data, (*this)[i]->name.Text());
    RaiseOrLeave(data, kSystemSection);
    return true;
}

void BrivelList::RaiseOrLeave(ProfileData& data, const char* section) {
    const uint16_t before = data.Refusal();
    if (!data.RaiseSection(section)) data.Refuse(before);
}

bool BrivelList::WriteListSection(ProfileData& data, const VEC<VTEXT>& loaded) {
    // The entries of the list section that name a generator of the file or of the
    // list are the list's: those of the first section, which a load reads, are
    // the places the list takes in order; any in another copy would come back.
    int32_t first = ReadListSection(data);
    std::vector<int32_t> places;
    bool inTop = true, inList = false;
    int32_t section = -1;
    for (int32_t i = 0; i < data.Entries().Count();) {
        const ProfileEntry& e = *data.Entries().Seek(i);
        if (e.kind == ProfileEntryKind::IncludeBegin) inTop = false;
        if (e.kind == ProfileEntryKind::IncludeEnd) inTop = true;
        if (e.kind == ProfileEntryKind::Section) {
            inList = inTop && e.name.Compare(kListSection) == 0;
            section = i;
        }
        if (e.kind == ProfileEntryKind::Key && inTop && inList && (Among(loaded, e.name) || Find(e.name.Text()))) {
            if (section != first) {
                data.RemoveEntry(i);
                continue;
            }
            places.push_back(i);
        }
        ++i;
    }
    const int32_t n = Count(), kept = int32_t(places.size());
    if (first < 0) {
        if (n == 0) return true;
        first = data.TopPosition();
        if (!data.InsertSection(first, VTEXT(kListSection))) return false;
        for (int32_t& p : places) ++p;
    }
    for (int32_t k = 0; k < n && k < kept; ++k)
        if (!data.ChangeKey(places[k], (*this)[uint16_t(k)]->name, (*this)[uint16_t(k)]->kindLabel)) return false;
    for (int32_t k = kept; k-- > n;) data.RemoveEntry(places[k]);
    int32_t at = kept ? places[kept - 1] + 1 : data.SectionEnd(first);
    for (int32_t k = kept; k < n; ++k)
        if (!data.InsertKey(at++, (*this)[uint16_t(k)]->name, (*this)[uint16_t(k)]->kindLabel)) return false;
    // A list without generators has no section, unless keys stay in it (its own,
    // or those an include line in it brings in) or another copy would take its
    // place at the next load.
    int16_t key;
    if (n == 0 && !data.FindNextKey(first + 1, key)) {
        bool another = false;
        for (int32_t i = first + 1; i < data.Entries().Count() && !another; ++i) {
            const ProfileEntry& e = *data.Entries().Seek(i);
            another = e.kind == ProfileEntryKind::Section && e.name.Compare(kListSection) == 0;
        }
        if (!another) data.RemoveEntry(first);
    }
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
    for (uint16_t k = 0; k < foreignNames.Count(); ++k)
        if (foreignNames[k].Compare(name) == 0) return true;
    return false;
}
