// Answers remote-control command lines against the control tree. Written
// from the language's description alone, apart from the application's own
// command formatter and reply reader, so that the two check each other.
#include "tools/testgen/commandlanguage.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace testgen {

const char kReplyComplete[] = "Complete";
const char kReplyUnknownItem[] = "Unknown item";
const char kReplyUnknownCommand[] = "Unknown command";
const char kReplyReadOnly[] = "Item is read-only";
const char kReplyBadValue[] = "Value not allowed";
const char kReplyNotAllowed[] = "Not allowed here";
const char kReplyExists[] = "Item exists already";

namespace {

struct Line {
  std::string keyword;  // upper case
  std::vector<std::string> path;
  bool hasIndex = false;
  unsigned long index = 0;
  bool hasValue = false;
  std::string value;
};

Line Split(const std::string& text) {
  Line l;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  while (i < text.size() && text[i] != ' ')
    l.keyword += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
  while (i < text.size() && text[i] == ' ') ++i;
  size_t stop = text.find_first_of(":=", i);
  std::string path = text.substr(i, stop == std::string::npos ? std::string::npos : stop - i);
  size_t b = 0;
  for (;;) {
    size_t dot = path.find('.', b);
    l.path.push_back(path.substr(b, dot == std::string::npos ? std::string::npos : dot - b));
    if (dot == std::string::npos) break;
    b = dot + 1;
  }
  if (stop != std::string::npos && text[stop] == ':') {
    l.hasIndex = true;
    l.index = std::strtoul(text.c_str() + stop + 1, nullptr, 10);
  } else if (stop != std::string::npos) {
    l.hasValue = true;
    l.value = text.substr(stop + 1);
  }
  return l;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ',';
    out += parts[i];
  }
  return out;
}

std::string EscapeDescription(const std::string& d) {
  std::string out;
  for (char c : d) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

}  // namespace

std::string AnswerCommand(ControlTree& tree, const std::string& text) {
  Line l = Split(text);
  static const char* const known[] = {"GET", "SET", "ITEM", "ADD", "REMOVE",
                                      "DESCR", "DEFAULT", "CHOICE", "TYPE", "GROUP"};
  bool isKnown = false;
  for (const char* k : known) isKnown = isKnown || l.keyword == k;
  if (!isKnown) return kReplyUnknownCommand;

  if (l.keyword == "ADD") {
    if (l.path.size() < 2 || l.path.back().empty()) return kReplyUnknownItem;
    std::vector<std::string> parentPath(l.path.begin(), l.path.end() - 1);
    ControlNode* parent = tree.Find(parentPath);
    if (!parent) return kReplyUnknownItem;
    if (!parent->Has('g') || !parent->Has('a')) return kReplyNotAllowed;
    if (parent->Child(l.path.back())) return kReplyExists;
    parent->AddChild(l.path.back())->type = "m";
    return kReplyComplete;
  }

  ControlNode* node = tree.Find(l.path);
  if (!node) return kReplyUnknownItem;

  if (l.keyword == "GET") return node->value;
  if (l.keyword == "DESCR") return node->description;
  if (l.keyword == "DEFAULT") return node->defaultValue;
  if (l.keyword == "TYPE") return node->type;
  if (l.keyword == "ITEM")
    return l.index < node->children.size() ? node->children[l.index]->name : std::string();
  if (l.keyword == "CHOICE")
    return l.index < node->choices.size() ? node->choices[l.index] : std::string();
  if (l.keyword == "SET") {
    if (node->Has('r') || node->Has('g')) return kReplyReadOnly;
    if (!node->choices.empty()) {
      bool ok = false;
      for (const auto& c : node->choices) ok = ok || c == l.value;
      if (!ok) return kReplyBadValue;
    }
    node->value = l.value;
    return kReplyComplete;
  }
  if (l.keyword == "REMOVE") {
    ControlNode* parent = node->parent;
    if (!parent || !node->Has('m')) return kReplyNotAllowed;
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it)
      if (it->get() == node) {
        parent->children.erase(it);
        break;
      }
    return kReplyComplete;
  }
  // GROUP: six lines, CR LF between them.
  std::vector<std::string> names;
  for (const auto& c : node->children) names.push_back(c->name);
  return node->type + "\r\n" + EscapeDescription(node->description) + "\r\n" +
         Join(node->choices) + "\r\n" + node->value + "\r\n" + node->defaultValue + "\r\n" +
         Join(names);
}

}  // namespace testgen
