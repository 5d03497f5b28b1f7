// Value types of the window toolkit: text, resource ids, geometry, colours, fonts,
// keys and handler links. Everything above the toolkit speaks in these.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace sv {

class ResId;

// The toolkit's own text: a std::string with the few extras the application uses.
class String : public std::string {
public:
    String() = default;
    String(const char* s) : std::string(s ? s : "") {}
    String(const std::string& s) : std::string(s) {}
    String(std::string&& s) : std::string(std::move(s)) {}
    String(const char* s, size_t n) : std::string(s, n) {}
    // Loads string resource `id`; empty when the resource does not exist.
    explicit String(const ResId& id);

    uint32_t Len() const { return static_cast<uint32_t>(size()); }
    const char* GetStr() const { return c_str(); }
};

// A resource id. Explicit, so that a number never turns into a text by accident.
class ResId {
public:
    constexpr explicit ResId(uint32_t id) : mnId(id) {}
    constexpr uint32_t GetId() const { return mnId; }

private:
    uint32_t mnId;
};

class Point {
public:
    constexpr Point() = default;
    constexpr Point(int32_t x, int32_t y) : mnX(x), mnY(y) {}
    constexpr int32_t X() const { return mnX; }
    constexpr int32_t Y() const { return mnY; }
    int32_t& X() { return mnX; }
    int32_t& Y() { return mnY; }
    constexpr bool operator==(const Point&) const = default;

private:
    int32_t mnX = 0;
    int32_t mnY = 0;
};

class Size {
public:
    constexpr Size() = default;
    constexpr Size(int32_t w, int32_t h) : mnWidth(w), mnHeight(h) {}
    constexpr int32_t Width() const { return mnWidth; }
    constexpr int32_t Height() const { return mnHeight; }
    int32_t& Width() { return mnWidth; }
    int32_t& Height() { return mnHeight; }
    constexpr bool operator==(const Size&) const = default;

private:
    int32_t mnWidth = 0;
    int32_t mnHeight = 0;
};

// A rectangle whose right and bottom edges are inside it: (0, 0) to (9, 4) is
// 10 x 5 pixels. A rectangle built from a zero size is empty and reports 0 for
// that side.
class Rectangle {
public:
    constexpr Rectangle() = default;
    constexpr Rectangle(const Point& pos, const Size& size)
        : mnLeft(pos.X()), mnTop(pos.Y()), mnWidth(size.Width()), mnHeight(size.Height()) {}
    constexpr Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : mnLeft(left), mnTop(top), mnWidth(right >= left ? right - left + 1 : 0),
          mnHeight(bottom >= top ? bottom - top + 1 : 0) {}
    constexpr Rectangle(const Point& topLeft, const Point& bottomRight)
        : Rectangle(topLeft.X(), topLeft.Y(), bottomRight.X(), bottomRight.Y()) {}

    constexpr int32_t Left() const { return mnLeft; }
    constexpr int32_t Top() const { return mnTop; }
    constexpr int32_t Right() const { return mnLeft + mnWidth - 1; }
    constexpr int32_t Bottom() const { return mnTop + mnHeight - 1; }
    constexpr int32_t GetWidth() const { return mnWidth; }
    constexpr int32_t GetHeight() const { return mnHeight; }
    constexpr Point TopLeft() const { return Point(mnLeft, mnTop); }
    constexpr Size GetSize() const { return Size(mnWidth, mnHeight); }
    constexpr bool IsEmpty() const { return mnWidth <= 0 || mnHeight <= 0; }
    constexpr bool IsInside(const Point& p) const {
        return !IsEmpty() && p.X() >= mnLeft && p.X() <= Right() && p.Y() >= mnTop && p.Y() <= Bottom();
    }
    constexpr bool operator==(const Rectangle&) const = default;

private:
    int32_t mnLeft = 0;
    int32_t mnTop = 0;
    int32_t mnWidth = 0;
    int32_t mnHeight = 0;
};

// 0x00RRGGBB.
class Color {
public:
    constexpr Color() = default;
    constexpr explicit Color(uint32_t rgb) : mnRGB(rgb & 0xFFFFFF) {}
    constexpr Color(uint8_t r, uint8_t g, uint8_t b) : mnRGB(uint32_t(r) << 16 | uint32_t(g) << 8 | b) {}
    constexpr uint8_t GetRed() const { return uint8_t(mnRGB >> 16); }
    constexpr uint8_t GetGreen() const { return uint8_t(mnRGB >> 8); }
    constexpr uint8_t GetBlue() const { return uint8_t(mnRGB); }
    constexpr uint32_t GetRGB() const { return mnRGB; }
    constexpr bool operator==(const Color&) const = default;

    // The system's face colour of buttons and dialogs.
    static constexpr Color ButtonFace() { return Color(0xC0C0C0); }
    static constexpr Color WindowBack() { return Color(0xFFFFFF); }
    static constexpr Color WindowText() { return Color(0x000000); }

private:
    uint32_t mnRGB = 0;
};

// A solid brush; a default brush is transparent (the window draws no background).
class Brush {
public:
    constexpr Brush() = default;
    constexpr explicit Brush(const Color& c) : maColor(c), mbSolid(true) {}
    constexpr const Color& GetColor() const { return maColor; }
    constexpr bool IsTransparent() const { return !mbSolid; }
    constexpr bool operator==(const Brush&) const = default;

private:
    Color maColor;
    bool mbSolid = false;
};

enum class FontFamily : uint16_t { DontKnow = 0, Decorative = 1, Modern = 2, Roman = 3, Script = 4, Swiss = 5, System = 6 };

// A font request. Heights are pixels; a width of 0 means the font's own.
class Font {
public:
    Font() = default;
    Font(const String& name, const Size& size) : maName(name), maSize(size) {}

    const String& GetName() const { return maName; }
    void SetName(const String& name) { maName = name; }
    const Size& GetSize() const { return maSize; }
    void SetSize(const Size& size) { maSize = size; }
    FontFamily GetFamily() const { return meFamily; }
    void SetFamily(FontFamily f) { meFamily = f; }
    const Color& GetFillColor() const { return maFillColor; }
    void SetFillColor(const Color& c) { maFillColor = c; }
    bool operator==(const Font&) const = default;

private:
    String maName;
    Size maSize;
    FontFamily meFamily = FontFamily::DontKnow;
    Color maFillColor = Color::ButtonFace();
};

// Key codes. Letters and digits are their upper-case ASCII codes.
enum KeyCodes : uint16_t {
    KEY_0 = '0', KEY_9 = '9', KEY_A = 'A', KEY_Z = 'Z',
    KEY_RETURN = 0x100, KEY_ESCAPE, KEY_TAB, KEY_BACKSPACE, KEY_SPACE, KEY_DELETE, KEY_INSERT,
    KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END, KEY_PAGEUP, KEY_PAGEDOWN,
    KEY_F1 = 0x200, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12,
};
// Modifier bits of a key code.
enum KeyModifiers : uint16_t { KEY_SHIFT = 0x1000, KEY_MOD1 = 0x2000 /* Ctrl */, KEY_MOD2 = 0x4000 /* Alt */ };

// A key with its modifiers, as held in accelerators and key events.
class KeyCode {
public:
    constexpr KeyCode() = default;
    constexpr KeyCode(uint16_t code, uint16_t modifiers = 0) : mnCode(code & 0x0FFF), mnModifier(modifiers & 0xF000) {}
    constexpr uint16_t GetCode() const { return mnCode; }
    constexpr uint16_t GetModifier() const { return mnModifier; }
    constexpr bool IsShift() const { return mnModifier & KEY_SHIFT; }
    constexpr bool IsMod1() const { return mnModifier & KEY_MOD1; }
    constexpr bool IsMod2() const { return mnModifier & KEY_MOD2; }
    constexpr bool operator==(const KeyCode&) const = default;

private:
    uint16_t mnCode = 0;
    uint16_t mnModifier = 0;
};

// One key press: the character it types (0 for none) and its key code.
class KeyEvent {
public:
    constexpr KeyEvent() = default;
    constexpr KeyEvent(char c, const KeyCode& code) : mcChar(c), maCode(code) {}
    constexpr char GetCharCode() const { return mcChar; }
    constexpr const KeyCode& GetKeyCode() const { return maCode; }

private:
    char mcChar = 0;
    KeyCode maCode;
};

// A handler: a member function of an object (or any callable) that a control,
// a timer, a menu or the loop calls with the object that fired. Two links made
// from the same object and member function compare equal, so a handler can be
// removed by building its link again.
class Link {
public:
    Link() = default;

    // void T::Hdl(A*), long T::Hdl(A*), or any return type convertible to long.
    // A handler of an object is called through a plain function that reads the
    // member back from the key, so that copying the link allocates nothing.
    template <class T, class R, class A>
    Link(T* obj, R (T::*member)(A*)) : mpInst(obj) {
        static_assert(sizeof(member) <= sizeof(maKey));
        std::memcpy(maKey, &member, sizeof(member));
        mpThunk = [](const void* inst, const unsigned char* key, void* caller) -> long {
            R (T::*m)(A*);
            std::memcpy(&m, key, sizeof(m));
            T* o = static_cast<T*>(const_cast<void*>(inst));
            if constexpr (std::is_void_v<R>) {
                (o->*m)(static_cast<A*>(caller));
                return 0;
            } else {
                return static_cast<long>((o->*m)(static_cast<A*>(caller)));
            }
        };
    }
    // void T::Hdl(), long T::Hdl().
    template <class T, class R>
    Link(T* obj, R (T::*member)()) : mpInst(obj) {
        static_assert(sizeof(member) <= sizeof(maKey));
        std::memcpy(maKey, &member, sizeof(member));
        mpThunk = [](const void* inst, const unsigned char* key, void*) -> long {
            R (T::*m)();
            std::memcpy(&m, key, sizeof(m));
            T* o = static_cast<T*>(const_cast<void*>(inst));
            if constexpr (std::is_void_v<R>) {
                (o->*m)();
                return 0;
            } else {
                return static_cast<long>((o->*m)());
            }
        };
    }
    // A lambda or function taking nothing; each such link is its own identity.
    explicit Link(std::function<void()> fn);

    bool IsSet() const { return mpThunk || maFn; }
    explicit operator bool() const { return IsSet(); }
    // Calls the handler with the object that fired; an empty link returns 0.
    long Call(void* caller) const {
        if (mpThunk)
            return mpThunk(mpInst, maKey, caller);
        return maFn ? maFn(caller) : 0;
    }
    bool operator==(const Link& other) const;

private:
    long (*mpThunk)(const void* inst, const unsigned char* key, void* caller) = nullptr;
    std::function<long(void*)> maFn;  // a lambda link
    const void* mpInst = nullptr;
    unsigned char maKey[16] = {};
    uint64_t mnSerial = 0;  // identity of a lambda link
};

#define LINK(obj, Class, Member) ::sv::Link((obj), &Class::Member)

// Window style bits.
using WinBits = uint32_t;
inline constexpr WinBits WB_BORDER = 0x0001;
inline constexpr WinBits WB_CLOSEABLE = 0x0002;
inline constexpr WinBits WB_SIZEABLE = 0x0004;
inline constexpr WinBits WB_MOVEABLE = 0x0008;
inline constexpr WinBits WB_OK = 0x0010;          // message box with an OK button
inline constexpr WinBits WB_OK_CANCEL = 0x0020;
inline constexpr WinBits WB_CENTER = 0x0100;      // fixed text centred
inline constexpr WinBits WB_LEFT = 0x0200;
inline constexpr WinBits WB_DROPDOWN = 0x0400;    // list box or combo box drops down
inline constexpr WinBits WB_DEFBUTTON = 0x0800;   // the default button of its dialog
inline constexpr WinBits WB_PASSWORD = 0x1000;    // edit shows typed characters masked
inline constexpr WinBits WB_READONLY = 0x2000;
inline constexpr WinBits WB_MULTISEL = 0x4000;
inline constexpr WinBits WB_VSCROLL = 0x8000;
inline constexpr WinBits WB_GROUP = 0x10000;      // first control of a radio group
inline constexpr WinBits WB_NOLABEL = 0x20000;    // fixed text shows "~" as it is (data, not a label)

// Results of message boxes and dialogs.
inline constexpr short RET_CANCEL = 0;
inline constexpr short RET_OK = 1;

}  // namespace sv
