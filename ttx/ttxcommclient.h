// The one command interface through which the application drives a teletext
// generator, whatever the link; results travel back up through TTXCommNotify.
#pragma once

#include <cstdint>

class TTXTransmitPage;
class MultiTTXTransmitPage;

// One code space for every refusal, failure, warning and loss reported by a
// command client (see TTXCommErrorText for the ranges).
typedef int16_t TTXCommErrorCode;

constexpr TTXCommErrorCode TTXCommOk = 0;
constexpr TTXCommErrorCode TTXCommBusy = 1;
constexpr TTXCommErrorCode TTXCommNoPage = 2;
constexpr TTXCommErrorCode TTXCommNotSupported = 3;
constexpr TTXCommErrorCode TTXCommLogonFailed = 4;
constexpr TTXCommErrorCode TTXCommLogoffFailed = 5;
constexpr TTXCommErrorCode TTXCommNotLoggedOn = 6;
constexpr TTXCommErrorCode TTXCommWriteFailed = 7;
constexpr TTXCommErrorCode TTXCommReadFailed = 8;
constexpr TTXCommErrorCode TTXCommIncludeFailed = 9;
constexpr TTXCommErrorCode TTXCommExcludeFailed = 10;
constexpr TTXCommErrorCode TTXCommDeleteFailed = 11;
constexpr TTXCommErrorCode TTXCommTimeout = 12;
constexpr TTXCommErrorCode TTXCommNoPort = 1000;
constexpr TTXCommErrorCode TTXCommTooManyNaks = 1001;
constexpr TTXCommErrorCode TTXCommSyncError = 1002;
constexpr TTXCommErrorCode TTXCommNetBase = 3000;  // 3000 + an IO/Net code
constexpr TTXCommErrorCode TTXCommNetLast = 3299;

// Kinds of the log lines passed to TTXCommNotify::OnMessage (one bit each).
enum : int16_t {
  TTXMsgSent = 1,
  TTXMsgReply = 2,
  TTXMsgProgress = 4,
  TTXMsgComm = 8,
  TTXMsgWarning = 16,
};

// The fixed English text of any code; never null, never fails.
const char* TTXCommErrorText(int16_t code);

// Marker base of the command-client layer's interfaces.
class TTXCommGroup {};

class TTXCommClient : public TTXCommGroup {
 public:
  // Implemented by the user of a client. Every notification but the command's
  // own "sent" log line comes from inside Poll. Texts and page sets are valid
  // during the call only. A handler may start the next command (the client is
  // ready again when OnDone, OnError and OnReply run) but must not delete the
  // client.
  class TTXCommNotify {
   public:
    virtual ~TTXCommNotify() = default;
    // Pages of a read; copy what must outlive the call.
    virtual void OnPage(MultiTTXTransmitPage& pages) {}
    // The outstanding command succeeded.
    virtual void OnDone() = 0;
    // Answer text of a Generic command; for TTX/Net this alone completes it.
    virtual void OnReply(const char* text) {}
    // One log line of the given kind.
    virtual void OnMessage(int16_t kind, const char* text) {}
    // The outstanding command failed with a TTXCommErrorCode.
    virtual void OnError(int16_t code) = 0;
    // A transfer error was repaired; the command goes on.
    virtual void OnWarning(int16_t code) {}
    // The connection is gone: 0, or 3000 + the transport's code.
    virtual void OnConnectionLost(int16_t code) {}
  };

  explicit TTXCommClient(TTXCommNotify& notify) : notify_(&notify) {}
  virtual ~TTXCommClient() = default;
  TTXCommClient(const TTXCommClient&) = delete;
  TTXCommClient& operator=(const TTXCommClient&) = delete;

  // Commands return 0 when sent (the outcome follows through the notify),
  // otherwise the reason nothing was sent; then nothing follows.
  virtual TTXCommErrorCode Logon(const char* user, const char* password) = 0;
  virtual TTXCommErrorCode Logoff() = 0;
  virtual TTXCommErrorCode WritePage(TTXTransmitPage& page, int32_t pageNumber, int16_t subpage,
                                     int16_t options) = 0;
  virtual TTXCommErrorCode WritePageSet(MultiTTXTransmitPage& pages, int32_t pageNumber,
                                        int16_t options) = 0;
  virtual TTXCommErrorCode ReadPage(int32_t pageNumber, int16_t subpage) = 0;
  virtual TTXCommErrorCode ReadPageSet(int32_t pageNumber) = 0;
  virtual TTXCommErrorCode DeletePage(int32_t pageNumber, int16_t subpage, bool option) = 0;
  virtual TTXCommErrorCode DeletePageSet(int32_t pageNumber) = 0;
  virtual TTXCommErrorCode IncludePageSet(int32_t pageNumber) = 0;
  virtual TTXCommErrorCode ExcludePageSet(int32_t pageNumber) = 0;
  virtual TTXCommErrorCode BeginTransaction() = 0;
  virtual TTXCommErrorCode CancelTransaction() = 0;
  virtual TTXCommErrorCode CommitTransaction() = 0;
  virtual TTXCommErrorCode Generic(const char* command) = 0;
  // Drops the command in progress.
  virtual void Abort() = 0;
  // 1 when connected and no command is outstanding.
  virtual int16_t IsReady() = 0;
  // Receives, sends what is queued and delivers every notification.
  virtual void Poll() = 0;

 protected:
  TTXCommNotify* notify_;  // not owned; outlives the client
};
