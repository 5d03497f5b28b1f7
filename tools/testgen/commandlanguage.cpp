// Answers remote-control command lines against the control tree. Written
// from the language's description alone, apart from the application's own
// command formatter and reply reader, so that the two check each other.
#include "tools/testgen/commandlanguage.h"

#include <cctype>
#include <cstdint>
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
const char kReplyBadName[] = "Name not allowed";
const char kReplyTooLong[] = "Reply too long";

namespace {

struct Line {
  std::string keyword;  // upper case
  std::vector<std::string> path;
  bool hasIndex = false;
  uint16_t index = 0;
  bool hasValue = false;
  std::string value;
};

bool IsWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string TrimEnd(const std::string& s, size_t from, size_t to) {
  while (to > from && IsWhite(s[to - 1])) --to;
  return s.substr(from, to - from);
}

// Reads a line as the language defines it: blanks before the keyword and
// before each name, white space after each name and after a value do not
// count; the index is a decimal number taken modulo 2^16 (one sign allowed).
Line Split(const std::string& text) {
  Line l;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (i < n && text[i] != ' ')
    l.keyword += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
  for (;;) {
    while (i < n && text[i] == ' ') ++i;
    size_t b = i;
    while (i < n && text[i] != '.' && text[i] != ':' && text[i] != '=') ++i;
    l.path.push_back(TrimEnd(text, b, i));
    if (i < n && text[i] == '.') {
      ++i;
      continue;
    }
    break;
  }
  if (i < n && text[i] == ':') {
    ++i;
    while (i < n && IsWhite(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint16_t v = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9')
      v = static_cast<uint16_t>(v * 10u + static_cast<unsigned>(text[i++] - '0'));
    l.hasIndex = true;
    l.index = negative ? static_cast<uint16_t>(0u - v) : v;
  } else if (i < n && text[i] == '=') {
    ++i;
    while (i < n && text[i] == ' ') ++i;
    l.hasValue = true;
    l.value = TrimEnd(text, i, n);
  }
  return l;
}

// A list of a GROUP reply: each element ends at a ",", and a last element
// ends at the line's end only when it is not empty, so a list whose last
// element is empty carries one more ",".
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ',';
    out += parts[i];
  }
  if (!parts.empty() && parts.back().empty()) out += ',';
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

namespace {

std::string Answer(ControlTree& tree, const std::string& text) {
  Line l = Split(text);
  static const char* const known[] = {"GET", "SET", "ITEM", "ADD", "REMOVE",
                                      "DESCR", "DEFAULT", "CHOICE", "TYPE", "GROUP"};
  bool isKnown = false;
  for (const char* k : known) isKnown = isKnown || l.keyword == k;
  if (!isKnown) return kReplyUnknownCommand;

  if (l.keyword == "ADD") {
    if (l.path.size() < 2) return kReplyUnknownItem;
    if (!ListableName(l.path.back())) return kReplyBadName;
    std::vector<std::string> parentPath(l.path.begin(), l.path.end() - 1);
    ControlNode* parent = tree.Find(parentPath);
    if (!parent) return kReplyUnknownItem;
    if (!parent->Has('g') || !parent->Has('a')) return kReplyNotAllowed;
    if (parent->Child(l.path.back())) return kReplyExists;
    parent->AddChild(l.path.back())->type = "m";
    return kReplyComplete;
  }

  ControlNode* node = tree.Find(l.path);
  // A text in answer to ITEM or CHOICE would read as one more element.
  if (!node) return l.keyword == "ITEM" || l.keyword == "CHOICE" ? std::string() : kReplyUnknownItem;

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
    if (!OneLine(l.value)) return kReplyBadValue;  // a GROUP reply could not carry it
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

}  // namespace

std::string AnswerCommand(ControlTree& tree, const std::string& text) {
  std::string reply = Answer(tree, text);
  // A generic reply carries at most 65535 bytes; a longer one is not cut.
  return reply.size() > 0xFFFF ? std::string(kReplyTooLong) : reply;
}

}  // namespace testgen
