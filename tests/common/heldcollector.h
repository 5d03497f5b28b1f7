// Object collectors for the object I/O tests, fuzz targets and benchmarks: they
// hold the object under construction and hand it over when it is taken.
#pragma once

#include <cstdint>
#include <utility>

#include "objio/iopart.h"

// Makes a fresh Obj for every body (dropping one nobody took) and keeps it
// after Abort, as the real collectors do. An Obj with a `type` member gets the
// collector's type number.
template <class Obj>
class HeldCollector : public IO_ObjectCollector {
public:
    explicit HeldCollector(uint16_t type) : IO_ObjectCollector(type) {}
    ~HeldCollector() override { delete held; }

    void CreateObject() override {
        delete held;
        held = new Obj;
        if constexpr (requires { held->type; }) held->type = type;
    }
    IO_InputObject* TakeObject() override { return std::exchange(held, nullptr); }

    Obj* held = nullptr;
};

// The same, but an aborted object is deleted at once.
template <class Obj>
class DroppingCollector : public HeldCollector<Obj> {
public:
    using HeldCollector<Obj>::HeldCollector;
    void Abort() override {
        delete this->held;
        this->held = nullptr;
    }
};
