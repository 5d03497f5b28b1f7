// Test parts and collectors for the object I/O tests: an output part that
// answers from a script and records its calls, and part and object collectors
// that record every call they receive as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "objio/berdecoder.h"
#include "objio/berencoder.h"
#include "objio/objectgenerator.h"

namespace objio_test {

using Bytes = std::vector<unsigned char>;

// Each pair becomes one IO_PartSpec, appended in the order the list gives them.
inline IO_Layout MakeLayout(std::initializer_list<std::pair<uint16_t, uint16_t>> entries) {
    IO_Layout l;
    for (auto [k, t] : entries)
        l.Append(IO_PartSpec(k, t));
    return l;
}

// The part id as IO_PartIdText prints it; the recorders append this straight after the call name,
// as in "Char" followed by the id text.
inline std::string IdText(const IO_PartId& id) {
    std::ostringstream o;
    IO_PartIdText(o, id);
    return o.str();
}

// Steps from Begin to End with IO_Buffer::Advance and copies each byte, so the result is every
// byte written into the buffer, in order.
inline Bytes Contents(IO_Buffer& b) {
    Bytes out;
    for (IO_Buffer::Position p = b.Begin(); p != b.End(); IO_Buffer::Advance(p))
        out.push_back(static_cast<unsigned char>(*p.ptr));
    return out;
}

// Writes from the position Clear returns, advancing after each byte; the previous contents are
// discarded.
inline void Fill(IO_Buffer& b, const Bytes& bytes) {
    IO_Buffer::Position p = b.Clear();
    for (unsigned char c : bytes) {
        *p.ptr = static_cast<char>(c);
        IO_Buffer::Advance(p);
    }
}

// Each byte prints as two upper-case digits and a space, which with the terminator fits h[4]; the
// last space is dropped, so {0x0A, 0xFF} gives "0A FF" and an empty input gives "".
inline std::string Hex(const Bytes& b) {
    std::string s;
    char h[4];
    for (unsigned char c : b) {
        std::snprintf(h, sizeof h, "%02X ", c);
        s += h;
    }
    if (!s.empty())
        s.pop_back();
    return s;
}

// Reads whitespace-separated tokens as base 16, the reverse of Hex; a token above FF keeps only
// its low byte through the cast, so "1FF" gives FF.
inline Bytes FromHex(const std::string& s) {
    Bytes b;
    std::istringstream in(s);
    std::string t;
    while (in >> t)
        b.push_back(static_cast<unsigned char>(std::stoul(t, nullptr, 16)));
    return b;
}

// Answers every get call with the next scripted value (values restart at
// Begin, so both passes get the same answers), repeats by the repeat entry's
// tag, and records each call.
class ScriptPart : public IO_OutputPart {
public:
    explicit ScriptPart(const IO_Layout* l) : IO_OutputPart(l) {}

    std::vector<int64_t> values;
    std::vector<std::string> octets;
    // A tag missing here is inserted with 0 by HasNext, so that repeat has no elements.
    std::map<uint16_t, uint16_t> repeats;  // repeat tag -> repetitions
    std::map<uint16_t, IO_PartContainer<IO_OutputPart>*> subs;
    std::string trace;
    // Counts calls to Begin; unstable only takes effect once this exceeds 1.
    int pass = 0;
    // Fault injection: from the second pass on, one more repetition.
    bool unstable = false;

    void Add(const std::string& s) { trace += trace.empty() ? s : " " + s; }
    // Every get call is logged as its name plus the id, then takes the next scripted value; once
    // the script runs out it answers 0 rather than failing.
    int64_t Next(const char* name, const IO_PartId& id) {
        Add(std::string(name) + IdText(id));
        return vi_ < values.size() ? values[vi_++] : 0;
    }

    // Resetting both read positions makes every pass replay the same values and octets from the
    // start.
    void Begin() override {
        ++pass;
        vi_ = oi_ = 0;
        Add("Begin");
    }
    void End() override { Add("End"); }
    char GetChar(const IO_PartId& id) override { return static_cast<char>(Next("Char", id)); }
    uint8_t GetUChar(const IO_PartId& id) override { return static_cast<uint8_t>(Next("UChar", id)); }
    int8_t GetSChar(const IO_PartId& id) override { return static_cast<int8_t>(Next("SChar", id)); }
    int16_t GetShort(const IO_PartId& id) override { return static_cast<int16_t>(Next("Short", id)); }
    uint16_t GetUShort(const IO_PartId& id) override { return static_cast<uint16_t>(Next("UShort", id)); }
    int16_t GetInt(const IO_PartId& id) override { return static_cast<int16_t>(Next("Int", id)); }
    uint16_t GetUInt(const IO_PartId& id) override { return static_cast<uint16_t>(Next("UInt", id)); }
    int32_t GetLong(const IO_PartId& id) override { return static_cast<int32_t>(Next("Long", id)); }
    uint32_t GetULong(const IO_PartId& id) override { return static_cast<uint32_t>(Next("ULong", id)); }
    // The returned IO_Octets points into the stored string, so it stays valid only while octets is
    // left unchanged; past the end of the script it returns an empty IO_Octets.
    IO_Octets GetOctets(const IO_PartId& id) override {
        Add("Octets" + IdText(id));
        if (oi_ >= octets.size())
            return IO_Octets();
        const std::string& s = octets[oi_++];
        return IO_Octets{s.data(), static_cast<uint16_t>(s.size())};
    }
    void BeginRepeat(const IO_PartId& id) override { Add("BeginRepeat" + IdText(id)); }
    // True while id.index is below the repetition count: with repeats {5: 2}, indexes 0 and 1
    // answer true and 2 answers false; with unstable set, from the second pass on index 2 also
    // answers true.
    uint16_t HasNext(const IO_PartId& id) override {
        Add("HasNext" + IdText(id));
        uint16_t n = repeats[id.tag];
        if (unstable && pass > 1)
            ++n;
        return id.index < n;
    }
    void NextRepeat(const IO_PartId& id) override { Add("NextRepeat" + IdText(id)); }
    // Returns null for any tag without a registered container.
    IO_PartContainer<IO_OutputPart>* GetSubObject(const IO_PartId& id) override {
        Add("Sub" + IdText(id));
        auto it = subs.find(id.tag);
        return it == subs.end() ? nullptr : it->second;
    }

private:
    size_t vi_ = 0, oi_ = 0;
};

// Records every call as text into a shared log.
class LogPart : public IO_PartCollector {
public:
    LogPart(const IO_Layout* l, std::string* log, std::string name) : IO_PartCollector(l), log_(log), name_(name) {}

    std::map<uint16_t, IO_PartContainer<IO_PartCollector>*> subs;

    // Several parts can share one log; the name prefix tells their lines apart, as in "outer.Begin
    // inner.Begin".
    void Add(const std::string& s) { *log_ += (log_->empty() ? "" : " ") + name_ + "." + s; }
    void Begin() override { Add("Begin"); }
    void End() override { Add("End"); }
    void SetChar(const IO_PartId& id, char v) override { Add("Char" + IdText(id) + "=" + std::to_string(v)); }
    void SetUChar(const IO_PartId& id, uint8_t v) override { Add("UChar" + IdText(id) + "=" + std::to_string(v)); }
    void SetSChar(const IO_PartId& id, int8_t v) override { Add("SChar" + IdText(id) + "=" + std::to_string(v)); }
    void SetShort(const IO_PartId& id, int16_t v) override { Add("Short" + IdText(id) + "=" + std::to_string(v)); }
    void SetUShort(const IO_PartId& id, uint16_t v) override { Add("UShort" + IdText(id) + "=" + std::to_string(v)); }
    void SetInt(const IO_PartId& id, int16_t v) override { Add("Int" + IdText(id) + "=" + std::to_string(v)); }
    void SetUInt(const IO_PartId& id, uint16_t v) override { Add("UInt" + IdText(id) + "=" + std::to_string(v)); }
    void SetLong(const IO_PartId& id, int32_t v) override { Add("Long" + IdText(id) + "=" + std::to_string(v)); }
    void SetULong(const IO_PartId& id, uint32_t v) override { Add("ULong" + IdText(id) + "=" + std::to_string(v)); }
    void SetOctets(const IO_PartId& id, const char* d, uint16_t n) override {
        Add("Octets" + IdText(id) + "=" + std::string(d != nullptr ? d : "", n));
    }
    void BeginGroup(const IO_PartId& id) override { Add("BeginGroup" + IdText(id)); }
    void EndGroup(const IO_PartId& id) override { Add("EndGroup" + IdText(id)); }
    void BeginRepeat(const IO_PartId& id) override { Add("BeginRepeat" + IdText(id)); }
    void EndRepeat(const IO_PartId& id) override { Add("EndRepeat" + IdText(id)); }
    IO_PartContainer<IO_PartCollector>* CreateSubCollector(const IO_PartId& id) override {
        Add("Sub" + IdText(id));
        auto it = subs.find(id.tag);
        return it == subs.end() ? nullptr : it->second;
    }

private:
    std::string* log_;
    std::string name_;
};

// Keeps the count behind live in step with the objects that exist, so a test can see whether a
// taken or replaced object was destroyed.
struct TestObject : IO_InputObject {
    explicit TestObject(int* live) : live_(live) { ++*live_; }
    ~TestObject() override { --*live_; }
    int serial = 0;

private:
    int* live_;
};

// Holds the object under construction as the real collectors do, and keeps it
// after Abort (their default).
class LogCollector : public IO_ObjectCollector {
public:
    LogCollector(uint16_t type, std::string* log) : IO_ObjectCollector(type), log_(log) {}
    // Deletes only an object still held; one passed out by TakeObject belongs to whoever took it.
    ~LogCollector() override { delete held; }

    TestObject* held = nullptr;
    int live = 0;
    int made = 0;

    // Any object still held is deleted first, so at most one is alive from this collector; serial
    // numbers count creations from 1.
    void CreateObject() override {
        *log_ += (log_->empty() ? "" : " ") + std::string("Create");
        delete held;
        held = new TestObject(&live);
        held->serial = ++made;
    }
    // Clearing held hands ownership to the caller, and keeps the destructor and the next
    // CreateObject from deleting the returned object.
    IO_InputObject* TakeObject() override {
        TestObject* o = held;
        held = nullptr;
        return o;
    }
    // Only logs, leaving held in place, so after Abort the half-built object is still there to
    // inspect or replace.
    void Abort() override { *log_ += (log_->empty() ? "" : " ") + std::string("Abort"); }

private:
    std::string* log_;
};

struct Generator : IO_ObjectGenerator {};

// Decodes one object as the transport does: reset, one element, then take.
struct DecodeResult {
    bool ok = false;
    IO_ObjectCollector* collector = nullptr;
    uint32_t used = 0;
};

// Reset must come before Start so each decode begins from a fresh generator; used is the decoder's
// count of bytes consumed, which can be less than bytes.size() when data follows the element.
inline DecodeResult DecodeWith(IO_ObjectGenerator& g, const Bytes& bytes) {
    IO_Buffer b;
    Fill(b, bytes);
    BER_Decoder d;
    g.Reset();
    d.Start(&g, b.Begin(), b.End());
    DecodeResult r;
    r.ok = d.DecodeObject();
    r.collector = g.CurrentCollector();
    r.used = d.count;
    return r;
}

// The BER bytes of an object, without SLIP escaping.
inline Bytes Encode(IO_OutputObject& o) {
    IO_Buffer b;
    // EXPECT_TRUE records a failed frame but lets the unframing below run on whatever was written.
    EXPECT_TRUE(IO_AppendFrame(b, o));
    Bytes framed = Contents(b);
    Bytes out;
    // Skips the opening and closing C0 and undoes the escapes: C0 02 01 DB DC C0 gives 02 01 C0,
    // and DB DD gives DB.
    for (size_t i = 1; i + 1 < framed.size(); ++i) {
        if (framed[i] == 0xDB) {
            ++i;
            out.push_back(framed[i] == 0xDC ? 0xC0 : 0xDB);
        } else {
            out.push_back(framed[i]);
        }
    }
    return out;
}

}  // namespace objio_test
