// Inside of the TTX/Net client: its state machine, its transport with the
// reply generator, and the fourteen reused command objects.
#pragma once

#include <string_view>

#include "objio/io_netclient.h"
#include "ttx/ttxcommclient.h"
#include "ttx/ttxnetmsg.h"

// Marker base of the TTX/Net protocol classes.
class TTXNetProtocol {};

class TTXNetClientPrivate : public IO_NetClientNotify, public TTXCommGroup, public TTXNetProtocol {
 public:
  using IOG = TTXNetReplyGenerator;

  enum : int16_t { kNotConnected = 0, kReady = 1, kAwaiting = 2 };

  explicit TTXNetClientPrivate(TTXCommClient::TTXCommNotify& notify);

  // Connected, nothing awaited, and everything queued handed to the socket.
  bool IsReady() const;

  // Fills nothing itself: the caller has filled the object. Refuses with 1
  // unless ready; otherwise queues the object and logs the kind-1 line: the
  // three pieces of the command's text, then " sent".
  TTXCommErrorCode Send(IO_OutputObject& command, int16_t pending, std::string_view head,
                        std::string_view arg = {}, std::string_view tail = {});

  // Transport notifications.
  void Connected() override;
  void ObjectReceived(IO_InputObject* object) override;
  void Error(uint16_t code) override;

  int16_t State() const { return state_; }
  int16_t Pending() const { return pending_; }

  int16_t state_ = kNotConnected;
  TTXCommClient::TTXCommNotify* notify_;
  IO_NetClientTemplate<IOG> transport_;
  int16_t pending_ = 0;  // the code the outstanding command fails with

  IO_TTXLogonCmd_NS_::OObj logon_;
  IO_OutputObject logoff_{kTTXNetLogoff};
  IO_TTXWritePageCmd_NS_::OObj writePage_;
  IO_TTXWriteMultiPageCmd_NS_::OObj writeMultiPage_;
  IO_TTXReadPageCmd_NS_::OObj readPage_;
  IO_TTXReadMultiPageCmd_NS_::OObj readMultiPage_;
  IO_TTXDeletePageCmd_NS_::OObj deletePage_;
  IO_TTXDeleteMultiPageCmd_NS_::OObj deleteMultiPage_;
  IO_TTXIncludeMultiPageCmd_NS_::OObj includeMultiPage_;
  IO_TTXExcludeMultiPageCmd_NS_::OObj excludeMultiPage_;
  IO_OutputObject beginTransaction_{kTTXNetBeginTransaction};
  IO_OutputObject cancelTransaction_{kTTXNetCancelTransaction};
  IO_OutputObject commitTransaction_{kTTXNetCommitTransaction};
  IO_TTXGenericCmd_NS_::OObj generic_;
};
