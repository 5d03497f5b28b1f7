// The test generator's page store: page sets by page number, changed by the
// TTX/Net page commands, with one transaction that can be cancelled.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "ttx/multittxtransmitpage.h"

namespace testgen {

class PageStore {
 public:
  struct Entry {
    MultiTTXTransmitPage set;  // subpage n (1, 2, ...) is element n - 1
    bool included = true;
  };

  // Reply codes of the generator; 0 is success.
  // Subpage 0 names the page as a whole: writing it leaves one subpage,
  // reading or deleting it takes the first. Subpage n writes element n - 1,
  // or appends when n is one past the last.
  int16_t WritePage(uint32_t number, uint16_t subpage, const TTXTransmitPage& page);
  int16_t WritePageSet(uint32_t number, const MultiTTXTransmitPage& set);
  // The stored subpage, or null with the refusal in code.
  const TTXTransmitPage* ReadPage(uint32_t number, uint16_t subpage, int16_t& code) const;
  const MultiTTXTransmitPage* ReadPageSet(uint32_t number, int16_t& code) const;
  int16_t DeletePage(uint32_t number, uint16_t subpage);
  int16_t DeletePageSet(uint32_t number);
  int16_t Include(uint32_t number, bool include);

  int16_t BeginTransaction();
  int16_t CancelTransaction();
  int16_t CommitTransaction();

  const Entry* Find(uint32_t number) const;
  size_t Count() const { return pages_.size(); }

 private:
  using Map = std::map<uint32_t, std::unique_ptr<Entry>>;
  static bool ValidNumber(uint32_t number);
  static void Copy(const Map& from, Map& to);
  void Changed() { changed_ = true; }

  Map pages_;
  std::unique_ptr<Map> saved_;  // the store as it was when the transaction began
  bool changed_ = false;
};

}  // namespace testgen
