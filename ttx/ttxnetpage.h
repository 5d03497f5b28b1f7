// Bindings between the teletext page model and the object I/O framework: the
// TTX/Net messages carry pages through these, without copying them. Output
// bindings answer the encoder from a page; input bindings write the decoder's
// values straight into a page.
#pragma once

#include <cstdint>
#include <memory>

#include "objio/iopart.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/ttxpacketpage.h"
#include "ttx/ttxtransmitpage.h"

// Part layouts of a page, of the transmission fields of a transmit page and of
// a page set. Built on first use, before any object is made.
const IO_Layout& TTXNetPageLayout();
const IO_Layout& TTXNetTransmitLayout();
const IO_Layout& TTXNetPageSetLayout();

// The combined flag (bit 0) and value (bits 1-15) word of the transmit layout.
uint16_t TTXNetTransmitWord(uint16_t flag, uint16_t value);

namespace IO_TTXPacketPage_NS_ {

// A page as an output object whose one part is itself. The page must not
// change while the object is encoded; the binding does not own it.
class OObj : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  OObj();
  void Point(const TTXPacketPage* page) { page_ = page; }

  void Begin() override;
  uint16_t GetUInt(const IO_PartId& id) override;
  IO_Octets GetOctets(const IO_PartId& id) override;
  uint16_t HasNext(const IO_PartId& id) override;
  void NextRepeat(const IO_PartId& id) override;

 private:
  const TTXPacketPage* page_ = nullptr;
  SeqPacketIterator iter_;
};

// Writes a received page part into its target page. Bad input (a row outside
// 0-28, a packet without its row, a header under 8 or a packet under 40
// bytes) marks the collector failed; the object built around it is then
// refused when it is taken.
class IObjCollector : public IO_PartCollector, public virtual IO_ObjectCollector {
 public:
  IObjCollector();
  // The page that the next part fills (not owned); forgets the row.
  void Point(TTXPacketPage* page) {
    target_ = page;
    row_ = -1;
  }
  // Forgets an earlier failure; done when a new object begins.
  void Restart() { failed_ = false; }
  bool Failed() const { return failed_; }

  void CreateObject() override;
  IO_InputObject* TakeObject() override;

  void Begin() override { row_ = -1; }
  void SetUInt(const IO_PartId& id, uint16_t v) override;
  void SetOctets(const IO_PartId& id, const char* data, uint16_t length) override;
  void BeginGroup(const IO_PartId& id) override;

 protected:
  void Fail() { failed_ = true; }

 private:
  std::unique_ptr<IO_InputObject> held_;
  TTXPacketPage* target_ = nullptr;
  int16_t row_ = -1;  // of the packet being received; -1 until its row arrives
  bool failed_ = false;
};

// A received page, when this collector is itself registered.
class IObj : public IO_InputObject, public TTXPacketPage {};

}  // namespace IO_TTXPacketPage_NS_

namespace IO_TTXTransmitPage_NS_ {

// The transmission fields of a transmit page.
class OPart : public IO_OutputPart {
 public:
  OPart();
  void Point(const TTXTransmitPage* page) { page_ = page; }
  uint32_t GetULong(const IO_PartId& id) override;
  uint16_t GetUInt(const IO_PartId& id) override;

 private:
  const TTXTransmitPage* page_ = nullptr;
};

// A transmit page as an output object: its page part, then its fields.
class OObj : public IO_TTXPacketPage_NS_::OObj, public virtual IO_OutputObject {
 public:
  explicit OObj(uint16_t type = 0);
  void Point(const TTXTransmitPage* page) {
    IO_TTXPacketPage_NS_::OObj::Point(page);
    fields_.Point(page);
  }

 private:
  OPart fields_;
};

class IPart : public IO_PartCollector {
 public:
  IPart();
  void Point(TTXTransmitPage* page) { target_ = page; }
  void SetULong(const IO_PartId& id, uint32_t v) override;
  void SetUInt(const IO_PartId& id, uint16_t v) override;

 private:
  TTXTransmitPage* target_ = nullptr;
};

// Fills a transmit page from its page part and its fields part.
class IObjCollector : public IO_TTXPacketPage_NS_::IObjCollector, public virtual IO_ObjectCollector {
 public:
  explicit IObjCollector(uint16_t type = 0);
  void Point(TTXTransmitPage* page) {
    IO_TTXPacketPage_NS_::IObjCollector::Point(page);
    fields_.Point(page);
  }
  void CreateObject() override;
  IO_InputObject* TakeObject() override;

 private:
  std::unique_ptr<IO_InputObject> held_;
  IPart fields_;
};

class IObj : public IO_InputObject, public TTXTransmitPage {};

}  // namespace IO_TTXTransmitPage_NS_

namespace IO_MultiTTXTransmitPage_NS_ {

// A page set as an output object: its parameters and one transmit-page
// sub-object per subpage, in list order.
class OObj : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  explicit OObj(uint16_t type = 0);
  void Point(const MultiTTXTransmitPage* set) { set_ = set; }

  void Begin() override { index_ = 0; }
  uint32_t GetULong(const IO_PartId& id) override;
  uint16_t HasNext(const IO_PartId& id) override;
  IO_PartContainer<IO_OutputPart>* GetSubObject(const IO_PartId& id) override;
  void NextRepeat(const IO_PartId& id) override { ++index_; }

 private:
  const MultiTTXTransmitPage* set_ = nullptr;
  uint16_t index_ = 0;
  IO_TTXTransmitPage_NS_::OObj sub_;
};

// Fills a page set: each received sub-object becomes a new subpage that the
// set owns from the moment it is appended.
class IObjCollector : public IO_PartCollector, public virtual IO_ObjectCollector {
 public:
  explicit IObjCollector(uint16_t type = 0);
  void Point(MultiTTXTransmitPage* set) {
    target_ = set;
    sub_.Point(nullptr);
  }
  void Restart() {
    failed_ = false;
    sub_.Restart();
  }
  bool Failed() const { return failed_ || sub_.Failed(); }

  void CreateObject() override;
  IO_InputObject* TakeObject() override;

  void SetULong(const IO_PartId& id, uint32_t v) override;
  IO_PartContainer<IO_PartCollector>* CreateSubCollector(const IO_PartId& id) override;

 private:
  std::unique_ptr<IO_InputObject> held_;
  MultiTTXTransmitPage* target_ = nullptr;
  IO_TTXTransmitPage_NS_::IObjCollector sub_;
  bool failed_ = false;
};

class IObj : public IO_InputObject, public MultiTTXTransmitPage {};

}  // namespace IO_MultiTTXTransmitPage_NS_
