// The object I/O model: an object is a list of parts, each read and written
// element by element against a static layout of typed entries. The BER encoder
// asks IO_OutputParts for values; the object generator hands decoded values to
// IO_PartCollectors. Nothing here knows BER.
#pragma once

#include <cstdint>
#include <ostream>

#include "foundation/vec.h"

// The type of one layout entry.
enum class IO_PartKind : uint16_t {
    Char = 0,    // plain char, signed 8-bit
    UChar = 1,   // unsigned 8-bit
    SChar = 2,   // signed 8-bit
    Short = 3,   // signed 16-bit
    UShort = 4,  // unsigned 16-bit
    Int = 5,     // signed 16-bit
    UInt = 6,    // unsigned 16-bit
    Long = 7,    // signed 32-bit
    ULong = 8,   // unsigned 32-bit
    Octets = 9,  // IO_Octets
    GroupBegin = 10,
    GroupEnd = 11,
    Repeat = 12,     // the one element that follows, 0 or more times
    SubObject = 13,  // an embedded object given as a part container
};

// One layout entry. The tag never reaches the wire; it comes back in IO_PartId.
// The kind is held as a plain number: a layout may carry kinds above 13, which
// the walkers treat as nothing.
struct IO_PartSpec {
    uint16_t kind = 0;
    uint16_t tag = 0;

    IO_PartSpec() = default;
    IO_PartSpec(IO_PartKind k, uint16_t t) : kind(static_cast<uint16_t>(k)), tag(t) {}
    IO_PartSpec(uint16_t k, uint16_t t) : kind(k), tag(t) {}
};

using IO_Layout = VEC<IO_PartSpec>;
using IO_Path = VEC<int16_t>;

// Names one element in a call into a part. The path (indices of the enclosing
// groups and repeats) is valid only during the call.
struct IO_PartId {
    uint16_t index = 0;
    uint16_t tag = 0;
    const IO_Path* path = nullptr;
};

// Bytes of an octets element; the part that returns them keeps them and they
// must stay valid until the encoder has finished with the object.
struct IO_Octets {
    const char* data = nullptr;
    uint16_t length = 0;
};

class IO_Part {
public:
    explicit IO_Part(const IO_Layout* layout = nullptr) : layout(layout) {}
    virtual ~IO_Part() = default;

    const IO_Layout* layout;
};

template <class P>
class IO_PartContainer;

// A part of an object to be sent. The encoder calls every part twice per
// object (measure, then write) with the same calls in the same order; every
// answer, the number of repetitions included, must be the same both times.
class IO_OutputPart : public IO_Part {
public:
    using IO_Part::IO_Part;

    virtual void Begin() {}
    virtual void End() {}
    virtual char GetChar(const IO_PartId& id) { return 0; }
    virtual uint8_t GetUChar(const IO_PartId& id) { return 0; }
    virtual int8_t GetSChar(const IO_PartId& id) { return 0; }
    virtual int16_t GetShort(const IO_PartId& id) { return 0; }
    virtual uint16_t GetUShort(const IO_PartId& id) { return 0; }
    virtual int16_t GetInt(const IO_PartId& id) { return 0; }
    virtual uint16_t GetUInt(const IO_PartId& id) { return 0; }
    virtual int32_t GetLong(const IO_PartId& id) { return 0; }
    virtual uint32_t GetULong(const IO_PartId& id) { return 0; }
    virtual IO_Octets GetOctets(const IO_PartId& id) { return IO_Octets(); }
    virtual void BeginRepeat(const IO_PartId& id) {}
    // id: the repetition's ordinal and the repeat entry's tag.
    virtual uint16_t HasNext(const IO_PartId& id) { return 0; }
    // id: the ordinal of the repetition just done.
    virtual void NextRepeat(const IO_PartId& id) {}
    // Not passed in ownership; none writes an empty SEQUENCE.
    virtual IO_PartContainer<IO_OutputPart>* GetSubObject(const IO_PartId& id) { return nullptr; }
};

// A part of an object being received; the object generator calls these as it
// walks the part's layout. Octet bytes are valid only during the call.
class IO_PartCollector : public IO_Part {
public:
    using IO_Part::IO_Part;

    virtual void Begin() {}
    virtual void End() {}
    virtual void SetChar(const IO_PartId& id, char v) {}
    virtual void SetUChar(const IO_PartId& id, uint8_t v) {}
    virtual void SetSChar(const IO_PartId& id, int8_t v) {}
    virtual void SetShort(const IO_PartId& id, int16_t v) {}
    virtual void SetUShort(const IO_PartId& id, uint16_t v) {}
    virtual void SetInt(const IO_PartId& id, int16_t v) {}
    virtual void SetUInt(const IO_PartId& id, uint16_t v) {}
    virtual void SetLong(const IO_PartId& id, int32_t v) {}
    virtual void SetULong(const IO_PartId& id, uint32_t v) {}
    virtual void SetOctets(const IO_PartId& id, const char* data, uint16_t length) {}
    virtual void BeginGroup(const IO_PartId& id) {}
    virtual void EndGroup(const IO_PartId& id) {}
    virtual void BeginRepeat(const IO_PartId& id) {}
    virtual void EndRepeat(const IO_PartId& id) {}
    // The container for an embedded object; none fails the object.
    virtual IO_PartContainer<IO_PartCollector>* CreateSubCollector(const IO_PartId& id) { return nullptr; }
};

// The parts of an object, in part order. Never owns them.
template <class P>
class IO_PartContainer {
public:
    virtual ~IO_PartContainer() = default;

    void AddPart(P* p) { parts.Append(p); }

    PTR_VEC<P*> parts;
};

// An object to send: its parts and its 16-bit type number. A class may be its
// own single part; such classes derive from IO_OutputObject virtually.
class IO_OutputObject : public IO_PartContainer<IO_OutputPart> {
public:
    explicit IO_OutputObject(uint16_t type = 0) : type(type) {}

    uint16_t type;
};

// The base of every received object.
class IO_InputObject {
public:
    virtual ~IO_InputObject() = default;
};

class IO_PartsCollector;

// The receiver of one object type, registered with the object generator under
// its type number. It owns the parts collector the generator gives it, which
// then serves its next objects as well.
class IO_ObjectCollector : public IO_PartContainer<IO_PartCollector> {
public:
    explicit IO_ObjectCollector(uint16_t type = 0) : type(type) {}
    ~IO_ObjectCollector() override;
    IO_ObjectCollector(const IO_ObjectCollector&) = delete;
    IO_ObjectCollector& operator=(const IO_ObjectCollector&) = delete;

    // The object's body begins.
    virtual void CreateObject() {}
    // Hands the finished object over in ownership and forgets it.
    virtual IO_InputObject* TakeObject() { return nullptr; }
    // The body failed.
    virtual void Abort() {}

    uint16_t type;
    IO_PartsCollector* partsCollector = nullptr;
};

// Layout helpers. Positions are entry indices; the layout's count is its end.

// The last entry of the element that begins at pos (with after: the entry
// after it). Running off the layout gives its end either way.
uint16_t IO_SkipElement(const IO_Layout& layout, uint16_t pos, bool after);

// Whether groups balance and every repeat is followed by an element at its level.
bool IO_CheckLayout(const IO_Layout& layout);

// Writes an id as "p0.p1.index(Tag=t)".
void IO_PartIdText(std::ostream& out, const IO_PartId& id);

// Appends one entry to a layout being built at start-up.
inline void IO_AddSpec(IO_Layout& layout, IO_PartKind kind, uint16_t tag) {
    layout.Append(IO_PartSpec(kind, tag));
}
