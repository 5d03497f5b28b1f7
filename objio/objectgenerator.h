// Object generator: the BER decoder's notify that turns the events of one
// received object into typed calls on the part collectors of the collector
// registered for its type number, walking each part's layout. The transport
// resets it before each object and takes the finished object afterwards.
#pragma once

#include <cstdint>

#include "objio/berdecodernotify.h"
#include "objio/iopart.h"

// Receives the events of one object's body. Every slot answers true to go on
// and false to fail the object.
class IO_PartsCollector {
public:
    virtual ~IO_PartsCollector() = default;
    virtual bool IsDone() = 0;
    virtual bool BeginConstructed() = 0;
    virtual bool EndConstructed() = 0;
    virtual bool IntegerValue(int32_t value) = 0;
    virtual bool NegativeIntegerValue(int32_t value) = 0;
    virtual bool Octets(const char* data, uint16_t length) = 0;
    // Ready for another body, as if new, when flag (the encoding flag) asks
    // for this collector's form; false, and nothing changed, for the other.
    virtual bool Restart(uint16_t flag) = 0;
};

// The body as one SEQUENCE per part (encoding flag not 0).
class IO_StructuredPartsCollector : public IO_PartsCollector {
public:
    explicit IO_StructuredPartsCollector(IO_PartContainer<IO_PartCollector>& container);
    ~IO_StructuredPartsCollector() override;

    bool IsDone() override;
    bool BeginConstructed() override;
    bool EndConstructed() override;
    bool IntegerValue(int32_t value) override;
    bool NegativeIntegerValue(int32_t value) override;
    bool Octets(const char* data, uint16_t length) override;
    bool Restart(uint16_t flag) override;

    class PartWalker;

private:
    // The part's walk is over; its walker is kept for the next part.
    void Retire();

    IO_PartContainer<IO_PartCollector>& container_;
    uint16_t cursor_ = 0;
    uint16_t end_;
    uint16_t depth_ = 0;
    PartWalker* walker_ = nullptr;  // the part being read, or none
    PartWalker* spare_ = nullptr;   // a walker done with, or none
};

// The elements of all parts in one row (encoding flag 0).
class IO_FlatPartsCollector : public IO_PartsCollector {
public:
    explicit IO_FlatPartsCollector(IO_PartContainer<IO_PartCollector>& container);
    ~IO_FlatPartsCollector() override;

    bool IsDone() override;
    bool BeginConstructed() override;
    bool EndConstructed() override;
    bool IntegerValue(int32_t value) override;
    bool NegativeIntegerValue(int32_t value) override;
    bool Octets(const char* data, uint16_t length) override;
    bool Restart(uint16_t flag) override;

    class ObjectMgr;

private:
    // Starts the walk at the container's first part.
    void Start();
    template <class F>
    bool Run(F f);

    IO_PartContainer<IO_PartCollector>& container_;
    PTR_VEC<ObjectMgr*> stack_;
};

// Not owning the collectors it registers; derived generators hold them as
// members. No virtual destructor, as for every notify of the decoder.
class IO_ObjectGenerator : public BER_DecoderNotify {
public:
    IO_ObjectGenerator() = default;
    IO_ObjectGenerator(const IO_ObjectGenerator&) = delete;
    IO_ObjectGenerator& operator=(const IO_ObjectGenerator&) = delete;

    // Registers a collector under its type number; a number already taken
    // keeps the collector registered first (result false).
    bool Register(IO_ObjectCollector& collector);

    // Before each object. An object whose body was begun but never finished
    // (the decoder stopped inside it) is dropped from its collector here (Abort,
    // then taken and deleted); so is a finished one that nobody took.
    void Reset();

    // The collector of the object just decoded, once its body has completed;
    // none before that, for an unknown type, and for an object without a body
    // (so that a collector can never hand over an object left from an earlier
    // body that failed).
    IO_ObjectCollector* CurrentCollector() const { return complete_ ? current_ : nullptr; }

    uint16_t State() const { return state_; }
    uint16_t EncodingFlag() const { return flag_; }

    uint16_t ConstructedOctetsIndefinite() override { return BER_SKIP; }
    uint16_t ConstructedOctets() override { return BER_SKIP; }
    uint16_t PrimitiveOctets() override { return BER_OCTETS; }
    uint16_t Octets(const char* data, uint16_t length) override;
    uint16_t SequenceIndefinite() override { return BER_SKIP; }
    uint16_t BeginConstructed() override;
    uint16_t EndConstructed() override;
    uint16_t OtherTag(const BER_Header* header) override { return BER_SKIP; }
    uint16_t EndOfContents() override { return BER_SKIP; }
    uint16_t Integer() override { return BER_VALUE; }
    uint16_t NegativeIntegerValue(int32_t value) override;
    uint16_t IntegerValue(int32_t value) override;

private:
    // Binary search by signed 16-bit type number; pos is where key belongs.
    bool FindSorted(int16_t key, uint16_t& pos) const;
    uint16_t StartBody();
    uint16_t Finish();
    uint16_t AbortObject();
    void Drop();
    uint16_t Forward(bool ok) { return ok ? 1 : AbortObject(); }

    uint16_t state_ = 0;
    IO_ObjectCollector* current_ = nullptr;
    PTR_VEC<IO_ObjectCollector*> registry_;
    uint16_t depth_ = 0;
    uint16_t flag_ = 0;
    bool pending_ = false;   // a body began and has neither completed nor failed
    bool complete_ = false;  // the body completed
};
