// ProfileFile: the program's handle on a settings file in memory, with typed get and
// set by section and key. The connection list loads, changes and saves its file here.
#include "foundation/profilefile.h"

#include <cstring>
#include <locale>
#include <sstream>

// The object always holds a ProfileData: the constructor makes an empty one, a successful load
// replaces it and Reset makes a new empty one, so no method checks data_ for null.
ProfileFile::ProfileFile() : data_(std::make_unique<ProfileData>()) {}

ProfileFile::~ProfileFile() = default;

// ProfileData::Read builds a whole new ProfileData, and data_ is replaced only when it returns
// one, so a load that fails to open, parse or fit keeps the previous content.
bool ProfileFile::LoadFrom(const char* fileName, bool useEnvironment, const char* variable, ProfileError& error) {
    std::unique_ptr<ProfileData> data = ProfileData::Read(fileName, useEnvironment, variable, error);
    if (!data) return false;
    data_ = std::move(data);
    return true;
}

bool ProfileFile::Load(const char* fileName, ProfileError& error) { return LoadFrom(fileName, false, nullptr, error); }

// Passing true lets ResolveProfileName take the path from the named environment variable when it
// is set and non-empty, else fileName.
bool ProfileFile::Load(const char* fileName, const char* variable, ProfileError& error) {
    return LoadFrom(fileName, true, variable, error);
}

// Write refuses data whose file held lines no entry can keep, then writes to a temporary file
// beside the target and renames it over the target.
bool ProfileFile::Save(const char* fileName, ProfileError& error) {
    return ProfileData::Write(data_.get(), fileName, false, nullptr, error);
}

bool ProfileFile::Save(const char* fileName, const char* variable, ProfileError& error) {
    return ProfileData::Write(data_.get(), fileName, true, variable, error);
}

// Replacing data_ also drops any section or key iteration in progress.
void ProfileFile::Reset() { data_ = std::make_unique<ProfileData>(); }

bool ProfileFile::GetString(const char* section, const char* key, VTEXT& out) {
    const VTEXT* v = data_->Get(section, key);
    if (!v) return false;
    out = *v;
    return true;
}

// A value "abcdef" with size 4 gives n = 3 and buffer "abc"; with size 7 or more, all six
// characters and the NUL fit. A found key with size 0 or a null buffer returns true and writes
// nothing.
bool ProfileFile::GetString(const char* section, const char* key, char* buffer, uint16_t size) {
    const VTEXT* v = data_->Get(section, key);
    if (!v) return false;
    if (size == 0 || !buffer) return true;
    const uint16_t n = v->Length() < size ? v->Length() : uint16_t(size - 1);
    std::memcpy(buffer, v->Text(), n);
    buffer[n] = '\0';
    return true;
}

bool ProfileFile::GetChar(const char* section, const char* key, char& out) {
    const VTEXT* v = data_->Get(section, key);
    if (!v) return false;
    out = v->Text()[0];
    return true;
}

// Goes through the char form, so found and not-found behave the same for every character type.
bool ProfileFile::GetChar(const char* section, const char* key, signed char& out) {
    char c;
    if (!GetChar(section, key, c)) return false;
    out = static_cast<signed char>(c);
    return true;
}

bool ProfileFile::GetChar(const char* section, const char* key, unsigned char& out) {
    char c;
    if (!GetChar(section, key, c)) return false;
    out = static_cast<unsigned char>(c);
    return true;
}

// A copy, so each converter works on its own VTEXT and the stored value is untouched.
bool ProfileFile::Number(const char* section, const char* key, VTEXT& value) {
    const VTEXT* v = data_->Get(section, key);
    if (!v) return false;
    value = *v;
    return true;
}

bool ProfileFile::GetInt(const char* section, const char* key, int16_t& out) {
    VTEXT v;
    if (!Number(section, key, v)) return false;
    // The 32-bit result keeps only its low 16 bits: "70000" is 0x11170, which gives 0x1170, that
    // is 4464.
    out = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v.ToLong())));
    return true;
}

bool ProfileFile::GetUInt(const char* section, const char* key, uint16_t& out) {
    VTEXT v;
    if (!Number(section, key, v)) return false;
    // Also keeps the low 16 bits: "65537" gives 1.
    out = static_cast<uint16_t>(v.ToULong());
    return true;
}

bool ProfileFile::GetLong(const char* section, const char* key, int32_t& out) {
    VTEXT v;
    if (!Number(section, key, v)) return false;
    out = v.ToLong();
    return true;
}

bool ProfileFile::GetULong(const char* section, const char* key, uint32_t& out) {
    VTEXT v;
    if (!Number(section, key, v)) return false;
    out = v.ToULong();
    return true;
}

bool ProfileFile::GetFloat(const char* section, const char* key, float& out) {
    VTEXT v;
    if (!Number(section, key, v)) return false;
    out = static_cast<float>(v.ToDouble());
    return true;
}

bool ProfileFile::GetDouble(const char* section, const char* key, double& out) {
    VTEXT v;
    if (!Number(section, key, v)) return false;
    out = v.ToDouble();
    return true;
}

namespace {

// Upper-case digits return -1, so GetBytes rejects a value containing them.
int LowerHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

template <typename T>
std::string Format(T value) {
    std::ostringstream s;
    // The classic locale makes "1.5" rather than "1,5" and prevents digit grouping, whatever the
    // program's global locale is.
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

}  // namespace

// With count 2, "0aff" decodes to {0x0a, 0xff}. A wrong length or any bad digit returns false
// before any byte is written, so bytes stays untouched on failure.
bool ProfileFile::GetBytes(const char* section, const char* key, uint8_t* bytes, uint16_t count) {
    const VTEXT* v = data_->Get(section, key);
    if (!v || v->Length() != 2u * count) return false;
    // Only what SetBytes writes is accepted; anything else would decode to garbage.
    const char* s = v->Text();
    for (uint32_t i = 0; i < 2u * count; ++i)
        if (LowerHexDigit(s[i]) < 0) return false;
    for (uint16_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(LowerHexDigit(s[2 * i]) << 4 | LowerHexDigit(s[2 * i + 1]));
    return true;
}

bool ProfileFile::SetString(const char* section, const char* key, const char* text, bool append) {
    return data_->Set(section, key, text, append);
}

bool ProfileFile::SetChar(const char* section, const char* key, char c) {
    // A NUL character ends the text at once, so c = 0 stores an empty value.
    const char text[2] = {c, '\0'};
    return data_->Set(section, key, text, false);
}

bool ProfileFile::SetLong(const char* section, const char* key, int32_t n) {
    return data_->Set(section, key, Format(n).c_str(), false);
}

bool ProfileFile::SetULong(const char* section, const char* key, uint32_t n) {
    return data_->Set(section, key, Format(n).c_str(), false);
}

bool ProfileFile::SetDouble(const char* section, const char* key, double x) {
    return data_->Set(section, key, Format(x).c_str(), false);
}

bool ProfileFile::SetBytes(const char* section, const char* key, const uint8_t* bytes, uint16_t count) {
    // The value will be twice count characters long, and it must fit in a VTEXT. When count is 0,
    // bytes may be null and the stored value is empty.
    if (!VTEXT::Fits(2u * count) || (count && !bytes)) return false;
    static const char digits[] = "0123456789abcdef";
    std::string text(2u * count, '0');
    for (uint16_t i = 0; i < count; ++i) {
        // The high nibble comes first, so 0x3c is written as "3c", which GetBytes reads back.
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    return data_->Set(section, key, text.c_str(), false);
}

// These calls forward to ProfileData, which holds the iteration position; a Load or Reset replaces
// data_, and with it that position.
bool ProfileFile::FirstSection(VTEXT& name) { return data_->FirstSection(name); }
bool ProfileFile::NextSection(VTEXT& name) { return data_->NextSection(name); }
bool ProfileFile::FirstKey(const char* section, VTEXT& key, VTEXT& value) {
    return data_->FirstKey(section, key, value);
}
bool ProfileFile::NextKey(VTEXT& key, VTEXT& value) { return data_->NextKey(key, value); }
// Deletions act on the in-memory data only; nothing reaches the file until Save.
bool ProfileFile::DeleteKey(const char* section, const char* key) { return data_->DeleteKey(section, key); }
bool ProfileFile::DeleteSection(const char* name) { return data_->DeleteSection(name); }
