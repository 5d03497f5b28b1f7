// The serial port against a pseudo-terminal: opening by number and path,
// raw reads and writes, queue counts and the port's own transmit queue,
// settings, flow control, error texts, closing and a vanished far end.
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "objio/serialgreenleaf.h"
#include "platform/serialline.h"

namespace {

// The far end of the line, and a port opened on the near end.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::OpenPseudoTerminal(pty));
        ASSERT_EQ(port.OpenDevice(pty.slavePath.c_str(), 4096, 2048), kSerialOk);
    }
    void TearDown() override {
        port.Close();
        plat::ClosePseudoTerminal(pty);
    }

    void FarWrite(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::write(pty.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Waits until the port sees n bytes waiting. Bytes cross the line
    // asynchronously, and the line is readable as soon as the first is there,
    // so this waits in short steps rather than for readiness.
    void AwaitInput(int32_t n) {
        for (int i = 0; i < 5000 && port.InputCount() < n; ++i) ::poll(nullptr, 0, 1);
        ASSERT_EQ(port.InputCount(), n);
    }
    // Everything the far end can read now, waiting a little for bytes in flight.
    std::vector<uint8_t> FarRead(size_t want) {
        std::vector<uint8_t> got;
        for (int i = 0; i < 500 && got.size() < want; ++i) {
            pollfd p{pty.master, POLLIN, 0};
            ::poll(&p, 1, 10);
            uint8_t buf[4096];
            ssize_t n = ::read(pty.master, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
            port.InputCount();  // lets the port hand over what it still holds
        }
        return got;
    }

    plat::PseudoTerminal pty;
    SerialGreenLeaf port;
};

TEST_F(SerialPortTest, ReadsEveryByteRawOneAtATime) {
    EXPECT_EQ(port.ReadChar(), -1);
    EXPECT_EQ(port.InputCount(), 0);
    // Flow control, line ends and the parity bit all pass unchanged.
    FarWrite({0xFF, 0x11, 0x13, 0x0D, 0x0A, 0x00, 0x86});
    AwaitInput(7);
    std::vector<int> got;
    for (int c; (c = port.ReadChar()) != -1;) got.push_back(c);
    EXPECT_EQ(got, (std::vector<int>{255, 0x11, 0x13, 0x0D, 0x0A, 0x00, 0x86}));
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_EQ(port.Status(), kSerialOk);
}

TEST_F(SerialPortTest, BlockReadsLeaveRoomForTheTerminatingNul) {
    FarWrite({'a', 'b', 'c', 'd', 'e', 'f', 'g'});
    AwaitInput(7);
    char buf[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(port.Read(buf, 0), 0);  // no room even for the NUL: nothing written
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(port.Read(buf, 1), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(port.InputCount(), 7);
    EXPECT_EQ(port.Read(buf, 5), 4);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(port.Read(buf, 8), 3);
    EXPECT_STREQ(buf, "efg");
    EXPECT_EQ(port.Read(buf, 8), 0);
    EXPECT_STREQ(buf, "");
}

// Byte and block reads take from one stream: every byte comes out once, in
// order, whichever call asks, and the count is always what is left.
TEST_F(SerialPortTest, ByteAndBlockReadsShareOneStreamAndCount) {
    FarWrite({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
    AwaitInput(10);
    EXPECT_EQ(port.ReadChar(), 'a');
    EXPECT_EQ(port.InputCount(), 9);
    FarWrite({'k', 'l', 'm', 'n', 'o'});
    AwaitInput(14);  // what was left and what came since, together
    EXPECT_EQ(port.ReadChar(), 'b');
    char buf[8];
    EXPECT_EQ(port.Read(buf, 4), 3);  // one place is kept for the NUL
    EXPECT_STREQ(buf, "cde");
    EXPECT_EQ(port.InputCount(), 10);
    EXPECT_EQ(port.Read(buf, 8), 7);  // across the two writes of the far end
    EXPECT_STREQ(buf, "fghijkl");
    EXPECT_EQ(port.InputCount(), 3);
    EXPECT_EQ(port.ReadChar(), 'm');
    EXPECT_EQ(port.InputCount(), 2);
    EXPECT_EQ(port.Read(buf, 8), 2);
    EXPECT_STREQ(buf, "no");
    EXPECT_EQ(port.ReadChar(), -1);
    EXPECT_EQ(port.InputCount(), 0);
}

// Input longer than any one read: every byte, in order, whether taken one at
// a time or in blocks with single bytes between them.
TEST_F(SerialPortTest, LongInputPassesWholeThroughMixedReads) {
    std::vector<uint8_t> sent;
    for (int i = 0; i < 3000; ++i) sent.push_back(static_cast<uint8_t>(i * 7 + i / 256));
    FarWrite(sent);
    AwaitInput(3000);
    std::vector<uint8_t> got;
    for (int i = 0; i < 1100; ++i) {
        int16_t c = port.ReadChar();
        ASSERT_GE(c, 0);
        got.push_back(static_cast<uint8_t>(c));
    }
    EXPECT_EQ(port.InputCount(), 1900);
    char block[301];
    while (uint16_t n = port.Read(block, sizeof block)) {
        got.insert(got.end(), block, block + n);
        if (got.size() < 2500) {
            int16_t c = port.ReadChar();
            ASSERT_GE(c, 0);
            got.push_back(static_cast<uint8_t>(c));
        }
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(port.InputCount(), 0);
}

// A flush discards everything received and not yet read, also after a
// partial read; what arrives afterwards is read normally.
TEST_F(SerialPortTest, FlushInputDiscardsWhatIsLeftAfterAPartialRead) {
    FarWrite({1, 2, 3, 4, 5});
    AwaitInput(5);
    EXPECT_EQ(port.ReadChar(), 1);
    FarWrite({6, 7});
    AwaitInput(6);
    port.FlushInput();
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_EQ(port.ReadChar(), -1);
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(port.Read(buf, 4), 0);
    EXPECT_EQ(buf[0], '\0');
    FarWrite({8});
    AwaitInput(1);
    EXPECT_EQ(port.ReadChar(), 8);
}

TEST_F(SerialPortTest, WritesReachTheFarEndUnchanged) {
    std::vector<uint8_t> packet;
    for (int i = 0; i < 43; ++i) packet.push_back(static_cast<uint8_t>(0x80 + i * 3));
    packet[5] = 0x0A;
    packet[6] = 0x11;
    EXPECT_EQ(port.Write(reinterpret_cast<const char*>(packet.data()), 43), 43);
    EXPECT_TRUE(port.WriteChar(0x86));
    EXPECT_TRUE(port.WriteChar(0x15));
    packet.push_back(0x86);
    packet.push_back(0x15);
    EXPECT_EQ(FarRead(packet.size()), packet);
    // The line does not echo what it received.
    FarWrite({'e', 'c', 'h', 'o'});
    AwaitInput(4);
    uint8_t b;
    EXPECT_EQ(::read(pty.master, &b, 1), -1);
}

TEST_F(SerialPortTest, QueuesWhatTheDriverCannotTakeAndHandsItOverLater) {
    EXPECT_EQ(port.OutputCount(), 0);
    EXPECT_EQ(port.OutputFree(), 2048);
    EXPECT_TRUE(port.OutputEmpty());
    EXPECT_EQ(port.TransmitQueueSize(), 2048);
    // The far end reads nothing until the driver is full; then the port keeps
    // the rest in its own queue, up to its size.
    std::vector<uint8_t> sent;
    char block[256];
    for (int i = 0; i < 4096 && port.OutputCount() == 0; ++i) {
        for (int j = 0; j < 256; ++j) block[j] = static_cast<char>(sent.size() + j);
        ASSERT_EQ(port.Write(block, 256), 256);
        sent.insert(sent.end(), block, block + 256);
    }
    ASSERT_GT(port.OutputCount(), 0) << "the driver never filled up";
    EXPECT_FALSE(port.OutputEmpty());
    EXPECT_EQ(port.OutputFree(), 2048 - port.OutputCount());
    EXPECT_EQ(port.Status(), kSerialOk);
    // Filling the queue: the rest of a block is refused and Status says so once.
    while (port.OutputFree() >= 256) {
        for (int j = 0; j < 256; ++j) block[j] = static_cast<char>(sent.size() + j);
        ASSERT_EQ(port.Write(block, 256), 256);
        sent.insert(sent.end(), block, block + 256);
    }
    int32_t free = port.OutputFree();
    for (int j = 0; j < 256; ++j) block[j] = static_cast<char>(sent.size() + j);
    EXPECT_EQ(port.Write(block, 256), free);
    sent.insert(sent.end(), block, block + free);
    EXPECT_EQ(port.OutputFree(), 0);
    EXPECT_FALSE(port.WriteChar('z'));
    EXPECT_EQ(port.Status(), kSerialBufferFull);
    EXPECT_EQ(port.Status(), kSerialOk);
    // The far end reads it all, in order, and the queue empties.
    EXPECT_EQ(FarRead(sent.size()), sent);
    EXPECT_TRUE(port.OutputEmpty());
    EXPECT_EQ(port.OutputFree(), 2048);
}

TEST_F(SerialPortTest, FlushesDiscardBothQueues) {
    FarWrite({1, 2, 3});
    AwaitInput(3);
    port.FlushInput();
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_EQ(port.ReadChar(), -1);

    char block[256] = {};
    for (int i = 0; i < 4096 && port.OutputCount() == 0; ++i) port.Write(block, 256);
    ASSERT_GT(port.OutputCount(), 0);
    port.FlushOutput();
    EXPECT_EQ(port.OutputCount(), 0);
    EXPECT_TRUE(port.OutputEmpty());
}

TEST_F(SerialPortTest, LineSettingsAndWhatIsRefused) {
    int32_t baud = 0;
    char parity = 0;
    int16_t data = 0, stop = 0;
    port.GetConfig(baud, parity, data, stop);
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(parity, 'N');
    EXPECT_EQ(data, 8);
    EXPECT_EQ(stop, 1);

    struct Case {
        int32_t baud;
        char parity;
        int16_t data, stop;
        int16_t result;
    };
    // A pseudo-terminal keeps neither parity nor a word length other than 8:
    // what the driver does not keep is refused like a value it cannot take.
    const Case cases[] = {
        {300, 'N', 8, 1, kSerialOk},     {57600, 'n', 8, 2, kSerialOk},
        {19200, 'E', 8, 1, kSerialBadParity}, {19200, 'O', 8, 2, kSerialBadParity},
        {38400, 'N', 7, 1, kSerialBadWordLength}, {38400, 'N', 8, 1, kSerialOk},
        {12345, 'N', 8, 1, kSerialBadBaudRate},  {0, 'N', 8, 1, kSerialBadBaudRate},
        {-9600, 'N', 8, 1, kSerialBadBaudRate},  {9600, 'X', 8, 1, kSerialBadParity},
        {9600, '\0', 8, 1, kSerialBadParity},    {9600, 'N', 8, 0, kSerialBadStopBits},
        {9600, 'N', 8, 3, kSerialBadStopBits},   {9600, 'N', 4, 1, kSerialBadWordLength},
        {9600, 'N', 9, 1, kSerialBadWordLength},
    };
    int32_t lastBaud = 9600;
    char lastParity = 'N';
    int16_t lastData = 8, lastStop = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + c.parity + std::to_string(c.data) + std::to_string(c.stop));
        EXPECT_EQ(port.Configure(c.baud, c.parity, c.data, c.stop), c.result);
        if (c.result == kSerialOk) {
            lastBaud = c.baud;
            lastParity = static_cast<char>(c.parity & ~0x20);
            lastData = c.data;
            lastStop = c.stop;
        }
        // A refused setting changes nothing.
        port.GetConfig(baud, parity, data, stop);
        EXPECT_EQ(baud, lastBaud);
        EXPECT_EQ(parity, lastParity);
        EXPECT_EQ(data, lastData);
        EXPECT_EQ(stop, lastStop);
    }
}

TEST_F(SerialPortTest, LineIsRawAndExclusive) {
    EXPECT_TRUE(plat::IsSerialExclusive(port.Handle()));
    ASSERT_NE(port.LineStatus(), nullptr);
    // A pseudo-terminal has no line errors and no modem lines to report.
    port.LineStatus()->Refresh();
    EXPECT_EQ(port.LineStatus()->ParityError(), 0);
    EXPECT_EQ(port.LineStatus()->BreakDetected(), 0);
    EXPECT_EQ(port.LineStatus()->Break(), 0);
}

TEST_F(SerialPortTest, FlowControlKinds) {
    SerialLineStatus* s = port.LineStatus();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetFlowControl(), 0);
    EXPECT_EQ(s->SetFlowControl(1), 0);
    EXPECT_EQ(s->GetFlowControl(), 1);
    EXPECT_EQ(s->SetFlowControl(0), 0);
    EXPECT_EQ(s->GetFlowControl(), 0);
    // DTR/DSR handshaking does not exist here; other kinds are no kinds.
    EXPECT_EQ(s->SetFlowControl(3), kSerialFlowControlFailed);
    EXPECT_EQ(s->SetFlowControl(4), kSerialFlowControlFailed);
    EXPECT_EQ(s->SetFlowControl(-1), kSerialFlowControlFailed);
    EXPECT_EQ(s->GetFlowControl(), 0);
}

TEST_F(SerialPortTest, OpeningTwiceAnswersAlreadyOpen) {
    EXPECT_EQ(port.OpenDevice(pty.slavePath.c_str(), 4096, 2048), kSerialAlreadyOpen);
    EXPECT_EQ(port.Open(1, 4096, 2048), kSerialAlreadyOpen);
    EXPECT_EQ(port.Open(0, 4096, 2048), kSerialAlreadyOpen);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Status(), kSerialOk);
}

TEST_F(SerialPortTest, CloseReleasesEverythingAndThePortOpensAgain) {
    int handle = port.Handle();
    ASSERT_GE(handle, 0);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LineStatus(), nullptr);
    EXPECT_EQ(port.Handle(), -1);
    EXPECT_EQ(port.TransmitQueueSize(), 0);
    EXPECT_EQ(port.ReadChar(), -1);
    EXPECT_EQ(port.Write("x", 1), 0);
    EXPECT_EQ(port.InputCount(), 0);
    port.Close();  // closing again is harmless
    // The device is free again: reopening works and data flows.
    ASSERT_EQ(port.OpenDevice(pty.slavePath.c_str(), 4096, 512), kSerialOk);
    EXPECT_EQ(port.TransmitQueueSize(), 512);
    FarWrite({0x42});
    AwaitInput(1);
    EXPECT_EQ(port.ReadChar(), 0x42);
}

TEST_F(SerialPortTest, FarEndGoneIsAReadErrorAndTheLineIsNoLongerWaitedOn) {
    FarWrite({7});
    AwaitInput(1);
    ::close(pty.master);
    pty.master = -1;
    EXPECT_EQ(port.ReadChar(), -1);
    EXPECT_EQ(port.Status(), kSerialReadError);
    EXPECT_EQ(port.Status(), kSerialReadError);  // for good
    EXPECT_EQ(port.Handle(), -1);
    EXPECT_FALSE(port.WantsWrite());
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_EQ(port.Write("abc", 3), 0);
    port.Close();
    EXPECT_EQ(port.Handle(), -1);
}

// Bytes received before the far end went are not handed out once the port
// knows the line has failed: it answers only the read error.
TEST_F(SerialPortTest, FarEndGoneLeavesNothingToRead) {
    FarWrite({7, 8, 9});
    AwaitInput(3);
    EXPECT_EQ(port.ReadChar(), 7);
    ::close(pty.master);
    pty.master = -1;
    EXPECT_EQ(port.Status(), kSerialReadError);
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_EQ(port.ReadChar(), -1);
    char buf[4];
    EXPECT_EQ(port.Read(buf, 4), 0);
    EXPECT_EQ(port.Status(), kSerialReadError);
}

// The hang-up check asks the line itself, so it notices a far end that went
// while nothing was read; the byte count is what reads handed out.
TEST_F(SerialPortTest, HangUpCheckNoticesTheFarEndGoingWithoutARead) {
    EXPECT_FALSE(port.HungUp());
    EXPECT_EQ(port.BytesRead(), 0u);
    FarWrite({1, 2, 3, 4});
    AwaitInput(4);
    EXPECT_EQ(port.ReadChar(), 1);
    char buf[8];
    EXPECT_EQ(port.Read(buf, 8), 3);
    EXPECT_EQ(port.ReadChar(), -1);
    EXPECT_EQ(port.BytesRead(), 4u);
    EXPECT_FALSE(port.HungUp());
    EXPECT_GE(port.Handle(), 0);

    ::close(pty.master);
    pty.master = -1;
    EXPECT_TRUE(port.HungUp());
    EXPECT_EQ(port.Handle(), -1);
    EXPECT_EQ(port.Status(), kSerialReadError);
    EXPECT_TRUE(port.HungUp());  // for good
    EXPECT_EQ(port.BytesRead(), 4u);
    port.Close();
    EXPECT_FALSE(port.HungUp());
    EXPECT_EQ(port.BytesRead(), 0u);
}

TEST(SerialPortOpen, ByNumberThroughTheEnvironment) {
    plat::PseudoTerminal pty;
    ASSERT_TRUE(plat::OpenPseudoTerminal(pty));
    ::setenv("PELURA_COM7", pty.slavePath.c_str(), 1);
    EXPECT_EQ(SerialGreenLeaf::DevicePath(7), pty.slavePath);
    SerialGreenLeaf port;
    EXPECT_EQ(port.Open(7, 4096, 2048), kSerialOk);
    EXPECT_TRUE(port.IsOpen());
    port.Close();
    ::unsetenv("PELURA_COM7");
    plat::ClosePseudoTerminal(pty);
}

TEST(SerialPortOpen, DeviceNamesWithoutTheEnvironment) {
    ::unsetenv("PELURA_COM1");
    ::unsetenv("PELURA_COM4");
    ::unsetenv("PELURA_COM32");
    EXPECT_EQ(SerialGreenLeaf::DevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(SerialGreenLeaf::DevicePath(4), "/dev/ttyS3");
    EXPECT_EQ(SerialGreenLeaf::DevicePath(32), "/dev/ttyS31");
    ::setenv("PELURA_COM4", "", 1);  // empty counts as not set
    EXPECT_EQ(SerialGreenLeaf::DevicePath(4), "/dev/ttyS3");
    ::unsetenv("PELURA_COM4");
}

TEST(SerialPortOpen, FailedOpensHoldNothing) {
    SerialGreenLeaf port;
    // Numbers outside 1 to 32 are refused rather than taken for COM1.
    for (int16_t n : {0, 33, -1, -32768, 32767}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(port.Open(n, 4096, 2048), kSerialUnsupportedPort);
        EXPECT_FALSE(port.IsOpen());
    }
    ::setenv("PELURA_COM2", "/nonexistent/serial", 1);
    EXPECT_EQ(port.Open(2, 4096, 2048), kSerialOpenFailed);
    ::unsetenv("PELURA_COM2");
    EXPECT_EQ(port.OpenDevice("/dev/null", 4096, 2048), kSerialOpenFailed);  // not a terminal
    EXPECT_EQ(port.OpenDevice("", 4096, 2048), kSerialOpenFailed);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LineStatus(), nullptr);
    // Nothing is held, so a good open still works.
    plat::PseudoTerminal pty;
    ASSERT_TRUE(plat::OpenPseudoTerminal(pty));
    EXPECT_EQ(port.OpenDevice(pty.slavePath.c_str(), 4096, 2048), kSerialOk);
    port.Close();
    plat::ClosePseudoTerminal(pty);
}

TEST(SerialPortOpen, ClosedPortAnswersQuietly) {
    SerialGreenLeaf port;
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(port.ReadChar(), -1);
    EXPECT_EQ(port.Read(buf, 4), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_FALSE(port.WriteChar('a'));
    EXPECT_EQ(port.OutputFree(), 0);
    EXPECT_TRUE(port.OutputEmpty());
    EXPECT_EQ(port.Configure(9600, 'N', 8, 1), kSerialOpenFailed);
    EXPECT_EQ(port.Status(), kSerialOpenFailed);
    EXPECT_EQ(port.LineStatus(), nullptr);
}

TEST(SerialPortIndex, ValidNumbersCountFromZeroOthersGiveZero) {
    const std::pair<int16_t, uint16_t> cases[] = {
        {1, 0}, {2, 1}, {4, 3}, {32, 31}, {33, 0}, {0, 0}, {-1, 0}, {-32768, 0}, {32767, 0},
    };
    for (const auto& [n, index] : cases) EXPECT_EQ(SerialGreenLeaf::PortIndex(n), index) << n;
}

TEST(SerialErrorText, EveryCodeExactly) {
    const std::pair<int16_t, const char*> table[] = {
        {0, "No error"},
        {1, "Parity, framing, line break or buffer overrun error"},
        {2, "Error setting up break condition"},
        {3, "Couldn't open port"},
        {4, "Couldn't close port"},
        {5, "Flow control could not be set"},
        {6, "Attempt to change read only line"},
        {7, "Internal error"},
        {8, "System call failed"},
        {9, "Error during write operation"},
        {10, "Error during read operation"},
        {11, "A memory allocation failed"},
        {12, "Port is already open"},
        {13, "Unsupported port"},
        {14, "Unsupported baudrate setting"},
        {15, "Unsupported parity setting"},
        {16, "Unsupported stopbit setting"},
        {17, "Unsupported wordlength setting"},
        {18, "Device driver not installed"},
        {19, "This device driver is not supported"},
        {20, "The driver had a general failure"},
        {21, "This board number is not installed"},
        {22, "The user has selected to abort"},
        {23, "Timeout while waiting for reply from modem"},
        {24, "This board has already been configured"},
        {25, "An error occured using DOS extender API"},
        {26, "This IRQ is already used by another comm port"},
        {27, "Tried to hook more than the allowed IRQs"},
        {28, "A error occured using the NASI interface"},
        {29, "NASI.EXE or NASI.DLL was not setup properly"},
        {30, "Unable to connect to a modem on a NASI server"},
        {31, "Win 32s thunking layer failed to initialize"},
        {32, "Buffer was full"},
        {33, ""},
        {34, "No carrier detected"},
        {35, "No dial tone detected"},
        {36, "Busy"},
        {37, "No answer"},
        {38, ""},
        {98, ""},
        {99, "Unknown error reported from lower layer"},
        {100, ""},
        {-1, ""},
        {-32768, ""},
        {32767, ""},
    };
    for (const auto& [code, text] : table) EXPECT_STREQ(Serial::ErrorText(code), text) << code;
}

}  // namespace
