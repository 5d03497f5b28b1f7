// Shared-mode opens as flock locks, and the descriptor stream buffer with its
// text-mode line-end translation.
#include "platform/sharedfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {
// Opens path with close-on-exec, retrying while open is interrupted, then takes the flock lock
// without waiting. The mode bits only matter when O_CREAT makes a new file. A null path, a failed
// open or a lock held through another descriptor all give -1.
int OpenLocked(const char* path, int flags, int lock)
{
    if (!path)
        return -1;
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC, S_IRUSR | S_IWUSR);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // LOCK_NB makes a conflicting lock fail at once instead of blocking, and the descriptor is
    // closed so the failed open leaves nothing behind.
    if (flock(fd, lock | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

int OpenSharedRead(const char* path)
{
    int fd = OpenLocked(path, O_RDONLY, LOCK_SH);
    if (fd < 0)
        return -1;
    // A directory opens for reading here but has no bytes to read: every read
    // would fail and look like an empty file.
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenExclusiveWrite(const char* path)
{
    int fd = OpenLocked(path, O_WRONLY | O_CREAT, LOCK_EX);
    if (fd < 0)
        return -1;
    // Only a regular file has a length to cut (as O_TRUNC ignores devices).
    struct stat st {};
    if (fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

FdStreamBuf::FdStreamBuf()
{
    // An empty get area makes the first read call underflow; the put area spans all of out_, so
    // overflow runs only when it is full.
    setg(in_, in_, in_);
    setp(out_, out_ + kSize);
}

FdStreamBuf::~FdStreamBuf() { Close(); }

bool FdStreamBuf::Attach(int fd, bool text)
{
    // Attaching over a live descriptor is refused, so the owned one is never dropped without being
    // closed.
    if (fd_ >= 0 || fd < 0)
        return false;
    fd_ = fd;
    text_ = text;
    writeFailed_ = false;
    readFailed_ = false;
    pendingCR_ = false;
    setg(in_, in_, in_);
    setp(out_, out_ + kSize);
    return true;
}

bool FdStreamBuf::Close()
{
    if (fd_ < 0)
        return false;
    // The descriptor is closed even when the flush failed, and writeFailed_ carries failures from
    // earlier flushes into the result.
    bool ok = FlushOut() && !writeFailed_;
    if (::close(fd_) != 0)
        ok = false;
    fd_ = -1;
    pendingCR_ = false;
    setg(in_, in_, in_);
    setp(out_, out_ + kSize);
    return ok;
}

bool FdStreamBuf::WriteAll(const char* p, size_t n)
{
    while (n) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool FdStreamBuf::FlushOut()
{
    size_t n = static_cast<size_t>(pptr() - pbase());
    // The put area is reset before writing, so bytes whose write failed are dropped, not retried;
    // with nothing buffered the result is success, even with no descriptor attached.
    setp(out_, out_ + kSize);
    if (n == 0 || fd_ < 0)
        return n == 0;
    if (!text_) {
        writeFailed_ |= !WriteAll(out_, n);
        return !writeFailed_;
    }
    // Each LF can become two bytes, so twice kSize holds the worst case of a buffer full of LFs;
    // "a\nb" goes out as a, CR, LF, b with k = 4.
    char buf[2 * kSize];
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        if (out_[i] == '\n')
            buf[k++] = '\r';
        buf[k++] = out_[i];
    }
    writeFailed_ |= !WriteAll(buf, k);
    return !writeFailed_;
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type ch)
{
    if (fd_ < 0 || !FlushOut())
        return traits_type::eof();
    // After a successful flush the put area is empty, so ch always fits; an eof argument only
    // flushes.
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int FdStreamBuf::sync() { return FlushOut() ? 0 : -1; }

FdStreamBuf::int_type FdStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (fd_ < 0)
        return traits_type::eof();
    for (;;) {
        ssize_t r;
        do
            r = ::read(fd_, raw_, kSize);
        while (r < 0 && errno == EINTR);
        if (r <= 0) {
            if (r < 0)
                readFailed_ = true;
            if (pendingCR_) {  // a CR at the very end stays a CR
                pendingCR_ = false;
                in_[0] = '\r';
                setg(in_, in_, in_ + 1);
                return traits_type::to_int_type('\r');
            }
            return traits_type::eof();
        }
        size_t n = static_cast<size_t>(r);
        if (!text_) {
            std::memcpy(in_, raw_, n);
            setg(in_, in_, in_ + n);
            return traits_type::to_int_type(in_[0]);
        }
        // A CR is held in pendingCR_ until the next byte decides it: "x\r" then "\ny" in two reads
        // yield x, then LF and y, while a following z yields CR and z. in_ has one spare byte for
        // that held CR.
        size_t k = 0;
        for (size_t i = 0; i < n; ++i) {
            char c = raw_[i];
            if (pendingCR_) {
                pendingCR_ = false;
                if (c != '\n')
                    in_[k++] = '\r';
            }
            if (c == '\r')
                pendingCR_ = true;
            else
                in_[k++] = c;
        }
        // k is zero only when the chunk was a single CR with none held before it.
        if (k) {
            setg(in_, in_, in_ + k);
            return traits_type::to_int_type(in_[0]);
        }
        // The chunk was a lone CR: read on to decide what it is.
    }
}

FdStreamBuf::pos_type FdStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode)
{
    const pos_type fail = pos_type(off_type(-1));
    if (fd_ < 0 || !FlushOut())
        return fail;
    off_t base = 0;
    int whence = SEEK_SET;
    if (dir == std::ios_base::end) {
        whence = SEEK_END;
    } else if (dir == std::ios_base::cur) {
        // Unread buffered input is still ahead of the position the caller means;
        // in text mode its length on disk is unknown.
        if (text_)
            return fail;
        // Unread input is subtracted: after a 4096-byte read from position 0 with 100 bytes taken,
        // egptr - gptr is 3996, so seekoff(0, cur) seeks back 3996 and reports 100.
        base = -static_cast<off_t>(egptr() - gptr());
        whence = SEEK_CUR;
    }
    off_t at = ::lseek(fd_, static_cast<off_t>(off) + base, whence);
    if (at < 0)
        return fail;
    // A moved position makes buffered input and a held CR stale, so both are dropped.
    pendingCR_ = false;
    setg(in_, in_, in_);
    return pos_type(off_type(at));
}

FdStreamBuf::pos_type FdStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

}  // namespace plat
