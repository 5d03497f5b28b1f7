// The headless backend: shows nothing, measures with fixed numbers, and lets
// tests script dialogs, answer message boxes and step the clock while the loop
// would wait. It never waits in real time: a loop with nothing left to do stalls,
// and a nested wait's pass only tells a hook how long it could have slept.
#include "toolkit/headless.h"

#include <deque>
#include <map>
#include <optional>

#include "platform/tick.h"
#include "toolkit/application.h"
#include "toolkit/menu.h"
#include "toolkit/msgbox.h"
#include "toolkit/watchpoll.h"
#include "toolkit/window.h"

namespace sv {

namespace headless {
namespace {
struct State {
    std::map<uint32_t, std::function<void(ModalDialog&)>> scripts;
    std::vector<uint32_t> executed;
    std::vector<MessageRecord> messages;
    std::function<short(const MessageRecord&)> answer;
    plat::TestClock* clock = nullptr;
    std::function<void()> rescheduleHook;
    std::function<bool()> waitHook;
    std::function<void(uint32_t)> nestedWaitHook;
    bool sleeps = false;
    std::deque<std::function<void()>> posted;
    std::vector<String> help;
    int32_t frameWidth = 0;
    int32_t scrollBarWidth = 0;
};

State& S() {
    static State state;
    return state;
}

int32_t FontHeight(const Font& font) { return font.GetSize().Height() > 0 ? font.GetSize().Height() : 10; }
}  // namespace

int32_t CharWidth(const Font& font) { return (6 * FontHeight(font) + 5) / 10; }
int32_t LineHeight(const Font& font) { return FontHeight(font) + 3; }

}  // namespace headless

namespace {

class HeadlessBackend : public Backend {
public:
    const char* GetName() const override { return "headless"; }

    int32_t GetTextWidth(const Font& font, const String& text) override {
        return headless::CharWidth(font) * static_cast<int32_t>(text.size());
    }
    int32_t GetTextHeight(const Font& font) override { return headless::LineHeight(font); }
    int32_t GetAverageCharWidth(const Font& font) override { return headless::CharWidth(font); }
    int32_t GetFrameWidth(const Window& win) override {
        return win.GetType() == WindowType::BrowseBox ? headless::S().frameWidth : 0;
    }
    int32_t GetScrollBarWidth() override { return headless::S().scrollBarWidth; }

    bool Wait(uint32_t timeoutMs, std::optional<uint32_t> due) override {
        auto& s = headless::S();
        if (s.sleeps) {
            if (DispatchPosted())
                return true;
            // Nothing to wake for, ever: the loop gives up rather than hang.
            if (timeoutMs == WAIT_FOREVER && GetpApp()->GetFdWatches().empty())
                return false;
            PollFds(timeoutMs == WAIT_FOREVER ? -1 : static_cast<int>(timeoutMs), due);
            return true;
        }
        if (DispatchPending())
            return true;
        if (timeoutMs == 0)
            return true;
        if (s.waitHook && s.waitHook())
            return true;
        if (timeoutMs != WAIT_FOREVER && s.clock) {
            s.clock->Advance(timeoutMs);
            return true;
        }
        return false;
    }

    // The test clock is stepped by the tests themselves here (the reschedule
    // hook): a nested pass never waits, nor steps the clock.
    void WaitNested(uint32_t timeoutMs) override {
        if (headless::S().sleeps) {
            if (!DispatchPosted())
                PollFds(static_cast<int>(timeoutMs));
            return;
        }
        if (DispatchPending() || timeoutMs == 0)
            return;
        if (auto& hook = headless::S().nestedWaitHook)
            hook(timeoutMs);
    }

    void Rescheduled() override {
        if (auto& hook = headless::S().rescheduleHook)
            hook();
    }

    void ModalStarted(ModalDialog& dlg) override {
        auto& s = headless::S();
        s.executed.push_back(dlg.GetResourceId());
        auto it = s.scripts.find(dlg.GetResourceId());
        if (it == s.scripts.end()) {
            dlg.EndDialog(RET_CANCEL);
            return;
        }
        const auto script = it->second;  // the script may register others
        script(dlg);
    }

    void MessBoxStarted(MessBox& box) override {
        auto& s = headless::S();
        headless::MessageRecord rec{box.GetKind(), box.GetResourceId(), box.GetTitle(), box.GetMessText()};
        s.messages.push_back(rec);
        const auto answer = s.answer;
        const short result = answer ? answer(rec) : RET_OK;
        if (result != headless::KEEP_OPEN)
            box.EndMessBox(result);
    }

    void ShowHelp(const String& title, const String& text) override { headless::S().help.push_back(title); }

private:
    // One posted input, else the ready descriptors; whether there was any.
    bool DispatchPending() { return DispatchPosted() || PollFds(0); }

    static bool DispatchPosted() {
        auto& s = headless::S();
        if (s.posted.empty())
            return false;
        auto event = std::move(s.posted.front());
        s.posted.pop_front();
        event();
        return true;
    }

    // Waits up to `timeoutMs` (-1: no bound) for a watched descriptor, or with
    // `due` given until the tick count reaches it (on the alarm, when there is
    // one), and dispatches the ready ones; whether there were any.
    bool PollFds(int timeoutMs, std::optional<uint32_t> due = std::nullopt) {
        Application* app = GetpApp();
        const auto& watches = app->GetFdWatches();
        if (watches.empty() && timeoutMs == 0)
            return false;
        const WatchPoll::Woken woken = maPoll.Poll(-1, watches, timeoutMs, due, maAlarm);
        for (size_t i = 0; i < woken.count; ++i)
            app->FdReady(woken.fds[i]);
        return woken.count > 0;
    }

    void FdsChanged() override { maPoll.Changed(); }

    plat::TickAlarm maAlarm;
    WatchPoll maPoll;
};

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

namespace headless {

void Use() {
    SetBackend(CreateHeadlessBackend());
    Reset();
}

void Reset() { S() = State(); }

void OnDialog(uint32_t resId, std::function<void(ModalDialog&)> script) { S().scripts[resId] = std::move(script); }
const std::vector<uint32_t>& ExecutedDialogs() { return S().executed; }
const std::vector<MessageRecord>& Messages() { return S().messages; }
void ClearMessages() { S().messages.clear(); }
void OnMessage(std::function<short(const MessageRecord&)> answer) { S().answer = std::move(answer); }
void AttachClock(plat::TestClock* clock) { S().clock = clock; }
void SetRescheduleHook(std::function<void()> hook) { S().rescheduleHook = std::move(hook); }
void SetWaitHook(std::function<bool()> hook) { S().waitHook = std::move(hook); }
void SetNestedWaitHook(std::function<void(uint32_t)> hook) { S().nestedWaitHook = std::move(hook); }
void SleepLikeARealBackend(bool on) { S().sleeps = on; }
void Post(std::function<void()> event) { S().posted.push_back(std::move(event)); }
const std::vector<String>& HelpShown() { return S().help; }
void SetTableMetrics(int32_t frameWidth, int32_t scrollBarWidth) {
    S().frameWidth = frameWidth;
    S().scrollBarWidth = scrollBarWidth;
}

bool PressKey(const KeyEvent& event) { return GetpApp()->UserKey(event); }

bool PressKey(uint16_t code, uint16_t modifiers, char c) { return PressKey(KeyEvent(c, KeyCode(code, modifiers))); }

bool ChooseMenuItem(uint16_t id) {
    MenuBar* bar = GetpApp()->GetAppMenu();
    Menu* m = bar ? bar->FindItemMenu(id) : nullptr;
    if (!m)
        return false;
    auto* popup = m != bar ? static_cast<PopupMenu*>(m) : nullptr;
    if (popup)
        bar->UserActivate(popup);
    bar->UserHighlight(id);
    // As in a real menu, the popup closes before the command runs.
    if (popup)
        bar->UserDeactivate(popup);
    return bar->UserSelect(id);
}

void OpenPopup(uint16_t popupId) {
    MenuBar* bar = GetpApp()->GetAppMenu();
    PopupMenu* popup = bar ? bar->GetPopupMenu(popupId) : nullptr;
    if (!popup)
        return;
    bar->UserActivate(popup);
    bar->UserDeactivate(popup);
}

void RecordingDevice::SetClipRegion(const Rectangle& rect) { maClip = rect; }
void RecordingDevice::SetClipRegion() { maClip = Rectangle(); }
void RecordingDevice::DrawText(const Point& pos, const String& text) { maTexts.push_back(Text{maClip, pos, text}); }
int32_t RecordingDevice::GetTextWidth(const String& text) const { return CharWidth(maFont) * static_cast<int32_t>(text.size()); }
int32_t RecordingDevice::GetTextHeight() const { return LineHeight(maFont); }

}  // namespace headless

}  // namespace sv
