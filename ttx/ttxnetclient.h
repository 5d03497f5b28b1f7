// The command client of a generator reached over TCP/IP: each operation goes
// out as one TTX/Net command object through the object transport, and the
// reply objects that come back become the notifications of TTXCommNotify.
#pragma once

#include "ttx/ttxcommclient.h"

class NetClientNotify;
class TTXNetClientPrivate;

class TTXNetClient final : public TTXCommClient {
 public:
  explicit TTXNetClient(TTXCommNotify& notify);
  // Also deletes the socket client attached to the transport as owned.
  ~TTXNetClient() override;

  // What the owner attaches a StreamSocketClient to (owns flag set) before
  // connecting it; the client becomes ready once the connection is up.
  NetClientNotify* GetNetClientNotify();

  // A command returns 1 while the client is not ready (connecting, or
  // awaiting the reply to the previous command): one command at a time, and
  // each reply completes the command it answers.
  TTXCommErrorCode Logon(const char* user, const char* password) override;
  TTXCommErrorCode Logoff() override;
  TTXCommErrorCode WritePage(TTXTransmitPage& page, int32_t pageNumber, int16_t subpage,
                             int16_t options) override;
  // 2, with a log line and nothing sent, when the set holds no page.
  TTXCommErrorCode WritePageSet(MultiTTXTransmitPage& pages, int32_t pageNumber,
                                int16_t options) override;
  TTXCommErrorCode ReadPage(int32_t pageNumber, int16_t subpage) override;
  TTXCommErrorCode ReadPageSet(int32_t pageNumber) override;
  TTXCommErrorCode DeletePage(int32_t pageNumber, int16_t subpage, bool option) override;
  TTXCommErrorCode DeletePageSet(int32_t pageNumber) override;
  TTXCommErrorCode IncludePageSet(int32_t pageNumber) override;
  TTXCommErrorCode ExcludePageSet(int32_t pageNumber) override;
  TTXCommErrorCode BeginTransaction() override;
  TTXCommErrorCode CancelTransaction() override;
  TTXCommErrorCode CommitTransaction() override;
  TTXCommErrorCode Generic(const char* command) override;
  // Closes the connection; no notification follows.
  void Abort() override;
  int16_t IsReady() override;
  void Poll() override;

  // The private part, for tests that hand it objects directly.
  TTXNetClientPrivate& Private() { return *d_; }

 private:
  TTXNetClientPrivate* d_;
};
