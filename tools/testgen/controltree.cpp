// Loads the test generator's remote-control tree from its text file.
//
// Tree file format, one item per line:
//
//   path | types | value | default | description | choices
//
// - Blank lines and lines starting with '#' are ignored.
// - path: names joined by '.', starting with the root "Main" (a line for
//   "Main" itself sets the root's fields). Missing parents are created as
//   plain groups (type "g"); a path named twice updates the same node.
//   A name starts with a printable character and holds no ":", "=", "," or
//   line break, so that the command language can address and list it.
// - Fields are separated by '|' and trimmed of blanks; missing trailing
//   fields are empty. types: any of the letters g r d p a m.
// - In the description, \n, \r and \\ stand for LF, CR and a backslash, and
//   \| for a '|'; a backslash before n, r, a backslash or a line break is
//   refused, since a GROUP reply cannot carry it. choices: separated by ','. Only the description may
//   end up holding a line break.
//
// Example:
//   Main | ga | | | Root of the demo tree |
//   Main.Video.Standard | d | PAL | PAL | Line standard | PAL,NTSC
#include "tools/testgen/controltree.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace testgen {

bool ListableName(const std::string& name) {
  if (name.empty()) return false;
  auto first = static_cast<unsigned char>(name[0]);
  if (first < 0x21 || first > 0x7F) return false;
  if (name.find_first_of(".:=,\r\n") != std::string::npos) return false;
  return !std::isspace(static_cast<unsigned char>(name.back()));
}

bool OneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

namespace {

// A GROUP reply's description turns a backslash before "n" or "r" into a
// line break and drops a backslash after a backslash, so a backslash
// followed by one of those, or by a line break, cannot be sent as itself.
bool GroupCarriesDescription(const std::string& d) {
  for (size_t i = 0; i + 1 < d.size(); ++i)
    if (d[i] == '\\' && std::string("nr\\\r\n").find(d[i + 1]) != std::string::npos) return false;
  return true;
}

}  // namespace

ControlNode* ControlNode::Child(const std::string& childName) const {
  for (const auto& c : children)
    if (c->name == childName) return c.get();
  return nullptr;
}

ControlNode* ControlNode::AddChild(const std::string& childName) {
  auto node = std::make_unique<ControlNode>();
  node->name = childName;
  node->parent = this;
  children.push_back(std::move(node));
  return children.back().get();
}

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Splits at unescaped '|'; escapes stay in the pieces for the description.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      out.back() += line[i];
      out.back() += line[++i];
    } else if (line[i] == '|') {
      out.emplace_back();
    } else {
      out.back() += line[i];
    }
  }
  for (auto& f : out) f = Trim(f);
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(Trim(cur));
  return out;
}

}  // namespace

ControlTree::ControlTree() : root_(std::make_unique<ControlNode>()) {
  root_->name = "Main";
  root_->type = "g";
}

ControlNode* ControlTree::Find(const std::vector<std::string>& path) const {
  if (path.empty() || path[0] != root_->name) return nullptr;
  ControlNode* node = root_.get();
  for (size_t i = 1; i < path.size() && node; ++i) node = node->Child(path[i]);
  return node;
}

bool ControlTree::Parse(const std::string& text, std::string* error) {
  root_ = std::make_unique<ControlNode>();
  root_->name = "Main";
  root_->type = "g";
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    root_ = std::make_unique<ControlNode>();
    root_->name = "Main";
    root_->type = "g";
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    std::vector<std::string> f = SplitFields(t);
    f.resize(6);
    std::vector<std::string> path = Split(f[0], '.');
    if (path.empty() || path[0] != "Main") return fail("path must start with Main");
    ControlNode* node = root_.get();
    for (size_t i = 1; i < path.size(); ++i) {
      if (path[i].empty()) return fail("empty name in path");
      if (!ListableName(path[i])) return fail("name not allowed: '" + path[i] + "'");
      ControlNode* next = node->Child(path[i]);
      if (!next) {
        if (!node->Has('g')) node->type += 'g';
        next = node->AddChild(path[i]);
        next->type = "g";  // until its own line says otherwise
      }
      node = next;
    }
    for (char c : f[1])
      if (std::string("grdpam").find(c) == std::string::npos)
        return fail(std::string("unknown type letter '") + c + "'");
    node->type = f[1];
    if (!node->children.empty() && !node->Has('g')) node->type += 'g';
    node->value = Unescape(f[2]);
    node->defaultValue = Unescape(f[3]);
    node->description = Unescape(f[4]);
    node->choices = Split(f[5], ',');
    // Only the description may hold line breaks: a GROUP reply escapes it alone.
    if (!OneLine(node->value) || !OneLine(node->defaultValue))
      return fail("line break outside the description");
    if (!GroupCarriesDescription(node->description))
      return fail("description holds a backslash that a GROUP reply cannot carry");
  }
  return true;
}

bool ControlTree::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str(), error);
}

}  // namespace testgen
