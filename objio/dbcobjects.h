// Objects of the DBC stream layer: each carries one unsigned 16-bit value in a
// single element. The output bindings are written by the object encoder; the
// input collectors are registered with the connection's object generator.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "objio/iopart.h"

// Every received DBC object: its one value.
class DBC_Unsigned : public IO_InputObject {
public:
    uint16_t value = 0;
};

// First object of every frame, both ways: the stream's handle.
class DBC_IO_Header : public DBC_Unsigned {
public:
    static constexpr uint16_t kType = 1;
};

// Sent to close a stream: the stream's close value. Only an output binding
// uses it.
class DBC_CloseStream {
public:
    static constexpr uint16_t kType = 3;
};

// Received in answer to a stream's open request; the value goes to the stream.
class DBC_OpenStreamReply : public DBC_Unsigned {
public:
    static constexpr uint16_t kType = 8;
};

// Received on a stream: a result value.
class DBC_Reply : public DBC_Unsigned {
public:
    static constexpr uint16_t kType = 9;
};

// The layout every DBC object is sent with: one unsigned 16-bit element, tag 1.
const IO_Layout& DBC_Layout();

// The layout the collectors read with: the same element taken as 32 bits (the
// wire form, an INTEGER, is the same), so that a value that does not fit 16
// bits is refused instead of being cut.
const IO_Layout& DBC_InputLayout();

// Bindings of one DBC class T (T::kType is its type number).
template <class T>
class IO_DBC_Unsigned_NS_ {
public:
    // One reusable object to send; it is its own single part.
    class OObj : public IO_OutputPart, public virtual IO_OutputObject {
    public:
        OObj() : IO_OutputObject(T::kType), IO_OutputPart(&DBC_Layout()) { AddPart(this); }
        uint16_t GetUInt(const IO_PartId& id) override { return value; }

        uint16_t value = 0;
    };

    // Builds a T for every body. An object without its value, or with one
    // outside 0..65535, is refused when taken, so that the transport ends the
    // connection instead of the layer reading a wrong value.
    class IObjCollector : public IO_PartCollector, public virtual IO_ObjectCollector {
    public:
        static_assert(std::is_base_of_v<DBC_Unsigned, T>, "a received DBC object carries one value");

        IObjCollector() : IO_ObjectCollector(T::kType), IO_PartCollector(&DBC_InputLayout()) {
            AddPart(this);
        }

        void CreateObject() override {
            held_ = std::make_unique<T>();
            haveValue_ = false;
            bad_ = false;
        }

        void SetULong(const IO_PartId& id, uint32_t v) override {
            if (!held_) return;
            if (v > 0xFFFF) {
                bad_ = true;
                return;
            }
            held_->value = static_cast<uint16_t>(v);
            haveValue_ = true;
        }

        IO_InputObject* TakeObject() override {
            if (!haveValue_ || bad_) held_.reset();
            return held_.release();
        }

    private:
        std::unique_ptr<T> held_;
        bool haveValue_ = false;
        bool bad_ = false;
    };
};
