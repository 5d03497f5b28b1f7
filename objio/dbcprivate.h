// Working state of a DBC connection: the transport with its generator, the
// receive state machine, the registered streams and the close queue. Only the
// connection's own sources and its tests include this.
#pragma once

#include <cstdint>

#include "foundation/timedelay.h"
#include "foundation/vec.h"
#include "foundation/vtext.h"
#include "objio/dbcconnection.h"
#include "objio/dbcobjects.h"
#include "objio/handlemgr.h"
#include "objio/io_netclient.h"
#include "objio/objectgenerator.h"

class StreamSocketClient;

class DBC_CC_Private : public IO_NetClientNotify {
public:
    // Receive states.
    enum : int16_t {
        kFailed = 0,      // reset at the next run
        kReset = 1,       // waiting for the transport's connection
        kConnected = 2,   // between frames
        kFrameBegun = 3,  // header expected
        kHeaderRead = 4,  // payload expected
        kPayloadRead = 5, // frame end expected
    };

    // The three collectors, registered as header, reply, open-stream reply.
    class IOG : public IO_ObjectGenerator {
    public:
        IOG();

    private:
        IO_DBC_Unsigned_NS_<DBC_IO_Header>::IObjCollector header_;
        IO_DBC_Unsigned_NS_<DBC_Reply>::IObjCollector reply_;
        IO_DBC_Unsigned_NS_<DBC_OpenStreamReply>::IObjCollector openReply_;
    };

    struct CloseSpec {
        uint16_t handle;
        uint16_t closeValue;
    };

    using Handles = HandleMgr<unsigned int, DBC_SCB_Private*>;

    explicit DBC_CC_Private(DBC_ConnectionNotify* notify);
    ~DBC_CC_Private() override;

    // One polling step, unless one is running already (then nothing).
    void Run();
    int16_t OpenStream(DBC_SCB_Private& stream);
    int16_t CloseStream(DBC_SCB_Private& stream);

    // The owner lets go: every stream is closed now; the working state is
    // freed now, or when the running step returns.
    void Release();

    int16_t ReceiveState() const { return receiveState_; }
    const Handles& Streams() const { return handles_; }
    uint16_t QueuedCloses() const { return closes_.Count(); }
    IO_NetClient& Transport() { return transport_; }

    // IO_NetClientNotify: events of the transport, from inside its Poll.
    void Connected() override;
    void FrameBegin() override;
    void ObjectReceived(IO_InputObject* object) override;
    void FrameEnd() override;
    void Error(uint16_t code) override;

protected:
    // The step itself; a derived connection adds its own after the base.
    virtual void Step();
    // Makes a new connection wanted.
    virtual void Reconnect() = 0;

    bool Orphaned() const { return orphaned_; }
    DBC_ConnectionNotify* Notify() const { return notify_; }
    // Drops the connection: streams reset, close queue dropped, transport
    // disconnected, receive state 1, a new connection wanted.
    void ResetConnection();

private:
    void Fail(int16_t code);
    bool SendFrame(uint16_t handle, IO_OutputObject& payload);
    void SendStreams();
    void ResetStreams();
    void Dispatch(DBC_SCB_Private& stream, IO_InputObject* object);
    bool Registered(const DBC_SCB_Private& stream, uint16_t handle) const;
    void CloseAll();

    DBC_ConnectionNotify* notify_;
    int16_t receiveState_ = kReset;
    Handles handles_;
    uint16_t currentHandle_ = 0;
    IO_NetClientTemplate<IOG> transport_;
    VEC<CloseSpec> closes_;
    IO_DBC_Unsigned_NS_<DBC_IO_Header>::OObj headerBinding_;
    IO_DBC_Unsigned_NS_<DBC_CloseStream>::OObj closeBinding_;

    bool busy_ = false;
    bool orphaned_ = false;
};

class DBC_TCPIP_CC_Private : public DBC_CC_Private {
public:
    static constexpr int32_t kReconnectSeconds = 3;
    static constexpr int32_t kConnectTimeoutMs = 10000;

    explicit DBC_TCPIP_CC_Private(DBC_ConnectionNotify* notify);
    ~DBC_TCPIP_CC_Private() override;

    void SetAddress(const char* host, uint16_t port);

    int16_t ConnectWanted() const { return connectWanted_; }
    StreamSocketClient* Client() const { return client_; }

protected:
    void Step() override;
    void Reconnect() override { connectWanted_ = 1; }

private:
    bool DelayExpired();

    int16_t connectWanted_ = 0;
    VTEXT host_;
    uint16_t port_ = 0;
    StreamSocketClient* client_ = nullptr;
    TIMEDELAY delay_{kReconnectSeconds};
};
