// Pictures from the program's resources: bitmaps (button faces) and icons.
#pragma once

#include <vector>

#include "toolkit/resource.h"
#include "toolkit/tools.h"

namespace sv {

class Bitmap {
public:
    Bitmap() = default;
    // Loads bitmap resource `id`; empty when there is none.
    explicit Bitmap(const ResId& id);
    bool IsEmpty() const { return mpRes == nullptr; }
    Size GetSizePixel() const;
    const res::Bitmap* GetResource() const { return mpRes; }
    uint32_t GetResourceId() const { return mpRes ? mpRes->id : 0; }

protected:
    const res::Bitmap* mpRes = nullptr;
};

class Icon : public Bitmap {
public:
    Icon() = default;
    // Loads icon resource `id`.
    explicit Icon(const ResId& id);
};

}  // namespace sv
