// The program's resources: dialogs with their controls (positions in dialog units),
// the menu bar, strings, message boxes, the icon, the two panel button pictures and
// the help topics. The toolkit looks them up by id and kind.
#include "resources/resources.h"

#include "resources/pictures.h"

using namespace sv;
using namespace sv::res;
using K = ControlKind;

namespace {

// --- dialogs ---

constexpr Control kAbout[] = {
    {K::FixedIcon, 1, nullptr, 8, 8, 20, 20},
    {K::FixedText, 1, nullptr, 36, 8, 160, 10},
    {K::FixedText, 2, "Remote administration of teletext generators", 36, 22, 160, 10},
    {K::FixedText, 3, "The pelura project", 36, 34, 160, 10},
    {K::FixedText, 100, "Release: ", 36, 50, 160, 10},
    {K::FixedText, 101, "Date: ", 36, 62, 160, 10},
    {K::OKButton, 1, nullptr, 80, 80, 46, 14, WB_DEFBUTTON},
};

// A tilde in a label marks the letter the toolkit shows as its shortcut. The buttons share x 115
// and width 58 and step about 20 units down (13, 33, 54, 74, 94); the list ends at x 100, clear of
// them in the 187-wide dialog 23441.
constexpr Control kCommunicationSetup[] = {
    {K::ListBox, 16, "IDC_BRIVELS", 14, 12, 86, 97, WB_BORDER | WB_VSCROLL},
    {K::OKButton, 1, "~Close", 115, 13, 58, 14},
    {K::PushButton, 10, "~Add", 115, 33, 58, 14},
    {K::PushButton, 14, "~Settings", 115, 54, 58, 14, WB_DEFBUTTON},
    {K::PushButton, 12, "~Remove", 115, 74, 58, 14},
    {K::HelpButton, 1, nullptr, 115, 94, 58, 14, 0, 23440},
};

// Same texts, in the same order, as strings 23441 and 23442; changing one set leaves the other as
// it was.
constexpr const char* kKindEntries[] = {"ORVIK Brivel (NET)", "ORVIK Brivel (ZORVAT)"};

// The list takes its fixed entries from kKindEntries through the last field; the help button's
// 23441 is also the id of the Generator kind help topic.
constexpr Control kBrivelSelect[] = {
    {K::ListBox, 16, nullptr, 10, 7, 94, 68, WB_BORDER | WB_VSCROLL, 0, 0, kKindEntries},
    {K::OKButton, 1, nullptr, 115, 7, 45, 14, WB_DEFBUTTON},
    {K::CancelButton, 1, nullptr, 115, 28, 45, 14},
    {K::HelpButton, 1, nullptr, 115, 48, 45, 14, 0, 23441},
};

// The help button's 23442 matches the Network generator help topic; the port is a numeric field
// (id 18), while name and address are plain edits.
constexpr Control kNetSetup[] = {
    {K::FixedText, 1, "~Name:", 8, 12, 47, 10},
    {K::Edit, 24, nullptr, 65, 9, 82, 12, WB_BORDER},
    {K::FixedText, 2, "~IP Address:", 8, 36, 50, 10},
    {K::Edit, 22, nullptr, 65, 33, 82, 12, WB_BORDER},
    {K::FixedText, 3, "~Port:", 8, 58, 50, 10},
    {K::NumericField, 18, nullptr, 65, 55, 40, 12, WB_BORDER},
    {K::OKButton, 1, nullptr, 7, 90, 45, 14, WB_DEFBUTTON},
    {K::CancelButton, 1, nullptr, 58, 90, 45, 14},
    {K::HelpButton, 1, nullptr, 110, 90, 45, 14, 0, 23442},
};

// Four port names, the COM1 to COM4 that help topic 23443 names.
constexpr const char* kPorts[] = {"COM1", "COM2", "COM3", "COM4"};
// Rates as text, slowest first.
constexpr const char* kBaudRates[] = {"300", "1200", "4800", "9600", "19200", "38400", "57600"};

// Both drop-down lists draw their entries from the two arrays above; the help button's 23443 is
// the Serial generator help topic. The bottom row ends at 120 + 14 = 134, inside the dialog's
// height of 145.
constexpr Control kSerialSetup[] = {
    {K::FixedText, 1, "~Name:", 14, 8, 26, 10},
    {K::Edit, 24, nullptr, 72, 6, 91, 12, WB_BORDER},
    {K::FixedText, 2, "~Port:", 14, 30, 40, 10},
    {K::ListBox, 18, nullptr, 103, 28, 60, 42, WB_BORDER | WB_DROPDOWN, 0, 0, kPorts},
    {K::FixedText, 3, "~Baud Rate:", 14, 50, 58, 10},
    {K::ListBox, 20, nullptr, 103, 50, 60, 42, WB_BORDER | WB_DROPDOWN, 0, 0, kBaudRates},
    {K::CheckBox, 30, "~Fixed Line", 14, 72, 62, 12},
    {K::FixedText, 28, "P~hone Number:", 14, 96, 72, 10},
    {K::Edit, 26, nullptr, 84, 94, 79, 12, WB_BORDER},
    {K::OKButton, 1, nullptr, 14, 120, 46, 14, WB_DEFBUTTON},
    {K::CancelButton, 1, nullptr, 72, 120, 46, 14},
    {K::HelpButton, 1, nullptr, 127, 120, 46, 14, 0, 23443},
};

// This list box gets no entry array; help 23444 is the Connect to a generator topic.
constexpr Control kConnect[] = {
    {K::FixedText, 1, "~Teletext Generator:", 6, 14, 73, 10},
    {K::ListBox, 34, nullptr, 89, 11, 70, 40, WB_BORDER | WB_DROPDOWN},
    {K::OKButton, 1, nullptr, 5, 46, 46, 14, WB_DEFBUTTON},
    {K::CancelButton, 1, nullptr, 60, 46, 46, 14},
    {K::HelpButton, 1, nullptr, 115, 46, 46, 14, 0, 23444},
};

// Three buttons in one row at y 44, each 46 wide; the last ends at 120 + 46 = 166, within the
// 175-wide dialog 23446.
constexpr Control kPageSelect[] = {
    {K::FixedText, 1, "~Page Number:", 10, 17, 56, 10},
    {K::Edit, 42, nullptr, 74, 15, 40, 12, WB_BORDER, 0, 3},
    {K::OKButton, 1, nullptr, 6, 44, 46, 14, WB_DEFBUTTON},
    {K::CancelButton, 1, nullptr, 62, 44, 46, 14},
    {K::HelpButton, 1, nullptr, 120, 44, 46, 14, 0, 23445},
};

// Page and subpage edits share x 98; WB_GROUP on the first radio button starts the group both
// radio buttons belong to.
constexpr Control kExtPageSelect[] = {
    {K::FixedText, 1, "~Page Number:", 12, 17, 56, 10},
    {K::Edit, 42, nullptr, 98, 13, 40, 12, WB_BORDER, 0, 3},
    {K::FixedText, 2, "~Subpage Number:", 12, 37, 73, 10},
    {K::Edit, 44, nullptr, 98, 33, 41, 12, WB_BORDER, 0, 4},
    {K::RadioButton, 46, "~All Pages", 12, 54, 73, 13, WB_GROUP},
    {K::RadioButton, 48, "~Single Subpage", 12, 68, 87, 12},
    {K::OKButton, 1, nullptr, 7, 92, 46, 14, WB_DEFBUTTON},
    {K::CancelButton, 1, nullptr, 62, 92, 46, 14},
    {K::HelpButton, 1, nullptr, 122, 92, 46, 14, 0, 23446},
};

// Repeats kExtPageSelect's page, subpage and radio controls with the same ids and positions,
// inside a first group box spanning y 4 to 83; the second box starts at 83 and holds the four
// check boxes. The bottom row ends at 161 + 14 = 175, inside the dialog's height of 181.
constexpr Control kSend[] = {
    {K::GroupBox, 1, nullptr, 5, 4, 168, 79},
    {K::FixedText, 1, "~Page Number:", 12, 17, 56, 10},
    {K::Edit, 42, nullptr, 98, 13, 40, 12, WB_BORDER, 0, 3},
    {K::FixedText, 2, "~Subpage Number:", 12, 37, 73, 10},
    {K::Edit, 44, nullptr, 98, 33, 41, 12, WB_BORDER, 0, 4},
    {K::RadioButton, 46, "~All Pages", 12, 54, 73, 13, WB_GROUP},
    {K::RadioButton, 48, "~Single Subpage", 12, 68, 87, 12},
    {K::GroupBox, 2, nullptr, 5, 83, 168, 71},
    {K::CheckBox, 50, "~Include", 12, 90, 118, 14},
    {K::CheckBox, 52, "~Don't renumber subpages", 12, 105, 118, 14},
    {K::CheckBox, 54, "~Row adaptive transmission", 12, 120, 146, 13},
    {K::CheckBox, 51, "In~terrupted", 12, 135, 70, 14},
    {K::OKButton, 1, nullptr, 7, 161, 46, 14, WB_DEFBUTTON},
    {K::CancelButton, 1, nullptr, 65, 161, 46, 14},
    {K::HelpButton, 1, nullptr, 122, 161, 46, 14, 0, 23447},
};

// The password edit carries WB_PASSWORD on top of WB_BORDER; the check box runs from x 6 to 168 in
// the 180-wide dialog, and help 23448 is the User name and password topic.
constexpr Control kLogon[] = {
    {K::FixedText, 1, "~User Name:", 8, 12, 62, 10},
    {K::Edit, 32, nullptr, 76, 10, 70, 12, WB_BORDER},
    {K::FixedText, 2, "~Password", 8, 32, 40, 10},
    {K::Edit, 36, nullptr, 76, 30, 70, 12, WB_BORDER | WB_PASSWORD},
    {K::CheckBox, 40, "~Remember user name and password", 6, 52, 162, 12},
    {K::OKButton, 1, nullptr, 6, 80, 46, 14, WB_DEFBUTTON},
    {K::CancelButton, 1, nullptr, 67, 79, 46, 14},
    {K::HelpButton, 1, nullptr, 130, 79, 46, 14, 0, 23448},
};

// No help button here; the cancel button is relabelled ~Close, and Execute is the default button.
constexpr Control kCommand[] = {
    {K::ComboBox, 56, nullptr, 6, 6, 156, 46, WB_BORDER | WB_DROPDOWN},
    {K::PushButton, 58, "~Execute", 65, 26, 46, 14, WB_DEFBUTTON},
    {K::CancelButton, 1, "~Close", 7, 26, 46, 14},
};

// Every dialog from 23441 on carries a number one below its own id, equal to its help button's
// number where it has one (23441 carries 23440, as does its button); the About dialog 2500 carries
// 0 and has no help button.
constexpr Dialog kDialogs[] = {
    {2500, nullptr, 204, 100, 0, kAbout},
    {23441, "Communication Setup", 187, 119, 23440, kCommunicationSetup},
    {23442, "Generator", 170, 83, 23441, kBrivelSelect},
    {23443, nullptr, 168, 112, 23442, kNetSetup},
    {23444, nullptr, 187, 145, 23443, kSerialSetup},
    {23445, "Connect", 170, 68, 23444, kConnect},
    {23446, "Select Page", 175, 67, 23445, kPageSelect},
    {23447, nullptr, 180, 113, 23446, kExtPageSelect},
    {23448, nullptr, 180, 181, 23447, kSend},
    {23449, "Connect", 187, 104, 23448, kLogon},
    {23450, "Generator Command", 166, 46, 23449, kCommand},
};

// --- menu 1000 ---

constexpr MenuItem kCommunicationItems[] = {
    {1110, "~Connect...", "Connect to a teletext generator", 21600},
    {1120, "~Disconnect", "Disconnect from the teletext generator", 21602},
    {1130, "~Logon...", "Logon to a teletext generator", 21604},
    {1140, "L~ogoff", "Logoff from the teletext generator", 21606},
    {1150, "~Generator Command...", "Send a command line to the teletext generator", 21610},
};
// Its id 1100 is the one carried by the bar item that opens it.
constexpr Menu kCommunicationMenu{1100, kCommunicationItems};

// KeyCode(KEY_F5) gives Refresh the F5 key that its help topic 21608 names.
constexpr MenuItem kViewItems[] = {
    {1310, "~Refresh", "Refresh item list", 21608, nullptr, KeyCode(KEY_F5)},
};
constexpr Menu kViewMenu{1300, kViewItems};

// An entry with id 0 and no texts stands between Search and About; none of these items carries a
// help topic number.
constexpr MenuItem kHelpItems[] = {
    {1410, "~Contents", "Help for this application", 0},
    {1420, "~Search", "Search for help", 0},
    {0, nullptr, nullptr, 0},
    {1430, "~About", nullptr, 0},
};
constexpr Menu kHelpMenu{1400, kHelpItems};

// Setup (1200) has no sub-menu pointer and carries help topic 21616; the other three point at the
// menus above and repeat their ids. The bar order is Communication, View, Setup, Help, not the
// order of the ids.
constexpr MenuItem kBarItems[] = {
    {1100, "~Communication", nullptr, 0, &kCommunicationMenu},
    {1300, "~View", nullptr, 0, &kViewMenu},
    {1200, "~Setup", "Setup communication parameters", 21616},
    {1400, "~Help", nullptr, 0, &kHelpMenu},
};

// Only the bar is listed; the sub-menus are reached through the pointers in kBarItems.
constexpr Menu kMenus[] = {
    {1000, kBarItems},
};

// --- strings ---

constexpr StringRes kStrings[] = {
    {500, "Orvik Remote Administration"},
    {510, "Orvik Remote Administration 1.0"},
    {520, "1.0"},
    {530, "Exit Orvik Remote Administration"},
    {540, "About Orvik Remote Administration"},
    {550, "pelura.ini"},
    {23441, "ORVIK Brivel (NET)"},
    {23442, "ORVIK Brivel (ZORVAT)"},
    {23444, "Command: "},
    {23445, "Reply: "},
    {23446, "Progress: "},
    {23447, "Communication: "},
    {23448, "Warning: "},
};

// --- message boxes ---

constexpr MessBox kMessBoxes[] = {
    {MessKind::Error, 2000, WB_OK, nullptr, "Time-out while updating value"},
    {MessKind::Error, 2001, WB_OK, nullptr, "Time-out while reading items"},
    {MessKind::Error, 23441, WB_OK, nullptr, "A communication error has occurred:\n"},
    {MessKind::Warning, 23441, WB_OK, nullptr, ""},
    {MessKind::Error, 23442, WB_OK, nullptr, ""},
    {MessKind::Error, 23443, WB_OK, nullptr, "Disconnect from teletext generator before removing it"},
    {MessKind::Error, 23444, WB_OK, nullptr, "Could not logon: "},
    {MessKind::Error, 23445, WB_OK, nullptr, "Could not send page: "},
    {MessKind::Error, 23446, WB_OK, nullptr, "Could not receive page: "},
    {MessKind::Error, 23447, WB_OK, nullptr, "Could not delete page: "},
    {MessKind::Error, 23448, WB_OK, nullptr, "Could not execute command: "},
};

// --- pictures ---

// The panel's OK button: a tick.
constexpr auto kOkPixels = pictures::FromArt(
    "................."
    "................."
    "................."
    "..............g.."
    ".............gg.."
    "............ggg.."
    "...........ggg..."
    "..........ggg...."
    "..g......ggg....."
    "..gg....ggg......"
    "..ggg..ggg......."
    "...ggggggg......."
    "....ggggg........"
    ".....ggg........."
    "......g.........."
    "................."
    ".................");

// The panel's Cancel button: a cross.
constexpr auto kCancelPixels = pictures::FromArt(
    "................."
    "................."
    "................."
    "...rr.......rr..."
    "...rrr.....rrr..."
    "....rrr...rrr...."
    ".....rrr.rrr....."
    "......rrrrr......"
    ".......rrr......."
    "......rrrrr......"
    ".....rrr.rrr....."
    "....rrr...rrr...."
    "...rrr.....rrr..."
    "...rr.......rr..."
    "................."
    "................."
    ".................");

// The program's icon: a monitor showing a teletext page.
constexpr auto kIconPixels = pictures::FromArt(
    "................................"
    "................................"
    "..ssssssssssssssssssssssssssss.."
    "..skkkkkkkkkkkkkkkkkkkkkkkkkks.."
    "..skwwwkyyyyyyykkkkkkkkkkkkkks.."
    "..skwkwkyyyyyyykkkkkkkkkkkkkks.."
    "..skwwwkkkkkkkkkkkkkkkkkkkkkks.."
    "..skkkkkkkkkkkkkkkkkkkkkkkkkks.."
    "..skBBBBBBBBBBBBBBBBBBBBBBBBks.."
    "..skBBBBBBBBBBBBBBBBBBBBBBBBks.."
    "..skkkkkkkkkkkkkkkkkkkkkkkkkks.."
    "..skccccckkccccccckkcccckkkkks.."
    "..skkkkkkkkkkkkkkkkkkkkkkkkkks.."
    "..skyyyykkyyyyyykkkyyyyykkkkks.."
    "..skkkkkkkkkkkkkkkkkkkkkkkkkks.."
    "..skGGGGGGkkGGGGkkGGGGGGGkkkks.."
    "..skkkkkkkkkkkkkkkkkkkkkkkkkks.."
    "..skmmmmkkkmmmmmmmkkkmmmkkkkks.."
    "..skkkkkkkkkkkkkkkkkkkkkkkkkks.."
    "..skwwwwwwkkwwwwkkwwwwwwkkkkks.."
    "..skkkkkkkkkkkkkkkkkkkkkkkkkks.."
    "..skRRRRkkkRRRRRRkkkRRRRRRkkks.."
    "..skkkkkkkkkkkkkkkkkkkkkkkkkks.."
    "..skrrrrrrgggggggyyyyyyBBBBBks.."
    "..skkkkkkkkkkkkkkkkkkkkkkkkkks.."
    "..ssssssssssssssssssssssssssss.."
    "..............ssss.............."
    "..............ssss.............."
    ".........ssssssssssssss........."
    ".........ssssssssssssss........."
    "................................"
    "................................");

// Each row's 17 by 17 must match its art: 17 rows of 17 characters make a 290-element literal, NUL
// included, so FromArt yields 289 = 17 × 17 pixels. The last field is kTransparent, the value that
// '.' and any unlisted character map to.
constexpr Bitmap kBitmaps[] = {
    {257, 17, 17, kOkPixels, pictures::kTransparent},
    {258, 17, 17, kCancelPixels, pictures::kTransparent},
};

// The icon art is 32 rows of 32 characters, 1024 pixels, matching the 32 by 32 here; id 500 is
// also used by string 500.
constexpr Bitmap kIcons[] = {
    {500, 32, 32, kIconPixels, pictures::kTransparent},
};

// Each button names bitmap 257 or 258 from kBitmaps and repeats its 17 by 17 size, so a change to
// a picture's size must be made in both tables.
constexpr ImageButton kImageButtons[] = {
    {8547, 257, 17, 17},
    {8548, 258, 17, 17},
};

// --- help ---

constexpr HelpTopic kHelpTopics[] = {
    {21600, "Connect", "Connect opens the connection to the teletext generator chosen in the list and then asks for the user name and password."},
    {21602, "Disconnect", "Disconnect closes the connection to the teletext generator."},
    {21604, "Logon", "Logon sends a user name and a password to the connected teletext generator. The remote-control items appear once the generator accepts them."},
    {21606, "Logoff", "Logoff ends the session on the teletext generator; the connection stays open."},
    {21608, "Refresh", "Refresh (F5) reads the shown group of remote-control items from the generator again."},
    {21610, "Generator command", "Generator Command sends a command line of your own to the logged-on teletext generator and shows its answer in the status bar. The lines given before stay in its list until the program ends. It cannot be chosen while a change, an addition, a removal or the reading of a group waits for the generator's answer; while the rest of the remote-control items are still being read in the background, a line is refused as busy."},
    {21616, "Setup", "Setup keeps the list of teletext generators: add a generator, remove one, or change its settings."},
    {21620, "Main window", "The main window shows one group of the generator's remote-control items: the group's name, an editor for the selected item, the table of items with their values, and the Description, Add, Remove and Back buttons."},
    {23440, "Communication Setup", "The list of configured teletext generators. Add creates a network generator, Settings changes the selected one, Remove deletes it (disconnect first)."},
    {23441, "Generator kind", "Choose whether the new teletext generator is reached over the network or over a serial line."},
    {23442, "Network generator", "Name, IP address (or host name) and port (7000 unless changed) of a teletext generator on the network."},
    {23443, "Serial generator", "Name, COM port (COM1 to COM4) and baud rate of a teletext generator on a serial line. The line runs with no parity, 8 data bits and 1 stop bit. Fixed Line is for a line wired straight to the generator; the phone number of a dial-up line is kept with the generator's settings, but the program does not dial it."},
    {23444, "Connect to a generator", "Choose the teletext generator to connect to."},
    {23448, "User name and password", "User name and password for the teletext generator. With Remember, both are kept in the settings file, the password enciphered."},
    {23449, "Command line", "Type a command line for the generator and press Execute (or double-click a line given before). The generator's answer appears in the status bar; the dialog stays open for the next line."},
};

// Ids repeat across the tables: 23441 names a dialog, a string and two message boxes, one an error
// and one a warning. Help topics run from 21600 and from 23440 up.
constexpr ResourceSet kSet{kDialogs, kMenus, kStrings, kMessBoxes, kBitmaps, kIcons, kImageButtons, kHelpTopics};

}  // namespace

// kSet has static storage, so the reference stays valid for the whole run.
const ResourceSet& ProgramResources() { return kSet; }

// Hands the toolkit the address of the same static set that ProgramResources returns.
void InstallProgramResources() { ResMgr::Install(&kSet); }
