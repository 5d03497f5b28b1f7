// The array family of the program: FIXVEC (fixed number of slots), VEC (growable,
// in steps of exactly 32 slots) and PTR_VEC (a VEC of object pointers that can
// delete them on request but never owns them).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// FIXVEC<T>: size slots in one heap block; no storage when size is 0. Slots of
// class type are default-constructed; slots of plain type start undefined.
template <class T>
class FIXVEC {
public:
    FIXVEC() = default;
    FIXVEC(uint16_t n, const T& fill) : size_(n), data_(n ? new T[n] : nullptr)
    {
        for (uint16_t i = 0; i < n; ++i)
            data_[i] = fill;
    }
    FIXVEC(const FIXVEC& other) { Assign(other); }
    FIXVEC& operator=(const FIXVEC& other)
    {
        Assign(other);
        return *this;
    }
    ~FIXVEC() { delete[] data_; }

    // Copies size and every slot; nothing on self-assignment.
    void Assign(const FIXVEC& other)
    {
        if (&other == this)
            return;
        if (size_ != other.size_) {
            delete[] data_;
            size_ = other.size_;
            data_ = size_ ? new T[size_] : nullptr;
        }
        CopySlots(data_, other.data_, size_);
    }

    // The slots become the n elements of array (which may be the storage itself).
    void Assign(const T* array, uint16_t n)
    {
        if (n == size_) {
            if (array != data_)
                CopySlots(data_, array, n);
            return;
        }
        T* fresh = n ? new T[n] : nullptr;
        CopySlots(fresh, array, n);
        delete[] data_;
        data_ = fresh;
        size_ = n;
    }

    uint16_t Size() const { return size_; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](uint16_t i) { return data_[i]; }
    const T& operator[](uint16_t i) const { return data_[i]; }

protected:
    // Overlap-safe copy of n slots.
    static void CopySlots(T* dst, const T* src, uint32_t n)
    {
        if (n == 0 || dst == src)
            return;
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
        } else if (dst < src) {
            for (uint32_t i = 0; i < n; ++i)
                dst[i] = src[i];
        } else {
            for (uint32_t i = n; i-- > 0;)
                dst[i] = src[i];
        }
    }

    uint16_t size_ = 0;
    T* data_ = nullptr;
};

// VEC<T>: count elements in slots 0..count-1 of a FIXVEC whose size is the
// capacity. Growth (Append, Insert) happens only when full and always by 32 slots;
// a removal leaving count elements frees the storage at 0 and otherwise shrinks it
// by 32 when count + 32 < capacity.
//
// Limits: the capacity never passes MaxCapacity (65,504 slots), so counts and
// capacities never wrap their 16 bits. An operation that would need more refuses,
// changes nothing and says so: Append, Insert, Reserve, SetCount and AssignArray
// return false and InsertBefore returns null (Reserve also refuses a capacity
// below the count), so that an owner can delete an object
// that was not taken. Removals on an empty vector, or at an index past the
// elements, change nothing and return a value-initialised element.
template <class T>
class VEC : public FIXVEC<T> {
    using Base = FIXVEC<T>;
    using Base::data_;
    using Base::size_;

public:
    static constexpr uint16_t Step = 32;
    static constexpr uint16_t MaxCapacity = 65504;

    VEC() = default;
    VEC(const VEC& other) : Base(), count_(0) { *this = other; }
    VEC& operator=(const VEC& other)
    {
        if (&other != this) {
            count_ = other.count_;
            if (size_ != other.size_) {
                delete[] data_;
                size_ = other.size_;
                data_ = size_ ? new T[size_] : nullptr;
            }
            Base::CopySlots(data_, other.data_, count_);
        }
        return *this;
    }

    uint16_t Count() const { return count_; }
    uint16_t Capacity() const { return size_; }
    bool IsEmpty() const { return count_ == 0; }

    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    T& First() { return data_[0]; }
    T& Last() { return data_[count_ - 1]; }

    // Sets the capacity to n (0 frees the storage); the count is not changed.
    // A capacity below the count would leave elements outside the storage: it
    // is refused like one above the limit.
    bool Reserve(uint16_t n)
    {
        if (n > MaxCapacity || n < count_)
            return false;
        if (n != size_)
            Rebuild(n, count_, 0, 0, 0);
        return true;
    }

    void Clear()
    {
        count_ = 0;
        Reserve(0);
    }

    bool Append(T value) { return Insert(std::move(value), count_); }

    // Puts value before the element at index; index = count appends. The value
    // comes as a copy of its own: it may be an element that is about to move or go.
    bool Insert(T value, uint16_t index)
    {
        if (index > count_)
            index = count_;
        if (count_ == size_ && size_ > MaxCapacity - Step)
            return false;
        if (count_ == size_)
            Rebuild(static_cast<uint16_t>(size_ + Step), index, 1, index, count_ - index);
        else
            Base::CopySlots(data_ + index + 1, data_ + index, count_ - index);
        data_[index] = std::move(value);
        ++count_;
        return true;
    }

    // Inserts before it when it addresses an element, else appends. Returns the
    // slot of the new element, or null when the vector is full.
    T* InsertBefore(const T& value, T* it)
    {
        uint16_t index = count_;
        if (count_ && it >= data_ && it < data_ + count_)
            index = static_cast<uint16_t>(it - data_);
        if (!Insert(value, index))
            return nullptr;
        return data_ + index;
    }

    void RemoveLast()
    {
        if (count_)
            Remove(static_cast<uint16_t>(count_ - 1));
    }
    void RemoveFirst() { Remove(0); }

    void Remove(uint16_t index)
    {
        if (index >= count_)
            return;
        --count_;
        if (count_ == 0)
            Reserve(0);
        else if (uint32_t(count_) + Step < size_)
            Rebuild(static_cast<uint16_t>(size_ - Step), index, 0, index + 1u, count_ - index);
        else
            Base::CopySlots(data_ + index, data_ + index + 1, count_ - index);
    }

    T PopBack() { return count_ ? RemoveAt(static_cast<uint16_t>(count_ - 1)) : T(); }
    T PopFront() { return RemoveAt(0); }
    T RemoveAt(uint16_t index)
    {
        if (index >= count_)
            return T();
        T value = data_[index];
        Remove(index);
        return value;
    }
    T Erase(T* it) { return RemoveAt(IndexOf(it)); }

    T ReplaceAt(uint16_t index, const T& value)
    {
        T old = data_[index];
        data_[index] = value;
        return old;
    }
    T ReplaceFirst(const T& value) { return ReplaceAt(0, value); }
    T ReplaceLast(const T& value) { return ReplaceAt(static_cast<uint16_t>(count_ - 1), value); }
    T Replace(T* it, const T& value) { return ReplaceAt(IndexOf(it), value); }

    // Slots that become elements keep whatever they held.
    bool SetCount(uint16_t n)
    {
        if (n > MaxCapacity)
            return false;
        if (size_ < n) {
            Reserve(SpareAbove(n));
        } else if (n < size_) {
            if (n == 0) {
                count_ = 0;
                Reserve(0);
            } else if (uint32_t(n) + Step < size_) {
                Rebuild(SpareAbove(n), n < count_ ? n : count_, 0, 0, 0);
            }
        }
        count_ = n;
        return true;
    }

    bool AssignArray(const T* array, uint16_t n)
    {
        if (n > MaxCapacity)
            return false;
        if (n == 0) {
            count_ = 0;
            Reserve(0);
            return true;
        }
        if (size_ < n || uint32_t(n) + Step < size_) {
            uint16_t cap = SpareAbove(n);
            T* fresh = new T[cap];
            Base::CopySlots(fresh, array, n);
            delete[] data_;
            data_ = fresh;
            size_ = cap;
        } else {
            Base::CopySlots(data_, array, n);
        }
        count_ = n;
        return true;
    }

    uint16_t IndexOf(const T* it) const { return static_cast<uint16_t>(it - data_); }

private:
    static uint16_t SpareAbove(uint16_t n)
    {
        return static_cast<uint16_t>(uint32_t(n) + Step > MaxCapacity ? MaxCapacity : n + Step);
    }

    // New storage of cap slots: slots 0..at-1 keep their elements, then after a
    // gap of `gap` slots come the `rest` elements that started at slot `from`.
    void Rebuild(uint16_t cap, uint16_t at, uint16_t gap, uint32_t from, uint32_t rest)
    {
        T* fresh = cap ? new T[cap] : nullptr;
        if (fresh) {
            Base::CopySlots(fresh, data_, at);
            Base::CopySlots(fresh + at + gap, data_ + from, rest);
        }
        delete[] data_;
        data_ = fresh;
        size_ = cap;
    }

    uint16_t count_ = 0;
};

// PTR_VEC<T*>: a VEC of object pointers (null allowed). It never owns the objects:
// the destructor frees only the pointer storage, and an owner that wants the
// objects gone calls DeleteAll first.
template <class P>
class PTR_VEC : public VEC<P> {
    static_assert(std::is_pointer_v<P>, "PTR_VEC holds object pointers");

public:
    // Deletes every non-null element, first to last, then empties the vector.
    void DeleteAll()
    {
        if (this->Count() == 0)
            return;
        for (P p : *this)
            delete p;
        this->Clear();
    }
};
