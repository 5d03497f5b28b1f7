// Page bindings of the TTX/Net messages: pages go out packet by packet from
// the page body and come in straight into the target page.
#include "ttx/ttxnetpage.h"

namespace {

// Tags of the page layout.
enum : uint16_t {
  kTagMagazine = 1,
  kTagHeader = 2,
  kTagMode = 3,
  kTagPackets = 4,
  kTagPacket = 5,
  kTagRow = 6,
  kTagData = 7,
};

constexpr uint16_t kHeaderSize = 8;

IO_Layout BuildPageLayout() {
  IO_Layout l;
  IO_AddSpec(l, IO_PartKind::UInt, kTagMagazine);
  IO_AddSpec(l, IO_PartKind::Octets, kTagHeader);
  IO_AddSpec(l, IO_PartKind::UInt, kTagMode);
  IO_AddSpec(l, IO_PartKind::Repeat, kTagPackets);
  IO_AddSpec(l, IO_PartKind::GroupBegin, kTagPacket);
  IO_AddSpec(l, IO_PartKind::UInt, kTagRow);
  IO_AddSpec(l, IO_PartKind::Octets, kTagData);
  IO_AddSpec(l, IO_PartKind::GroupEnd, kTagPacket);
  return l;
}

IO_Layout BuildTransmitLayout() {
  IO_Layout l;
  IO_AddSpec(l, IO_PartKind::ULong, 1);
  IO_AddSpec(l, IO_PartKind::ULong, 2);
  IO_AddSpec(l, IO_PartKind::UInt, 3);
  return l;
}

IO_Layout BuildPageSetLayout() {
  IO_Layout l;
  for (uint16_t t = 1; t <= 4; ++t) IO_AddSpec(l, IO_PartKind::ULong, t);
  IO_AddSpec(l, IO_PartKind::Repeat, 5);
  IO_AddSpec(l, IO_PartKind::SubObject, 6);
  return l;
}

// A collector's next object: held until taken, and the one its parts fill.
template <class Obj, class Collector>
void StartObject(Collector& c, std::unique_ptr<IO_InputObject>& held) {
  auto* obj = new Obj;
  held.reset(obj);
  c.Point(obj);
  c.Restart();
}

// Hands the finished object over and lets go of it; a failed one is deleted.
template <class Collector>
IO_InputObject* TakeHeld(Collector& c, std::unique_ptr<IO_InputObject>& held) {
  if (c.Failed()) held.reset();
  c.Point(nullptr);
  return held.release();
}

}  // namespace

// Built on first use, so that objects made during static start-up in other
// files find them complete.
const IO_Layout& TTXNetPageLayout() {
  static const IO_Layout layout = BuildPageLayout();
  return layout;
}
const IO_Layout& TTXNetTransmitLayout() {
  static const IO_Layout layout = BuildTransmitLayout();
  return layout;
}
const IO_Layout& TTXNetPageSetLayout() {
  static const IO_Layout layout = BuildPageSetLayout();
  return layout;
}

uint16_t TTXNetTransmitWord(uint16_t flag, uint16_t value) {
  return static_cast<uint16_t>((flag != 0 ? 1 : 0) | (value << 1));
}

namespace IO_TTXPacketPage_NS_ {

OObj::OObj() : IO_OutputPart(&TTXNetPageLayout()) { AddPart(this); }

void OObj::Begin() {
  if (page_) iter_.Attach(page_);
}

uint16_t OObj::GetUInt(const IO_PartId& id) {
  if (!page_) return 0;
  switch (id.tag) {
    case kTagMagazine: return page_->Magazine();
    case kTagMode: return page_->RowCodingMode();
    case kTagRow: return static_cast<uint16_t>(iter_.Row());
    default: return 0;
  }
}

IO_Octets OObj::GetOctets(const IO_PartId& id) {
  IO_Octets o;
  if (!page_) return o;
  if (id.tag == kTagHeader) {
    o.data = reinterpret_cast<const char*>(page_->Header());
    o.length = kHeaderSize;
  } else if (id.tag == kTagData && iter_.IsValid()) {
    o.data = reinterpret_cast<const char*>(iter_.Data());
    o.length = kTTXPacketSize;
  }
  return o;
}

uint16_t OObj::HasNext(const IO_PartId& id) { return page_ && iter_.IsValid() ? 1 : 0; }

void OObj::NextRepeat(const IO_PartId& id) { iter_.Next(); }

IObjCollector::IObjCollector() : IO_PartCollector(&TTXNetPageLayout()) { AddPart(this); }

void IObjCollector::CreateObject() { StartObject<IObj>(*this, held_); }

IO_InputObject* IObjCollector::TakeObject() { return TakeHeld(*this, held_); }

void IObjCollector::SetUInt(const IO_PartId& id, uint16_t v) {
  if (!target_) return;
  switch (id.tag) {
    case kTagMagazine:
      target_->SetMagazine(static_cast<uint8_t>(v));
      break;
    case kTagMode:
      target_->SetRowCodingMode(static_cast<TTXRowCodingMode>(v));
      break;
    case kTagRow:
      // The page holds rows 0-28 only; a row beyond them is a broken object.
      if (v > kTTXLastPacketRow) {
        Fail();
        row_ = -1;
      } else {
        row_ = static_cast<int16_t>(v);
      }
      break;
    default:
      break;
  }
}

void IObjCollector::SetOctets(const IO_PartId& id, const char* data, uint16_t length) {
  if (!target_) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  if (id.tag == kTagHeader) {
    if (length < kHeaderSize) {
      Fail();
      return;
    }
    target_->SetHeader(bytes);
  } else if (id.tag == kTagData) {
    if (length < kTTXPacketSize || row_ < 0) {
      Fail();
      return;
    }
    // An extension packet whose designation code does not decode is dropped
    // by the page; that alone does not spoil the object.
    target_->SetPacket(bytes, static_cast<uint16_t>(row_));
  }
}

void IObjCollector::BeginGroup(const IO_PartId& id) {
  if (id.tag == kTagPacket) row_ = -1;  // each packet brings its own row
}

}  // namespace IO_TTXPacketPage_NS_

namespace IO_TTXTransmitPage_NS_ {

OPart::OPart() : IO_OutputPart(&TTXNetTransmitLayout()) {}

uint32_t OPart::GetULong(const IO_PartId& id) {
  if (!page_) return 0;
  return static_cast<uint32_t>(id.tag == 1 ? page_->param1 : page_->param2);
}

uint16_t OPart::GetUInt(const IO_PartId& id) {
  return page_ ? TTXNetTransmitWord(page_->flag, page_->value) : 0;
}

OObj::OObj(uint16_t type) : IO_OutputObject(type) { AddPart(&fields_); }

IPart::IPart() : IO_PartCollector(&TTXNetTransmitLayout()) {}

void IPart::SetULong(const IO_PartId& id, uint32_t v) {
  if (!target_) return;
  (id.tag == 1 ? target_->param1 : target_->param2) = static_cast<int32_t>(v);
}

void IPart::SetUInt(const IO_PartId& id, uint16_t v) {
  if (!target_) return;
  target_->flag = v & 1;
  target_->value = static_cast<uint16_t>(v >> 1);
}

IObjCollector::IObjCollector(uint16_t type) : IO_ObjectCollector(type) { AddPart(&fields_); }

void IObjCollector::CreateObject() { StartObject<IObj>(*this, held_); }

IO_InputObject* IObjCollector::TakeObject() { return TakeHeld(*this, held_); }

}  // namespace IO_TTXTransmitPage_NS_

namespace IO_MultiTTXTransmitPage_NS_ {

OObj::OObj(uint16_t type) : IO_OutputObject(type), IO_OutputPart(&TTXNetPageSetLayout()) {
  AddPart(this);
}

uint32_t OObj::GetULong(const IO_PartId& id) {
  if (!set_) return 0;
  switch (id.tag) {
    case 1: return static_cast<uint32_t>(set_->param1);
    case 2: return static_cast<uint32_t>(set_->param2);
    case 3: return static_cast<uint32_t>(set_->param3);
    case 4: return static_cast<uint32_t>(set_->param4);
    default: return 0;
  }
}

uint16_t OObj::HasNext(const IO_PartId& id) { return set_ && index_ < set_->Count() ? 1 : 0; }

IO_PartContainer<IO_OutputPart>* OObj::GetSubObject(const IO_PartId& id) {
  if (!set_ || index_ >= set_->Count()) return nullptr;
  sub_.Point(set_->TransmitPage(index_));
  return &sub_;
}

IObjCollector::IObjCollector(uint16_t type)
    : IO_ObjectCollector(type), IO_PartCollector(&TTXNetPageSetLayout()) {
  AddPart(this);
}

void IObjCollector::CreateObject() { StartObject<IObj>(*this, held_); }

IO_InputObject* IObjCollector::TakeObject() { return TakeHeld(*this, held_); }

void IObjCollector::SetULong(const IO_PartId& id, uint32_t v) {
  if (!target_) return;
  auto value = static_cast<int32_t>(v);
  switch (id.tag) {
    case 1: target_->param1 = value; break;
    case 2: target_->param2 = value; break;
    case 3: target_->param3 = value; break;
    case 4: target_->param4 = value; break;
    default: break;
  }
}

IO_PartContainer<IO_PartCollector>* IObjCollector::CreateSubCollector(const IO_PartId& id) {
  if (!target_ || sub_.Failed()) return nullptr;  // an earlier subpage was broken
  // The set adopts a handle on the new page's body; with the first handle
  // gone the set's subpage is the body's only user, so nothing is copied.
  std::unique_ptr<TTXPacketPage> fresh(target_->NewPage());
  if (!fresh || !target_->Add(*fresh)) return nullptr;  // the set is full
  fresh.reset();
  sub_.Point(target_->TransmitPage(static_cast<uint16_t>(target_->Count() - 1)));
  return &sub_;
}

}  // namespace IO_MultiTTXTransmitPage_NS_
