// Handle manager of the DBC stream layer: gives out 16-bit handles for values
// (the streams) and finds a value by its handle. Handles run from 1 to 65535,
// then the free numbers are reused in circular order.
#pragma once

#include <cstdint>

#include "foundation/vec.h"

// Common base of the handle managers; no members.
class HandleMgrGroup {};

// K is the key type the callers use; handles are held as 16 bits. The records
// are owned; the values are not.
template <class K, class V>
class HandleMgr : public HandleMgrGroup {
public:
    enum : int16_t { kOk = 0, kNotFound = 1, kFull = 2 };
    static constexpr uint16_t kMaxEntries = 16367;

    struct Handle {
        uint16_t handle;
        V value;
    };

    HandleMgr() = default;
    HandleMgr(const HandleMgr&) = delete;
    HandleMgr& operator=(const HandleMgr&) = delete;
    ~HandleMgr() { records_.DeleteAll(); }

    // A new handle for value: kOk, or kFull (handle untouched).
    int16_t Allocate(V value, K& handle) {
        if (records_.Count() >= kMaxEntries) return kFull;
        uint16_t pos = records_.Count();
        if (wrapped_ && Search(next_, pos) && !NextFree(pos)) return kFull;
        Handle* h = new Handle{next_, value};
        if (!records_.Insert(h, pos)) {
            delete h;
            return kFull;
        }
        handle = static_cast<K>(next_);
        if (++next_ == 0) {
            wrapped_ = 1;
            next_ = 1;
        }
        return kOk;
    }

    int16_t Find(K handle, V& value) const {
        uint16_t pos;
        if (!Search(static_cast<uint16_t>(handle), pos)) return kNotFound;
        value = records_[pos]->value;
        return kOk;
    }

    int16_t Remove(K handle, V& value) {
        uint16_t pos;
        if (!Search(static_cast<uint16_t>(handle), pos)) return kNotFound;
        Handle* h = records_.RemoveAt(pos);
        value = h->value;
        delete h;
        return kOk;
    }

    // Binary search by handle; pos is where the handle is or belongs.
    bool Search(uint16_t handle, uint16_t& pos) const {
        uint16_t lo = 0;
        uint16_t hi = records_.Count();
        while (lo < hi) {
            uint16_t mid = static_cast<uint16_t>(lo + (hi - lo) / 2);
            uint16_t h = records_[mid]->handle;
            if (h == handle) {
                pos = mid;
                return true;
            }
            if (handle < h)
                hi = mid;
            else
                lo = static_cast<uint16_t>(mid + 1);
        }
        pos = lo;
        return false;
    }

    // Deletes every record; the handles go on from where they were.
    void Clear() { records_.DeleteAll(); }

    // Records in ascending handle order.
    uint16_t Count() const { return records_.Count(); }
    const Handle& At(uint16_t i) const { return *records_[i]; }

    uint16_t Next() const { return next_; }
    int16_t Wrapped() const { return wrapped_; }

private:
    // next_ is taken by the record at pos: steps to the next free number,
    // round from 65535 to 1, and leaves pos where it belongs. False when the
    // scan came back to the number it began with.
    bool NextFree(uint16_t& pos) {
        const uint16_t first = next_;
        for (;;) {
            ++pos;
            if (++next_ == 0) {
                next_ = 1;
                pos = 0;
            }
            if (next_ == first) return false;
            if (pos >= records_.Count() || records_[pos]->handle != next_) return true;
        }
    }

    PTR_VEC<Handle*> records_;
    uint16_t next_ = 1;
    int16_t wrapped_ = 0;
};
