// What the DBC layer's user would bring, for its tests: a stream with its
// open request, close value and open value, and notifies that write every
// call into one shared trace; plus a connection set up on the test clocks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objio/dbcconnection.h"
#include "objio/dbcprivate.h"
#include "objio/streamsocketclient.h"
#include "platform/socket.h"
#include "platform/tick.h"
#include "tests/objio/test_netclient_loop.h"
#include "tools/testgen/dbcpeer.h"

namespace dbctest {

using Trace = std::vector<std::string>;

// Records the connection's events as "conn <event>"; an action may run
// inside each (after the line is written).
class ConnRecorder : public DBC_ConnectionNotify {
public:
    explicit ConnRecorder(Trace& t) : trace_(t) {}

    void Connected() override { Add("conn Connected"); }
    void ConnectFailed(int16_t code) override { Add("conn ConnectFailed " + std::to_string(code)); }
    void Failure(int16_t code) override { Add("conn Failure " + std::to_string(code)); }

    std::function<void(const std::string&)> action;

private:
    void Add(const std::string& line) {
        trace_.push_back(line);
        if (action) action(line);
    }
    Trace& trace_;
};

// The open request a test stream sends, built before the stream's layer part
// takes it.
struct RequestHolder {
    IO_DBC_Unsigned_NS_<testgen::DbcOpenRequest>::OObj openRequest;
};

// A stream asking for `service` (its request: an open request carrying that
// value), closing with `closeValue`. Its events go into the trace as
// "<name> <event>".
class TestStream : private RequestHolder, public DBC_SCB_Private, public DBC_StreamNotify {
public:
    TestStream(std::string name, Trace& t, uint16_t service = 0, uint16_t closeValue = 0)
        : DBC_SCB_Private(this, openRequest, closeValue), name_(std::move(name)), trace_(t) {
        openRequest.value = service;
    }

    void SetOpenValue(int16_t value) override { Add("SetOpenValue " + std::to_string(value)); }
    void Opened() override { Add("Opened"); }
    void ReplyZero() override { Add("ReplyZero"); }
    void ReplyValue(int16_t value) override { Add("ReplyValue " + std::to_string(value)); }
    void Failure(int16_t code) override { Add("Failure " + std::to_string(code)); }

    // A request of the stream's own under way: the next reply is its answer.
    void AwaitReply() { SetState(kDBCStreamQueued); }

    // Runs inside every event of this stream, after its line.
    std::function<void(const std::string&)> action;
    // Every state the stream had when one of its events came.
    std::vector<int16_t> statesSeen;

private:
    void Add(const std::string& event) {
        statesSeen.push_back(State());
        trace_.push_back(name_ + " " + event);
        if (action) action(event);
    }

    std::string name_;
    Trace& trace_;
};

// A TCP/IP connection on the test clocks, where only the names added to the
// resolver resolve ("127.0.0.1" is).
class DbcTest : public ::testing::Test {
protected:
    plat::TestClock clock{1000};
    plat::TestResolver resolver;
    Trace trace;
    ConnRecorder notify{trace};
    // Kept until after the connection unless a test deletes one itself.
    std::vector<std::unique_ptr<TestStream>> streams;
    std::unique_ptr<DBC_TCPIP_ClientConnection> conn = std::make_unique<DBC_TCPIP_ClientConnection>(&notify);

    DbcTest() { resolver.Add("127.0.0.1", plat::LoopbackAddress()); }

    TestStream& NewStream(const std::string& name, uint16_t service = 0, uint16_t closeValue = 0) {
        streams.push_back(std::make_unique<TestStream>(name, trace, service, closeValue));
        return *streams.back();
    }

    void DeleteStream(TestStream& stream) {
        for (std::unique_ptr<TestStream>& s : streams)
            if (s.get() == &stream) s.reset();
    }

    DBC_TCPIP_CC_Private& P() { return *static_cast<DBC_TCPIP_CC_Private*>(conn->Private()); }

    // Runs the connection until done() holds (bounded; no time passes).
    bool RunUntil(const std::function<bool()>& done, const std::function<void()>& also = [] {}) {
        return nettest::PollUntil(done, [&] {
            conn->Run();
            also();
        });
    }

    // Runs until the trace holds n lines.
    bool RunForTrace(size_t n, const std::function<void()>& also = [] {}) {
        return RunUntil([&] { return trace.size() >= n; }, also);
    }
};

}  // namespace dbctest
