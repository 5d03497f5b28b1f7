// The grammar of the generator's replies to the remote-control command language:
// the six-line GROUP reply, the ends of ITEM and CHOICE lists, and "Complete".
// Replies come from the generator and are untrusted: every parse is bounded.
#pragma once

#include <cstdint>

#include "foundation/vec.h"
#include "foundation/vtext.h"

// Why a reply could not be read.
enum ControlReplyError : int16_t {
    ControlReplyOk = 0,
    ControlReplyNone = 1,         // no text at all
    ControlReplyTooLong = 2,      // longer than a line may be
    ControlReplyTooManyItems = 3  // more choices or child names than a list holds
};

// Most choices or child names one GROUP reply may carry.
constexpr uint16_t kControlMaxListEntries = 8192;

// A GROUP reply split into its six fields and decoded.
class ControlGroupReply {
public:
    // Fills the fields from the reply text. On an error the fields are left empty.
    ControlReplyError Parse(const char* text);
    void Clear();

    uint16_t type = 0;
    VTEXT description;
    VEC<VTEXT> choices;
    VTEXT value;         // "..." for a group whose value field is empty
    VTEXT defaultValue;
    VEC<VTEXT> children;
};

// An ITEM reply that names a child: not empty, first byte 0x21 to 0x7F.
bool IsChildNameReply(const char* text);
// A CHOICE reply that is a choice: not empty, first byte 0x20 to 0x7F.
bool IsChoiceReply(const char* text);
// SET, ADD and REMOVE succeeded: the reply is exactly "Complete".
bool IsCompleteReply(const char* text);
