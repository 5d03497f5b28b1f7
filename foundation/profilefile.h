// ProfileFile: the program's handle on a settings file in memory, with typed get and
// set by section and key. The connection list loads, changes and saves its file here.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/profiledata.h"
#include "foundation/vtext.h"

// Section and key names are C strings (null equals empty). Every Get returns true when
// the key was found and leaves its output untouched otherwise. Every Set returns false,
// changing nothing, when the entry could not be stored so that the file reads back the
// same (see ProfileData::Set).
class ProfileFile {
public:
    ProfileFile();
    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    // On failure the old content stays.
    bool Load(const char* fileName, ProfileError& error);
    bool Load(const char* fileName, const char* variable, ProfileError& error);
    bool Save(const char* fileName, ProfileError& error);
    bool Save(const char* fileName, const char* variable, ProfileError& error);
    void Reset();

    bool GetString(const char* section, const char* key, VTEXT& out);
    // size >= length + 1: the whole value; otherwise the first size - 1 characters.
    // Always NUL-terminated unless size is 0.
    bool GetString(const char* section, const char* key, char* buffer, uint16_t size);
    bool GetChar(const char* section, const char* key, char& out);
    bool GetChar(const char* section, const char* key, signed char& out);
    bool GetChar(const char* section, const char* key, unsigned char& out);
    // Base 0 (decimal, 0x hexadecimal, leading 0 octal). The 16-bit forms keep the low
    // 16 bits of the 32-bit result; the 32-bit forms saturate at the 32-bit limits.
    bool GetInt(const char* section, const char* key, int16_t& out);
    bool GetUInt(const char* section, const char* key, uint16_t& out);
    bool GetLong(const char* section, const char* key, int32_t& out);
    bool GetULong(const char* section, const char* key, uint32_t& out);
    bool GetFloat(const char* section, const char* key, float& out);
    bool GetDouble(const char* section, const char* key, double& out);
    // The value must be exactly 2 * count lower-case hexadecimal digits.
    bool GetBytes(const char* section, const char* key, uint8_t* bytes, uint16_t count);

    bool SetString(const char* section, const char* key, const char* text, bool append = false);
    bool SetChar(const char* section, const char* key, char c);  // 0 gives an empty value
    bool SetLong(const char* section, const char* key, int32_t n);
    bool SetULong(const char* section, const char* key, uint32_t n);
    bool SetDouble(const char* section, const char* key, double x);  // 6 significant digits, C locale
    bool SetBytes(const char* section, const char* key, const uint8_t* bytes, uint16_t count);

    bool FirstSection(VTEXT& name);
    bool NextSection(VTEXT& name);
    bool FirstKey(const char* section, VTEXT& key, VTEXT& value);
    bool NextKey(VTEXT& key, VTEXT& value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* name);

    ProfileData& Data() { return *data_; }

private:
    bool LoadFrom(const char* fileName, bool useEnvironment, const char* variable, ProfileError& error);
    bool Number(const char* section, const char* key, VTEXT& value);

    std::unique_ptr<ProfileData> data_;
};
