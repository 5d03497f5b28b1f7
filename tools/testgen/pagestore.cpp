// Page store of the test generator: what its page commands write, read and
// delete, with the reply codes a generator gives.
#include "tools/testgen/pagestore.h"

#include "ttx/ttxnetmsg.h"

namespace testgen {

namespace {
constexpr int16_t kInvalidParameter = 4;
constexpr int16_t kBadPageNumber = 6;
constexpr int16_t kBadSubpage = 7;
}  // namespace

// Only the bits above the low byte are checked. 0x100 gives magazine 1 and passes; 0x0FF (magazine
// 0) and 0x900 (magazine 9) fail.
bool PageStore::ValidNumber(uint32_t number) {
  uint32_t magazine = number >> 8;
  return magazine >= 1 && magazine <= 8;
}

// Clears the destination first, then gives it a copy of every subpage set, so the two maps share
// no entries.
void PageStore::Copy(const Map& from, Map& to) {
  to.clear();
  for (const auto& [n, e] : from) {
    auto copy = std::make_unique<Entry>();
    copy->set.AppendTransmitCopies(e->set);
    copy->included = e->included;
    to[n] = std::move(copy);
  }
}

const PageStore::Entry* PageStore::Find(uint32_t number) const {
  auto it = pages_.find(number);
  return it == pages_.end() ? nullptr : it->second.get();
}

// With two subpages stored, subpage 1 replaces the second, 2 appends a third, and 3 is refused.
// operator[] creates an entry for an unknown number; a refused write removes it again if it is
// still empty, so no number is left mapping to an empty set.
int16_t PageStore::WritePage(uint32_t number, uint16_t subpage, const TTXTransmitPage& page) {
  if (!ValidNumber(number)) return kBadPageNumber;
  auto& slot = pages_[number];
  if (!slot) slot = std::make_unique<Entry>();
  MultiTTXTransmitPage& set = slot->set;
  if (subpage < set.Count()) {
    set.Remove(subpage);
    set.InsertTransmitPage(page, subpage);
  } else if (subpage == set.Count()) {
    set.AddTransmitPage(page);
  } else {
    if (set.Count() == 0) pages_.erase(number);
    return kBadSubpage;
  }
  Changed();
  return kTTXNetReplyOk;
}

// Replaces the whole entry, so the included flag goes back to what a new Entry starts with.
int16_t PageStore::WritePageSet(uint32_t number, const MultiTTXTransmitPage& set) {
  if (!ValidNumber(number)) return kBadPageNumber;
  if (set.Count() == 0) return kInvalidParameter;
  auto entry = std::make_unique<Entry>();
  entry->set.AppendTransmitCopies(set);
  pages_[number] = std::move(entry);
  Changed();
  return kTTXNetReplyOk;
}

// code is set on every path; null is returned with any code other than kTTXNetReplyOk.
const TTXTransmitPage* PageStore::ReadPage(uint32_t number, uint16_t subpage, int16_t& code) const {
  if (!ValidNumber(number)) {
    code = kBadPageNumber;
    return nullptr;
  }
  const Entry* e = Find(number);
  if (!e) {
    code = kTTXNetReplyNoPage;
    return nullptr;
  }
  const TTXTransmitPage* p = e->set.TransmitPage(subpage);
  code = p ? int16_t{kTTXNetReplyOk} : kBadSubpage;
  return p;
}

const MultiTTXTransmitPage* PageStore::ReadPageSet(uint32_t number, int16_t& code) const {
  if (!ValidNumber(number)) {
    code = kBadPageNumber;
    return nullptr;
  }
  const Entry* e = Find(number);
  code = e ? kTTXNetReplyOk : kTTXNetReplyNoPage;
  return e ? &e->set : nullptr;
}

// Removing the last subpage removes the page number as well.
int16_t PageStore::DeletePage(uint32_t number, uint16_t subpage) {
  if (!ValidNumber(number)) return kBadPageNumber;
  auto it = pages_.find(number);
  if (it == pages_.end()) return kTTXNetReplyNoPage;
  if (subpage >= it->second->set.Count()) return kBadSubpage;
  it->second->set.Remove(subpage);
  if (it->second->set.Count() == 0) pages_.erase(it);
  Changed();
  return kTTXNetReplyOk;
}

int16_t PageStore::DeletePageSet(uint32_t number) {
  if (!ValidNumber(number)) return kBadPageNumber;
  if (pages_.erase(number) == 0) return kTTXNetReplyNoPage;
  Changed();
  return kTTXNetReplyOk;
}

int16_t PageStore::Include(uint32_t number, bool include) {
  if (!ValidNumber(number)) return kBadPageNumber;
  auto it = pages_.find(number);
  if (it == pages_.end()) return kTTXNetReplyNoPage;
  it->second->included = include;
  Changed();
  return kTTXNetReplyOk;
}

// Takes a full copy as the restore point; a second Begin before Commit or Cancel is refused.
// changed_ is cleared so Commit can tell whether anything was written since.
int16_t PageStore::BeginTransaction() {
  if (saved_) return kInvalidParameter;
  saved_ = std::make_unique<Map>();
  Copy(pages_, *saved_);
  changed_ = false;
  return kTTXNetReplyOk;
}

// Swapping brings back the pages as they were at Begin and throws away every change made since.
int16_t PageStore::CancelTransaction() {
  if (!saved_) return kInvalidParameter;
  pages_.swap(*saved_);
  saved_.reset();
  return kTTXNetReplyOk;
}

// Keeps the changes. The reply is kTTXNetReplyEmptyTransaction while changed_ is still false, as
// Begin left it.
int16_t PageStore::CommitTransaction() {
  if (!saved_) return kInvalidParameter;
  saved_.reset();
  return changed_ ? kTTXNetReplyOk : kTTXNetReplyEmptyTransaction;
}

}  // namespace testgen
