// The test generator's side of the remote-control command language: one
// command line in, one reply text out, applied to its control tree.
#pragma once

#include <string>

#include "tools/testgen/controltree.h"

namespace testgen {

// Replies that change nothing but tell the operator why.
extern const char kReplyComplete[];      // "Complete"
extern const char kReplyUnknownItem[];
extern const char kReplyUnknownCommand[];
extern const char kReplyReadOnly[];
extern const char kReplyBadValue[];
extern const char kReplyNotAllowed[];
extern const char kReplyExists[];
extern const char kReplyBadName[];
extern const char kReplyTooLong[];

// Answers one line (GET, SET, ITEM, ADD, REMOVE, DESCR, DEFAULT, CHOICE,
// TYPE, GROUP). ITEM and CHOICE past the end, or of an unknown item, answer
// an empty text, which ends the caller's list. A reply longer than a
// generic reply carries is replaced by kReplyTooLong.
std::string AnswerCommand(ControlTree& tree, const std::string& line);

}  // namespace testgen
