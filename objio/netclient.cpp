// Link between a network client and its notify, and the fixed error texts.
#include "objio/netclient.h"

NetClientNotify::~NetClientNotify() {
    NetClient* client = client_;
    if (!client) return;
    if (owns_) {
        delete client;  // its destructor clears client_ and owns_
    } else {
        // The client lives on without us: it must not report to a dead notify.
        client->notify_ = nullptr;
    }
    client_ = nullptr;
    owns_ = 0;
}

NetClient::NetClient(NetClientNotify& notify, int16_t owns) : notify_(&notify) {
    if (NetClient* old = notify.client_) {
        // Replaced: the old client lets go of the notify, so that it neither
        // reports to it nor touches it once the notify is gone; one the notify
        // owned would otherwise be left to nobody, its connection open.
        old->notify_ = nullptr;
        const bool owned = notify.owns_ != 0;
        notify.client_ = nullptr;
        notify.owns_ = 0;
        if (owned) delete old;
    }
    notify.client_ = this;
    notify.owns_ = owns;
}

NetClient::~NetClient() {
    // A second client may have replaced this one in the notify; leave it be.
    if (notify_ && notify_->client_ == this) {
        notify_->client_ = nullptr;
        notify_->owns_ = 0;
    }
}

const char* NetClient::ErrorText(NetError error) {
    if (error.cls != 0 && error.cls != kNetErrorClass) return "Net: Non-network error";
    switch (error.code) {
    case 0: return "Net: Ok";
    case 1: return "Net: Already connected";
    case 2: return "Net: Buffer deadlock";
    case 3: return "Net: Connect error";
    case 4: return "Net: Connect timeout";
    case 5: return "Net: Invalid host adress";
    case 6: return "Net: Invalid network subsystem";
    case 7: return "Net: Input/Output interface error";
    case 8: return "Net: Net reset or remote client hard close";
    case 9: return "Net: No more resources available";
    case 10: return "Net: Not connected";
    case 11: return "Net: Not ready";
    case 12: return "Net: Send error";
    case 13: return "Net: Listen error";
    case 14: return "Net: Resource error";
    case 15: return "Net: Notify instance already has client";
    case 100: return "Net: Unexpected network error";
    default: return "Net: Unknown error code";
    }
}
