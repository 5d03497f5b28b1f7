// TTX/Net command and reply objects: commands answer the encoder from the
// client's arguments; reply collectors build the objects the client reads.
#include "ttx/ttxnetmsg.h"

#include <cstring>

namespace {

// Appends the specs in the order given, so the order inside each layout macro below is the order
// of the parts it describes.
IO_Layout Build(std::initializer_list<IO_PartSpec> specs) {
  IO_Layout l;
  for (const auto& s : specs) l.Append(s);
  return l;
}

using K = IO_PartKind;

// An octets element carries at most 65535 bytes.
bool ToOctets(const char* text, IO_Octets& out) {
  // A null text gives an empty element. On refusal out is left untouched; on success out points at
  // the caller's text itself, so that text must outlive the encoding. For example, a 70000-byte
  // text returns false, while a 65535-byte text passes with length 65535.
  size_t n = text ? std::strlen(text) : 0;
  if (n > 0xFFFF) return false;
  out.data = text;
  out.length = static_cast<uint16_t>(n);
  return true;
}

}  // namespace

const char* TTXNetReplyText(int16_t code) {
  switch (code) {
    case 0: return "TTX/Net: Command successfully executed";
    case 1: return "TTX/Net: Unauthorised access";
    case 2: return "TTX/Net: Out of memory";
    case 3: return "TTX/Net: Unknown command";
    case 4: return "TTX/Net: Invalid parameter";
    case 5: return "TTX/Net: Not logged on";
    case 6: return "TTX/Net: Not a valid page number";
    case 7: return "TTX/Net: Not a valid subpage number";
    case 8: return "TTX/Net: User name expected";
    case 9: return "TTX/Net: Password expected";
    case 10: return "TTX/Net: Page doesn't exist";
    case 11: return "TTX/Net: Empty transaction executed";
    case 12: return "TTX/Net: Command not supported";
    case 13: return "TTX/Net: Transaction has been cancelled";
    case 15: return "TTX/Net: Queue for interrupted pages is full";
    case 99: return "TTX/Net: Internal error";
    // Codes not listed, such as 14 or 16, share this text, so the result is never null.
    default: return "TTX/Net: Unknown/New reply from server";
  }
}

// Each layout is a function-local static, built once on the first call and reused by every later
// call.
#define TTXNET_LAYOUT(name, ...)                             \
  const IO_Layout& name() {                                  \
    static const IO_Layout layout = Build({__VA_ARGS__});    \
    return layout;                                           \
  }

// Tag 1 carries the user and tag 2 the password, matching the logon object's GetOctets.
TTXNET_LAYOUT(TTXNetLogonLayout, {K::Octets, 1}, {K::Octets, 2})
TTXNET_LAYOUT(TTXNetWritePageLayout, {K::SubObject, 1}, {K::ULong, 2}, {K::UInt, 3}, {K::UInt, 4})
TTXNET_LAYOUT(TTXNetWriteMultiPageLayout, {K::SubObject, 1}, {K::ULong, 2}, {K::UInt, 3})
TTXNET_LAYOUT(TTXNetPageSubLayout, {K::ULong, 1}, {K::UInt, 2})
TTXNET_LAYOUT(TTXNetPageNumberLayout, {K::ULong, 1})
TTXNET_LAYOUT(TTXNetDeletePageLayout, {K::ULong, 1}, {K::UInt, 2}, {K::Int, 3})
TTXNET_LAYOUT(TTXNetGenericLayout, {K::Octets, 1})
TTXNET_LAYOUT(TTXNetReplyLayout, {K::Long, 1})
TTXNET_LAYOUT(TTXNetGenericReplyLayout, {K::Octets, 1})

#undef TTXNET_LAYOUT

// ---- Commands

namespace IO_TTXLogonCmd_NS_ {
// The object is its own single part and answers the encoder through the Get overrides declared in
// the header.
OObj::OObj() : IO_OutputObject(kTTXNetLogon), IO_OutputPart(&TTXNetLogonLayout()) { AddPart(this); }

bool OObj::Fill(const char* user, const char* password) {
  IO_Octets u, p;
  // Both texts are checked before either is stored, so a refused call keeps the previous user and
  // password.
  if (!ToOctets(user, u) || !ToOctets(password, p)) return false;
  user_ = u;
  password_ = p;
  return true;
}

// Any tag other than 1 reads as the password.
IO_Octets OObj::GetOctets(const IO_PartId& id) { return id.tag == 1 ? user_ : password_; }
}  // namespace IO_TTXLogonCmd_NS_

namespace IO_TTXWritePageCmd_NS_ {
OObj::OObj() : IO_OutputObject(kTTXNetWritePage), IO_OutputPart(&TTXNetWritePageLayout()) {
  AddPart(this);
}

void OObj::Fill(const TTXTransmitPage& page, uint32_t pageNumber, uint16_t subpage,
                uint16_t options) {
  // Only a reference to the caller's page is kept, so the page must stay alive until this command
  // is encoded.
  page_.Point(&page);
  pageNumber_ = pageNumber;
  subpage_ = subpage;
  options_ = options;
}
}  // namespace IO_TTXWritePageCmd_NS_

namespace IO_TTXWriteMultiPageCmd_NS_ {
OObj::OObj()
    : IO_OutputObject(kTTXNetWriteMultiPage), IO_OutputPart(&TTXNetWriteMultiPageLayout()) {
  AddPart(this);
}

void OObj::Fill(const MultiTTXTransmitPage& set, uint32_t pageNumber, uint16_t options) {
  set_.Point(&set);
  pageNumber_ = pageNumber;
  options_ = options;
}
}  // namespace IO_TTXWriteMultiPageCmd_NS_

namespace IO_TTXReadPageCmd_NS_ {
// Read page uses the page and subpage layout: tag 1 is the page number and tag 2 the subpage.
OObj::OObj() : IO_OutputObject(kTTXNetReadPage), IO_OutputPart(&TTXNetPageSubLayout()) {
  AddPart(this);
}
}  // namespace IO_TTXReadPageCmd_NS_

namespace IO_TTXDeletePageCmd_NS_ {
OObj::OObj() : IO_OutputObject(kTTXNetDeletePage), IO_OutputPart(&TTXNetDeletePageLayout()) {
  AddPart(this);
}
}  // namespace IO_TTXDeletePageCmd_NS_

// IO_OutputObject is a virtual base, so when this runs as the base of a derived command, the type
// given here is ignored. The derived constructor's own IO_OutputObject initializer sets the type,
// which is why each derived command passes its number twice.
IO_TTXPageNumberCmd::IO_TTXPageNumberCmd(uint16_t type)
    : IO_OutputObject(type), IO_OutputPart(&TTXNetPageNumberLayout()) {
  AddPart(this);
}

namespace IO_TTXGenericCmd_NS_ {
OObj::OObj() : IO_OutputObject(kTTXNetGeneric), IO_OutputPart(&TTXNetGenericLayout()) {
  AddPart(this);
}

// A refused text leaves the text of the previous generic command in place.
bool OObj::Fill(const char* text) { return ToOctets(text, text_); }
}  // namespace IO_TTXGenericCmd_NS_

// ---- Reply collectors

namespace IO_TTXReply_NS_ {
IObjCollector::IObjCollector() : IO_ObjectCollector(kTTXNetReply), IO_PartCollector(&TTXNetReplyLayout()) {
  AddPart(this);
}

void IObjCollector::CreateObject() {
  held_ = std::make_unique<TTXReply>();
  // The flags are cleared for each object, so a fault in one reply does not carry into the next.
  haveCode_ = false;
  bad_ = false;
}

void IObjCollector::SetLong(const IO_PartId& id, int32_t v) {
  // Values that arrive while no object is held are dropped.
  if (!held_) return;
  // The code is a 16-bit field: a peer may write it signed or unsigned. Any
  // wider value is refused, so that no code can wrap to 0 (success).
  if (v < INT16_MIN || v > UINT16_MAX) {
    bad_ = true;
    return;
  }
  // Going through uint16_t keeps the low 16 bits: 65535 and -1 both become -1, and 40000 becomes
  // -25536.
  held_->code = static_cast<int16_t>(static_cast<uint16_t>(v));
  haveCode_ = true;
}

IO_InputObject* IObjCollector::TakeObject() {
  // A reply that carries no code says nothing about the command: it must
  // never pass for success.
  if (!haveCode_ || bad_) held_.reset();
  // After a refusal, release yields null, so the refused reply is handed over as null rather than
  // as an object.
  return held_.release();
}
}  // namespace IO_TTXReply_NS_

namespace IO_TTXGenericReply_NS_ {
IObjCollector::IObjCollector()
    : IO_ObjectCollector(kTTXNetGenericReply), IO_PartCollector(&TTXNetGenericReplyLayout()) {
  AddPart(this);
}

void IObjCollector::CreateObject() {
  held_ = std::make_unique<TTXGenericReply>();
  bad_ = false;
}

void IObjCollector::SetOctets(const IO_PartId& id, const char* data, uint16_t length) {
  if (!held_) return;
  // A failed assignment spoils the whole reply, not just its text.
  if (!held_->text.TryAssign(data, length)) bad_ = true;
}

IO_InputObject* IObjCollector::TakeObject() {
  if (bad_) held_.reset();
  return held_.release();
}
}  // namespace IO_TTXGenericReply_NS_

namespace IO_TTXPageReply_NS_ {
IObjCollector::IObjCollector() : IO_ObjectCollector(kTTXNetPageReply) {}

void IObjCollector::CreateObject() {
  held_ = std::make_unique<TTXPageReply>();
  // The collector is detached first, so that if making the subpage fails, no part writes into a
  // page of an earlier reply.
  Restart();
  Point(nullptr);
  std::unique_ptr<TTXPacketPage> fresh(held_->NewPage());
  if (fresh && held_->Add(*fresh)) {
    fresh.reset();  // the reply's subpage is now the body's only user
    Point(held_->TransmitPage(0));
  } else {
    // With no subpage to fill, the object is marked failed; TakeObject then deletes it and returns
    // null.
    Fail();
  }
}

IO_InputObject* IObjCollector::TakeObject() {
  // The collector lets go of the page before handing the reply over, so later parts cannot reach
  // an object it no longer owns.
  Point(nullptr);
  if (Failed()) held_.reset();
  return held_.release();
}
}  // namespace IO_TTXPageReply_NS_

namespace IO_MultiTTXPageReply_NS_ {
IObjCollector::IObjCollector() : IO_ObjectCollector(kTTXNetPageSetReply) {}

void IObjCollector::CreateObject() {
  held_ = std::make_unique<MultiTTXPageReply>();
  Restart();
  // The set itself is the target, and each subpage is added as its collector is created, in the
  // order received.
  Point(held_.get());
}

IO_InputObject* IObjCollector::TakeObject() {
  Point(nullptr);
  if (Failed()) held_.reset();
  return held_.release();
}
}  // namespace IO_MultiTTXPageReply_NS_

TTXNetReplyGenerator::TTXNetReplyGenerator() {
  // The collectors are members, so they are built before this body runs and live as long as the
  // generator.
  Register(pageReply_);
  Register(pageSetReply_);
  Register(reply_);
  Register(genericReply_);
}
