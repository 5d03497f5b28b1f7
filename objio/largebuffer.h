// Byte buffer in linked fixed-size chunks whose data never move.
// The object transport keeps its send data and each received frame in one; the
// BER encoder writes into it and the BER decoder reads from it in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

template <typename T, uint32_t N>
class LargeBuffer {
public:
    static constexpr uint32_t kChunkSize = N;

    struct Chunk {
        Chunk* next;
        T data[N];
    };

    // A place in the buffer: a chunk and a slot of its data area.
    struct Position {
        Chunk* chunk = nullptr;
        T* ptr = nullptr;
        LargeBuffer* buffer = nullptr;

        bool operator==(const Position& o) const { return ptr == o.ptr; }
        bool operator!=(const Position& o) const { return ptr != o.ptr; }
    };

    LargeBuffer() : head_(new Chunk{nullptr, {}}), tail_(head_), end_(head_->data) {}

    // Grows so that end lies n slots after the start; the contents are not set.
    explicit LargeBuffer(uint32_t n) : LargeBuffer() {
        Position p = End();
        while (n-- > 0 && !failed_)
            Advance(p);
    }

    ~LargeBuffer() { FreeFrom(head_); }

    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    Position Begin() { return Position{head_, head_->data, this}; }
    Position End() { return Position{tail_, end_, this}; }

    // Keeps only the head chunk; returns the new (empty) end.
    Position Clear() {
        FreeFrom(head_->next);
        chunks_ = 1;
        head_->next = nullptr;
        tail_ = head_;
        end_ = head_->data;
        failed_ = false;
        return End();
    }

    // Moves the position one slot on. Moving past the last slot of the last
    // chunk appends a chunk; moving off the end extends the data by that slot.
    // When no chunk can be had the position and the data stay where they are
    // and Failed() turns true: the writer then checks and drops its frame.
    static void Advance(Position& p) {
        LargeBuffer* b = p.buffer;
        bool atEnd = p.ptr == b->end_;
        if (p.ptr + 1 == p.chunk->data + N) {
            if (p.chunk->next != nullptr) {
                p.chunk = p.chunk->next;
                p.ptr = p.chunk->data;
                return;
            }
            Chunk* c = b->chunkLimit_ != 0 && b->chunks_ >= b->chunkLimit_ ? nullptr : NewChunk();
            if (c == nullptr) {
                b->failed_ = true;
                return;
            }
            ++b->chunks_;
            p.chunk->next = c;
            b->tail_ = c;
            p.chunk = c;
            p.ptr = c->data;
            b->end_ = c->data;
            return;
        }
        ++p.ptr;
        if (atEnd)
            b->end_ = p.ptr;
    }

    // Writes n slots at p and moves p past them; at the end of the data this
    // appends. Runs inside a chunk are copied at once. Stops when no chunk can
    // be had (Failed()).
    static void Write(Position& p, const T* src, uint32_t n) {
        LargeBuffer* b = p.buffer;
        while (n > 0) {
            // The chunk's last slot is left to Advance, which links the next chunk.
            uint32_t room = static_cast<uint32_t>(p.chunk->data + N - 1 - p.ptr);
            if (room > 0) {
                uint32_t k = room < n ? room : n;
                std::memcpy(p.ptr, src, k * sizeof(T));
                p.ptr += k;
                src += k;
                n -= k;
                if (p.chunk == b->tail_ && b->end_ < p.ptr)
                    b->end_ = p.ptr;
            } else {
                *p.ptr = *src++;
                --n;
                Advance(p);
                if (b->failed_)
                    return;
            }
        }
    }

    // Cuts the data back to end at p (a position at or before the end); the
    // chunks behind p's chunk are freed. A failed write taken back this way no
    // longer counts as a failure.
    void Truncate(const Position& p) {
        for (Chunk* c = p.chunk->next; c != nullptr; c = c->next)
            --chunks_;
        FreeFrom(p.chunk->next);
        p.chunk->next = nullptr;
        tail_ = p.chunk;
        end_ = p.ptr;
        failed_ = false;
    }

    // Number of slots from a to b (a at or before b).
    static uint32_t Distance(const Position& a, const Position& b) {
        uint32_t n = 0;
        Chunk* c = a.chunk;
        const T* from = a.ptr;
        while (c != b.chunk) {
            n += static_cast<uint32_t>(c->data + N - from);
            c = c->next;
            if (c == nullptr)
                return n;
            from = c->data;
        }
        return n + static_cast<uint32_t>(b.ptr - from);
    }

    uint32_t Size() { return Distance(Begin(), End()); }

    uint32_t ChunkCount() const { return chunks_; }

    // At most this many chunks (0: no limit); growing beyond fails as if no
    // memory were left.
    void SetChunkLimit(uint32_t n) { chunkLimit_ = n; }

    // True once a chunk could not be allocated since the last Clear().
    bool Failed() const { return failed_; }

private:
    static Chunk* NewChunk() {
        Chunk* c = new (std::nothrow) Chunk;
        if (c != nullptr)
            c->next = nullptr;
        return c;
    }
    static void FreeFrom(Chunk* c) {
        while (c != nullptr) {
            Chunk* n = c->next;
            delete c;
            c = n;
        }
    }

    Chunk* head_;
    Chunk* tail_;
    T* end_;
    bool failed_ = false;
    uint32_t chunks_ = 1;
    uint32_t chunkLimit_ = 0;
};

using IO_Buffer = LargeBuffer<char, 4096>;
