// A generator reached over TCP/IP: opening it builds the TTX/Net client over a
// socket client and waits, dispatching window messages, until the link is ready.
#pragma once

#include <cstdint>

#include "app/brivelconnection.h"
#include "foundation/vtext.h"

class NetBrivel : public BrivelConnection {
public:
    static constexpr uint16_t kDefaultPort = 7000;
    static constexpr int32_t kConnectTimeout = 10000;  // ms

    NetBrivel() = default;
    ~NetBrivel() override;

    // Closes the connection at the first poll after it was cancelled (never
    // inside the notification that cancelled it).
    void Poll() override;
    int16_t Open(sv::Window* parent, BrivelCommunication* notify) override;
    int16_t Close() override;
    int16_t Setup(sv::Window* parent, const BrivelList* list = nullptr) override;
    void ReadSettings(ProfileFile& profile) override;
    bool WriteSettings(ProfileFile& profile) override;
    // Open, and also while Open is still waiting for the link: a connection being
    // opened must not be removed or edited under the wait.
    int16_t IsOpen() override { return client != nullptr || opening; }
    void Cancel() override { cancel = 1; }
    // The socket of the open client.
    int WatchHandle(bool& outputWaits) const override;

    VTEXT ipAddress;
    uint16_t port = kDefaultPort;
    int16_t cancel = 0;

private:
    bool opening = false;
};
