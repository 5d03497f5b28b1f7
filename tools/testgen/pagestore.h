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
    MultiTTXTransmitPage set;  // the subpages in order; subpage k is element k
    bool included = true;
  };

  // Reply codes of the generator; 0 is success.
  // A subpage is counted from 0, as the program sends it (the operator's
  // subpage n arrives as n - 1): subpage k is the set's element k. Writing it
  // replaces that element, or appends when k is the count; reading or deleting
  // it needs the element. Any other subpage (65535 among them) is refused.
  // The set operations take the page as a whole.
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
