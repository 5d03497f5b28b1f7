// Object generator and the two parts collectors (structured: one SEQUENCE per
// part; flat: all parts' elements in one row). Decoder events come in; typed
// calls on the registered collector's part collectors go out.
#include "objio/objectgenerator.h"

#include <new>

namespace {

constexpr uint16_t kGroupBegin = static_cast<uint16_t>(IO_PartKind::GroupBegin);
constexpr uint16_t kGroupEnd = static_cast<uint16_t>(IO_PartKind::GroupEnd);
constexpr uint16_t kRepeat = static_cast<uint16_t>(IO_PartKind::Repeat);
constexpr uint16_t kSubObject = static_cast<uint16_t>(IO_PartKind::SubObject);
constexpr uint16_t kOctets = static_cast<uint16_t>(IO_PartKind::Octets);
constexpr uint16_t kULong = static_cast<uint16_t>(IO_PartKind::ULong);

// One part's position in its layout, shared by both forms of walker.
class LayoutWalk {
public:
    IO_PartCollector* pc = nullptr;
    const IO_Layout* layout = nullptr;
    uint16_t pos = 0;
    uint16_t end = 0;
    uint16_t index = 0;
    IO_Path path;
    VEC<uint16_t> open;  // entries (10 or 12, flat also 13) whose SEQUENCE is open

    void Reset(IO_PartCollector* c) {
        pc = c;
        layout = c->layout;
        end = layout != nullptr ? layout->Count() : 0;
        pos = 0;
        index = 0;
        path.Clear();
        open.Clear();
    }

    uint16_t Kind(uint16_t p) const { return (*layout)[p].kind; }
    uint16_t Tag(uint16_t p) const { return (*layout)[p].tag; }
    IO_PartId Id(uint16_t idx, uint16_t tag) const { return IO_PartId{idx, tag, &path}; }

    // Inside a repeat every repetition matches the entry after the 12.
    void Step() {
        if (open.Count() != 0 && Kind(open.Last()) == kRepeat)
            pos = open.Last();
        if (pos < end)
            ++pos;
    }

    // A group or repeat SEQUENCE begins at pos.
    bool OpenElement() {
        IO_PartId id = Id(index, Tag(pos));
        if (Kind(pos) == kGroupBegin)
            pc->BeginGroup(id);
        else
            pc->BeginRepeat(id);
        if (!path.Append(static_cast<int16_t>(index)) || !open.Append(pos))
            return false;
        index = 0;
        ++pos;
        return true;
    }

    // The repeat entry e closes; pos moves to the last entry of its element.
    void CloseRepeat(uint16_t e) {
        index = static_cast<uint16_t>(path.PopBack());
        pc->EndRepeat(Id(index, Tag(e)));
        ++index;
        pos = IO_SkipElement(*layout, static_cast<uint16_t>(e + 1), false);
    }

    // Hands a value to the set call of the entry's kind, cut to its width.
    void SetValue(uint16_t kind, int32_t v) {
        IO_PartId id = Id(index, Tag(pos));
        switch (static_cast<IO_PartKind>(kind)) {
        case IO_PartKind::Char: pc->SetChar(id, static_cast<char>(v)); break;
        case IO_PartKind::UChar: pc->SetUChar(id, static_cast<uint8_t>(v)); break;
        case IO_PartKind::SChar: pc->SetSChar(id, static_cast<int8_t>(v)); break;
        case IO_PartKind::Short: pc->SetShort(id, static_cast<int16_t>(v)); break;
        case IO_PartKind::UShort: pc->SetUShort(id, static_cast<uint16_t>(v)); break;
        case IO_PartKind::Int: pc->SetInt(id, static_cast<int16_t>(v)); break;
        case IO_PartKind::UInt: pc->SetUInt(id, static_cast<uint16_t>(v)); break;
        case IO_PartKind::Long: pc->SetLong(id, v); break;
        default: pc->SetULong(id, static_cast<uint32_t>(v)); break;
        }
        ++index;
    }

    void SetOctets(const char* data, uint16_t length) {
        pc->SetOctets(Id(index, Tag(pos)), data, length);
        ++index;
    }
};

}  // namespace

// ---------------------------------------------------------------- structured

class IO_StructuredPartsCollector::PartWalker : public LayoutWalk {
public:
    uint16_t skip = 0;  // while not 0: skipping, or feeding the nested collector
    IO_StructuredPartsCollector* nested = nullptr;

    explicit PartWalker(IO_PartCollector* c) { Reset(c); }
    ~PartWalker() { delete nested; }

    // Back to the state of a new walker over c (Retire has freed the nested
    // collector already).
    void Restart(IO_PartCollector* c) {
        skip = 0;
        Reset(c);
    }

    bool Complete() const { return open.Count() == 0 && nested == nullptr; }

    // An element where the group's end entry stands is extra: skip it and the
    // rest of the group, up to the group's own end.
    bool GroupEndRule(bool constructed) {
        if (pos < end && Kind(pos) == kGroupEnd && open.Count() != 0 && Kind(open.Last()) == kGroupBegin) {
            skip = constructed ? 2 : 1;
            return true;
        }
        return false;
    }

    bool BeginSeq() {
        if (skip != 0) {
            ++skip;
            return nested != nullptr ? nested->BeginConstructed() : true;
        }
        if (pos >= end)
            return Complete();
        uint16_t k = Kind(pos);
        if (k == kGroupBegin || k == kRepeat)
            return OpenElement();
        if (k == kSubObject) {
            IO_PartContainer<IO_PartCollector>* sub = pc->CreateSubCollector(Id(index, Tag(pos)));
            ++index;
            if (sub == nullptr)
                return false;
            delete nested;
            nested = new (std::nothrow) IO_StructuredPartsCollector(*sub);
            if (nested == nullptr)
                return false;
            Step();
            skip = 1;
            return true;
        }
        return GroupEndRule(true);
    }

    bool EndSeq() {
        if (skip != 0) {
            --skip;
            if (skip != 0)
                return nested != nullptr ? nested->EndConstructed() : true;
            if (nested != nullptr) {
                bool done = nested->IsDone();
                delete nested;
                nested = nullptr;
                return done;
            }
            // The group whose rest was skipped closes now.
        }
        if (pos >= end)
            return Complete();
        if (open.Count() == 0)
            return false;
        uint16_t e = open.PopBack();
        if (Kind(e) == kGroupBegin) {
            // A group may hold fewer elements than its layout: seek its end.
            uint16_t p = pos;
            uint16_t n = 0;
            for (; p < end; ++p) {
                uint16_t k = Kind(p);
                if (k == kGroupBegin) {
                    ++n;
                } else if (k == kGroupEnd) {
                    if (n == 0)
                        break;
                    --n;
                }
            }
            if (p >= end)
                return false;
            pos = p;
            index = static_cast<uint16_t>(path.PopBack());
            pc->EndGroup(Id(index, Tag(e)));
            ++index;
        } else {
            CloseRepeat(e);
        }
        Step();
        return true;
    }

    bool Value(int32_t v, bool negative) {
        if (skip != 0) {
            if (nested == nullptr)
                return true;
            return negative ? nested->NegativeIntegerValue(v) : nested->IntegerValue(v);
        }
        if (pos >= end)
            return Complete();
        uint16_t k = Kind(pos);
        if (k <= kULong) {
            SetValue(k, v);
            Step();
            return true;
        }
        return GroupEndRule(false);
    }

    bool Bytes(const char* data, uint16_t length) {
        if (skip != 0)
            return nested != nullptr ? nested->Octets(data, length) : true;
        if (pos >= end)
            return Complete();
        if (Kind(pos) == kOctets) {
            SetOctets(data, length);
            Step();
            return true;
        }
        return GroupEndRule(false);
    }
};

IO_StructuredPartsCollector::IO_StructuredPartsCollector(IO_PartContainer<IO_PartCollector>& container)
    : container_(container), end_(container.parts.Count()) {}

IO_StructuredPartsCollector::~IO_StructuredPartsCollector() {
    delete walker_;
    delete spare_;
}

bool IO_StructuredPartsCollector::Restart(uint16_t flag) {
    if (flag == 0)
        return false;
    if (walker_ != nullptr)
        Retire();  // the last body stopped inside a part
    cursor_ = 0;
    end_ = container_.parts.Count();
    depth_ = 0;
    return true;
}

void IO_StructuredPartsCollector::Retire() {
    // A walker is taken from spare_ or made while spare_ is empty, so nothing
    // is lost here. A nested collector left by a part that failed is freed now:
    // it refers to that part's sub-object.
    delete walker_->nested;
    walker_->nested = nullptr;
    spare_ = walker_;
    walker_ = nullptr;
}

bool IO_StructuredPartsCollector::IsDone() {
    return depth_ == 0;
}

bool IO_StructuredPartsCollector::BeginConstructed() {
    ++depth_;
    if (depth_ == 1) {
        // Part SEQUENCEs beyond the part collectors are accepted and ignored.
        while (cursor_ < end_) {
            IO_PartCollector* pc = container_.parts[cursor_++];
            if (pc == nullptr)
                continue;
            if (spare_ != nullptr) {
                walker_ = spare_;
                spare_ = nullptr;
                walker_->Restart(pc);
            } else {
                walker_ = new (std::nothrow) PartWalker(pc);
                if (walker_ == nullptr)
                    return false;
            }
            pc->Begin();
            break;
        }
        return true;
    }
    return walker_ != nullptr ? walker_->BeginSeq() : true;
}

bool IO_StructuredPartsCollector::EndConstructed() {
    if (depth_ == 0)
        return false;
    --depth_;
    if (depth_ == 0) {
        if (walker_ == nullptr)
            return true;
        bool complete = walker_->Complete();
        if (complete)
            walker_->pc->End();
        Retire();
        return complete;
    }
    return walker_ != nullptr ? walker_->EndSeq() : true;
}

bool IO_StructuredPartsCollector::IntegerValue(int32_t value) {
    return walker_ != nullptr ? walker_->Value(value, false) : true;
}

bool IO_StructuredPartsCollector::NegativeIntegerValue(int32_t value) {
    return walker_ != nullptr ? walker_->Value(value, true) : true;
}

bool IO_StructuredPartsCollector::Octets(const char* data, uint16_t length) {
    return walker_ != nullptr ? walker_->Bytes(data, length) : true;
}

// ---------------------------------------------------------------------- flat

class IO_FlatPartsCollector::ObjectMgr : public LayoutWalk {
public:
    IO_PartContainer<IO_PartCollector>* container;
    IO_PartContainer<IO_PartCollector>* lastSub = nullptr;
    PTR_VEC<ObjectMgr*>* stack;
    uint16_t cursor = 0;

    ObjectMgr(IO_PartContainer<IO_PartCollector>* c, PTR_VEC<ObjectMgr*>* s) : container(c), stack(s) {}

    // From the part cursor on, the first part with entries begins; parts with
    // an empty layout get no calls.
    void Start() {
        while (cursor < container->parts.Count()) {
            IO_PartCollector* c = container->parts[cursor];
            if (c != nullptr && c->layout != nullptr && c->layout->Count() != 0) {
                Reset(c);
                c->Begin();
                return;
            }
            ++cursor;
        }
    }

    bool Finished() const { return cursor >= container->parts.Count(); }

    // Past the layout's end the part ends and the next one begins.
    void Advance() {
        Step();
        if (pos >= end) {
            pc->End();
            ++cursor;
            Start();
        }
    }

    bool BeginSeq() {
        if (Finished() || pos >= end)
            return false;
        uint16_t k = Kind(pos);
        if (k == kGroupBegin || k == kRepeat)
            return OpenElement();
        if (k != kSubObject)
            return false;
        IO_PartContainer<IO_PartCollector>* sub = pc->CreateSubCollector(Id(index, Tag(pos)));
        if (sub == nullptr)
            return false;
        lastSub = sub;
        ObjectMgr* m = new (std::nothrow) ObjectMgr(sub, stack);
        if (m == nullptr)
            return false;
        m->Start();
        if (!stack->Append(m)) {
            delete m;
            return false;
        }
        return open.Append(pos);
    }

    bool EndSeq() {
        if (Finished() || open.Count() == 0)
            return false;
        uint16_t e = open.Last();
        uint16_t k = Kind(e);
        if (k == kGroupBegin) {
            if (pos >= end || Kind(pos) != kGroupEnd)
                return false;  // a short group fails in this form
            index = static_cast<uint16_t>(path.PopBack());
            pc->EndGroup(Id(index, Tag(e)));
            ++index;
        } else if (k == kRepeat) {
            CloseRepeat(e);
        }
        open.RemoveLast();
        Advance();
        return true;
    }

    bool Value(int32_t v) {
        if (Finished() || pos >= end || Kind(pos) > kULong)
            return false;
        SetValue(Kind(pos), v);
        Advance();
        return true;
    }

    bool Bytes(const char* data, uint16_t length) {
        if (Finished() || pos >= end || Kind(pos) != kOctets)
            return false;
        SetOctets(data, length);
        Advance();
        return true;
    }
};

IO_FlatPartsCollector::IO_FlatPartsCollector(IO_PartContainer<IO_PartCollector>& container)
    : container_(container) {
    Start();
}

IO_FlatPartsCollector::~IO_FlatPartsCollector() {
    stack_.DeleteAll();
}

void IO_FlatPartsCollector::Start() {
    ObjectMgr* m = new (std::nothrow) ObjectMgr(&container_, &stack_);
    if (m == nullptr)
        return;
    m->Start();
    if (m->Finished() || !stack_.Append(m))
        delete m;
}

bool IO_FlatPartsCollector::Restart(uint16_t flag) {
    if (flag != 0)
        return false;
    stack_.DeleteAll();
    Start();
    return true;
}

template <class F>
bool IO_FlatPartsCollector::Run(F f) {
    if (stack_.Count() == 0)
        return true;  // every part read: what follows is ignored
    if (!f(*stack_.Last()))
        return false;
    while (stack_.Count() != 0 && stack_.Last()->Finished())
        delete stack_.PopBack();
    return true;
}

bool IO_FlatPartsCollector::IsDone() {
    bool done = stack_.Count() == 0;
    stack_.DeleteAll();
    return done;
}

bool IO_FlatPartsCollector::BeginConstructed() {
    return Run([](ObjectMgr& m) { return m.BeginSeq(); });
}

bool IO_FlatPartsCollector::EndConstructed() {
    return Run([](ObjectMgr& m) { return m.EndSeq(); });
}

bool IO_FlatPartsCollector::IntegerValue(int32_t value) {
    return Run([value](ObjectMgr& m) { return m.Value(value); });
}

bool IO_FlatPartsCollector::NegativeIntegerValue(int32_t value) {
    return Run([value](ObjectMgr& m) { return m.Value(value); });
}

bool IO_FlatPartsCollector::Octets(const char* data, uint16_t length) {
    return Run([data, length](ObjectMgr& m) { return m.Bytes(data, length); });
}

// ----------------------------------------------------------------- generator

bool IO_ObjectGenerator::FindSorted(int16_t key, uint16_t& pos) const {
    uint16_t lo = 0;
    uint16_t hi = registry_.Count();
    while (lo < hi) {
        uint16_t mid = static_cast<uint16_t>(lo + (hi - lo) / 2);
        int16_t t = static_cast<int16_t>(registry_[mid]->type);
        if (key == t) {
            pos = mid;
            return true;
        }
        if (key < t)
            hi = mid;
        else
            lo = static_cast<uint16_t>(mid + 1);
    }
    pos = lo;
    return false;
}

bool IO_ObjectGenerator::Register(IO_ObjectCollector& collector) {
    uint16_t pos = 0;
    if (FindSorted(static_cast<int16_t>(collector.type), pos))
        return false;
    return registry_.Insert(&collector, pos);
}

void IO_ObjectGenerator::Drop() {
    if (current_ == nullptr)
        return;
    // The parts collector stays where the body stopped: the next body
    // restarts it.
    current_->Abort();
    // A collector may keep what the body left behind; take it and drop it so
    // that nothing half-built can be handed over later.
    delete current_->TakeObject();
    pending_ = false;
}

void IO_ObjectGenerator::Reset() {
    if (pending_)
        Drop();
    else if (complete_ && current_ != nullptr)
        delete current_->TakeObject();  // completed, but not handed over (the object failed after its body)
    state_ = 0;
    depth_ = 0;
    current_ = nullptr;
    flag_ = 0;
    pending_ = false;
    complete_ = false;
}

uint16_t IO_ObjectGenerator::AbortObject() {
    Drop();
    return BER_FAIL;
}

uint16_t IO_ObjectGenerator::StartBody() {
    current_->CreateObject();
    pending_ = true;
    // The collector keeps the parts collector of its last object, however
    // that body ended: of the right form it starts over, else a new one
    // replaces it.
    IO_PartsCollector*& pc = current_->partsCollector;
    if (pc != nullptr && pc->Restart(flag_))
        return BER_DESCEND;
    delete pc;
    if (flag_ == 0)
        pc = new (std::nothrow) IO_FlatPartsCollector(*current_);
    else
        pc = new (std::nothrow) IO_StructuredPartsCollector(*current_);
    return BER_DESCEND;
}

uint16_t IO_ObjectGenerator::Finish() {
    IO_PartsCollector* pc = current_->partsCollector;
    if (pc == nullptr || !pc->IsDone())
        return AbortObject();
    pending_ = false;
    complete_ = true;
    return 1;
}

uint16_t IO_ObjectGenerator::BeginConstructed() {
    switch (state_) {
    case 0:
        state_ = 1;
        depth_ = 1;
        return BER_DESCEND;
    case 2:
        state_ = 3;
        ++depth_;
        return StartBody();
    case 3: {
        IO_PartsCollector* pc = current_->partsCollector;
        if (pc == nullptr || !pc->BeginConstructed())
            return AbortObject();
        ++depth_;
        return BER_DESCEND;
    }
    default:
        return BER_SKIP;
    }
}

uint16_t IO_ObjectGenerator::EndConstructed() {
    if (depth_ == 0)
        return BER_FAIL;
    --depth_;
    if (state_ != 3)
        return 1;
    if (depth_ >= 2) {
        IO_PartsCollector* pc = current_->partsCollector;
        return Forward(pc != nullptr && pc->EndConstructed());
    }
    state_ = 4;
    return Finish();
}

uint16_t IO_ObjectGenerator::Octets(const char* data, uint16_t length) {
    if (state_ != 3)
        return 1;
    IO_PartsCollector* pc = current_->partsCollector;
    return Forward(pc != nullptr && pc->Octets(data, length));
}

uint16_t IO_ObjectGenerator::NegativeIntegerValue(int32_t value) {
    if (state_ != 3)
        return 1;
    IO_PartsCollector* pc = current_->partsCollector;
    return Forward(pc != nullptr && pc->NegativeIntegerValue(value));
}

uint16_t IO_ObjectGenerator::IntegerValue(int32_t value) {
    switch (state_) {
    case 1: {
        uint16_t pos = 0;
        if (!FindSorted(static_cast<int16_t>(value & 0xFFFF), pos))
            return BER_FAIL;
        current_ = registry_[pos];
        state_ = 2;
        return 1;
    }
    case 2:
        flag_ = static_cast<uint16_t>(value & 0xFFFF);
        return 1;
    case 3: {
        IO_PartsCollector* pc = current_->partsCollector;
        return Forward(pc != nullptr && pc->IntegerValue(value));
    }
    default:
        return 1;
    }
}
