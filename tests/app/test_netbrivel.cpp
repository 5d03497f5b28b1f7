// Opening a network generator over loopback: the connect error box, the nested wait
// that dispatches window messages, and a lost link closing the connection later.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/brivelcommunication.h"
#include "app/brivellist.h"
#include "app/communicationsetupdialog.h"
#include "app/netbrivel.h"
#include "dialogdriver.h"
#include "platform/socket.h"
#include "platform/tick.h"
#include "toolkit/button.h"
#include "toolkit/lstbox.h"
#include "toolkit/status.h"

namespace {

// A listening socket on a free loopback port.
class Listener {
public:
    // The address is value-initialised, so its port is 0 and bind lets the kernel choose a free
    // loopback port; getsockname then reads back the port actually bound.
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 4);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // A peer of -1 means no accepted connection is held, so only the listening socket is closed.
    ~Listener() {
        if (peer >= 0) close(peer);
        close(fd);
    }
    // accept blocks until a client connects, so tests call it only after Connect has started
    // connecting to this port.
    void Accept() { peer = accept(fd, nullptr, nullptr); }
    // Closing the server side lets the client see the link end; peer goes back to -1 so the
    // destructor does not close the same descriptor twice.
    void DropPeer() {
        close(peer);
        peer = -1;
    }
    int fd;
    int peer = -1;
    uint16_t port = 0;
};

class NetOpen : public ::testing::Test {
protected:
    // The connection comes from the factory by label and is cast to NetBrivel to reach its fields;
    // appending it to the list lets both Connect and the Setup dialog find it.
    void SetUp() override {
        UseHeadless();
        window.Show();
        net = static_cast<NetBrivel*>(BrivelConnection::Create(kNetBrivelLabel));
        net->name = VTEXT("Studio");
        net->ipAddress = VTEXT("127.0.0.1");
        list.Append(net);
    }
    // The hook lambdas capture this test's locals by reference, so it is cleared before they go
    // out of scope.
    void TearDown() override { sv::headless::SetRescheduleHook(nullptr); }

    sv::WorkWindow window;
    BrivelList list;
    NetBrivel* net = nullptr;
    BrivelCommunication comm{&window, nullptr};
};

}  // namespace

TEST_F(NetOpen, ConnectErrorNamesTheConnection) {
    // Lookup of any host name fails, which is the path that produces the error box below.
    plat::TestResolver resolver;  // resolves nothing
    net->ipAddress = VTEXT("generator.invalid");
    EXPECT_EQ(net->Open(&window, &comm), 0);
    EXPECT_EQ(net->IsOpen(), 0);
    EXPECT_EQ(net->GetClient(), nullptr);
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    const auto& box = sv::headless::Messages()[0];
    EXPECT_EQ(box.resId, 23442u);
    EXPECT_EQ(box.text, "Studio:Net: Invalid host adress");
    // The notify was stored, so closing still reports the disconnection.
    EXPECT_EQ(net->Close(), 1);
}

TEST_F(NetOpen, WaitDispatchesMessagesAndTheOpeningConnectionCannotBeRemoved) {
    Listener server;
    net->port = server.port;
    int passes = 0;
    int16_t openDuringWait = 0;
    // The hook runs on every pass of the nested wait inside Open; passes counts them all, but only
    // the first pass acts.
    sv::headless::SetRescheduleHook([&] {
        if (passes++ != 0) return;
        // Read while Open is still waiting: the test expects 1, so the connection already counts
        // as open during the wait.
        openDuringWait = net->IsOpen();
        // The operator opens Setup from inside the wait and tries to remove it.
        sv::headless::OnDialog(CommunicationSetupDialog::kResource, [](sv::ModalDialog& d) {
            // Button 12 is clicked before OK; the checks after Open expect the list to keep its
            // one entry and a single box refusing removal.
            FindControl<sv::PushButton>(d, sv::WindowType::PushButton, 12)->UserClick();
            FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
        });
        CommunicationSetupDialog setup(&window, &list, kNetBrivelLabel);
        setup.Execute();
    });
    // Open returns only once the wait ends, and still succeeds after the dialog ran inside it.
    ASSERT_EQ(net->Open(&window, &comm), 1);
    EXPECT_GE(passes, 1);
    EXPECT_EQ(openDuringWait, 1);
    EXPECT_EQ(list.Count(), 1);
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].text, "Disconnect from teletext generator before removing it");
    EXPECT_NE(net->GetClient(), nullptr);
    EXPECT_EQ(net->state, BrivelConnection::StateOpened);
    EXPECT_EQ(net->Close(), 1);
    EXPECT_EQ(net->IsOpen(), 0);
}

TEST_F(NetOpen, ConnectTimeOutEndsTheWait) {
    // The test clock starts at 1000, so the wait's deadline is measured from there rather than
    // from real time.
    plat::TestClock clock(1000);
    // A listener whose queue is full: further connects stay unanswered.
    Listener server;
    listen(server.fd, 0);
    std::vector<int> fillers;
    // Eight non-blocking connects fill the queue; being non-blocking, each connect returns at once
    // even though it is never accepted.
    for (int i = 0; i < 8; ++i) {
        int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(server.port);
        connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    net->port = server.port;
    int passes = 0;
    sv::headless::SetRescheduleHook([&] {
        // On the 50th pass the clock jumps 10001 ticks, far enough for the connect wait to give
        // up; before that, time stands still.
        if (++passes == 50) clock.Advance(10001);
    });
    // Dialog 23445 is confirmed with OK so that Connect goes on to open the connection.
    sv::headless::OnDialog(23445, [](sv::ModalDialog& d) {
        FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
    });
    EXPECT_EQ(comm.Connect(&list), 0);
    EXPECT_GE(passes, 50);
    EXPECT_EQ(comm.GetConnection(), nullptr);
    EXPECT_EQ(net->IsOpen(), 0);
    EXPECT_EQ(sv::headless::ExecutedDialogs(), (std::vector<uint32_t>{23445}));  // no logon
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].text, "A communication error has occurred:\nNet: Connect timeout");
    // The filler sockets are closed only after the checks; the server's destructor then closes the
    // listener.
    for (int f : fillers) close(f);
}

TEST_F(NetOpen, LostLinkClosesAtTheNextPoll) {
    Listener server;
    net->port = server.port;
    sv::headless::OnDialog(23445, [](sv::ModalDialog& d) {
        FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
    });
    sv::headless::OnDialog(23449, [](sv::ModalDialog& d) {
        FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
    });
    // Connect succeeds before the server accepts, and the state stays at logon pending.
    ASSERT_EQ(comm.Connect(&list), 1);
    ASSERT_TRUE(comm.IsConnected());
    EXPECT_EQ(net->state, BrivelConnection::StateLogonPending);
    server.Accept();
    server.DropPeer();
    // Each Poll gives the connection a chance to notice the closed link; the 1000-poll limit ends
    // the loop if it never does.
    for (int i = 0; i < 1000 && comm.GetConnection(); ++i) comm.Poll();
    EXPECT_EQ(comm.GetConnection(), nullptr);
    EXPECT_EQ(net->IsOpen(), 0);
    EXPECT_FALSE(comm.IsLoggedOn());
}
