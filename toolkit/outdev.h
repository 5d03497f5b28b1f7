// Drawing surface handed to painting hooks (BrowseBox::PaintField): clip, draw text.
// Backends implement it; the headless one records what was drawn.
#pragma once

#include "toolkit/tools.h"

namespace sv {

class OutputDevice {
public:
    virtual ~OutputDevice() = default;

    // Limits later drawing to `rect` (pixels of the painted window).
    virtual void SetClipRegion(const Rectangle& rect) = 0;
    virtual void SetClipRegion() = 0;  // no limit
    // Draws `text` with its top-left corner at `pos`.
    virtual void DrawText(const Point& pos, const String& text) = 0;
    virtual void SetFont(const Font& font) = 0;
    virtual const Font& GetFont() const = 0;
    virtual int32_t GetTextWidth(const String& text) const = 0;
    virtual int32_t GetTextHeight() const = 0;
};

}  // namespace sv
