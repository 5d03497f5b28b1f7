// Message boxes and the help window.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Return_Button.H>

#include <algorithm>
#include <memory>

#include "toolkit/fltk/fltkwidgets.h"
#include "toolkit/sv.h"

namespace sv {

// Message boxes: a window with the sign, the text and an OK button below the
// text. The text wraps at the box's width; the box is as tall as the wrapped
// text, and wider where a word is wider than that (up to the screen's width).
void FltkBackend::MessBoxStarted(MessBox& box) {
    CloseOpenList();
    Sync();
    constexpr int kWidth = 380, kTextLeft = 60, kMargin = 10, kSign = 40;
    // FLTK draws a left-aligned label 3 pixels in from each side of its box.
    constexpr int kLabelInset = 3;
    auto win = std::make_unique<Fl_Double_Window>(kWidth, 130);
    win->copy_label(ToUtf8(box.GetTitle()).c_str());
    auto* sign = new Fl_Box(10, 15, kSign, kSign, box.GetKind() == res::MessKind::Error ? "X" : "!");
    sign->box(FL_OVAL_BOX);
    sign->color(box.GetKind() == res::MessKind::Error ? FL_RED : FL_YELLOW);
    sign->labelfont(FL_HELVETICA_BOLD);
    sign->labelsize(22);
    auto* text = new Fl_Box(kTextLeft, kMargin, kWidth - kTextLeft - kMargin, kSign);
    text->copy_label(LabelText(box.GetMessText(), false).c_str());
    text->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP | FL_ALIGN_TOP);
    int wrap = text->w() - 2 * kLabelInset, labelW = wrap, labelH = 0;
    text->measure_label(labelW, labelH);
    if (labelW > wrap) {
        int sx, sy, sw, sh;
        Fl::screen_work_area(sx, sy, sw, sh);
        wrap = std::max(wrap, std::min(labelW, sw - kTextLeft - 2 * kMargin - 2 * kLabelInset));
        labelW = wrap;
        labelH = 0;
        text->measure_label(labelW, labelH);
    }
    const int w = kTextLeft + wrap + 2 * kLabelInset + kMargin;
    const int textH = std::max(labelH, kSign);
    const int buttonY = kMargin + textH + 12, h = buttonY + 26 + 12;
    win->size(w, h);
    text->resize(kTextLeft, kMargin, w - kTextLeft - kMargin, textH);
    auto* ok = new Fl_Return_Button(w / 2 - 40, buttonY, 80, 26, "OK");
    ok->callback([](Fl_Widget*, void* data) { static_cast<MessBox*>(data)->EndMessBox(RET_OK); }, &box);
    win->callback([](Fl_Widget*, void* data) { static_cast<MessBox*>(data)->EndMessBox(RET_OK); }, &box);
    win->end();
    win->set_modal();
    Center(win.get(), box.GetParent() ? box.GetParent() : GetpApp()->GetAppWindow());
    Show(win.get());
    maBoxes[&box] = std::move(win);
}

void FltkBackend::MessBoxEnded(MessBox& box) {
    auto it = maBoxes.find(&box);
    if (it == maBoxes.end())
        return;
    it->second->hide();
    Fl::delete_widget(it->second.release());
    maBoxes.erase(it);
}

void FltkBackend::ShowHelp(const String& title, const String& text) {
    if (!mpHelp) {
        // The text fills the window: a margin of the window's face below the
        // text's frame looks like a cut-off scroll bar.
        mpHelp = std::make_unique<Fl_Double_Window>(420, 300);
        mpHelpText = std::make_unique<Fl_Multiline_Output>(0, 0, 420, 300);
        mpHelp->add(mpHelpText.get());
        mpHelp->resizable(mpHelpText.get());
        mpHelp->end();
    }
    mpHelp->copy_label(ToUtf8(title).c_str());
    mpHelpText->wrap(1);
    mpHelpText->value(ToUtf8(text).c_str());
    // Over the program's window; one that is open already stays where it is.
    if (!mpHelp->shown())
        Center(mpHelp.get(), GetpApp()->GetAppWindow());
    Show(mpHelp.get());
}

}  // namespace sv
