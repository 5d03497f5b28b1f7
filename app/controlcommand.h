// One line of the remote-control command language, before it travels as a
// generic command to the generator: keyword, dotted path from "Main", index or value.
#pragma once

#include <cstdint>
#include <string>

#include "app/controlitem.h"
#include "foundation/vec.h"
#include "foundation/vtext.h"

enum ControlKeyword : int16_t {
    CtlNone = 0,
    CtlGet = 1,      // the item's value
    CtlSet = 2,      // sets the value
    CtlItem = 3,     // the name of the child with the given index
    CtlAdd = 4,      // creates an item
    CtlRemove = 5,   // removes an item
    CtlDescr = 6,    // the description
    CtlDefault = 7,  // the default value
    CtlChoice = 8,   // the choice with the given index
    CtlType = 9,     // the type letters
    CtlGroup = 10    // all properties and the child names in one six-line reply
};

struct ControlKeywordEntry {
    int16_t code;
    const char* text;  // null ends the table
};

// The keywords in code order, ended by an entry with a null text.
extern const ControlKeywordEntry ControlKeywordTable[];

// Longest line or reply the language handles (the longest text a VTEXT holds).
constexpr uint16_t kControlMaxLine = 65527;

class ControlCommand : public ControlGroup {
public:
    void Clear();
    // "KEYWORD path", "=value" for SET, ":index" for ITEM and CHOICE; no line end.
    // A line that would not fit kControlMaxLine comes back empty (nothing to send).
    VTEXT Format() const;
    // The same line written over `line`, whose storage is kept from command to
    // command; false, and `line` empty, when it would not fit kControlMaxLine.
    bool FormatTo(std::string& line) const;
    // Inverse of Format; 0 (and cleared) when the line starts with no keyword.
    int16_t Parse(const char* line);

    int16_t keyword = CtlNone;
    VEC<VTEXT> path;
    uint16_t index = 0;
    VTEXT value;
};
