// Serial client: command lines out through the packet layer, answers and
// pages back from inside Poll as the notifications of TTXCommNotify.
#include "ttx/zorvatclient.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "objio/serial.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/ttxcoding.h"
#include "ttx/ttxtransmitpage.h"

ZorvatClient::ZorvatClient(TTXCommNotify& notify) : TTXCommClient(notify), protocol_(*this) {}

ZorvatClient::~ZorvatClient() = default;

void ZorvatClient::AttachPort(Serial& port) {
  port_ = &port;
  protocol_.Attach(port);
  lossReported_ = false;
}

void ZorvatClient::LineGone() {
  protocol_.LineGone();
  ReportLoss();
}

void ZorvatClient::ReportLoss() {
  if (lossReported_ || !protocol_.PortLost()) return;
  lossReported_ = true;
  End();
  notify_->OnConnectionLost(TTXCommNoPort);
}

void ZorvatClient::StepFailed(TTXCommErrorCode r) {
  if (!protocol_.PortLost()) notify_->OnError(r);
}

// ---- Commands

TTXCommErrorCode ZorvatClient::SendLine(ZorvatOperation op, const char* line, const char* log,
                                        bool receive) {
  TTXCommErrorCode r = protocol_.SendCommand(line);
  if (r == TTXCommOk && receive && (r = protocol_.StartReceive()) != TTXCommOk) protocol_.Reset();
  // Refused with the loss still to be told, the caller would have to tell it:
  // the command is taken instead, and the loss report ends it.
  if (r != TTXCommOk && !LossPending()) return r;
  operation_ = op;
  busy_ = true;
  ++command_;
  replyTimer_.Set(kReplyTimeout);
  if (r == TTXCommOk) notify_->OnMessage(TTXMsgSent, log ? log : line ? line : "");
  return TTXCommOk;
}

TTXCommErrorCode ZorvatClient::SendFormatted(ZorvatOperation op, TTXCommErrorCode formatted,
                                             const VTEXT& line) {
  return formatted != TTXCommOk ? formatted : SendLine(op, line.Text());
}

void ZorvatClient::End() {
  busy_ = false;
  pages_.Clear();
}

TTXCommErrorCode ZorvatClient::Logon(const char* user, const char* password) {
  if (busy_) return TTXCommBusy;
  VTEXT line;
  TTXCommErrorCode r = FormatLogon(line, user, password);
  if (r != TTXCommOk) return r;
  // The password is never logged.
  std::string log = std::string("LOGON ") + (user ? user : "");
  return SendLine(kZorvatLogon, line.Text(), log.c_str());
}

TTXCommErrorCode ZorvatClient::Logoff() {
  if (busy_) return TTXCommBusy;
  VTEXT line;
  return SendFormatted(kZorvatLogoff, FormatLogoff(line), line);
}

TTXCommErrorCode ZorvatClient::WritePage(TTXTransmitPage& page, int32_t pageNumber, int16_t subpage,
                                         int16_t options) {
  if (busy_) return TTXCommBusy;
  writeOptions_ = options;
  pageNumber_ = pageNumber;
  counter_ = static_cast<uint16_t>(subpage);
  pages_.Clear();
  pages_.Add(page);
  operation_ = kZorvatWritePage;
  return WriteStep();
}

TTXCommErrorCode ZorvatClient::WritePageSet(MultiTTXTransmitPage& pages, int32_t pageNumber,
                                            int16_t options) {
  if (pages.Count() == 0) return TTXCommNoPage;
  if (busy_) return TTXCommBusy;
  writeOptions_ = options;
  pageNumber_ = pageNumber;
  counter_ = 0;
  pages_ = pages;
  operation_ = kZorvatWritePageSet;
  return WriteStep();
}

TTXCommErrorCode ZorvatClient::WriteStep() {
  VTEXT line;
  TTXCommErrorCode r = FormatWrite(line, pageNumber_, counter_, operation_ == kZorvatWritePageSet,
                                   writeOptions_);
  pageSent_ = false;
  if (r == TTXCommOk) r = SendLine(operation_, line.Text());
  if (r != TTXCommOk) End();
  return r;
}

TTXCommErrorCode ZorvatClient::ReadPage(int32_t pageNumber, int16_t subpage) {
  if (busy_) return TTXCommBusy;
  pageNumber_ = pageNumber;
  counter_ = static_cast<uint16_t>(subpage + 1);
  operation_ = kZorvatReadPage;
  pages_.Clear();
  return ReadStep();
}

TTXCommErrorCode ZorvatClient::ReadPageSet(int32_t pageNumber) {
  if (busy_) return TTXCommBusy;
  pageNumber_ = pageNumber;
  counter_ = 0;
  operation_ = kZorvatReadPageSet;
  pages_.Clear();
  return ReadStep();
}

TTXCommErrorCode ZorvatClient::ReadStep() {
  VTEXT line;
  TTXCommErrorCode r = FormatRead(line, pageNumber_, counter_);
  pagesBefore_ = pages_.Count();
  if (r == TTXCommOk) r = SendLine(operation_, line.Text(), nullptr, true);
  if (r != TTXCommOk) End();
  return r;
}

TTXCommErrorCode ZorvatClient::DeletePage(int32_t pageNumber, int16_t subpage, bool option) {
  if (busy_) return TTXCommBusy;
  // Read and write of subpage s name s + 1 in their lines; so does a delete.
  uint16_t number = static_cast<uint16_t>(subpage + 1);
  if (number == 0) return TTXCommNoPage;  // the line would name the whole set
  VTEXT line;
  return SendFormatted(kZorvatDelete, FormatDeletePage(line, pageNumber, number, option), line);
}

TTXCommErrorCode ZorvatClient::DeletePageSet(int32_t pageNumber) {
  if (busy_) return TTXCommBusy;
  VTEXT line;
  return SendFormatted(kZorvatDelete, FormatDeletePageSet(line, pageNumber), line);
}

TTXCommErrorCode ZorvatClient::IncludePageSet(int32_t pageNumber) {
  if (busy_) return TTXCommBusy;
  VTEXT line;
  return SendFormatted(kZorvatInclude, FormatInclude(line, pageNumber), line);
}

TTXCommErrorCode ZorvatClient::ExcludePageSet(int32_t pageNumber) {
  if (busy_) return TTXCommBusy;
  VTEXT line;
  return SendFormatted(kZorvatExclude, FormatExclude(line, pageNumber), line);
}

TTXCommErrorCode ZorvatClient::BeginTransaction() { return TTXCommNotSupported; }
TTXCommErrorCode ZorvatClient::CancelTransaction() { return TTXCommNotSupported; }
TTXCommErrorCode ZorvatClient::CommitTransaction() { return TTXCommNotSupported; }

TTXCommErrorCode ZorvatClient::Generic(const char* command) {
  if (busy_) return TTXCommBusy;
  return SendLine(kZorvatGeneric, command);
}

void ZorvatClient::Abort() {
  if (!busy_) return;
  protocol_.Reset();
  End();
}

int16_t ZorvatClient::IsReady() { return busy_ || protocol_.PortLost() ? 0 : 1; }

bool ZorvatClient::InputWaiting() { return port_ && port_->InputCount() > 0; }

void ZorvatClient::Poll() {
  if (polling_) {
    // A loop run by a notification polls again: nothing is delivered now,
    // but the layer learns that time has passed under it.
    protocol_.Interrupted();
    return;
  }
  polling_ = true;
  protocol_.Poll();
  if (protocol_.PortLost()) {
    // Lost now, by an earlier command call, or from a notification's send.
    ReportLoss();
    polling_ = false;
    return;
  }
  // Every byte from the generator shows it is still there, also one that
  // waits because a notification held this poll up.
  if (busy_ && protocol_.BytesTaken() > 0) {
    replyTimer_.Set(kReplyTimeout);
  } else if (busy_ && replyTimer_.Expired()) {
    if (InputWaiting()) {
      replyTimer_.Set(kReplyTimeout);
    } else {
      protocol_.Reset();
      End();
      notify_->OnError(TTXCommTimeout);
    }
  }
  polling_ = false;
}

// ---- Packet layer notifications

void ZorvatClient::ReadyForNext() {
  // Also follows the ACK of a page's last row: each page goes out once per line.
  if (!busy_ || (operation_ != kZorvatWritePage && operation_ != kZorvatWritePageSet) ||
      pages_.Count() == 0 || pageSent_)
    return;
  TTXPacketPage& page = *pages_.Page(0);
  BuildRow0(page);
  pageSent_ = true;
  TTXCommErrorCode r = protocol_.SendPage(page);
  if (r != TTXCommOk) {
    End();
    StepFailed(r);
  }
}

void ZorvatClient::PageReceived(TTXPacketPage& page) {
  if (!busy_ || (operation_ != kZorvatReadPage && operation_ != kZorvatReadPageSet)) {
    char line[64];
    std::snprintf(line, sizeof line, "Unexpected page received: %x.%x", page.PageNumber(),
                  TTXPageHeader::GetSubcode(page.Header()));
    notify_->OnMessage(TTXMsgWarning, line);
    return;
  }
  protocol_.SendAck();
  TTXPacketPage copy(page);
  bool bad = ParseRow0(copy) != 0;
  copy.SetPageNumber(static_cast<uint16_t>(pageNumber_ & 0xFFF));
  pages_.Add(copy);
  if (bad) notify_->OnWarning(2000);
}

void ZorvatClient::DeliverSet() {
  if (pages_.Count() == 0) {
    End();
    notify_->OnError(TTXCommNoPage);
    return;
  }
  pages_.RenumberSubpages();
  MultiTTXTransmitPage set(pages_, -1, -1, -1, -1);
  End();
  notify_->OnPage(set);
}

void ZorvatClient::TextReceived(const char* text) {
  protocol_.SendAck();
  uint32_t command = command_;
  notify_->OnMessage(TTXMsgReply, text);
  // Nothing more unless this answers the command still in progress (the log
  // line's receiver may have aborted it, or started another).
  if (!busy_ || command != command_) return;

  TTXCommErrorCode code = TTXCommOk;
  switch (operation_) {
    case kZorvatGeneric:
      End();
      notify_->OnReply(text);
      return;
    case kZorvatLogon: code = LogonResult(text); break;
    case kZorvatLogoff: code = LogoffResult(text); break;
    case kZorvatInclude: code = IncludeResult(text); break;
    case kZorvatExclude: code = ExcludeResult(text); break;
    case kZorvatDelete: code = DeleteResult(text); break;

    case kZorvatWritePage:
    case kZorvatWritePageSet: {
      code = WriteResult(text);
      if (code != TTXCommOk) break;
      char line[64];
      std::snprintf(line, sizeof line, "Page %x.%x written", static_cast<uint32_t>(pageNumber_),
                    counter_);
      if (pages_.Count() <= 1 || operation_ == kZorvatWritePage) {
        End();
        notify_->OnMessage(TTXMsgProgress, line);
        notify_->OnDone();
        return;
      }
      pages_.Remove(0);
      ++counter_;
      notify_->OnMessage(TTXMsgProgress, line);
      if (!busy_ || command != command_) return;
      TTXCommErrorCode r = WriteStep();
      if (r != TTXCommOk) StepFailed(r);
      return;
    }

    case kZorvatReadPage: {
      code = ReadResult(text);
      if (code != TTXCommOk) break;
      if (pages_.Count() != 1) {
        End();
        notify_->OnError(TTXCommNoPage);
        return;
      }
      TTXPacketPage& page = *pages_.Page(0);
      TTXPageHeader::SetSubcode(page.EditHeader(), static_cast<uint16_t>(counter_ + 1));
      MultiTTXTransmitPage set(pages_, -1, -1, -1, -1);
      End();
      notify_->OnPage(set);
      return;
    }

    case kZorvatReadPageSet: {
      code = ReadResult(text);
      if (code == TTXCommOk && pages_.Count() > pagesBefore_) {
        ++counter_;
        TTXCommErrorCode r = ReadStep();
        if (r != TTXCommOk) StepFailed(r);
        return;
      }
      // A success that brought no page ends the set as the end-of-set reply does.
      if (code == TTXCommOk || (pages_.Count() > 0 && IsEndOfPageSet(text))) {
        DeliverSet();
        return;
      }
      break;
    }

    default:
      End();
      return;
  }
  End();
  if (code == TTXCommOk)
    notify_->OnDone();
  else
    notify_->OnError(code);
}

void ZorvatClient::Failed(int16_t code) {
  if (!busy_) {
    // No command to end: a stray packet after an abort or a time-out.
    notify_->OnMessage(TTXMsgWarning, TTXCommErrorText(code));
    return;
  }
  End();
  notify_->OnError(code);
}

void ZorvatClient::Warning(int16_t code) { notify_->OnWarning(code); }

void ZorvatClient::RowProgress(bool received, int16_t row) {
  // One line per row of every page: built in place, without the heap.
  char line[32] = "Row ";
  char* end = std::to_chars(line + 4, line + 12, row).ptr;
  std::strcpy(end, received ? " received" : " transmitted");
  notify_->OnMessage(TTXMsgProgress, line);
}
