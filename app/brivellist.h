// The operator's list of generator connections, loaded from and saved to the
// settings file; the main window owns it, the dialogs edit it.
#pragma once

#include <cstdint>

#include "app/brivelconnection.h"
#include "foundation/vec.h"
#include "foundation/vtext.h"

class ProfileData;
class ProfileFile;

// Longest connection name: its key line "name=" plus a value line of the file's
// standard width must stay within the line length the settings reader keeps.
constexpr uint16_t kMaxConnectionName = 440;

class BrivelList : public PTR_VEC<BrivelConnection*> {
public:
    BrivelList() = default;
    BrivelList(const BrivelList&) = delete;
    BrivelList& operator=(const BrivelList&) = delete;
    ~BrivelList();

    // Reads the settings file. 0 (list unchanged, no message) when it cannot be
    // read; a file that exists but failed to read is then never saved over.
    int16_t Load(const char* path);
    // Reads the file again, writes the list into it and saves it; 0 on failure,
    // with the file left as it was: also when the file exists but cannot be read, or
    // could not be read at the load (its generators would be lost: ProfileErrorRead),
    // and when the list cannot be stored in it whole or read back from it as
    // written (the profile's refusal: ProfileErrorFull, ProfileErrorValue or
    // ProfileErrorShadowed). The file's error goes to error when asked.
    int16_t Save(const char* path, uint32_t* error = nullptr);

    void ReadSettings(ProfileFile& profile);
    // Writes the list into the profile where the file holds it. Entries of the
    // list section that a load skips keep their lines and their sections, and keys
    // of no kind's stay in a generator's section; only the sections of generators
    // that left the list, or were renamed, go (a renamed one's lines move along).
    // The program's sections are moved above any include line that brings in a
    // copy of them, where they can be moved whole. False when a setting could not be stored, or would not read back
    // as written (ProfileErrorShadowed): the profile then holds part of the list
    // and must not be saved.
    bool WriteSettings(ProfileFile& profile);

    // The first connection with exactly this name (case counts), or null.
    BrivelConnection* Find(const char* name, uint16_t* index = nullptr) const;

    const char* GetDefault() const { return defaultName.Text(); }
    void SetDefault(const char* name) { defaultName = VTEXT(name); }

    // A name the settings file can hold as a section and a key: not empty, not one
    // of the program's own sections, no "]" or "=", no control characters, not
    // beginning with "[", ";" or "#", no white space at either end, not too long.
    static bool IsValidName(const char* name);
    // Whether another connection than `except`, a section of the file that belongs
    // to no generator, or an entry of the list section that the load skipped
    // carries this name (a generator would take their lines over).
    bool IsNameTaken(const char* name, const BrivelConnection* except) const;

private:
    bool WriteInPlace(ProfileFile& profile);
    bool WriteListSection(ProfileData& data, const VEC<VTEXT>& loaded);
    // Moves the program's section above an include line that brings in an earlier
    // copy of it, where it can be moved whole; else leaves it (and the profile's
    // refusal) as it was.
    static void RaiseOrLeave(ProfileData& data, const char* section);
    // Whether a load of the profile reads this list as a file holding only the
    // list would give it.
    bool ReadsBackAsWritten(ProfileFile& profile);

    VTEXT defaultName;
    // Names of the loaded file's sections and list entries that are no generator's.
    VEC<VTEXT> foreignNames;
    // Path of a file that exists but could not be read.
    VTEXT unreadable;
};
