// The settings file in memory: an ordered, doubly linked list of line-level entries.
// The reader fills it, the settings engine scans it by index, the writer walks it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "foundation/vtext.h"

enum class ProfileEntryKind : uint8_t { None = 0, Section = 1, Key = 2, IncludeBegin = 3, IncludeEnd = 4, Comment = 5 };

struct ProfileEntry {
    ProfileEntryKind kind = ProfileEntryKind::None;
    uint8_t width = 0;  // value characters per written line (keys only)
    VTEXT name;
    VTEXT value;
    // The top file's own lines for this entry, without their line ends, when the
    // writer would not make them the same: the reader could not take them whole (a
    // line cut at its limit, a NUL byte ending a name or a value), or they hold what
    // the reader passes over (white space, text after a section's "]" or an include's
    // name, the quotes around that name) or are laid out otherwise. The writer puts
    // them back as they stood while the entry keeps what was read from them; a change
    // of the name or value drops them. Empty for other entries.
    std::string original;

    ProfileEntry() = default;
    ProfileEntry(ProfileEntryKind k, uint8_t w, const VTEXT& n, const VTEXT& v) : kind(k), width(w), name(n), value(v) {}
};

// Holds entries by value and keeps a cursor (a node and its index), which each index
// lookup starts from when that is nearer than either end: a forward scan over all
// indices costs one step per index.
class ProfileEntryList {
public:
    struct Node {
        Node* prev;
        Node* next;
        ProfileEntry entry;
    };

    struct Iterator {
        Node* node = nullptr;
        int32_t index = 0;
        Iterator& Back(int32_t n);
        Iterator& Forward(int32_t n);
    };

    ProfileEntryList() = default;
    ProfileEntryList(const ProfileEntryList& other);
    ProfileEntryList(const ProfileEntry* entries, int32_t n);
    ProfileEntryList(int32_t n, const ProfileEntry& entry);
    explicit ProfileEntryList(int32_t n);  // n default entries
    ~ProfileEntryList();
    ProfileEntryList& operator=(const ProfileEntryList& other);
    void Assign(const ProfileEntry* entries, int32_t n);

    int32_t Count() const { return count_; }
    Node* Head() const { return head_; }
    Node* Tail() const { return tail_; }
    Node* CursorNode() const { return cursor_; }
    int32_t CursorIndex() const { return cursorIndex_; }
    // Links followed by Seek so far: the cost of index lookups.
    uint32_t SeekSteps() const { return seekSteps_; }

    // Makes the node at index the cursor and returns its entry, which may be changed
    // in place; null (cursor unchanged) for an index outside the list.
    ProfileEntry* Seek(int32_t index);

    void Append(const ProfileEntry& entry);
    void InsertAt(const ProfileEntry& entry, int32_t index);
    void RemoveAt(int32_t index);
    ProfileEntry TakeAt(int32_t index);
    void Clear();

    void MoveToBack(Node* node);
    void MoveToFront(Node* node);
    void RemoveNode(Node* node);
    ProfileEntry ReplaceLast(const ProfileEntry& entry);
    ProfileEntry Replace(Node* node, const ProfileEntry& entry);
    ProfileEntry Replace(Iterator it, const ProfileEntry& entry);
    ProfileEntry ReplaceAt(int32_t index, const ProfileEntry& entry);
    ProfileEntry PopBack();
    ProfileEntry PopFront();
    ProfileEntry Take(Iterator it);
    Iterator Erase(Iterator it);
    Iterator Insert(Iterator it, const ProfileEntry& entry);
    void Resize(int32_t n);

    // Debugging text: count, head, tail, (cursor, index), then each node's links.
    void Dump(std::ostream& out) const;

private:
    void Link(Node* node, Node* before);  // before null: at the end
    void Unlink(Node* node);
    void RemoveCursor();

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    Node* cursor_ = nullptr;
    int32_t cursorIndex_ = 0;
    int32_t count_ = 0;
    uint32_t seekSteps_ = 0;
};
