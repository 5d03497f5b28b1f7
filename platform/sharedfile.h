// Shared-mode file opening and a stream buffer over a file descriptor, under the
// settings-file streams. Sharing modes are whole-file flock locks: they conflict
// between programs and also between two opens inside this one.
#pragma once

#include <cstddef>
#include <streambuf>

namespace plat {

// Opens for reading and takes a shared lock: other readers may open the file,
// writers may not (deny write). -1 when the file is missing or locked, or is a
// directory.
int OpenSharedRead(const char* path);

// Opens for writing, creating the file (owner read and write), and takes an
// exclusive lock (deny read and write) before it truncates: a file that another
// holds open is left exactly as it was. -1 on failure.
int OpenExclusiveWrite(const char* path);

// Stream buffer over a descriptor that it owns once attached. In text mode a
// CR LF on disk reads as LF, and LF writes as CR LF; binary mode passes bytes as
// they are. Seeks go to absolute positions (and report the position in binary
// mode).
class FdStreamBuf : public std::streambuf {
public:
    FdStreamBuf();
    ~FdStreamBuf() override;
    FdStreamBuf(const FdStreamBuf&) = delete;
    FdStreamBuf& operator=(const FdStreamBuf&) = delete;

    // False when a descriptor is attached already or fd is -1.
    bool Attach(int fd, bool text);
    // Writes what is buffered and closes the descriptor; false if that or any
    // earlier write since Attach failed.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    // True once a read failed for another reason than the end of the file; the
    // stream then sees an end, so readers ask this to tell the two apart.
    bool ReadFailed() const { return readFailed_; }
    int Descriptor() const { return fd_; }

protected:
    int_type underflow() override;
    int_type overflow(int_type ch) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    static constexpr size_t kSize = 4096;
    bool FlushOut();
    bool WriteAll(const char* p, size_t n);

    int fd_ = -1;
    bool text_ = false;
    bool writeFailed_ = false;
    bool readFailed_ = false;
    bool pendingCR_ = false;  // a CR at the end of the last read, not yet decided
    char in_[kSize + 1];  // a held-back CR plus a full read
    char raw_[kSize];
    char out_[kSize];
};

}  // namespace plat
