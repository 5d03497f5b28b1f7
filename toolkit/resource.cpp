// Lookups in the installed resource set.
#include "toolkit/resource.h"

namespace sv {

namespace {
// The single installed set; it is null until Install, and every Find answers null while it is.
const res::ResourceSet* gpResources = nullptr;

template <class T>
const T* FindById(std::span<const T> items, uint32_t id) {
    for (const T& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}
}  // namespace

// Only the pointer is kept, so the set must outlive every lookup and every pointer a lookup
// returns; passing null uninstalls it.
void ResMgr::Install(const res::ResourceSet* set) { gpResources = set; }
const res::ResourceSet* ResMgr::Get() { return gpResources; }

const res::Dialog* ResMgr::FindDialog(uint32_t id) {
    return gpResources ? FindById(gpResources->dialogs, id) : nullptr;
}
const res::Menu* ResMgr::FindMenu(uint32_t id) {
    return gpResources ? FindById(gpResources->menus, id) : nullptr;
}
const char* ResMgr::FindString(uint32_t id) {
    const res::StringRes* s = gpResources ? FindById(gpResources->strings, id) : nullptr;
    // Null both for a missing id and for an entry whose text is null.
    return s ? s->text : nullptr;
}
const res::MessBox* ResMgr::FindMessBox(res::MessKind kind, uint32_t id) {
    if (!gpResources)
        return nullptr;
    for (const res::MessBox& box : gpResources->messBoxes)
        if (box.kind == kind && box.id == id)
            return &box;
    return nullptr;
}
const res::Bitmap* ResMgr::FindBitmap(uint32_t id) {
    return gpResources ? FindById(gpResources->bitmaps, id) : nullptr;
}
const res::Bitmap* ResMgr::FindIcon(uint32_t id) {
    return gpResources ? FindById(gpResources->icons, id) : nullptr;
}
const res::ImageButton* ResMgr::FindImageButton(uint32_t id) {
    return gpResources ? FindById(gpResources->imageButtons, id) : nullptr;
}
const res::HelpTopic* ResMgr::FindHelpTopic(uint32_t id) {
    return gpResources ? FindById(gpResources->helpTopics, id) : nullptr;
}
// Needs no installed set: it searches only the given dialog and matches kind as well as id, since
// ids repeat across kinds.
const res::Control* ResMgr::FindControl(const res::Dialog& dlg, res::ControlKind kind, uint32_t id) {
    for (const res::Control& c : dlg.controls)
        if (c.kind == kind && c.id == id)
            return &c;
    return nullptr;
}

}  // namespace sv
