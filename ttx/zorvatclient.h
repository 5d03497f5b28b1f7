// The command client of a generator reached over a serial line: every command
// becomes one text line through the packet layer, page writes add the page's
// row packets after the line, page reads receive them before the answer line.
// The wording of lines, replies and row 0 is left to a dialect class.
#pragma once

#include <cstdint>

#include "foundation/timedelay.h"
#include "foundation/vtext.h"
#include "ttx/multittxpacketpage.h"
#include "ttx/ttxcommclient.h"
#include "ttx/zorvatprotocol.h"

class Serial;

// The command in progress.
enum ZorvatOperation : int16_t {
  kZorvatNone = 0,
  kZorvatGeneric = 1,
  kZorvatLogon = 2,
  kZorvatLogoff = 3,
  kZorvatWritePage = 4,
  kZorvatWritePageSet = 5,
  kZorvatReadPage = 6,
  kZorvatReadPageSet = 7,
  kZorvatInclude = 8,
  kZorvatExclude = 9,
  kZorvatDelete = 10,
};

class ZorvatClient : public TTXCommClient, public ZorvatProtocol::ZorvatNotify {
 public:
  // How long the client waits for the generator, restarted by every byte
  // that arrives; then the command ends with 12.
  static constexpr uint32_t kReplyTimeout = 8000;

  explicit ZorvatClient(TTXCommNotify& notify);
  ~ZorvatClient() override;

  // The port is not owned; it must stay valid while the client is in use.
  void AttachPort(Serial& port);
  // The owner has found the port's line gone (its far end hung up): as when
  // the port fails a write, the command in progress ends and the loss is
  // reported, once, by OnConnectionLost (1000). Call it where Poll is called.
  void LineGone();

  // One command at a time: each command answers 1 while another is
  // outstanding, and changes nothing then. A lost port (it failed a write, or
  // its line is gone) is told by this client alone, once, as
  // OnConnectionLost (1000), whoever meets it first, so that no caller has
  // to tell it: a command whose own write finds the port lost, or that comes
  // before the loss is told, is taken (0) and ended by that report at the
  // next Poll, as a command on a network link that has just gone is. Once
  // the loss is told every command answers 1000 at once.
  TTXCommErrorCode Logon(const char* user, const char* password) override;
  TTXCommErrorCode Logoff() override;
  TTXCommErrorCode WritePage(TTXTransmitPage& page, int32_t pageNumber, int16_t subpage,
                             int16_t options) override;
  // 2, and nothing sent, when the set holds no page.
  TTXCommErrorCode WritePageSet(MultiTTXTransmitPage& pages, int32_t pageNumber,
                                int16_t options) override;
  TTXCommErrorCode ReadPage(int32_t pageNumber, int16_t subpage) override;
  TTXCommErrorCode ReadPageSet(int32_t pageNumber) override;
  // Addresses the subpage that ReadPage and WritePage with the same number
  // address; 2 for a subpage whose line would name none (-1).
  TTXCommErrorCode DeletePage(int32_t pageNumber, int16_t subpage, bool option) override;
  TTXCommErrorCode DeletePageSet(int32_t pageNumber) override;
  TTXCommErrorCode IncludePageSet(int32_t pageNumber) override;
  TTXCommErrorCode ExcludePageSet(int32_t pageNumber) override;
  // The serial generators have no transactions: 3.
  TTXCommErrorCode BeginTransaction() override;
  TTXCommErrorCode CancelTransaction() override;
  TTXCommErrorCode CommitTransaction() override;
  TTXCommErrorCode Generic(const char* command) override;
  // Drops the command in progress without a notification.
  void Abort() override;
  // Not ready while a command is outstanding, nor once the port is lost.
  int16_t IsReady() override;
  // Entered again from inside one of its own notifications it returns at once.
  // A port lost on the way, or before it by a command, is reported at its end
  // (OnConnectionLost).
  void Poll() override;

  // ---- Dialect hooks. Results are communication codes, 0 for success.
  // Row 0 of a page about to be sent / of a page received.
  virtual void BuildRow0(TTXPacketPage& page) = 0;
  virtual int16_t ParseRow0(TTXPacketPage& page) = 0;
  // Nothing calls it.
  virtual TTXCommErrorCode IsNotLoggedOn(const char* reply) { return TTXCommOk; }
  virtual TTXCommErrorCode LogonResult(const char* reply) = 0;
  virtual TTXCommErrorCode LogoffResult(const char* reply) = 0;
  virtual TTXCommErrorCode WriteResult(const char* reply) = 0;
  virtual TTXCommErrorCode ReadResult(const char* reply) = 0;
  virtual TTXCommErrorCode IncludeResult(const char* reply) = 0;
  virtual TTXCommErrorCode ExcludeResult(const char* reply) = 0;
  virtual TTXCommErrorCode DeleteResult(const char* reply) = 0;
  virtual bool IsEndOfPageSet(const char* reply) = 0;
  virtual TTXCommErrorCode FormatLogon(VTEXT& line, const char* user, const char* password) = 0;
  virtual TTXCommErrorCode FormatLogoff(VTEXT& line) = 0;
  virtual TTXCommErrorCode FormatWrite(VTEXT& line, int32_t pageNumber, uint16_t subpage, bool set,
                                       int16_t options) = 0;
  // Nothing calls it.
  virtual TTXCommErrorCode NotSupported() = 0;
  virtual TTXCommErrorCode FormatRead(VTEXT& line, int32_t pageNumber, uint16_t subpage) = 0;
  virtual TTXCommErrorCode FormatInclude(VTEXT& line, int32_t pageNumber) = 0;
  virtual TTXCommErrorCode FormatExclude(VTEXT& line, int32_t pageNumber) = 0;
  virtual TTXCommErrorCode FormatDeletePage(VTEXT& line, int32_t pageNumber, uint16_t subpage,
                                            bool option) = 0;
  virtual TTXCommErrorCode FormatDeletePageSet(VTEXT& line, int32_t pageNumber) = 0;

  // ---- Packet layer notifications.
  void PageReceived(TTXPacketPage& page) override;
  void TextReceived(const char* text) override;
  void Failed(int16_t code) override;
  void Warning(int16_t code) override;
  void RowProgress(bool received, int16_t row) override;
  void ReadyForNext() override;

 private:
  // Sends a command line (and makes the layer await a page when receive is
  // set); on 0 the operation is in progress, then the kind-1 line (log, or
  // the line itself) goes out. A line that meets the port lost before the
  // loss is told is taken too, unlogged: the loss report ends it.
  TTXCommErrorCode SendLine(ZorvatOperation op, const char* line, const char* log = nullptr,
                            bool receive = false);
  // The line a format hook wrote, unless the hook refused it.
  TTXCommErrorCode SendFormatted(ZorvatOperation op, TTXCommErrorCode formatted, const VTEXT& line);
  TTXCommErrorCode WriteStep();
  TTXCommErrorCode ReadStep();
  // Ends the command in progress; the state is settled before the caller notifies.
  void End();
  // The pages read so far go to OnPage, renumbered as a set; or OnError (2)
  // when none came.
  void DeliverSet();
  bool InputWaiting();
  // A step of the command in progress, made from a packet layer notification,
  // failed with r: OnError, unless the port was lost, whose report ends the
  // command.
  void StepFailed(TTXCommErrorCode r);
  // The port is lost and the loss not told yet.
  bool LossPending() const { return protocol_.PortLost() && !lossReported_; }
  // Ends the command in progress and reports the lost port, once.
  void ReportLoss();

  ZorvatOperation operation_ = kZorvatNone;
  bool busy_ = false;
  ZorvatProtocol protocol_;
  Serial* port_ = nullptr;
  MultiTTXPacketPage pages_;   // still to write, or read so far
  int16_t writeOptions_ = 0;
  int32_t pageNumber_ = 0;
  uint16_t counter_ = 0;
  bool pageSent_ = false;      // the page of the current WRITE line went out
  uint16_t pagesBefore_ = 0;   // pages held when the current READ line went out
  uint32_t command_ = 0;       // counts the commands sent, to tell them apart
  TIMEDELAYM replyTimer_;
  bool polling_ = false;
  bool lossReported_ = false;
};
