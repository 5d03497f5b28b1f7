// The settings file in memory: an ordered, doubly linked list of line-level entries.
// The reader fills it, the settings engine scans it by index, the writer walks it.
#include "foundation/profileentry.h"

#include <ostream>

// Moves index by the full n even when the list ends first, in which case node becomes null while
// index keeps the requested value.
ProfileEntryList::Iterator& ProfileEntryList::Iterator::Back(int32_t n) {
    index -= n;
    for (; n > 0 && node; --n) node = node->prev;
    return *this;
}

ProfileEntryList::Iterator& ProfileEntryList::Iterator::Forward(int32_t n) {
    index += n;
    for (; n > 0 && node; --n) node = node->next;
    return *this;
}

// The new list starts empty, so operator= finds no nodes to reuse and appends a copy of every
// entry.
ProfileEntryList::ProfileEntryList(const ProfileEntryList& other) { *this = other; }

ProfileEntryList::ProfileEntryList(const ProfileEntry* entries, int32_t n) { Assign(entries, n); }

ProfileEntryList::ProfileEntryList(int32_t n, const ProfileEntry& entry) {
    for (int32_t i = 0; i < n; ++i) Append(entry);
    cursor_ = head_;
    cursorIndex_ = 0;
}

ProfileEntryList::ProfileEntryList(int32_t n) { Resize(n); }

ProfileEntryList::~ProfileEntryList() { Clear(); }

// Reuses the nodes this list already has by overwriting their entries in order, appends whatever
// other has beyond them, then pops the surplus, so no node is freed and reallocated without need.
// The cursor is reset to the head because the old cursor's index may no longer match.
ProfileEntryList& ProfileEntryList::operator=(const ProfileEntryList& other) {
    if (this == &other) return *this;
    Node* dst = head_;
    const Node* src = other.head_;
    for (; dst && src; dst = dst->next, src = src->next) dst->entry = src->entry;
    for (; src; src = src->next) Append(src->entry);
    while (count_ > other.count_) PopBack();
    cursor_ = head_;
    cursorIndex_ = 0;
    return *this;
}

void ProfileEntryList::Assign(const ProfileEntry* entries, int32_t n) {
    // A null array or a count of zero or less empties the list.
    if (n <= 0 || !entries) {
        Clear();
        return;
    }
    Node* dst = head_;
    int32_t i = 0;
    for (; dst && i < n; dst = dst->next, ++i) dst->entry = entries[i];
    for (; i < n; ++i) Append(entries[i]);
    while (count_ > n) PopBack();
    cursor_ = head_;
    cursorIndex_ = 0;
}

ProfileEntry* ProfileEntryList::Seek(int32_t index) {
    // The unsigned casts make a negative index huge, so one comparison rejects both ends.
    const uint32_t k = uint32_t(index), n = uint32_t(count_), c = uint32_t(cursorIndex_);
    if (k >= n) return nullptr;
    Node* p;
    uint32_t pos;
    // Starts from whichever of head, tail or cursor is nearest. With no cursor, n=10 and k=7, the
    // tail is 2 steps away and the head 7, so the walk starts at the tail.
    if (!cursor_) {
        if (n - 1 - k <= k) {
            p = tail_;
            pos = n - 1;
        } else {
            p = head_;
            pos = 0;
        }
    } else if (k == c) {
        return &cursor_->entry;
    } else if (k < c) {
        // Target before the cursor: the head or the cursor. With c=6 and k=2, the head is 2 steps
        // away and the cursor 4, so the head wins.
        if (k < c - k) {
            p = head_;
            pos = 0;
        } else {
            p = cursor_;
            pos = c;
        }
    } else {
        // Target after the cursor: the tail or the cursor. With n=10, c=6 and k=8, the tail is 1
        // step away and the cursor 2, so the tail wins.
        if (n - 1 - k < k - c) {
            p = tail_;
            pos = n - 1;
        } else {
            p = cursor_;
            pos = c;
        }
    }
    seekSteps_ += pos < k ? k - pos : pos - k;
    for (; pos < k; ++pos) p = p->next;
    for (; pos > k; --pos) p = p->prev;
    cursor_ = p;
    cursorIndex_ = index;
    return &p->entry;
}

// A null before links the node as the new tail, and a node left without a prev becomes the head.
void ProfileEntryList::Link(Node* node, Node* before) {
    node->next = before;
    node->prev = before ? before->prev : tail_;
    if (node->prev)
        node->prev->next = node;
    else
        head_ = node;
    if (before)
        before->prev = node;
    else
        tail_ = node;
}

void ProfileEntryList::Unlink(Node* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        head_ = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail_ = node->prev;
    node->prev = node->next = nullptr;
}

void ProfileEntryList::Append(const ProfileEntry& entry) {
    Node* node = new Node{nullptr, nullptr, entry};
    Link(node, nullptr);
    // The cursor follows the new node, whose index is the old count.
    cursor_ = node;
    cursorIndex_ = count_;
    ++count_;
}

void ProfileEntryList::InsertAt(const ProfileEntry& entry, int32_t index) {
    // An out-of-range index, including a negative one, appends.
    if (uint32_t(index) >= uint32_t(count_)) {
        Append(entry);
        return;
    }
    Seek(index);
    Node* node = new Node{nullptr, nullptr, entry};
    // The new node goes in front of the node at index and so takes that index itself, which is why
    // cursorIndex_ left by Seek stays right.
    Link(node, cursor_);
    cursor_ = node;
    ++count_;
}

void ProfileEntryList::RemoveCursor() {
    Node* node = cursor_;
    if (!node) return;
    // The next node slides into the removed node's index, so the index is only lowered when the
    // tail goes and the cursor steps back to its prev.
    if (node == tail_) {
        cursor_ = node->prev;
        --cursorIndex_;
    } else {
        cursor_ = node->next;
    }
    Unlink(node);
    delete node;
    --count_;
    // An emptied list keeps index 0 with no cursor.
    if (!cursor_) cursorIndex_ = 0;
}

void ProfileEntryList::RemoveAt(int32_t index) {
    if (Seek(index)) RemoveCursor();
}

ProfileEntry ProfileEntryList::TakeAt(int32_t index) {
    ProfileEntry* e = Seek(index);
    // An index outside the list yields a default entry (kind None).
    if (!e) return ProfileEntry();
    ProfileEntry copy = *e;
    RemoveCursor();
    return copy;
}

void ProfileEntryList::Clear() {
    for (Node* p = head_; p;) {
        Node* next = p->next;
        delete p;
        p = next;
    }
    head_ = tail_ = cursor_ = nullptr;
    cursorIndex_ = 0;
    count_ = 0;
}

// The node must belong to this list. Count is unchanged; only the cursor is set to the moved node.
void ProfileEntryList::MoveToBack(Node* node) {
    if (!node || node == tail_) return;
    Unlink(node);
    Link(node, nullptr);
    cursor_ = node;
    cursorIndex_ = count_ - 1;
}

void ProfileEntryList::MoveToFront(Node* node) {
    if (!node || node == head_) return;
    Unlink(node);
    Link(node, head_);
    cursor_ = node;
    cursorIndex_ = 0;
}

void ProfileEntryList::RemoveNode(Node* node) {
    if (!node) return;
    Unlink(node);
    delete node;
    --count_;
    // The removed node's index is not known here, so the cursor restarts at the head.
    cursor_ = head_;
    cursorIndex_ = 0;
}

// Returns the replaced entry, or a default one for a null node.
ProfileEntry ProfileEntryList::Replace(Node* node, const ProfileEntry& entry) {
    if (!node) return ProfileEntry();
    ProfileEntry old = node->entry;
    node->entry = entry;
    return old;
}

ProfileEntry ProfileEntryList::ReplaceLast(const ProfileEntry& entry) { return Replace(tail_, entry); }

ProfileEntry ProfileEntryList::Replace(Iterator it, const ProfileEntry& entry) { return Replace(it.node, entry); }

ProfileEntry ProfileEntryList::ReplaceAt(int32_t index, const ProfileEntry& entry) {
    return Seek(index) ? Replace(cursor_, entry) : ProfileEntry();
}

ProfileEntry ProfileEntryList::PopBack() {
    if (!tail_) return ProfileEntry();
    ProfileEntry copy = tail_->entry;
    Node* node = tail_;
    Unlink(node);
    delete node;
    cursor_ = tail_;
    // Computed before count_ drops: with 5 entries the new tail is at 3, that is 5-2.
    cursorIndex_ = tail_ ? count_ - 2 : 0;
    --count_;
    return copy;
}

ProfileEntry ProfileEntryList::PopFront() {
    if (!head_) return ProfileEntry();
    ProfileEntry copy = head_->entry;
    Node* node = head_;
    Unlink(node);
    delete node;
    cursor_ = head_;
    cursorIndex_ = 0;
    --count_;
    return copy;
}

ProfileEntry ProfileEntryList::Take(Iterator it) {
    if (!it.node) return ProfileEntry();
    // Trusts it.index to be the node's real index, since RemoveCursor adjusts the cursor from it.
    cursor_ = it.node;
    cursorIndex_ = it.index;
    ProfileEntry copy = it.node->entry;
    RemoveCursor();
    return copy;
}

ProfileEntryList::Iterator ProfileEntryList::Erase(Iterator it) {
    if (!it.node) return it;
    cursor_ = it.node;
    cursorIndex_ = it.index;
    RemoveCursor();
    // Points at the entry that took the removed one's place, or at the new tail when the tail was
    // erased.
    return Iterator{cursor_, cursorIndex_};
}

ProfileEntryList::Iterator ProfileEntryList::Insert(Iterator it, const ProfileEntry& entry) {
    if (!it.node) {
        Append(entry);
        return Iterator{cursor_, cursorIndex_};
    }
    Node* node = new Node{nullptr, nullptr, entry};
    // The new node takes it.index, and the node it was placed before moves up by one.
    Link(node, it.node);
    cursor_ = node;
    cursorIndex_ = it.index;
    ++count_;
    return Iterator{node, it.index};
}

void ProfileEntryList::Resize(int32_t n) {
    if (n <= 0) {
        Clear();
        return;
    }
    while (count_ < n) Append(ProfileEntry());
    while (count_ > n) PopBack();
    cursor_ = head_;
    cursorIndex_ = 0;
}

void ProfileEntryList::Dump(std::ostream& out) const {
    out << count_ << ", " << static_cast<const void*>(head_) << ", " << static_cast<const void*>(tail_) << ", ("
        << static_cast<const void*>(cursor_) << ", " << cursorIndex_ << ")\n";
    for (const Node* p = head_; p; p = p->next)
        out << static_cast<const void*>(p) << ": " << static_cast<const void*>(p->prev) << ", "
            << static_cast<const void*>(p->next) << "\n";
}
