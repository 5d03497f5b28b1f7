// TTX/Net messages: the fourteen command objects the client sends, the four
// reply objects it receives, their layouts, and the reply generator that
// builds replies from received frames for the client's transport.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/vtext.h"
#include "objio/iopart.h"
#include "objio/objectgenerator.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/ttxnetpage.h"

// Object type numbers, the first INTEGER of every object.
enum TTXNetObjectType : uint16_t {
  kTTXNetLogon = 1,
  kTTXNetLogoff = 2,
  kTTXNetWritePage = 3,
  kTTXNetWriteMultiPage = 4,
  kTTXNetReadPage = 5,
  kTTXNetReadMultiPage = 6,
  kTTXNetDeletePage = 7,
  kTTXNetDeleteMultiPage = 8,
  kTTXNetIncludeMultiPage = 9,
  kTTXNetExcludeMultiPage = 10,
  kTTXNetBeginTransaction = 11,
  kTTXNetCancelTransaction = 12,
  kTTXNetCommitTransaction = 13,
  kTTXNetGeneric = 14,
  kTTXNetPageReply = 15,
  kTTXNetPageSetReply = 16,
  kTTXNetReply = 17,
  kTTXNetGenericReply = 18,
};

// Reply codes of the generator that the client acts on.
enum : int16_t {
  kTTXNetReplyOk = 0,
  kTTXNetReplyUnauthorised = 1,
  kTTXNetReplyNotLoggedOn = 5,
  kTTXNetReplyNoPage = 10,
  kTTXNetReplyEmptyTransaction = 11,
  kTTXNetReplyCancelled = 13,
};

// The generator's text for a reply code; never null.
const char* TTXNetReplyText(int16_t code);

// Layouts of the command and reply parts. The reply code is read as a 32-bit
// element (the wire form, an INTEGER, is the same) so that its collector can
// refuse a code that does not fit 16 bits instead of seeing it cut.
const IO_Layout& TTXNetLogonLayout();
const IO_Layout& TTXNetWritePageLayout();
const IO_Layout& TTXNetWriteMultiPageLayout();
const IO_Layout& TTXNetPageSubLayout();
const IO_Layout& TTXNetPageNumberLayout();
const IO_Layout& TTXNetDeletePageLayout();
const IO_Layout& TTXNetGenericLayout();
const IO_Layout& TTXNetReplyLayout();
const IO_Layout& TTXNetGenericReplyLayout();

// ---- Command objects. Each is its own single part; pointers refer to the
// caller's data, read only while the object is encoded inside the client call.

namespace IO_TTXLogonCmd_NS_ {
class OObj : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  OObj();
  // Texts longer than an octets element can carry are refused (false).
  bool Fill(const char* user, const char* password);
  IO_Octets GetOctets(const IO_PartId& id) override;

 private:
  IO_Octets user_, password_;
};
}  // namespace IO_TTXLogonCmd_NS_

namespace IO_TTXWritePageCmd_NS_ {
class OObj : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  OObj();
  void Fill(const TTXTransmitPage& page, uint32_t pageNumber, uint16_t subpage, uint16_t options);
  uint32_t GetULong(const IO_PartId& id) override { return pageNumber_; }
  uint16_t GetUInt(const IO_PartId& id) override { return id.tag == 4 ? options_ : subpage_; }
  IO_PartContainer<IO_OutputPart>* GetSubObject(const IO_PartId& id) override { return &page_; }

 private:
  IO_TTXTransmitPage_NS_::OObj page_;
  uint32_t pageNumber_ = 0;
  uint16_t subpage_ = 0, options_ = 0;
};
}  // namespace IO_TTXWritePageCmd_NS_

namespace IO_TTXWriteMultiPageCmd_NS_ {
class OObj : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  OObj();
  void Fill(const MultiTTXTransmitPage& set, uint32_t pageNumber, uint16_t options);
  uint32_t GetULong(const IO_PartId& id) override { return pageNumber_; }
  uint16_t GetUInt(const IO_PartId& id) override { return options_; }
  IO_PartContainer<IO_OutputPart>* GetSubObject(const IO_PartId& id) override { return &set_; }

 private:
  IO_MultiTTXTransmitPage_NS_::OObj set_;
  uint32_t pageNumber_ = 0;
  uint16_t options_ = 0;
};
}  // namespace IO_TTXWriteMultiPageCmd_NS_

namespace IO_TTXReadPageCmd_NS_ {
class OObj : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  OObj();
  void Fill(uint32_t pageNumber, uint16_t subpage) {
    pageNumber_ = pageNumber;
    subpage_ = subpage;
  }
  uint32_t GetULong(const IO_PartId& id) override { return pageNumber_; }
  uint16_t GetUInt(const IO_PartId& id) override { return subpage_; }

 private:
  uint32_t pageNumber_ = 0;
  uint16_t subpage_ = 0;
};
}  // namespace IO_TTXReadPageCmd_NS_

namespace IO_TTXDeletePageCmd_NS_ {
class OObj : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  OObj();
  void Fill(uint32_t pageNumber, uint16_t subpage, bool option) {
    pageNumber_ = pageNumber;
    subpage_ = subpage;
    option_ = option ? 1 : 0;
  }
  uint32_t GetULong(const IO_PartId& id) override { return pageNumber_; }
  uint16_t GetUInt(const IO_PartId& id) override { return subpage_; }
  int16_t GetInt(const IO_PartId& id) override { return option_; }

 private:
  uint32_t pageNumber_ = 0;
  uint16_t subpage_ = 0;
  int16_t option_ = 0;
};
}  // namespace IO_TTXDeletePageCmd_NS_

// The four commands that carry a page number alone share one shape.
class IO_TTXPageNumberCmd : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  explicit IO_TTXPageNumberCmd(uint16_t type);
  void Fill(uint32_t pageNumber) { pageNumber_ = pageNumber; }
  uint32_t GetULong(const IO_PartId& id) override { return pageNumber_; }

 private:
  uint32_t pageNumber_ = 0;
};

namespace IO_TTXReadMultiPageCmd_NS_ {
class OObj : public IO_TTXPageNumberCmd, public virtual IO_OutputObject {
 public:
  OObj() : IO_OutputObject(kTTXNetReadMultiPage), IO_TTXPageNumberCmd(kTTXNetReadMultiPage) {}
};
}  // namespace IO_TTXReadMultiPageCmd_NS_
namespace IO_TTXDeleteMultiPageCmd_NS_ {
class OObj : public IO_TTXPageNumberCmd, public virtual IO_OutputObject {
 public:
  OObj() : IO_OutputObject(kTTXNetDeleteMultiPage), IO_TTXPageNumberCmd(kTTXNetDeleteMultiPage) {}
};
}  // namespace IO_TTXDeleteMultiPageCmd_NS_
namespace IO_TTXIncludeMultiPageCmd_NS_ {
class OObj : public IO_TTXPageNumberCmd, public virtual IO_OutputObject {
 public:
  OObj() : IO_OutputObject(kTTXNetIncludeMultiPage), IO_TTXPageNumberCmd(kTTXNetIncludeMultiPage) {}
};
}  // namespace IO_TTXIncludeMultiPageCmd_NS_
namespace IO_TTXExcludeMultiPageCmd_NS_ {
class OObj : public IO_TTXPageNumberCmd, public virtual IO_OutputObject {
 public:
  OObj() : IO_OutputObject(kTTXNetExcludeMultiPage), IO_TTXPageNumberCmd(kTTXNetExcludeMultiPage) {}
};
}  // namespace IO_TTXExcludeMultiPageCmd_NS_

namespace IO_TTXGenericCmd_NS_ {
class OObj : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  OObj();
  // A text longer than an octets element can carry is refused (false).
  bool Fill(const char* text);
  IO_Octets GetOctets(const IO_PartId& id) override { return text_; }

 private:
  IO_Octets text_;
};
}  // namespace IO_TTXGenericCmd_NS_

// ---- Reply objects, handed to the client in ownership.

// Both final: the client tells them by their exact type.
class TTXReply final : public IO_InputObject {
 public:
  int16_t code = 0;
};

class TTXGenericReply final : public IO_InputObject {
 public:
  VTEXT text;
};

// A page reply: one subpage, the set parameters left at -1.
class TTXPageReply : public IO_InputObject, public MultiTTXTransmitPage {};

// A page set reply, subpages in the order received.
class MultiTTXPageReply : public IO_InputObject, public MultiTTXTransmitPage {};

// ---- Reply collectors. Each refuses, when its object is taken, a reply
// that a peer got wrong, so that the transport ends the connection instead
// of the client reading it as an answer.

namespace IO_TTXReply_NS_ {
// A reply without its code, or with a code outside 16 bits, is refused.
class IObjCollector : public IO_PartCollector, public virtual IO_ObjectCollector {
 public:
  IObjCollector();
  void CreateObject() override;
  IO_InputObject* TakeObject() override;
  void SetLong(const IO_PartId& id, int32_t v) override;

 private:
  std::unique_ptr<TTXReply> held_;
  bool haveCode_ = false;
  bool bad_ = false;
};
}  // namespace IO_TTXReply_NS_

namespace IO_TTXGenericReply_NS_ {
// A text longer than a VTEXT holds is refused.
class IObjCollector : public IO_PartCollector, public virtual IO_ObjectCollector {
 public:
  IObjCollector();
  void CreateObject() override;
  IO_InputObject* TakeObject() override;
  void SetOctets(const IO_PartId& id, const char* data, uint16_t length) override;

 private:
  std::unique_ptr<TTXGenericReply> held_;
  bool bad_ = false;
};
}  // namespace IO_TTXGenericReply_NS_

namespace IO_TTXPageReply_NS_ {
class IObjCollector : public IO_TTXTransmitPage_NS_::IObjCollector, public virtual IO_ObjectCollector {
 public:
  IObjCollector();
  void CreateObject() override;
  IO_InputObject* TakeObject() override;

 private:
  std::unique_ptr<TTXPageReply> held_;
};
}  // namespace IO_TTXPageReply_NS_

namespace IO_MultiTTXPageReply_NS_ {
class IObjCollector : public IO_MultiTTXTransmitPage_NS_::IObjCollector,
                      public virtual IO_ObjectCollector {
 public:
  IObjCollector();
  void CreateObject() override;
  IO_InputObject* TakeObject() override;

 private:
  std::unique_ptr<MultiTTXPageReply> held_;
};
}  // namespace IO_MultiTTXPageReply_NS_

// The client's reply generator: the four reply collectors, registered as
// 15, 16, 17 and 18. Any other type number is unknown to it.
class TTXNetReplyGenerator : public IO_ObjectGenerator {
 public:
  TTXNetReplyGenerator();

 private:
  IO_TTXPageReply_NS_::IObjCollector pageReply_;
  IO_MultiTTXPageReply_NS_::IObjCollector pageSetReply_;
  IO_TTXReply_NS_::IObjCollector reply_;
  IO_TTXGenericReply_NS_::IObjCollector genericReply_;
};
