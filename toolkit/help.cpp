// Help: topics from the resources, shown by the backend.
#include "toolkit/help.h"

#include <algorithm>
#include <cctype>

#include "toolkit/application.h"
#include "toolkit/backend.h"
#include "toolkit/resource.h"

namespace sv {

namespace {
// Builds a list of topic titles, one per line, in resource order. Without a resource set the list
// is empty. A topic is kept when the keyword occurs, ignoring case, in its title or its text; an
// empty keyword keeps every topic.
String Contents(const String& keyword) {
    String text;
    const res::ResourceSet* set = ResMgr::Get();
    if (!set)
        return text;
    auto lower = [](std::string s) {
        // Each character is cast to unsigned char before std::tolower, which needs a non-negative
        // value.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string key = lower(keyword);
    for (const res::HelpTopic& t : set->helpTopics) {
        if (!key.empty() && lower(t.title).find(key) == std::string::npos && lower(t.text).find(key) == std::string::npos)
            continue;
        text += t.title;
        text += "\n";
    }
    return text;
}
}  // namespace

String Help::GetTopicText(uint32_t id) {
    if (id == HELP_INDEX)
        return Contents(String());
    const res::HelpTopic* t = ResMgr::FindHelpTopic(id);
    return t ? String(t->text) : String();
}

// The contents always count as shown. An id with no topic returns false and opens nothing.
bool Help::Start(uint32_t id) {
    if (id == HELP_INDEX) {
        GetBackend().ShowHelp("Contents", Contents(String()));
        return true;
    }
    const res::HelpTopic* t = ResMgr::FindHelpTopic(id);
    if (!t)
        return false;
    GetBackend().ShowHelp(t->title, t->text);
    return true;
}

// Always returns true, even when no topic matches and the shown text is empty.
bool Help::Start(const String& keyword) {
    GetBackend().ShowHelp(keyword.empty() ? String("Search") : "Search: " + keyword, Contents(keyword));
    return true;
}

}  // namespace sv
