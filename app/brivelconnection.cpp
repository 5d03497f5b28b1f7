// The common part of every generator connection: its life cycle around the
// client, its logon kept in the settings file, and the stored password form.
#include "app/brivelconnection.h"

#include <cstring>
#include <vector>

#include "app/brivelcommunication.h"
#include "app/netbrivel.h"
#include "app/serialbrivel.h"
#include "foundation/des.h"
#include "foundation/profilefile.h"
#include "ttx/ttxcommclient.h"

namespace {
constexpr size_t kPasswordBlock = 8;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

bool BrivelConnection::IsKindLabel(const char* kindLabel) {
    return kindLabel && (strcmp(kindLabel, kSerialBrivelLabel) == 0 || strcmp(kindLabel, kNetBrivelLabel) == 0);
}

BrivelConnection* BrivelConnection::Create(const char* kindLabel) {
    if (!kindLabel) return nullptr;
    BrivelConnection* made = nullptr;
    if (strcmp(kindLabel, kSerialBrivelLabel) == 0)
        made = new SerialBrivel;
    else if (strcmp(kindLabel, kNetBrivelLabel) == 0)
        made = new NetBrivel;
    if (made) made->kindLabel = VTEXT(kindLabel);
    return made;
}

BrivelConnection::~BrivelConnection() {
    // A kind's own destructor has closed already; this catches the rest.
    if (client) BrivelConnection::Close();
}

void BrivelConnection::Poll() {
    if (client) client->Poll();
}

int16_t BrivelConnection::Open(sv::Window*, BrivelCommunication* notify_) {
    notify = notify_;
    if (IsOpen()) return 0;
    state = StateOpened;
    return 1;
}

int16_t BrivelConnection::Close() {
    if (!notify) return 0;
    delete client;
    client = nullptr;
    state = StateIdle;
    notify->OnDisconnected();
    return 1;
}

void BrivelConnection::ReadSettings(ProfileFile& profile) {
    remember = 0;
    if (profile.GetString(name.Text(), "UserName", userName)) {
        VTEXT stored;
        profile.GetString(name.Text(), "Password", stored);
        password = DecipherPassword(stored);
    }
    remember = userName.Length() ? 1 : 0;
}

bool BrivelConnection::WriteSettings(ProfileFile& profile) {
    if (remember) {
        // A password the stored form cannot give back is not kept: the operator
        // types it at the next logon rather than sending a wrong one.
        VTEXT stored = PasswordStorable(password) ? EncipherPassword(password) : VTEXT();
        return Store(profile, "UserName", userName.Text()) && Store(profile, "Password", stored.Text());
    }
    ProfileData& data = profile.Data();
    const char* section = name.Text();
    // A logon that an included copy of the section holds would be read once the
    // file's own lines are gone: the file keeps an empty user name ahead of it.
    const VTEXT* included = data.GetIncluded(section, "UserName");
    const bool includedLogon = included && included->Length();
    if (includedLogon) {
        // Read first and empty already: the lines stay as they are.
        int16_t first, own, s;
        if (data.FindKey(section, "UserName", true, first, s) && data.FindKey(section, "UserName", false, own, s) &&
            first == own && data.Entries().Seek(own)->value.Length() == 0)
            return true;
    }
    // From every copy of the section: a later one would bring the logon back.
    while (profile.DeleteKey(section, "UserName")) {
    }
    while (profile.DeleteKey(section, "Password")) {
    }
    if (!includedLogon) return true;
    // In the first copy, which the list moves above any include line that brings
    // in an earlier one; an empty password too where an included one would be read.
    const VTEXT* password = data.GetIncluded(section, "Password");
    if (password && password->Length() && !profile.SetString(section, "Password", "")) return false;
    return profile.SetString(section, "UserName", "");
}

bool BrivelConnection::Store(ProfileFile& profile, const char* key, const char* value) {
    if (!profile.SetString(name.Text(), key, value)) return false;
    profile.Data().DeleteShadowedKeys(name.Text(), key);
    return true;
}

bool BrivelConnection::Store(ProfileFile& profile, const char* key, int32_t value) {
    if (!profile.SetLong(name.Text(), key, value)) return false;
    profile.Data().DeleteShadowedKeys(name.Text(), key);
    return true;
}

VTEXT EncipherPassword(const VTEXT& password) {
    size_t n = password.Length();
    if (n == 0) return VTEXT();
    std::vector<uint8_t> bytes(n < kPasswordBlock ? kPasswordBlock : n, uint8_t(' '));
    memcpy(bytes.data(), password.Text(), n);
    if (!VTEXT::Fits(bytes.size() * 2)) return VTEXT();
    if (!DesCbcEncrypt(PasswordCipher(), bytes.data(), bytes.data(), uint16_t(bytes.size()))) return VTEXT();
    static const char kHex[] = "0123456789abcdef";
    std::vector<char> hex(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        hex[2 * i] = kHex[bytes[i] >> 4];
        hex[2 * i + 1] = kHex[bytes[i] & 0x0F];
    }
    return VTEXT(hex.data(), hex.size());
}

VTEXT DecipherPassword(const VTEXT& stored) {
    size_t digits = stored.Length();
    if (digits == 0 || digits % 2 != 0) return VTEXT();
    size_t n = digits / 2;
    std::vector<uint8_t> bytes(n < kPasswordBlock ? kPasswordBlock : n, uint8_t(' '));
    const char* t = stored.Text();
    for (size_t i = 0; i < n; ++i) {
        int hi = HexDigit(t[2 * i]);
        int lo = HexDigit(t[2 * i + 1]);
        if (hi < 0 || lo < 0) return VTEXT();
        bytes[i] = uint8_t(hi << 4 | lo);
    }
    if (!DesCbcDecrypt(PasswordCipher(), bytes.data(), bytes.data(), uint16_t(bytes.size()))) return VTEXT();
    // Exactly one block: blanks at its end are what padding added.
    if (n == kPasswordBlock)
        while (n > 0 && bytes[n - 1] == ' ') --n;
    return VTEXT(reinterpret_cast<const char*>(bytes.data()), n);
}

bool PasswordStorable(const VTEXT& password) {
    uint16_t n = password.Length();
    return n == 0 || n > kPasswordBlock || password.Text()[n - 1] != ' ';
}

bool UserNameStorable(const char* name, size_t length) {
    if (!VTEXT::Fits(length)) return false;
    if (length > 0 && (name[0] == ' ' || name[length - 1] == ' ')) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}
