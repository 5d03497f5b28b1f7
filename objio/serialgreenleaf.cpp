// Serial port on a terminal device. The link owns the open line; the port
// keeps the transmit queue that the driver has not taken yet and the pending
// error; the line status reads modem lines and error counters of the link.
#include "objio/serialgreenleaf.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/serialline.h"

// The open line; closing it releases the device.
class SerialGreenLeafLink {
public:
    // The link takes the handle as it is, and its destructor closes it; with copying deleted, only
    // one object ever closes a given handle.
    explicit SerialGreenLeafLink(plat::SerialHandle h) : handle(h) {}
    ~SerialGreenLeafLink() { plat::CloseSerialLine(handle); }
    SerialGreenLeafLink(const SerialGreenLeafLink&) = delete;
    SerialGreenLeafLink& operator=(const SerialGreenLeafLink&) = delete;

    const plat::SerialHandle handle;
};

// The port on a link: what the driver has not taken yet, the error to report,
// and whether the line has failed for good.
class SerialGreenLeafPort {
public:
    // The counters at opening become the baseline, so the first Status reports only line errors
    // that happen after the port exists.
    SerialGreenLeafPort(SerialGreenLeafLink& l, uint16_t size) : link(l), capacity(size) {
        plat::ReadSerialErrorCounts(link.handle, seen);
    }

    plat::SerialHandle Handle() const { return link.handle; }

    // A hung-up line answers every read with an error and every readiness
    // test with ready; from then on the port only reports the read error.
    void Failed(int16_t code) {
        pending = code;
        // Only a hang-up makes the failure permanent; after any other read or write failure the
        // port keeps working and just reports the code once.
        if (plat::TestSerial(link.handle, false).hangup) dead = true;
    }

    // Hands the driver what it takes now.
    void Drain() {
        // Loops because the driver may take part of the queue. For example, with 100 bytes queued
        // and 40 taken, head becomes 40 and the next round offers the other 60; would-block ends
        // the round with the rest kept.
        while (!dead && head < queue.size()) {
            int32_t n = plat::WriteSerial(link.handle, queue.data() + head,
                                          static_cast<int32_t>(queue.size() - head));
            if (n == plat::kSerialWouldBlock) break;
            if (n == plat::kSerialFailed) {
                Failed(kSerialWriteError);
                break;
            }
            head += static_cast<size_t>(n);
        }
        // An emptied queue is reset to the start, and a dead port throws away whatever is still
        // queued.
        if (head == queue.size() || dead) {
            queue.clear();
            head = 0;
        }
    }

    size_t Queued() const { return queue.size() - head; }

    uint16_t Write(const uint8_t* data, uint16_t length) {
        if (dead) {
            pending = kSerialWriteError;
            return 0;
        }
        // Draining first and writing directly only when the queue is empty keeps bytes in order:
        // new data never overtakes bytes queued earlier.
        Drain();
        uint16_t taken = 0;
        if (Queued() == 0) {
            int32_t n = plat::WriteSerial(link.handle, data, length);
            if (n == plat::kSerialFailed) {
                Failed(kSerialWriteError);
                return 0;
            }
            if (n > 0) taken = static_cast<uint16_t>(n);
        }
        // The rest waits here, so that a packet is never cut by a full driver.
        size_t room = capacity > Queued() ? capacity - Queued() : 0;
        // Example: with capacity 512, 500 bytes queued (so no direct write) and length 30, room is
        // 12, keep is 12 and Write returns 12 with pending set to 32.
        size_t keep = std::min<size_t>(room, length - taken);
        // The consumed front is cut off only once it is at least half the vector, so the erase
        // cost stays proportional to the bytes sent.
        if (head > 0 && head >= queue.size() / 2) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        queue.insert(queue.end(), data + taken, data + taken + keep);
        taken = static_cast<uint16_t>(taken + keep);
        // A short count is reported through the next Status as well as through the return value.
        if (taken < length) pending = kSerialBufferFull;
        return taken;
    }

    int32_t Read(uint8_t* buffer, int32_t length) {
        // A dead port, a zero length, would-block and a failure all read as 0 bytes; a failure
        // additionally records the read error.
        if (dead || length <= 0) return 0;
        int32_t n = plat::ReadSerial(link.handle, buffer, length);
        if (n == plat::kSerialFailed) {
            Failed(kSerialReadError);
            return 0;
        }
        if (n <= 0) return 0;
        // Only bytes actually handed to the caller are counted, so BytesRead grows only through
        // ReadChar and Read.
        received += static_cast<uint32_t>(n);
        return n;
    }

    // Asks the line whether it has hung up, unless it is known to be gone.
    bool HungUp() {
        // Each call costs one readiness test until the hang-up is found; after that dead is set
        // and no more tests are made.
        if (!dead && plat::TestSerial(link.handle, false).hangup) {
            dead = true;
            pending = kSerialReadError;
        }
        return dead;
    }

    // A pending error once; a dead line's read error for good; else 1 when a
    // line error counter moved since it was last reported.
    int16_t Status() {
        // Draining first lets a write failure found now be reported by this same call. Precedence:
        // a hang-up, then a pending code (cleared once it is returned), then the line counters.
        Drain();
        if (HungUp()) return kSerialReadError;
        if (pending) {
            int16_t code = pending;
            pending = 0;
            return code;
        }
        plat::SerialErrorCounts now;
        // When the counters cannot be read, the answer is 0 and the baseline is left as it was.
        if (!plat::ReadSerialErrorCounts(link.handle, now)) return kSerialOk;
        bool moved = now.parity != seen.parity || now.framing != seen.framing ||
                     now.overrun != seen.overrun || now.bufferOverrun != seen.bufferOverrun ||
                     now.breaks != seen.breaks;
        // Moving the baseline forward means each counter change is reported as 1 only once.
        seen = now;
        return moved ? kSerialLineError : kSerialOk;
    }

    // The port's own queue is cleared before the driver's, so no queued byte reaches the driver
    // after the flush.
    void FlushOutput() {
        queue.clear();
        head = 0;
        plat::FlushSerialOutput(link.handle);
    }

    SerialGreenLeafLink& link;
    const size_t capacity;
    std::vector<uint8_t> queue;
    size_t head = 0;
    int16_t pending = 0;
    bool dead = false;
    plat::SerialErrorCounts seen;
    uint32_t received = 0;  // bytes handed out
};

namespace {

// Modem lines and line errors of an open port. The flags describe the state
// at the last Refresh; the delta and error flags what changed before it.
class SerialLineStatusGL : public SerialLineStatus {
public:
    // Takes its own snapshot, separate from the port's seen, so Refresh and Status each report
    // changes independently of the other.
    explicit SerialLineStatusGL(SerialGreenLeafPort& port) : port_(port) {
        plat::GetModemLines(port_.Handle(), lines_);
        plat::ReadSerialErrorCounts(port_.Handle(), counts_);
    }

    void Refresh() override {
        // Starting from the previous lines means that, if GetModemLines leaves the value
        // untouched, no change is reported.
        uint16_t lines = lines_;
        plat::GetModemLines(port_.Handle(), lines);
        changed_ = static_cast<uint16_t>(lines ^ lines_);
        lines_ = lines;
        plat::SerialErrorCounts counts = counts_;
        plat::ReadSerialErrorCounts(port_.Handle(), counts);
        // Each flag is 1 when its counter moved at all since the last Refresh; several errors
        // still show as 1.
        parity_ = counts.parity != counts_.parity;
        framing_ = counts.framing != counts_.framing;
        overflow_ = counts.bufferOverrun != counts_.bufferOverrun;
        overrun_ = counts.overrun != counts_.overrun;
        breakDetected_ = counts.breaks != counts_.breaks;
        counts_ = counts;
    }
    void SetDTR(int16_t on) override { plat::SetModemLine(port_.Handle(), plat::kSerialLineDTR, on != 0); }
    void SetRTS(int16_t on) override { plat::SetModemLine(port_.Handle(), plat::kSerialLineRTS, on != 0); }
    int16_t CTS() override { return Line(plat::kSerialLineCTS); }
    int16_t DSR() override { return Line(plat::kSerialLineDSR); }
    int16_t DeltaCTS() override { return Changed(plat::kSerialLineCTS); }
    int16_t DeltaDSR() override { return Changed(plat::kSerialLineDSR); }
    int16_t RI() override { return Line(plat::kSerialLineRI); }
    int16_t CD() override { return Line(plat::kSerialLineCD); }
    int16_t DeltaRI() override { return Changed(plat::kSerialLineRI); }
    int16_t DeltaCD() override { return Changed(plat::kSerialLineCD); }
    int16_t ParityError() override { return parity_; }
    int16_t FramingError() override { return framing_; }
    int16_t BufferOverflow() override { return overflow_; }
    int16_t OverrunError() override { return overrun_; }
    int16_t SendBreak(uint16_t ms) override {
        plat::SendSerialBreak(port_.Handle(), ms);
        // Always 0, whatever the platform call did.
        return 0;
    }
    // SendBreak holds the break until it returns, so none is ever under way.
    int16_t Break() override { return 0; }
    int16_t BreakDetected() override { return breakDetected_; }
    // DTR/DSR handshaking does not exist on this system's terminals.
    int16_t SetFlowControl(int16_t kind) override {
        // Kind 3 and any value outside 0 to 3 are refused with 5 before the platform is asked.
        if (kind < 0 || kind > 2) return kSerialFlowControlFailed;
        return plat::SetSerialFlowControl(port_.Handle(), kind) ? 0 : kSerialFlowControlFailed;
    }
    int16_t GetFlowControl() override {
        int16_t kind = plat::GetSerialFlowControl(port_.Handle());
        // A negative answer from the platform is shown as 0, no flow control.
        return kind < 0 ? 0 : kind;
    }

private:
    int16_t Line(uint16_t bit) const { return (lines_ & bit) ? 1 : 0; }
    int16_t Changed(uint16_t bit) const { return (changed_ & bit) ? 1 : 0; }

    SerialGreenLeafPort& port_;
    uint16_t lines_ = 0;
    uint16_t changed_ = 0;
    plat::SerialErrorCounts counts_;
    int16_t parity_ = 0, framing_ = 0, overflow_ = 0, overrun_ = 0, breakDetected_ = 0;
};

}  // namespace

SerialGreenLeaf::SerialGreenLeaf() = default;

// The qualified call runs the base cleanup directly, since a derived class's Close override is
// already destroyed at this point.
SerialGreenLeaf::~SerialGreenLeaf() { SerialGreenLeaf::Close(); }

uint16_t SerialGreenLeaf::PortIndex(int16_t port) {
    // For example, 1 gives 0 and 32 gives 31; 0, 33 and negative numbers all give 0.
    return port >= 1 && port <= 32 ? static_cast<uint16_t>(port - 1) : 0;
}

std::string SerialGreenLeaf::DevicePath(int16_t port) {
    // For example, port 3 looks up PELURA_COM3; an unset or empty variable falls back to
    // /dev/ttyS2.
    std::string name = "PELURA_COM" + std::to_string(port);
    const char* set = std::getenv(name.c_str());
    if (set && *set) return set;
    return "/dev/ttyS" + std::to_string(PortIndex(port));
}

int16_t SerialGreenLeaf::Open(int16_t port, uint16_t receiveSize, uint16_t transmitSize) {
    if (link_ || port_) return kSerialAlreadyOpen;
    if (port < 1 || port > 32) return kSerialUnsupportedPort;
    // The temporary path string lives until the end of this statement, so c_str stays valid for
    // the whole of OpenDevice.
    return OpenDevice(DevicePath(port).c_str(), receiveSize, transmitSize);
}

int16_t SerialGreenLeaf::OpenDevice(const char* path, uint16_t receiveSize, uint16_t transmitSize) {
    (void)receiveSize;  // the driver keeps its own receive buffer
    if (link_ || port_) return kSerialAlreadyOpen;
    plat::SerialHandle h = plat::OpenSerialLine(path);
    if (h == plat::kNoSerial) return kSerialOpenFailed;
    // The link is created before the port because the port keeps a reference to it; Close deletes
    // them in the reverse order.
    link_ = new SerialGreenLeafLink(h);
    port_ = new SerialGreenLeafPort(*link_, transmitSize);
    // This first Status drains an empty queue, tests for a hang-up and compares the counters
    // against the snapshot just taken. Any nonzero answer closes everything again.
    int16_t status = Status();
    if (status != kSerialOk) {
        Close();
        return status;
    }
    // The line status is created only after the check passes, and transmitSize_ is set last, so a
    // failed open leaves every field cleared.
    lineStatus_ = new SerialLineStatusGL(*port_);
    transmitSize_ = transmitSize;
    return kSerialOk;
}

void SerialGreenLeaf::Close() {
    // Line status refers to the port and the port refers to the link, so they are deleted in that
    // order; deleting the link closes the device. On a closed object every pointer is null, so
    // running Close again does nothing.
    delete lineStatus_;
    lineStatus_ = nullptr;
    delete port_;
    port_ = nullptr;
    delete link_;
    link_ = nullptr;
    transmitSize_ = 0;
}

int16_t SerialGreenLeaf::ReadChar() {
    if (!port_) return -1;
    // Draining on reads keeps queued output moving even for a caller that only reads.
    port_->Drain();
    uint8_t b;
    // The byte is unsigned, so a received byte comes back as 0 to 255 and never collides with -1.
    return port_->Read(&b, 1) == 1 ? b : -1;
}

uint16_t SerialGreenLeaf::Read(char* buffer, uint16_t size) {
    // With size 0 there is no room for the terminating NUL, so nothing is touched; on a closed
    // port buffer[0] still gets a NUL.
    if (size == 0) return 0;
    uint16_t n = 0;
    if (port_) {
        port_->Drain();
        n = static_cast<uint16_t>(port_->Read(reinterpret_cast<uint8_t*>(buffer), size - 1));
    }
    buffer[n] = '\0';
    return n;
}

bool SerialGreenLeaf::WriteChar(uint8_t byte) { return port_ && port_->Write(&byte, 1) == 1; }

uint16_t SerialGreenLeaf::Write(const char* buffer, uint16_t length) {
    if (!port_ || length == 0) return 0;
    return port_->Write(reinterpret_cast<const uint8_t*>(buffer), length);
}

// A closed port answers 3.
int16_t SerialGreenLeaf::Status() { return port_ ? port_->Status() : kSerialOpenFailed; }

bool SerialGreenLeaf::HungUp() { return port_ && port_->HungUp(); }

uint32_t SerialGreenLeaf::BytesRead() const { return port_ ? port_->received : 0; }

int32_t SerialGreenLeaf::InputCount() {
    // A closed or dead line answers 0 without asking the driver.
    if (!port_ || port_->dead) return 0;
    port_->Drain();
    int32_t n = plat::SerialInputWaiting(link_->handle);
    return n < 0 ? 0 : n;
}

int32_t SerialGreenLeaf::OutputCount() {
    if (!port_ || port_->dead) return 0;
    port_->Drain();
    int32_t driver = plat::SerialOutputWaiting(link_->handle);
    // Both the port's own queue and the driver's queue are counted; a negative driver count adds
    // nothing.
    return static_cast<int32_t>(port_->Queued()) + (driver < 0 ? 0 : driver);
}

int32_t SerialGreenLeaf::OutputFree() {
    if (!port_) return 0;
    // The driver's bytes count against the queue size too. For example, with a size of 1024 and
    // 1100 bytes outstanding, the answer is clamped to 0.
    return std::max<int32_t>(0, transmitSize_ - OutputCount());
}

// A closed or dead port counts 0 and so reads as empty.
bool SerialGreenLeaf::OutputEmpty() { return OutputCount() == 0; }

void SerialGreenLeaf::FlushInput() {
    // Only the driver holds received bytes, so flushing its queue is all there is to clear.
    if (port_) plat::FlushSerialInput(link_->handle);
}

void SerialGreenLeaf::FlushOutput() {
    if (port_) port_->FlushOutput();
}

int16_t SerialGreenLeaf::Configure(int32_t baud, char parity, int16_t dataBits, int16_t stopBits) {
    if (!port_) return kSerialOpenFailed;
    // Maps the refused setting to codes 14 to 17; a system failure, or any other value, ends as 8.
    switch (plat::SetSerialSettings(link_->handle, baud, parity, dataBits, stopBits)) {
    case plat::SerialSettingError::None: return kSerialOk;
    case plat::SerialSettingError::Baud: return kSerialBadBaudRate;
    case plat::SerialSettingError::Parity: return kSerialBadParity;
    case plat::SerialSettingError::StopBits: return kSerialBadStopBits;
    case plat::SerialSettingError::DataBits: return kSerialBadWordLength;
    case plat::SerialSettingError::System: break;
    }
    return kSerialSystemCallFailed;
}

void SerialGreenLeaf::GetConfig(int32_t& baud, char& parity, int16_t& dataBits, int16_t& stopBits) {
    // On a closed port the arguments are left as they were.
    if (port_) plat::GetSerialSettings(link_->handle, baud, parity, dataBits, stopBits);
}

// Hiding a dead line from the event loop stops it from waiting on a terminal that always reports
// ready.
int SerialGreenLeaf::Handle() const { return port_ && !port_->dead ? static_cast<int>(link_->handle) : -1; }

// Only the port's own queue is considered; bytes the driver already holds are its own to send.
bool SerialGreenLeaf::WantsWrite() const { return port_ && !port_->dead && port_->Queued() > 0; }
