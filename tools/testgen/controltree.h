// The test generator's remote-control tree: items and groups loaded from a
// small text file, read and changed by the command language it answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testgen {

// A name that both ITEM (first byte 0x21-0x7F) and a GROUP reply's child
// list (no ",", no line break) can report, and that a path can address
// (no ".", ":" or "=", no white space at its end).
bool ListableName(const std::string& name);
// A text that fits one line of a GROUP reply.
bool OneLine(const std::string& text);

// One item or group of the tree. Type letters are kept as written (g r d p a m).
struct ControlNode {
  std::string name;
  std::string type;
  std::string value;
  std::string defaultValue;
  std::string description;  // decoded: may hold real CR and LF
  std::vector<std::string> choices;
  std::vector<std::unique_ptr<ControlNode>> children;
  ControlNode* parent = nullptr;

  bool Has(char letter) const { return type.find(letter) != std::string::npos; }
  ControlNode* Child(const std::string& childName) const;
  ControlNode* AddChild(const std::string& childName);
};

class ControlTree {
 public:
  ControlTree();

  // Replaces the tree with the one the text describes. False (tree left
  // empty but for the root) with a line number and reason in error.
  bool Parse(const std::string& text, std::string* error);
  bool Load(const std::string& path, std::string* error);

  ControlNode& Root() { return *root_; }
  // The node of a path whose first name is the root's ("Main"), or null.
  ControlNode* Find(const std::vector<std::string>& path) const;

 private:
  std::unique_ptr<ControlNode> root_;
};

}  // namespace testgen
