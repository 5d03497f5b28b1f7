// Message boxes: ErrorBox and WarningBox, from a message-box resource or from a
// style and a text; Execute runs them modally and returns the answer.
#pragma once

#include "toolkit/window.h"

namespace sv {

class MessBox : public Window {
public:
    void SetMessText(const String& text) { maMessText = text; }
    const String& GetMessText() const { return maMessText; }
    res::MessKind GetKind() const { return meKind; }
    // The title: the resource's, else the application window's.
    String GetTitle() const;
    uint32_t GetResourceId() const { return mnResId; }
    bool IsResourceLoaded() const { return mbLoaded; }
    // Runs the box modally; RET_OK when it was acknowledged.
    short Execute();
    // Ends a running box with `answer` (the backend, or anything while it runs).
    void EndMessBox(short answer);
    bool IsInExecute() const { return mbInExecute; }

protected:
    MessBox(res::MessKind kind, Window* parent, WinBits style, const String& text);
    MessBox(res::MessKind kind, Window* parent, const ResId& id);

private:
    res::MessKind meKind;
    String maMessText;
    String maTitle;
    uint32_t mnResId = 0;
    bool mbLoaded = false;
    bool mbInExecute = false;
    short mnAnswer = RET_CANCEL;
};

class ErrorBox : public MessBox {
public:
    ErrorBox(Window* parent, WinBits style, const String& text) : MessBox(res::MessKind::Error, parent, style, text) {}
    ErrorBox(Window* parent, const ResId& id) : MessBox(res::MessKind::Error, parent, id) {}
};

class WarningBox : public MessBox {
public:
    WarningBox(Window* parent, WinBits style, const String& text) : MessBox(res::MessKind::Warning, parent, style, text) {}
    WarningBox(Window* parent, const ResId& id) : MessBox(res::MessKind::Warning, parent, id) {}
};

class InfoBox : public MessBox {
public:
    InfoBox(Window* parent, const String& text) : MessBox(res::MessKind::Info, parent, WB_OK, text) {}
};

}  // namespace sv
