// Fuzzes what a generator can answer to the remote-control command language: the
// six-line GROUP reply, the list-end and "Complete" checks, and the command line
// parser with its formatter. Any broken promise of the grammar aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/controlcommand.h"
#include "app/controlreply.h"
#include "app/remotectrlitem.h"
#include "fuzz/fuzzcheck.h"

namespace {

bool HasAny(const VTEXT& t, const char* chars) {
  for (uint16_t i = 0; i < t.Length(); ++i)
    if (strchr(chars, t.Text()[i])) return true;
  return false;
}

void GroupReply(const char* text, size_t length) {
  ControlGroupReply reply;
  ControlReplyError error = reply.Parse(text);
  if (error != ControlReplyOk) {
    Check(error == ControlReplyTooLong || error == ControlReplyTooManyItems);
    Check(reply.description.Length() == 0 && reply.choices.Count() == 0 && reply.children.Count() == 0);
    return;
  }
  Check((reply.type & ~0x3F) == 0);
  Check(reply.description.Length() <= length);
  Check(!HasAny(reply.value, "\r\n") && !HasAny(reply.defaultValue, "\r\n"));
  Check(!(reply.type & ControlTypeGroup) || reply.value.Length() > 0);
  Check(reply.choices.Count() <= kControlMaxListEntries && reply.children.Count() <= kControlMaxListEntries);
  for (const VEC<VTEXT>* list : {&reply.choices, &reply.children})
    for (uint16_t i = 0; i < list->Count(); ++i) Check(!HasAny((*list)[i], ",\r\n"));

  RemoteCtrlItem item("Main", nullptr);
  item.Apply(reply);
  Check(item.known == RemoteCtrlItem::KnownAll && item.GetType() == reply.type);
  Check(item.GetChoice(reply.choices.Count()) == nullptr);
  for (uint16_t i = 0; i < reply.children.Count(); ++i)
    item.AddChild(new RemoteCtrlItem(reply.children[i].Text(), &item));
  Check(item.ChildCount() == reply.children.Count());
}

void ListEnds(const char* text) {
  // A child name is always a choice, and a choice never begins below a blank.
  if (IsChildNameReply(text)) Check(IsChoiceReply(text));
  if (IsChoiceReply(text)) Check(static_cast<unsigned char>(text[0]) >= 0x20 && static_cast<unsigned char>(text[0]) < 0x80);
  Check(IsCompleteReply(text) == (strcmp(text, "Complete") == 0));
}

void CommandLine(const char* text) {
  ControlCommand first;
  if (!first.Parse(text)) {
    Check(first.keyword == CtlNone && first.path.Count() == 0);
    return;
  }
  Check(first.keyword >= CtlGet && first.keyword <= CtlGroup && first.path.Count() >= 1);
  VTEXT line = first.Format();
  if (line.Length() == 0) return;  // grew past the longest line (an index written out)
  ControlCommand second;
  Check(second.Parse(line.Text()) == 1);
  Check(second.keyword == first.keyword && second.path.Count() == first.path.Count());
  VTEXT again = second.Format();
  Check(again.Length() == line.Length() && memcmp(again.Text(), line.Text(), line.Length()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Replies reach the parsers as texts: up to the first NUL.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(strlen(text.c_str()));
  GroupReply(text.c_str(), text.size());
  ListEnds(text.c_str());
  CommandLine(text.c_str());
  return 0;
}
