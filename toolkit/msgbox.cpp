// Message boxes: texts from resources, and their modal run.
#include "toolkit/msgbox.h"

#include "toolkit/application.h"
#include "toolkit/backend.h"

namespace sv {

MessBox::MessBox(res::MessKind kind, Window* parent, WinBits style, const String& text)
    : Window(WindowType::MessBox, parent, style), meKind(kind), maMessText(text) {}

MessBox::MessBox(res::MessKind kind, Window* parent, const ResId& id)
    : Window(WindowType::MessBox, parent, WB_OK), meKind(kind), mnResId(id.GetId()) {
    // Found by kind and id together, so an error box and a warning box may share an id; when it is
    // missing, mbLoaded stays false and the texts stay empty.
    if (const res::MessBox* r = ResMgr::FindMessBox(kind, id.GetId())) {
        mbLoaded = true;
        AddStyle(r->style);
        maMessText = r->text ? r->text : "";
        maTitle = r->title ? r->title : "";
    }
}

String MessBox::GetTitle() const {
    if (!maTitle.empty())
        return maTitle;
    if (Window* w = GetpApp()->GetAppWindow())
        return w->GetText();
    return String();
}

short MessBox::Execute() {
    // A nested call returns RET_CANCEL at once instead of running the box twice.
    if (mbInExecute)
        return RET_CANCEL;
    Application* app = GetpApp();
    Backend& be = GetBackend();
    mbInExecute = true;
    // Reset, so a box ended without an answer reports cancel.
    mnAnswer = RET_CANCEL;
    app->PushModal(this);
    be.MessBoxStarted(*this);
    while (mbInExecute) {
        // When Yield returns false and the backend's CancelWhenStalled agrees, the box ends itself
        // with cancel, so the loop cannot spin forever.
        if (!app->Yield() && be.CancelWhenStalled())
            EndMessBox(RET_CANCEL);
    }
    be.MessBoxEnded(*this);
    app->PopModal(this);
    return mnAnswer;
}

void MessBox::EndMessBox(short answer) {
    // A call while the box is not running is ignored, so a late answer cannot replace the one
    // Execute returned.
    if (!mbInExecute)
        return;
    mnAnswer = answer;
    mbInExecute = false;
    GetBackend().Wake();
}

}  // namespace sv
