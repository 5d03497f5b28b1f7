// Value types of the toolkit: string resources and handler links.
#include "toolkit/tools.h"

#include <atomic>

#include "toolkit/resource.h"

namespace sv {

String::String(const ResId& id) {
    if (const char* s = ResMgr::FindString(id.GetId()))
        assign(s);
}

Link::Link(std::function<void()> fn) {
    static std::atomic<uint64_t> serial{0};
    // Each lambda link gets a fresh nonzero serial, even with an empty function; copies keep it,
    // so only copies compare equal.
    mnSerial = ++serial;
    if (fn)
        maFn = [f = std::move(fn)](void*) -> long {
            f();
            return 0;
        };
}

bool Link::operator==(const Link& other) const {
    // A lambda link never equals a member-function link, whose serial is 0.
    if (mnSerial || other.mnSerial)
        return mnSerial == other.mnSerial;
    if (!IsSet() || !other.IsSet())
        return !IsSet() && !other.IsSet();
    // maKey starts zeroed, so bytes beyond the member pointer compare equal.
    return mpInst == other.mpInst && std::memcmp(maKey, other.maKey, sizeof(maKey)) == 0;
}

}  // namespace sv
