// The headless backend and what tests drive it with: scripts run when a dialog
// opens, message boxes recorded with their texts and answered, the test clock
// stepped while the loop would wait, keys and menu choices, and a device that
// records what BrowseBox painted. Shows nothing; metrics are fixed numbers:
// a font of height h (10 when 0) has lines of h + 3 pixels and characters of
// (6h + 5) / 10 pixels, so the application font of height 10 gives 6 x 13.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/backend.h"
#include "toolkit/outdev.h"
#include "toolkit/resource.h"

namespace plat {
class TestClock;
}

namespace sv {

class Menu;
class MessBox;
class ModalDialog;

namespace headless {

// Makes the headless backend the toolkit's backend (it is the default anyway)
// and forgets all scripts, records and hooks.
void Use();
void Reset();

// Runs `script` when a dialog built from resource `resId` starts Execute (0 for
// dialogs built in code). The script drives the controls and usually ends the
// dialog; a dialog still running afterwards runs its loop until something ends
// it. A dialog without a script ends at once with 0 and is recorded.
void OnDialog(uint32_t resId, std::function<void(ModalDialog&)> script);
// Resource ids (0 for code-built) of the dialogs executed so far, in order.
const std::vector<uint32_t>& ExecutedDialogs();

struct MessageRecord {
    res::MessKind kind;
    uint32_t resId;  // 0 when built from a text
    String title;
    String text;
};
// Message boxes shown so far, with their full texts.
const std::vector<MessageRecord>& Messages();
void ClearMessages();
// How message boxes are answered (RET_OK unless set); the function may also look
// at the box and drive the program. KEEP_OPEN leaves the box running until
// something ends it (MessBox::EndMessBox) or its loop stalls.
inline constexpr short KEEP_OPEN = -1;
void OnMessage(std::function<short(const MessageRecord&)> answer);

// The test clock stepped while the loop would otherwise wait: a waiting loop
// jumps the clock to the next timer's deadline. Null detaches it.
void AttachClock(plat::TestClock* clock);
// Called at each Application::Reschedule (a nested wait's pass), e.g. to step the
// test clock or poll a peer.
void SetRescheduleHook(std::function<void()> hook);
// Called when the loop would wait; returns whether it made progress. Without a
// hook (and without a clock to step), a loop with nothing to do stalls.
void SetWaitHook(std::function<bool()> hook);
// Called when a nested wait's pass (Application::Reschedule) finds no input and
// no ready descriptor, with the longest time (> 0 ms) a real backend would sleep
// for them; the headless backend itself does not sleep, and calls no hook when
// something was pending or a timer is due.
void SetNestedWaitHook(std::function<void(uint32_t timeoutMs)> hook);
// Benchmarks: the backend sleeps as a real one does. With nothing posted, a wait
// sleeps in one wait on the watched descriptors until one is ready or its time
// runs out (an alarm on the next timer's deadline; a nested pass sleeps for its
// bound as the wait's time-out), and dispatches the ready ones; the wait
// hooks and the clock are not used. Off after Use and Reset.
void SleepLikeARealBackend(bool on);
// Queues input to run on the loop's next pass, one per pass.
void Post(std::function<void()> event);

// Input helpers: a key press through the application, a menu item chosen from
// the application's menu bar (activate its popup, highlight, deactivate, select;
// false when the item is missing or disabled).
bool PressKey(const KeyEvent& event);
bool PressKey(uint16_t code, uint16_t modifiers = 0, char c = 0);
bool ChooseMenuItem(uint16_t id);
// Opens and closes the popup holding item `id` (activate and deactivate only).
void OpenPopup(uint16_t popupId);

// Help requests recorded by the headless backend: the title shown.
const std::vector<String>& HelpShown();

// A table's frame (pixels on each side) and vertical scrollbar width, as a real
// backend draws them; both 0 unless set.
void SetTableMetrics(int32_t frameWidth, int32_t scrollBarWidth);

// An output device that records what is drawn.
class RecordingDevice : public OutputDevice {
public:
    struct Text {
        Rectangle clip;
        Point pos;
        String text;
    };
    void SetClipRegion(const Rectangle& rect) override;
    void SetClipRegion() override;
    void DrawText(const Point& pos, const String& text) override;
    void SetFont(const Font& font) override { maFont = font; }
    const Font& GetFont() const override { return maFont; }
    int32_t GetTextWidth(const String& text) const override;
    int32_t GetTextHeight() const override;
    const std::vector<Text>& Texts() const { return maTexts; }
    void Clear() { maTexts.clear(); }

private:
    std::vector<Text> maTexts;
    Rectangle maClip;
    Font maFont;
};

// The fixed metrics.
int32_t CharWidth(const Font& font);
int32_t LineHeight(const Font& font);

}  // namespace headless

std::unique_ptr<Backend> CreateHeadlessBackend();

}  // namespace sv
