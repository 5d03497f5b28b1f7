// BER encoding of output objects, straight into the SLIP-escaped send buffer.
// A length pass measures every constructed element; the write pass asks the
// parts again and escapes the bytes into the buffer a block at a time, without
// building the object.
#pragma once

#include <cstdint>

#include "objio/iopart.h"
#include "objio/slip.h"

// Content lengths of the constructed elements of one object, in pre-order.
// The first kLocal entries are held in place, so that measuring a command of
// a few elements takes nothing from the heap; the rest go to a vector. At
// most kMax entries.
class IO_Lengths {
public:
    static constexpr uint16_t kLocal = 32;
    static constexpr uint16_t kMax = VEC<uint32_t>::MaxCapacity;

    IO_Lengths() = default;
    IO_Lengths(const IO_Lengths&) = delete;
    IO_Lengths& operator=(const IO_Lengths&) = delete;

    uint16_t Count() const { return count_; }
    // False, with nothing changed, when kMax entries are there already.
    bool Append(uint32_t length) {
        if (count_ < kLocal) {
            local_[count_++] = length;
            return true;
        }
        return AppendMore(length);
    }
    void Clear();

    uint32_t& operator[](uint16_t i) {
        return i < kLocal ? local_[i] : more_[static_cast<uint16_t>(i - kLocal)];
    }
    uint32_t operator[](uint16_t i) const {
        return i < kLocal ? local_[i] : more_[static_cast<uint16_t>(i - kLocal)];
    }

private:
    bool AppendMore(uint32_t length);

    uint32_t local_[kLocal];
    VEC<uint32_t> more_;
    uint16_t count_ = 0;
};

// Reads the measured lengths during the write pass. Reading past the measured
// entries, or contents that do not come out at their measured length, mark the
// cursor bad: the parts answered differently in the two passes.
struct IO_LengthCursor {
    const IO_Lengths* lengths = nullptr;
    uint16_t next = 0;
    bool bad = false;

    explicit IO_LengthCursor(const IO_Lengths* l = nullptr) : lengths(l) {}
    uint32_t Take();
};

uint32_t BerLengthSize(uint32_t length);
uint32_t BerTagSize(uint32_t tag);

IO_Buffer::Position BER_WriteLength(IO_Buffer::Position p, uint32_t length);
// Length octet and contents of an unsigned 16-bit INTEGER (the caller writes 02).
IO_Buffer::Position BER_WriteUnsigned(IO_Buffer::Position p, uint16_t value);

// Total bytes of the object; fills lengths (made empty first). Returns 0 when
// the object cannot be measured (more than IO_Lengths::kMax constructed
// elements, or a length beyond 32 bits).
uint32_t IO_ObjectLength(IO_OutputObject& object, IO_Lengths& lengths);
// Content length of one part, appending its entries.
uint32_t IO_PartLength(IO_OutputPart& part, IO_Lengths& lengths);

// Writes the object measured into the cursor's lengths; returns the position
// after it. `written`, when given, receives the number of BER bytes written.
IO_Buffer::Position IO_WriteObject(IO_OutputObject& object, IO_LengthCursor* cursor, IO_Buffer::Position p,
                                   uint32_t* written = nullptr);
IO_Buffer::Position IO_WriteParts(IO_PartContainer<IO_OutputPart>& container, IO_LengthCursor* cursor,
                                  IO_Buffer::Position p, uint32_t* written = nullptr);

// Measures and writes the object at the buffer's end, SLIP-escaped, without
// frame marks. When the parts answered differently in the two passes (the
// bytes written differ from the measured total, or the lengths do not match)
// or the buffer could not grow, everything appended is taken back out and the
// result is false.
bool IO_AppendObject(IO_Buffer& buffer, IO_OutputObject& object);

// The same as one whole frame: C0, the object, C0.
bool IO_AppendFrame(IO_Buffer& buffer, IO_OutputObject& object);
