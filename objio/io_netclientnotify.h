// Notifications of the object transport to the layer above (the TTX/Net client):
// connection, frame boundaries, each received object, and errors.
#pragma once

#include <cstdint>

#include "objio/iopart.h"

// Raised from inside the transport's poll. A received object is passed in
// ownership; the receiver may keep it.
class IO_NetClientNotify {
public:
    virtual ~IO_NetClientNotify() = default;
    virtual void Connected() {}
    virtual void FrameBegin() {}
    virtual void ObjectReceived(IO_InputObject* object) { delete object; }
    virtual void FrameEnd() {}
    virtual void Error(uint16_t code) {}
};
