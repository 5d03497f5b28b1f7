// Opening a serial generator on a pseudo-terminal: the port as the connection
// configures it, the error box of a port that cannot be opened or configured
// (and nothing left holding it), closing, the polls per call, and a line whose
// other end goes away.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/brivelcommunication.h"
#include "app/serialbrivel.h"
#include "dialogdriver.h"
#include "objio/serial.h"
#include "platform/serialline.h"
#include "tests/common/pagelessclient.h"
#include "ttx/quorvanezorvatprotocol.h"

namespace {

// Descriptors this process holds.
size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

class CountingClient : public PagelessClient {
public:
    CountingClient(TTXCommNotify& n, int& polls) : PagelessClient(n), polls(polls) {}
    void Poll() override { ++polls; }

private:
    int& polls;
};

// Lets a test put a counting client in place of the serial client.
class CountedSerial : public SerialBrivel {
public:
    void CountPolls(int& polls) {
        delete client;
        client = new CountingClient(*notify, polls);
    }
};

class SerialOpen : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        window.Show();
        ASSERT_TRUE(plat::OpenPseudoTerminal(pty));
        setenv("PELURA_COM3", pty.slavePath.c_str(), 1);
        line.name = VTEXT("Line");
        line.port = 3;
    }
    void TearDown() override {
        line.Close();
        unsetenv("PELURA_COM3");
        plat::ClosePseudoTerminal(pty);
    }

    plat::PseudoTerminal pty;
    sv::WorkWindow window;
    BrivelCommunication comm{&window, nullptr};
    CountedSerial line;
};

}  // namespace

TEST_F(SerialOpen, OpensTheComPortConfiguredUnderTheSerialClient) {
    line.baudRate = 19200;
    ASSERT_EQ(line.Open(&window, &comm), 1);
    EXPECT_EQ(line.IsOpen(), 1);
    EXPECT_EQ(line.state, BrivelConnection::StateOpened);
    ASSERT_NE(line.GetPort(), nullptr);
    EXPECT_NE(dynamic_cast<QuorvaneZorvatProtocol*>(line.GetClient()), nullptr);
    int32_t baud = 0;
    char parity = 0;
    int16_t dataBits = 0, stopBits = 0;
    line.GetPort()->GetConfig(baud, parity, dataBits, stopBits);
    EXPECT_EQ(baud, 19200);
    EXPECT_EQ(parity, 'N');
    EXPECT_EQ(dataBits, 8);
    EXPECT_EQ(stopBits, 1);
    EXPECT_EQ(line.GetPort()->TransmitQueueSize(), 2048);
    bool outputWaits = true;
    EXPECT_EQ(line.WatchHandle(outputWaits), line.GetPort()->Handle());
    EXPECT_GE(line.GetPort()->Handle(), 0);
    EXPECT_FALSE(outputWaits);
    EXPECT_TRUE(Boxes().empty());

    // Open again while open: refused, the port kept.
    SerialWindows* port = line.GetPort();
    EXPECT_EQ(line.Open(&window, &comm), 0);
    EXPECT_EQ(line.GetPort(), port);

    // Close: client and port go, and the descriptor with them.
    EXPECT_EQ(line.Close(), 1);
    EXPECT_EQ(line.IsOpen(), 0);
    EXPECT_EQ(line.GetPort(), nullptr);
    EXPECT_EQ(line.GetClient(), nullptr);
    EXPECT_EQ(line.state, BrivelConnection::StateIdle);
    EXPECT_EQ(line.WatchHandle(outputWaits), -1);
    // The port is free for the next opening.
    ASSERT_EQ(line.Open(&window, &comm), 1);
}

TEST_F(SerialOpen, APortThatCannotBeOpenedOrConfiguredShowsItsErrorAndHoldsNothing) {
    struct Case {
        const char* device;  // null: the pseudo-terminal
        int32_t baud;
        int16_t code;
    } cases[] = {
        {"/nonexistent/tty", 9600, kSerialOpenFailed},
        {nullptr, 1234, kSerialBadBaudRate},
    };
    for (const Case& c : cases) {
        sv::headless::ClearMessages();
        if (c.device) setenv("PELURA_COM3", c.device, 1);
        else setenv("PELURA_COM3", pty.slavePath.c_str(), 1);
        line.baudRate = c.baud;
        const size_t descriptors = OpenDescriptors();
        EXPECT_EQ(line.Open(&window, &comm), 0) << c.code;
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.code;
        EXPECT_EQ(line.IsOpen(), 0);
        EXPECT_EQ(line.GetPort(), nullptr);
        EXPECT_EQ(line.GetClient(), nullptr);
        EXPECT_EQ(line.state, BrivelConnection::StateIdle);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"23442: COM3:" + std::string(Serial::ErrorText(c.code))});
        EXPECT_NE(std::string(Serial::ErrorText(c.code)), "");
    }
    // Nothing holds the device: the same port opens at once with a rate it takes.
    line.baudRate = 9600;
    EXPECT_EQ(line.Open(&window, &comm), 1);
}

TEST_F(SerialOpen, PollsTheClientTenTimesWhileAPageReadIsPending) {
    ASSERT_EQ(line.Open(&window, &comm), 1);
    int polls = 0;
    line.CountPolls(polls);
    const struct {
        uint16_t state;
        int polls;
    } cases[] = {
        {BrivelConnection::StateOpened, 1},       {BrivelConnection::StateLogonPending, 1},
        {BrivelConnection::StateDeletePending, 1}, {BrivelConnection::StatePageReadPending, 10},
        {BrivelConnection::StateIdle, 1},
    };
    for (const auto& c : cases) {
        polls = 0;
        line.state = c.state;
        line.Poll();
        EXPECT_EQ(polls, c.polls) << c.state;
    }
}

TEST_F(SerialOpen, TheOtherEndGoingIsReportedOnceAndTheLoopStopsWatching) {
    ASSERT_EQ(line.Open(&window, &comm), 1);
    bool outputWaits = false;
    ASSERT_GE(line.WatchHandle(outputWaits), 0);
    for (int i = 0; i < 5; ++i) line.Poll();
    EXPECT_TRUE(Boxes().empty());

    plat::ClosePseudoTerminal(pty);
    for (int i = 0; i < 20; ++i) line.Poll();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23441: A communication error has occurred:\nNo port"});
    EXPECT_EQ(line.WatchHandle(outputWaits), -1);
    // The port stays open until the operator disconnects.
    EXPECT_EQ(line.IsOpen(), 1);
    EXPECT_EQ(line.Close(), 1);
    EXPECT_EQ(line.IsOpen(), 0);
}
