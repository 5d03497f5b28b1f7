// Object transport: whole objects over a byte-stream network client, one BER
// object per SLIP frame. Above it the TTX/Net client; below it a NetClient
// (StreamSocketClient) that attaches itself to GetNetClientNotify().
#pragma once

#include <cstdint>

#include "objio/io_netclientnotify.h"
#include "objio/iopart.h"
#include "objio/netclient.h"

class IO_ObjectGenerator;
class IO_NetClientPrivate;

// IO/Net codes reported through IO_NetClientNotify::Error.
enum : int16_t {
    kIONetClosed = 0,          // closed without an error (the peer ended it)
    kIONetInvalidObject = 1,   // a frame held an object that could not be built
    kIONetUnexpected = 2,      // used by the layers above
    kIONetTerminated = 3,      // the peer closed in the middle of a frame
    kIONetNetworkBase = 10,    // 10 + the network error's code
};

class IO_NetClient {
public:
    // notify and generator must outlive the transport, except that the owner
    // may destroy the transport from inside a notification (see below).
    IO_NetClient(IO_NetClientNotify& notify, IO_ObjectGenerator& generator);
    IO_NetClient(const IO_NetClient&) = delete;
    IO_NetClient& operator=(const IO_NetClient&) = delete;
    // Deletes the network client attached as owned. When called from inside
    // one of the transport's own notifications, the connection is closed at
    // once (nothing more is reported) and the working state is freed when the
    // poll that made the notification has unwound.
    virtual ~IO_NetClient();

    // What the network client attaches itself to (owns flag set, so that the
    // transport deletes it).
    NetClientNotify* GetNetClientNotify();
    // The network client attached now, or none.
    NetClient* Client() const;

    // Queues the object as one frame (C0, BER, C0); nothing is written to the
    // network here. Frames queued while earlier ones still drain go behind
    // them. Returns 0 and queues nothing while not connected, or when the
    // object could not be written (its parts answered differently when
    // measured and written, or memory ran out).
    int16_t Send(IO_OutputObject& object);

    // Several objects in one frame: BeginFrame, AddObject for each, EndFrame.
    // Nothing of the frame is sent before EndFrame. Each returns 0 when it
    // refused (not connected, or the object could not be written).
    int16_t BeginFrame();
    int16_t AddObject(IO_OutputObject& object);
    int16_t EndFrame();

    // Polls the network client (which delivers received objects and
    // connection events from inside) and hands queued data to it in blocks of
    // at most 4096 bytes while it is ready. Entered again from inside one of
    // its own notifications it returns at once and delivers nothing.
    void Poll();

    // Connected with nothing queued.
    int16_t IsIdle() const;

    // Stops without notifying: both buffers emptied, the network client
    // closed. Safe from inside a notification: the rest of the received
    // block is then dropped.
    void Disconnect();

    // Received frames longer than this (after unescaping) end the connection
    // as an invalid object. The default is far above any object of the
    // system.
    void SetMaxFrame(uint32_t bytes);

    static const char* ErrorText(int16_t code);

private:
    IO_NetClientPrivate* d_;
};

// A transport together with the object generator it decodes with. The
// generator is destroyed first, then the transport.
template <class G>
class IO_NetClientTemplate : public IO_NetClient {
public:
    // The transport only stores the reference; the generator is built next.
    explicit IO_NetClientTemplate(IO_NetClientNotify& notify) : IO_NetClient(notify, generator_) {}

    G& Generator() { return generator_; }

private:
    G generator_;
};
