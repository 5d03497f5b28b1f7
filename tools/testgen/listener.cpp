// Accepted sockets of the test generator's servers, attached to transports.
#include "tools/testgen/listener.h"

#include "objio/io_netclient.h"
#include "objio/streamsocketclient.h"

namespace testgen {

StreamSocketClient* AttachAccepted(IO_NetClient& transport, plat::SocketHandle fd) {
  auto* client = new StreamSocketClient(*transport.GetNetClientNotify(), 1);
  NetClientAcceptRecord record;
  record.socket = fd;
  record.peerName = "client";
  if (client->Attach(record).code == 0) return client;
  delete client;  // detaches it from the transport
  return nullptr;
}

}  // namespace testgen
