// Opens a network generator: TTX/Net client, socket client owned by the client's
// transport, connect, then a nested wait until the client reports ready or lost.
#include "app/netbrivel.h"

#include <typeinfo>

#include "app/brivelcommunication.h"
#include "app/netsetupdialog.h"
#include "foundation/profilefile.h"
#include "objio/streamsocketclient.h"
#include "toolkit/application.h"
#include "toolkit/msgbox.h"
#include "ttx/ttxnetclient.h"

namespace {
constexpr uint32_t kConnectErrorBox = 23442;
}

NetBrivel::~NetBrivel() {
    if (client) Close();
}

int16_t NetBrivel::Close() {
    // Closed from inside the wait of Open (a Disconnect dispatched there): the
    // wait gives up rather than leave a client nobody knows of.
    if (opening) cancel = 1;
    return BrivelConnection::Close();
}

void NetBrivel::Poll() {
    if (client && cancel) {
        cancel = 0;
        Close();
    }
    BrivelConnection::Poll();
}

int16_t NetBrivel::Open(sv::Window* parent, BrivelCommunication* notify_) {
    if (!BrivelConnection::Open(parent, notify_)) return 0;
    cancel = 0;

    TTXNetClient* net = new TTXNetClient(*notify_);
    // The client's transport owns the socket client and deletes it with itself.
    StreamSocketClient* socket = new StreamSocketClient(*net->GetNetClientNotify(), 1);
    NetError err = socket->Connect(ipAddress.Text(), port, kConnectTimeout);
    if (!(err == NetError{})) {
        delete net;
        state = StateIdle;
        sv::ErrorBox box(nullptr, sv::ResId(kConnectErrorBox));
        box.SetMessText(box.GetMessText() + name.Text() + ":" + NetClient::ErrorText(err));
        box.Execute();
        return 0;
    }

    opening = true;
    while (!net->IsReady() && !cancel) {
        sv::GetpApp()->Reschedule();
        net->Poll();
    }
    opening = false;

    if (cancel) {
        cancel = 0;
        delete net;
        state = StateIdle;
        return 0;
    }
    client = net;
    return 1;
}

int NetBrivel::WatchHandle(bool& outputWaits) const {
    outputWaits = false;
    // Both classes are final: their exact type is all a cast would compare,
    // and this runs on every wake.
    if (client && typeid(*client) == typeid(TTXNetClient))
        if (NetClientNotify* notify = static_cast<TTXNetClient*>(client)->GetNetClientNotify())
            if (NetClient* attached = notify->AttachedClient();
                attached && typeid(*attached) == typeid(StreamSocketClient)) {
                auto* socket = static_cast<StreamSocketClient*>(attached);
                outputWaits = socket->WantsWrite();
                return socket->Handle();
            }
    return -1;
}

int16_t NetBrivel::Setup(sv::Window* parent, const BrivelList* list) {
    NetSetupDialog dialog(parent, this, list);
    return int16_t(dialog.Execute());
}

void NetBrivel::ReadSettings(ProfileFile& profile) {
    BrivelConnection::ReadSettings(profile);
    profile.GetString(name.Text(), "IPAddress", ipAddress);
    profile.GetUInt(name.Text(), "Port", port);
}

bool NetBrivel::WriteSettings(ProfileFile& profile) {
    return BrivelConnection::WriteSettings(profile) && Store(profile, "IPAddress", ipAddress.Text()) &&
           Store(profile, "Port", int32_t(port));
}
