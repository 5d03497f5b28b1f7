// Bitmaps and icons loaded from the resources.
#include "toolkit/bitmap.h"

namespace sv {

Bitmap::Bitmap(const ResId& id) : mpRes(ResMgr::FindBitmap(id.GetId())) {}

Size Bitmap::GetSizePixel() const { return mpRes ? Size(mpRes->width, mpRes->height) : Size(); }

Icon::Icon(const ResId& id) { mpRes = ResMgr::FindIcon(id.GetId()); }

}  // namespace sv
