// Objects of the stream layer: what the header and close bindings write, and
// which received objects the collectors build or refuse.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "objio/dbcprivate.h"
#include "objio_fixtures.h"

using namespace objio_test;

namespace {

TEST(DbcObjects, BindingsWriteOneUnsignedElement) {
    struct Case {
        const char* what;
        uint16_t value;
        bool close;
        const char* bytes;
    };
    const Case cases[] = {
        {"header 1", 1, false, "30 0D 02 01 01 02 01 01 30 05 30 03 02 01 01"},
        {"header 300", 300, false, "30 0E 02 01 01 02 01 01 30 06 30 04 02 02 01 2C"},
        {"header 65535", 65535, false, "30 0F 02 01 01 02 01 01 30 07 30 05 02 03 00 FF FF"},
        {"close 0", 0, true, "30 0D 02 01 03 02 01 01 30 05 30 03 02 01 00"},
        {"close C0DB", 0xC0DB, true, "30 0F 02 01 03 02 01 01 30 07 30 05 02 03 00 C0 DB"},
    };
    for (const Case& c : cases) {
        IO_DBC_Unsigned_NS_<DBC_IO_Header>::OObj header;
        IO_DBC_Unsigned_NS_<DBC_CloseStream>::OObj close;
        IO_OutputObject& o = c.close ? static_cast<IO_OutputObject&>(close) : header;
        (c.close ? close.value : header.value) = c.value;
        EXPECT_EQ(Hex(Encode(o)), c.bytes) << c.what;
    }
}

// Decodes one object with the connection's generator; the value, or -1 when
// the collector refused it, -2 when no collector took it.
long Read(DBC_CC_Private::IOG& g, const std::string& hex, uint16_t* type = nullptr) {
    DecodeResult d = DecodeWith(g, FromHex(hex));
    if (!d.ok || d.collector == nullptr) return -2;
    std::unique_ptr<IO_InputObject> o(d.collector->TakeObject());
    if (!o) return -1;
    if (type) {
        if (dynamic_cast<DBC_IO_Header*>(o.get())) *type = 1;
        else if (dynamic_cast<DBC_OpenStreamReply*>(o.get())) *type = 8;
        else if (dynamic_cast<DBC_Reply*>(o.get())) *type = 9;
        else *type = 0;
    }
    return dynamic_cast<DBC_Unsigned&>(*o).value;
}

TEST(DbcObjects, CollectorsRefuseMissingAndWideValues) {
    struct Case {
        const char* what;
        const char* bytes;
        long value;
        uint16_t type;
    };
    const Case cases[] = {
        {"header", "30 0D 02 01 01 02 01 01 30 05 30 03 02 01 07", 7, 1},
        {"open reply", "30 0D 02 01 08 02 01 01 30 05 30 03 02 01 00", 0, 8},
        {"reply 65535", "30 0F 02 01 09 02 01 01 30 07 30 05 02 03 00 FF FF", 65535, 9},
        {"flat form", "30 0B 02 01 09 02 01 00 30 03 02 01 05", 5, 9},
        {"reply 65536", "30 0F 02 01 09 02 01 01 30 07 30 05 02 03 01 00 00", -1, 0},
        {"reply 2^32-1", "30 11 02 01 09 02 01 01 30 09 30 07 02 05 00 FF FF FF FF", -1, 0},
        {"negative reply", "30 0D 02 01 09 02 01 01 30 05 30 03 02 01 FF", -1, 0},
        {"empty part", "30 0A 02 01 09 02 01 01 30 02 30 00", -1, 0},
        {"empty body", "30 08 02 01 08 02 01 01 30 00", -1, 0},
        {"octets for the value", "30 0D 02 01 01 02 01 01 30 05 30 03 04 01 41", -2, 0},
        {"no body", "30 06 02 01 09 02 01 01", -2, 0},
        {"close is not received", "30 0D 02 01 03 02 01 01 30 05 30 03 02 01 01", -2, 0},
    };
    DBC_CC_Private::IOG g;
    for (const Case& c : cases) {
        uint16_t type = 0;
        EXPECT_EQ(Read(g, c.bytes, &type), c.value) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
    }
}

TEST(DbcObjects, HalfBuiltObjectIsNeverHandedOnLater) {
    DBC_CC_Private::IOG g;
    // The value arrives, then the body breaks: nothing is taken.
    EXPECT_EQ(Read(g, "30 0F 02 01 09 02 01 01 30 07 30 05 02 01 05 02 09"), -2);
    // A reply without a body must not come out as the value held before.
    EXPECT_EQ(Read(g, "30 06 02 01 09 02 01 01"), -2);
    EXPECT_EQ(Read(g, "30 0A 02 01 09 02 01 01 30 02 30 00"), -1);
    EXPECT_EQ(Read(g, "30 0D 02 01 09 02 01 01 30 05 30 03 02 01 06"), 6);
}

}  // namespace
