// POSIX terminal implementation of the serial line layer: termios settings,
// ioctl queue counts and modem lines, non-blocking reads and writes, and
// pseudo-terminal pairs.
#include "platform/serialline.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace plat {

namespace {

struct BaudEntry {
    int32_t baud;
    speed_t speed;
};

// Both lookups scan this table linearly; SpeedOf refuses any rate not listed, and BaudOf answers 0
// for any speed not listed.
const BaudEntry kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Exact match only: 9600 gives B9600 and true, while 9601 gives false and leaves speed untouched.
bool SpeedOf(int32_t baud, speed_t& speed) {
    for (const auto& e : kBauds) {
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

int32_t BaudOf(speed_t speed) {
    for (const auto& e : kBauds)
        if (e.speed == speed) return e.baud;
    return 0;
}

// Retries when a signal interrupts the call, so only real failures return -1 with errno set.
int Ioctl(SerialHandle h, unsigned long request, void* arg) {
    int r;
    do {
        r = ::ioctl(h, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// TCSANOW applies the settings at once, without waiting for queued output to drain.
int SetAttributes(SerialHandle h, const termios& t) {
    int r;
    do {
        r = ::tcsetattr(h, TCSANOW, &t);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Raw 8N1 with the receiver on and the modem lines ignored; reads never wait.
void MakeRaw(termios& t) {
    ::cfmakeraw(&t);
    // Cleared explicitly whatever cfmakeraw left, so XON/XOFF bytes pass through as data and
    // received parity is not checked.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL makes opens and reads independent of the carrier line; CREAD switches the receiver
    // on.
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // With VMIN and VTIME both 0 a read returns at once with what is there, or 0 when nothing is.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

}  // namespace

SerialHandle OpenSerialLine(const char* path) {
    if (!path || !*path) return kNoSerial;
    int h;
    do {
        // O_NONBLOCK keeps the open from waiting for a carrier; O_NOCTTY keeps the line from
        // becoming the controlling terminal.
        h = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (h < 0 && errno == EINTR);
    if (h < 0) return kNoSerial;
    termios t{};
    // Any failure here closes the descriptor, so a refused device leaves nothing open; TIOCEXCL
    // makes later opens by others fail.
    if (!::isatty(h) || Ioctl(h, TIOCEXCL, nullptr) < 0 || ::tcgetattr(h, &t) < 0) {
        ::close(h);
        return kNoSerial;
    }
    // Starts from a known state whatever the line was left in by its previous user.
    MakeRaw(t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (SetAttributes(h, t) < 0) {
        ::close(h);
        return kNoSerial;
    }
    return h;
}

void CloseSerialLine(SerialHandle h) {
    if (h < 0) return;
    // Releases exclusive use before closing; a failure is ignored because the descriptor is closed
    // anyway.
    Ioctl(h, TIOCNXCL, nullptr);
    // Retrying close on EINTR could close a descriptor reused meanwhile.
    ::close(h);
}

SerialSettingError SetSerialSettings(SerialHandle h, int32_t baud, char parity, int16_t dataBits,
                                     int16_t stopBits) {
    speed_t speed;
    // Checks run baud, parity, stop bits, data bits; the first bad value is returned before the
    // line is touched.
    if (!SpeedOf(baud, speed)) return SerialSettingError::Baud;
    tcflag_t parityFlags;
    switch (parity) {
    case 'N': case 'n': parityFlags = 0; break;
    case 'E': case 'e': parityFlags = PARENB; break;
    case 'O': case 'o': parityFlags = PARENB | PARODD; break;
    // Stick parity: with PARODD the parity bit is always 1 (mark), without it always 0 (space).
    case 'M': case 'm': parityFlags = PARENB | CMSPAR | PARODD; break;
    case 'S': case 's': parityFlags = PARENB | CMSPAR; break;
    default: return SerialSettingError::Parity;
    }
    if (stopBits != 1 && stopBits != 2) return SerialSettingError::StopBits;
    tcflag_t size;
    switch (dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return SerialSettingError::DataBits;
    }
    termios t{};
    if (::tcgetattr(h, &t) < 0) return SerialSettingError::System;
    // Kept so a partly refused change can be undone.
    const termios before = t;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= size | parityFlags | (stopBits == 2 ? CSTOPB : 0);
    // Received parity is checked only when a parity mode is on.
    if (parityFlags)
        t.c_iflag |= INPCK;
    else
        t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (SetAttributes(h, t) < 0) return SerialSettingError::System;
    // A driver may keep only part of the settings (a pseudo-terminal keeps
    // neither parity nor word length) and still report success.
    termios now{};
    if (::tcgetattr(h, &now) < 0) return SerialSettingError::System;
    SerialSettingError refused = SerialSettingError::None;
    // Compared in this order, so when a driver drops several settings only the first is reported;
    // a pseudo-terminal asked for 'E' keeps the speed but drops PARENB, giving Parity.
    if (::cfgetospeed(&now) != speed)
        refused = SerialSettingError::Baud;
    else if ((now.c_cflag & (PARENB | PARODD | CMSPAR)) != parityFlags)
        refused = SerialSettingError::Parity;
    else if ((now.c_cflag & CSTOPB) != (t.c_cflag & CSTOPB))
        refused = SerialSettingError::StopBits;
    else if ((now.c_cflag & CSIZE) != size)
        refused = SerialSettingError::DataBits;
    // The restore's own result is ignored; the caller learns which setting was refused.
    if (refused != SerialSettingError::None) SetAttributes(h, before);
    return refused;
}

bool GetSerialSettings(SerialHandle h, int32_t& baud, char& parity, int16_t& dataBits,
                       int16_t& stopBits) {
    termios t{};
    if (::tcgetattr(h, &t) < 0) return false;
    // A speed outside the table reports baud 0.
    baud = BaudOf(::cfgetospeed(&t));
    if (!(t.c_cflag & PARENB))
        parity = 'N';
    else if (t.c_cflag & CMSPAR)
        parity = (t.c_cflag & PARODD) ? 'M' : 'S';
    else
        parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    switch (t.c_cflag & CSIZE) {
    case CS5: dataBits = 5; break;
    case CS6: dataBits = 6; break;
    case CS7: dataBits = 7; break;
    // Covers CS8, the only size left.
    default: dataBits = 8; break;
    }
    stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return true;
}

int32_t SerialInputWaiting(SerialHandle h) {
    int n = 0;
    return Ioctl(h, FIONREAD, &n) < 0 ? -1 : n;
}

int32_t SerialOutputWaiting(SerialHandle h) {
    int n = 0;
    return Ioctl(h, TIOCOUTQ, &n) < 0 ? -1 : n;
}

void FlushSerialInput(SerialHandle h) { ::tcflush(h, TCIFLUSH); }

void FlushSerialOutput(SerialHandle h) { ::tcflush(h, TCOFLUSH); }

int32_t ReadSerial(SerialHandle h, uint8_t* buffer, int32_t length) {
    // A non-positive length returns 0 without touching the descriptor.
    if (length <= 0) return 0;
    for (;;) {
        ssize_t n = ::read(h, buffer, static_cast<size_t>(length));
        if (n > 0) return static_cast<int32_t>(n);
        // A raw line that never waits answers 0 when nothing is there (a
        // terminal that hung up does too: TestSerial tells the two apart).
        if (n == 0) return kSerialWouldBlock;
        if (errno == EINTR) continue;
        // Any other error, such as EIO from a pseudo-terminal whose master has closed, is a
        // failure.
        return errno == EAGAIN || errno == EWOULDBLOCK ? kSerialWouldBlock : kSerialFailed;
    }
}

int32_t WriteSerial(SerialHandle h, const uint8_t* data, int32_t length) {
    if (length <= 0) return 0;
    for (;;) {
        ssize_t n = ::write(h, data, static_cast<size_t>(length));
        if (n > 0) return static_cast<int32_t>(n);
        // A write that takes nothing is treated like a full queue.
        if (n == 0) return kSerialWouldBlock;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kSerialWouldBlock : kSerialFailed;
    }
}

SerialReadiness TestSerial(SerialHandle h, bool wantWrite) {
    SerialReadiness r;
    pollfd p{};
    p.fd = h;
    // Readability is always asked; writability only when wanted; the zero time-out means poll
    // never waits.
    p.events = static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0));
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        r.failed = true;
        return r;
    }
    // Hang-up and error bits are reported by poll even though they were not requested.
    r.readable = (p.revents & POLLIN) != 0;
    r.writable = (p.revents & POLLOUT) != 0;
    r.hangup = (p.revents & POLLHUP) != 0;
    // POLLNVAL appears when h is not an open descriptor.
    r.failed = (p.revents & (POLLERR | POLLNVAL)) != 0;
    return r;
}

bool ReadSerialErrorCounts(SerialHandle h, SerialErrorCounts& counts) {
    serial_icounter_struct c{};
    // On failure counts is left as it was.
    if (Ioctl(h, TIOCGICOUNT, &c) < 0) return false;
    counts.parity = static_cast<uint32_t>(c.parity);
    counts.framing = static_cast<uint32_t>(c.frame);
    counts.overrun = static_cast<uint32_t>(c.overrun);
    counts.bufferOverrun = static_cast<uint32_t>(c.buf_overrun);
    counts.breaks = static_cast<uint32_t>(c.brk);
    return true;
}

bool GetModemLines(SerialHandle h, uint16_t& lines) {
    int bits = 0;
    if (Ioctl(h, TIOCMGET, &bits) < 0) return false;
    // Translates kernel bits to this layer's own bit set, so callers never depend on TIOCM values.
    lines = static_cast<uint16_t>(((bits & TIOCM_DTR) ? kSerialLineDTR : 0) |
                                  ((bits & TIOCM_RTS) ? kSerialLineRTS : 0) |
                                  ((bits & TIOCM_CTS) ? kSerialLineCTS : 0) |
                                  ((bits & TIOCM_DSR) ? kSerialLineDSR : 0) |
                                  ((bits & TIOCM_RI) ? kSerialLineRI : 0) |
                                  ((bits & TIOCM_CD) ? kSerialLineCD : 0));
    return true;
}

bool SetModemLine(SerialHandle h, uint16_t line, bool on) {
    int bits = 0;
    if (line == kSerialLineDTR)
        bits = TIOCM_DTR;
    else if (line == kSerialLineRTS)
        bits = TIOCM_RTS;
    else
        return false;  // the others are inputs
    // TIOCMBIS raises and TIOCMBIC drops only the one line named in bits.
    return Ioctl(h, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool SetSerialFlowControl(SerialHandle h, int16_t kind) {
    // Only 0, 1 and 2 are accepted; anything else changes nothing.
    if (kind < 0 || kind > 2) return false;
    termios t{};
    if (::tcgetattr(h, &t) < 0) return false;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    // XON/XOFF in both directions; IXANY stays off, so only XON resumes output.
    if (kind == 1) t.c_iflag |= IXON | IXOFF;
    if (kind == 2) t.c_cflag |= CRTSCTS;
    return SetAttributes(h, t) == 0;
}

int16_t GetSerialFlowControl(SerialHandle h) {
    termios t{};
    if (::tcgetattr(h, &t) < 0) return -1;
    // RTS/CTS is checked first, so both set reports 2; IXOFF without IXON reports 0.
    if (t.c_cflag & CRTSCTS) return 2;
    if (t.c_iflag & IXON) return 1;
    return 0;
}

bool SendSerialBreak(SerialHandle h, uint32_t ms) {
    if (Ioctl(h, TIOCSBRK, nullptr) < 0) return false;
    // Splits the time, so 1500 ms becomes 1 s and 500000000 ns.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep stores the remaining time in left, so after a signal only the rest is slept.
    while (::nanosleep(&left, &left) < 0 && errno == EINTR) {
    }
    // The break is cleared even when the sleep ended early; the result is that of clearing.
    return Ioctl(h, TIOCCBRK, nullptr) == 0;
}

bool IsSerialExclusive(SerialHandle h) {
    int on = 0;
    return Ioctl(h, TIOCGEXCL, &on) == 0 && on != 0;
}

bool OpenPseudoTerminal(PseudoTerminal& pty) {
    // Closes whatever the pair held before, so opening again reuses the struct without leaking
    // descriptors.
    ClosePseudoTerminal(pty);
    int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) return false;
    char name[128];
    termios t{};
    // grantpt and unlockpt must succeed before the slave can be opened; the master is made
    // non-blocking here.
    if (::grantpt(m) < 0 || ::unlockpt(m) < 0 || ::ptsname_r(m, name, sizeof name) != 0 ||
        ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK) < 0 || ::tcgetattr(m, &t) < 0) {
        ::close(m);
        return false;
    }
    // Settings made through the master apply to the line, so it is raw before the slave is opened.
    MakeRaw(t);
    if (SetAttributes(m, t) < 0) {
        ::close(m);
        return false;
    }
    int held;
    do {
        // Holding this descriptor keeps the master from seeing a hang-up each time a port closes
        // the slave.
        held = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (held < 0 && errno == EINTR);
    if (held < 0) {
        ::close(m);
        return false;
    }
    // The struct is filled only after every step has succeeded.
    pty.master = m;
    pty.heldSlave = held;
    pty.slavePath = name;
    return true;
}

void ClosePseudoTerminal(PseudoTerminal& pty) {
    if (pty.master >= 0) ::close(pty.master);
    if (pty.heldSlave >= 0) ::close(pty.heldSlave);
    // Resets both descriptors to kNoSerial and empties the path.
    pty = PseudoTerminal{};
}

}  // namespace plat
