// TTX/Net client: commands go out through the object transport with a log
// line each; replies come back from inside Poll as notifications.
#include "ttx/ttxnetclient.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "ttx/ttxnetclientprivate.h"

namespace {

std::string Hex(int32_t pageNumber) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", static_cast<uint32_t>(pageNumber));
  return buf;
}

std::string Dec(int16_t value) { return std::to_string(static_cast<uint16_t>(value)); }

std::string PageSub(int32_t pageNumber, int16_t subpage) {
  return Hex(pageNumber) + "." + Dec(subpage);
}

// A log line put together from its pieces: on the stack when it is short, as
// nearly every line is, and on the heap only when a long text makes it long.
class LogLine {
 public:
  LogLine(std::initializer_list<std::string_view> pieces) {
    size_t n = 0;
    for (std::string_view p : pieces) n += p.size();
    if (n >= sizeof small_) {
      large_.resize(n);
      text_ = large_.data();
    }
    char* out = text_;
    for (std::string_view p : pieces) {
      if (p.empty()) continue;  // an absent piece has no bytes to copy from
      std::memcpy(out, p.data(), p.size());
      out += p.size();
    }
    *out = '\0';
  }
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;
  const char* Text() const { return text_; }

 private:
  char small_[256];
  std::string large_;
  char* text_ = small_;
};

// A command that cannot be written (a text longer than an octets element,
// or memory ran out) is refused with the transport's invalid-object code.
constexpr TTXCommErrorCode kUnwritable = TTXCommNetBase + kIONetInvalidObject;

}  // namespace

// ---- Private part

TTXNetClientPrivate::TTXNetClientPrivate(TTXCommClient::TTXCommNotify& notify)
    : notify_(&notify), transport_(*this) {}

bool TTXNetClientPrivate::IsReady() const { return state_ == kReady && transport_.IsIdle(); }

TTXCommErrorCode TTXNetClientPrivate::Send(IO_OutputObject& command, int16_t pending,
                                           std::string_view head, std::string_view arg,
                                           std::string_view tail) {
  const LogLine line{head, arg, tail, " sent"};
  int16_t before = pending_;
  pending_ = pending;
  state_ = kAwaiting;
  if (!transport_.Send(command)) {
    pending_ = before;
    state_ = kReady;
    return kUnwritable;
  }
  notify_->OnMessage(TTXMsgSent, line.Text());
  return TTXCommOk;
}

void TTXNetClientPrivate::Connected() {
  // Logged first: the client is not ready yet while the line is shown.
  notify_->OnMessage(TTXMsgProgress, "Connection established");
  state_ = kReady;
}

void TTXNetClientPrivate::ObjectReceived(IO_InputObject* object) {
  std::unique_ptr<IO_InputObject> hold(object);  // deleted once dispatched
  if (state_ != kAwaiting) {
    notify_->OnMessage(TTXMsgReply, "Got reply, expecting none !");
    return;
  }
  state_ = kReady;
  // The two reply classes are final: comparing the exact type is all a cast
  // would do, without walking the class hierarchy on every reply.
  const std::type_info& type = object ? typeid(*object) : typeid(void);
  if (type == typeid(TTXReply)) {
    auto* reply = static_cast<TTXReply*>(object);
    notify_->OnMessage(TTXMsgReply, TTXNetReplyText(reply->code));
    if (reply->code == kTTXNetReplyOk)
      notify_->OnDone();
    else if (reply->code == kTTXNetReplyNotLoggedOn)
      notify_->OnError(TTXCommNotLoggedOn);
    else
      notify_->OnError(pending_);
  } else if (type == typeid(TTXGenericReply)) {
    auto* generic = static_cast<TTXGenericReply*>(object);
    const LogLine line{"Generic( ", generic->text.Text(), " )"};
    notify_->OnMessage(TTXMsgReply, line.Text());
    notify_->OnReply(generic->text.Text());
  } else if (auto* pages = dynamic_cast<MultiTTXTransmitPage*>(object)) {
    state_ = kAwaiting;  // the generator's reply code follows
    notify_->OnMessage(TTXMsgReply, "Page set received");
    notify_->OnPage(*pages);
  } else {
    notify_->OnMessage(TTXMsgReply, "Unexpected protocol object ?");
    notify_->OnError(TTXCommNetBase + kIONetUnexpected);
  }
}

void TTXNetClientPrivate::Error(uint16_t code) {
  // A close with a command still awaiting its reply has cut that reply off:
  // only a close between commands is a clean one.
  if (code == kIONetClosed && state_ == kAwaiting) code = kIONetTerminated;
  state_ = kNotConnected;
  notify_->OnConnectionLost(code == 0 ? 0 : static_cast<int16_t>(TTXCommNetBase + code));
}

// ---- Client

TTXNetClient::TTXNetClient(TTXCommNotify& notify)
    : TTXCommClient(notify), d_(new TTXNetClientPrivate(notify)) {}

TTXNetClient::~TTXNetClient() { delete d_; }

NetClientNotify* TTXNetClient::GetNetClientNotify() { return d_->transport_.GetNetClientNotify(); }

TTXCommErrorCode TTXNetClient::Logon(const char* user, const char* password) {
  if (!d_->IsReady()) return TTXCommBusy;
  if (!d_->logon_.Fill(user, password)) return kUnwritable;
  // The password is never logged.
  return d_->Send(d_->logon_, TTXCommLogonFailed, "Logon( ", user ? user : "", " )");
}

TTXCommErrorCode TTXNetClient::Logoff() {
  if (!d_->IsReady()) return TTXCommBusy;
  return d_->Send(d_->logoff_, TTXCommLogoffFailed, "Logoff");
}

TTXCommErrorCode TTXNetClient::WritePage(TTXTransmitPage& page, int32_t pageNumber,
                                         int16_t subpage, int16_t options) {
  if (!d_->IsReady()) return TTXCommBusy;
  d_->writePage_.Fill(page, static_cast<uint32_t>(pageNumber), static_cast<uint16_t>(subpage),
                      static_cast<uint16_t>(options));
  return d_->Send(d_->writePage_, TTXCommWriteFailed, "Write page " + PageSub(pageNumber, subpage));
}

TTXCommErrorCode TTXNetClient::WritePageSet(MultiTTXTransmitPage& pages, int32_t pageNumber,
                                            int16_t options) {
  if (pages.Count() == 0) {
    notify_->OnMessage(TTXMsgReply, "Empty page set ?");
    return TTXCommNoPage;
  }
  if (!d_->IsReady()) return TTXCommBusy;
  d_->writeMultiPage_.Fill(pages, static_cast<uint32_t>(pageNumber), static_cast<uint16_t>(options));
  return d_->Send(d_->writeMultiPage_, TTXCommWriteFailed,
                  "Write page set " + Hex(pageNumber) + ", " + std::to_string(pages.Count()) +
                      " pages");
}

TTXCommErrorCode TTXNetClient::ReadPage(int32_t pageNumber, int16_t subpage) {
  if (!d_->IsReady()) return TTXCommBusy;
  d_->readPage_.Fill(static_cast<uint32_t>(pageNumber), static_cast<uint16_t>(subpage));
  return d_->Send(d_->readPage_, TTXCommReadFailed, "Read page " + PageSub(pageNumber, subpage));
}

TTXCommErrorCode TTXNetClient::ReadPageSet(int32_t pageNumber) {
  if (!d_->IsReady()) return TTXCommBusy;
  d_->readMultiPage_.Fill(static_cast<uint32_t>(pageNumber));
  return d_->Send(d_->readMultiPage_, TTXCommReadFailed, "Read page set " + Hex(pageNumber));
}

TTXCommErrorCode TTXNetClient::DeletePage(int32_t pageNumber, int16_t subpage, bool option) {
  if (!d_->IsReady()) return TTXCommBusy;
  d_->deletePage_.Fill(static_cast<uint32_t>(pageNumber), static_cast<uint16_t>(subpage), option);
  return d_->Send(d_->deletePage_, TTXCommDeleteFailed, "Delete page " + PageSub(pageNumber, subpage));
}

TTXCommErrorCode TTXNetClient::DeletePageSet(int32_t pageNumber) {
  if (!d_->IsReady()) return TTXCommBusy;
  d_->deleteMultiPage_.Fill(static_cast<uint32_t>(pageNumber));
  return d_->Send(d_->deleteMultiPage_, TTXCommDeleteFailed, "Delete page set " + Hex(pageNumber));
}

TTXCommErrorCode TTXNetClient::IncludePageSet(int32_t pageNumber) {
  if (!d_->IsReady()) return TTXCommBusy;
  d_->includeMultiPage_.Fill(static_cast<uint32_t>(pageNumber));
  return d_->Send(d_->includeMultiPage_, TTXCommIncludeFailed, "Include page set " + Hex(pageNumber));
}

TTXCommErrorCode TTXNetClient::ExcludePageSet(int32_t pageNumber) {
  if (!d_->IsReady()) return TTXCommBusy;
  d_->excludeMultiPage_.Fill(static_cast<uint32_t>(pageNumber));
  return d_->Send(d_->excludeMultiPage_, TTXCommExcludeFailed, "Exclude page set " + Hex(pageNumber));
}

TTXCommErrorCode TTXNetClient::BeginTransaction() {
  if (!d_->IsReady()) return TTXCommBusy;
  return d_->Send(d_->beginTransaction_, TTXCommOk, "Begin transaction");
}

TTXCommErrorCode TTXNetClient::CancelTransaction() {
  if (!d_->IsReady()) return TTXCommBusy;
  return d_->Send(d_->cancelTransaction_, TTXCommOk, "Cancel transaction");
}

TTXCommErrorCode TTXNetClient::CommitTransaction() {
  if (!d_->IsReady()) return TTXCommBusy;
  return d_->Send(d_->commitTransaction_, TTXCommOk, "Commit transaction");
}

TTXCommErrorCode TTXNetClient::Generic(const char* command) {
  if (!d_->IsReady()) return TTXCommBusy;
  if (!d_->generic_.Fill(command)) return kUnwritable;
  return d_->Send(d_->generic_, TTXCommOk, "Generic( ", command ? command : "", " )");
}

void TTXNetClient::Abort() {
  d_->state_ = TTXNetClientPrivate::kNotConnected;
  d_->transport_.Disconnect();
}

int16_t TTXNetClient::IsReady() { return d_->IsReady() ? 1 : 0; }

// The transport refuses to be entered again from inside its notifications, so
// a poll made from inside one of this client's notifications does nothing.
void TTXNetClient::Poll() { d_->transport_.Poll(); }
