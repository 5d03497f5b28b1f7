// One configured teletext generator: its name, kind and logon, kept in the settings
// file; while open it owns the generator client that the communication drives.
#pragma once

#include <cstdint>

#include "foundation/vtext.h"

class BrivelCommunication;
class BrivelList;
class ProfileFile;
class TTXCommClient;
namespace sv {
class Window;
}

// Kind labels, as stored in the settings file (strings 23441 and 23442).
inline constexpr const char* kNetBrivelLabel = "ORVIK Brivel (NET)";
inline constexpr const char* kSerialBrivelLabel = "ORVIK Brivel (ZORVAT)";

class BrivelConnection {
public:
    // Which operation is pending on the open connection.
    enum State : uint16_t {
        StateIdle = 0,
        StateOpened = 1,
        StateLogonPending = 2,
        StateDeletePending = 3,
        StatePageReadPending = 4
    };

    // A new connection of the kind the label names, or null for a label of no kind.
    static BrivelConnection* Create(const char* kindLabel);
    static bool IsKindLabel(const char* kindLabel);

    BrivelConnection() = default;
    BrivelConnection(const BrivelConnection&) = delete;
    BrivelConnection& operator=(const BrivelConnection&) = delete;
    virtual ~BrivelConnection();

    // Polls the client, if any.
    virtual void Poll();
    // Stores the notify; 0 when the connection is open already.
    virtual int16_t Open(sv::Window* parent, BrivelCommunication* notify);
    // Deletes the client and tells the notify; 0 when never opened.
    virtual int16_t Close();
    // Runs the kind's setup dialog on this connection; 1 for OK. With a list, the
    // dialog refuses a name that another connection of it carries.
    virtual int16_t Setup(sv::Window* parent, const BrivelList* list = nullptr) = 0;
    virtual void ReadSettings(ProfileFile& profile);
    // False when a value could not be stored (the profile then holds part of them).
    // Each key is set where its section first holds it and goes from every other
    // place there; keys of no kind's stay. A logon not remembered goes from the
    // file, but for an empty user name (and password) in the section's first copy
    // while an included copy holds a logon that would be read in its place.
    virtual bool WriteSettings(ProfileFile& profile);
    virtual int16_t IsOpen() = 0;
    // Asks an opening or open connection to give up.
    virtual void Cancel() {}
    // The descriptor the message loop sleeps on while the connection is open
    // (-1 for none), and whether output waits for it to take more.
    virtual int WatchHandle(bool& outputWaits) const {
        outputWaits = false;
        return -1;
    }

    TTXCommClient* GetClient() const { return client; }

    uint16_t state = StateIdle;
    int16_t remember = 0;  // user name and password are kept in the settings file
    VTEXT userName;
    VTEXT password;        // in clear, in memory only
    VTEXT name;            // also the name of its section in the settings file
    VTEXT kindLabel;
    // The name its section had in the file when it was last loaded or saved (a
    // rename moves that section); empty while it has never been.
    VTEXT storedName;

protected:
    // Sets the key in this connection's section and removes its other lines there.
    bool Store(ProfileFile& profile, const char* key, const char* value);
    bool Store(ProfileFile& profile, const char* key, int32_t value);

    TTXCommClient* client = nullptr;       // owned while open
    BrivelCommunication* notify = nullptr;  // not owned
};

// The stored form of a password: DES-CBC under the program's password key, padded
// with blanks to 8 bytes, written as lower-case hex digits. Empty stays empty.
VTEXT EncipherPassword(const VTEXT& password);
// The inverse. A value that is not whole pairs of hex digits reads as empty. The
// stored form keeps no length, so blanks at the end of an 8-byte result are the
// padding and are removed.
VTEXT DecipherPassword(const VTEXT& stored);
// Whether a password survives the round trip through its stored form: one of 8
// characters or fewer that ends in a blank would come back without that blank.
bool PasswordStorable(const VTEXT& password);
// Whether the settings file gives a user name back as it was typed: no blank or
// control character at either end (a line read back loses them), no line break
// or other control character inside, and a length a text can hold.
bool UserNameStorable(const char* name, size_t length);
