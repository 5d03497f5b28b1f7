// Object transport: output objects are written as BER into SLIP frames in the
// chunked send buffer and drained to the network client; received bytes are
// deframed, decoded by the object generator and delivered one object at a time.
#include "objio/io_netclient.h"

#include "objio/berdecoder.h"
#include "objio/berencoder.h"
#include "objio/largebuffer.h"
#include "objio/objectgenerator.h"
#include "objio/slip.h"

namespace {

constexpr uint32_t kChunk = 4096;

}  // namespace

class IO_NetClientPrivate : public NetClientNotify, public SLIP_DecoderNotify {
public:
    IO_NetClientPrivate(IO_NetClientNotify& n, IO_ObjectGenerator& g) : notify_(&n), generator_(&g) {
        drain_ = sendEnd_ = send_.Begin();
        decoder_.notify = this;
        decoder_.output = receive_.Begin();
        decoder_.maximum = SLIP_MAX_FRAME;
    }

    // Send states.
    enum : int16_t { kNotConnected = 0, kIdle = 1, kQueued = 2 };

    // The facade is being destroyed: free now, or once the running poll has
    // unwound when this happens inside a notification.
    void Release();

    int16_t Send(IO_OutputObject& object);
    int16_t BeginFrame();
    int16_t AddObject(IO_OutputObject& object);
    int16_t EndFrame();
    void Poll();
    void Disconnect() { Stop(); }
    int16_t IsIdle() const { return sendState_ == kIdle ? 1 : 0; }
    void SetMaxFrame(uint32_t bytes) { decoder_.maximum = bytes; }

    // NetClientNotify: events of the network client.
    void Connected() override;
    void Received(const char* data, int16_t length) override;
    void Error(NetError error) override;

    // SLIP_DecoderNotify: frame boundaries of the received stream.
    void FrameStart() override;
    void FrameEnd() override;
    uint16_t Overflow() override;

private:
    // Guards against the owner destroying the transport from inside a
    // notification: Leave() frees the object when the outermost call ends.
    void Enter() { ++busy_; }
    bool Leave() {
        if (--busy_ == 0 && orphaned_) {
            delete this;
            return true;
        }
        return false;
    }
    // A notification handler stopped or destroyed the transport: whatever
    // the current block still holds is dropped.
    bool Stopped() const { return dropBlock_ || orphaned_; }

    void ClearSend();
    void ClearReceive();
    // Stops the transport: both buffers emptied, decoder hunting, client closed.
    void Stop();
    void Terminate(int16_t code);
    // Appends one frame delimiter to the send buffer; false, with the buffer
    // as it was, when it cannot grow.
    bool PutFrameEnd();
    // Hands one block to the client; true when one went and more remains.
    bool SendBlock();
    void DecodeFrame();

    IO_NetClientNotify* notify_;       // none once orphaned
    IO_ObjectGenerator* generator_;    // none once orphaned

    int16_t sendState_ = kNotConnected;
    IO_Buffer send_;
    IO_Buffer::Position drain_;    // next byte to hand over
    IO_Buffer::Position sendEnd_;  // end of the complete frames queued

    IO_Buffer receive_;
    SLIP_Decoder decoder_;

    int busy_ = 0;
    bool orphaned_ = false;
    bool inReceive_ = false;
    bool dropBlock_ = false;
};

void IO_NetClientPrivate::Release() {
    if (busy_ == 0) {
        delete this;
        return;
    }
    // Inside a notification: the generator may be gone already and the
    // notify must hear nothing more. Close now; free when the poll unwinds.
    orphaned_ = true;
    notify_ = nullptr;
    generator_ = nullptr;
    if (NetClient* c = AttachedClient()) c->Close();
}

void IO_NetClientPrivate::ClearSend() {
    send_.Clear();
    drain_ = sendEnd_ = send_.Begin();
}

void IO_NetClientPrivate::ClearReceive() {
    decoder_.Reset();
    if (inReceive_) {
        // The decoder is still walking the received block and a frame may be
        // under decoding in place: the buffer is cleared when the block ends.
        dropBlock_ = true;
        return;
    }
    receive_.Clear();
    decoder_.output = receive_.Begin();
}

void IO_NetClientPrivate::Stop() {
    ClearSend();
    sendState_ = kNotConnected;
    ClearReceive();
    if (NetClient* c = AttachedClient()) c->Close();
}

void IO_NetClientPrivate::Terminate(int16_t code) {
    Stop();
    if (notify_) notify_->Error(static_cast<uint16_t>(code));
}

int16_t IO_NetClientPrivate::Send(IO_OutputObject& object) {
    if (sendState_ == kNotConnected) return 0;
    if (!IO_AppendFrame(send_, object)) return 0;
    // Behind whatever still drains: the drain position stays where it is.
    sendEnd_ = send_.End();
    sendState_ = kQueued;
    return 1;
}

bool IO_NetClientPrivate::PutFrameEnd() {
    IO_Buffer::Position p = send_.End();
    SLIP_PutRaw(p, static_cast<char>(SLIP_END));
    if (!send_.Failed()) return true;
    send_.Truncate(p);
    return false;
}

int16_t IO_NetClientPrivate::BeginFrame() {
    if (sendState_ == kNotConnected) return 0;
    return PutFrameEnd() ? 1 : 0;
}

int16_t IO_NetClientPrivate::AddObject(IO_OutputObject& object) {
    if (sendState_ == kNotConnected) return 0;
    return IO_AppendObject(send_, object) ? 1 : 0;
}

int16_t IO_NetClientPrivate::EndFrame() {
    if (sendState_ == kNotConnected) return 0;
    if (!PutFrameEnd()) return 0;
    sendEnd_ = send_.End();
    sendState_ = kQueued;
    return 1;
}

void IO_NetClientPrivate::Poll() {
    // Entered again from one of its own notifications: the outer call is still
    // walking a received block, so this one does nothing; what the handler
    // queued goes out when the outer call goes on.
    if (busy_ > 0) return;
    Enter();
    for (;;) {
        NetClient* client = AttachedClient();
        if (!client || orphaned_) break;
        NetError e = client->Poll();
        if (orphaned_) break;
        if (e.code != 0) {
            Terminate(static_cast<int16_t>(kIONetNetworkBase + e.code));
            break;
        }
        if (!SendBlock()) break;
    }
    Leave();
}

bool IO_NetClientPrivate::SendBlock() {
    if (sendState_ != kQueued) return false;
    // Always the client attached now: a cached one may have been deleted.
    NetClient* client = AttachedClient();
    if (!client || !client->IsReady()) return false;

    IO_Buffer::Position next;
    uint32_t length;
    if (drain_.chunk != sendEnd_.chunk) {
        length = static_cast<uint32_t>(drain_.chunk->data + kChunk - drain_.ptr);
        next = IO_Buffer::Position{drain_.chunk->next, drain_.chunk->next->data, &send_};
    } else {
        length = static_cast<uint32_t>(sendEnd_.ptr - drain_.ptr);
        next = sendEnd_;
    }
    if (length > 0) {
        NetError e = client->Send(drain_.ptr, static_cast<uint16_t>(length));
        if (e.code != 0) {
            Terminate(static_cast<int16_t>(kIONetNetworkBase + e.code));
            return false;
        }
    }
    drain_ = next;
    if (drain_ != sendEnd_) return true;

    // Everything complete is handed over. A multi-object frame still being
    // built behind it stays in the buffer until its EndFrame.
    if (sendEnd_ == send_.End()) ClearSend();
    sendState_ = kIdle;
    return false;
}

void IO_NetClientPrivate::Connected() {
    Enter();
    ClearSend();
    // A new byte stream: a frame left half-received by a connection that its
    // owner closed directly must not prefix the new connection's first frame.
    ClearReceive();
    sendState_ = kIdle;
    if (notify_) notify_->Connected();
    Leave();
}

void IO_NetClientPrivate::Error(NetError error) {
    Enter();
    int16_t code = static_cast<int16_t>(kIONetNetworkBase + error.code);
    if (error.code == 0) {
        // An orderly close is clean only between frames: one that cuts a frame
        // short has lost what the peer meant to say.
        const bool midFrame = decoder_.state == 2 || (decoder_.state == 1 && decoder_.count > 0);
        code = midFrame ? static_cast<int16_t>(kIONetTerminated) : static_cast<int16_t>(kIONetClosed);
    }
    Terminate(code);
    Leave();
}

void IO_NetClientPrivate::Received(const char* data, int16_t length) {
    if (orphaned_ || length <= 0) return;
    Enter();
    inReceive_ = true;
    dropBlock_ = false;
    // Fed up to each frame end at a time, so that a handler that stops the
    // transport (or an invalid object) drops the rest of the block at once.
    const char* p = data;
    const char* end = data + length;
    while (p != end && !Stopped())
        p = decoder_.PutToFrameEnd(p, end);
    inReceive_ = false;
    if (dropBlock_) {
        dropBlock_ = false;
        decoder_.Reset();
        receive_.Clear();
        decoder_.output = receive_.Begin();
    }
    Leave();
}

void IO_NetClientPrivate::FrameStart() {
    if (Stopped()) return;
    receive_.Clear();
    decoder_.output = receive_.Begin();
}

void IO_NetClientPrivate::FrameEnd() {
    if (Stopped()) return;
    DecodeFrame();
}

uint16_t IO_NetClientPrivate::Overflow() {
    // A frame past any object of the system: the peer is broken or hostile.
    // Dropping it silently would leave the layer above waiting for a reply.
    if (!Stopped()) Terminate(kIONetInvalidObject);
    return 0;
}

void IO_NetClientPrivate::DecodeFrame() {
    if (receive_.Failed()) {  // a chunk could not be had: the frame is not whole
        Terminate(kIONetInvalidObject);
        return;
    }
    if (notify_) notify_->FrameBegin();
    if (Stopped()) return;

    IO_Buffer::Position pos = receive_.Begin();
    const IO_Buffer::Position end = receive_.End();
    while (pos != end) {
        generator_->Reset();
        BER_Decoder ber;
        ber.Start(generator_, pos, end);
        bool ok = ber.DecodeObject();
        pos = ber.current;
        IO_InputObject* object = nullptr;
        if (ok) {
            if (IO_ObjectCollector* c = generator_->CurrentCollector()) object = c->TakeObject();
        }
        if (!object) {
            Terminate(kIONetInvalidObject);
            return;
        }
        if (notify_) notify_->ObjectReceived(object);
        else delete object;
        if (Stopped()) return;
    }
    if (notify_) notify_->FrameEnd();
}

IO_NetClient::IO_NetClient(IO_NetClientNotify& notify, IO_ObjectGenerator& generator)
    : d_(new IO_NetClientPrivate(notify, generator)) {}

IO_NetClient::~IO_NetClient() { d_->Release(); }

NetClientNotify* IO_NetClient::GetNetClientNotify() { return d_; }
NetClient* IO_NetClient::Client() const { return d_->AttachedClient(); }
int16_t IO_NetClient::Send(IO_OutputObject& object) { return d_->Send(object); }
int16_t IO_NetClient::BeginFrame() { return d_->BeginFrame(); }
int16_t IO_NetClient::AddObject(IO_OutputObject& object) { return d_->AddObject(object); }
int16_t IO_NetClient::EndFrame() { return d_->EndFrame(); }
void IO_NetClient::Poll() { d_->Poll(); }  // d_ may be freed inside; nothing follows
int16_t IO_NetClient::IsIdle() const { return d_->IsIdle(); }
void IO_NetClient::Disconnect() { d_->Disconnect(); }
void IO_NetClient::SetMaxFrame(uint32_t bytes) { d_->SetMaxFrame(bytes); }

const char* IO_NetClient::ErrorText(int16_t code) {
    switch (code) {
    case 0: return "IO/Net: Ok";
    case 1: return "IO/Net: Invalid object";
    case 2: return "IO/Net: Unexpected object";
    case 3: return "IO/Net: Network terminated";
    default: break;
    }
    const uint16_t u = static_cast<uint16_t>(code);
    if (u >= 10 && u <= 209) {
        NetError e{static_cast<int16_t>(u == 10 ? 0 : kNetErrorClass), static_cast<int16_t>(u - 10)};
        return NetClient::ErrorText(e);
    }
    return "IO/Net: Unknown error";
}
