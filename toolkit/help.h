// Help: shows a help topic by id (the all-ones id is the contents) or a search
// by keyword (an empty keyword opens the search). Topics come from the resources.
#pragma once

#include <cstdint>

#include "toolkit/tools.h"

namespace sv {

inline constexpr uint32_t HELP_INDEX = 0xFFFFFFFF;

class Help {
public:
    Help() = default;
    virtual ~Help() = default;
    // Shows topic `id`; HELP_INDEX shows the contents. Returns whether a topic
    // was shown.
    virtual bool Start(uint32_t id);
    // Searches the topics for `keyword`; an empty keyword lists them all.
    virtual bool Start(const String& keyword);
    // The text of what Start shows for `id` (the contents lists every topic).
    static String GetTopicText(uint32_t id);
};

}  // namespace sv
