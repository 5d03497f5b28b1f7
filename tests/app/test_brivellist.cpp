// The generator list in the settings file, and the stored form of passwords.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/brivellist.h"
#include "app/netbrivel.h"
#include "app/serialbrivel.h"
#include "foundation/des.h"
#include "foundation/profilefile.h"

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pelura-list-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/pelura.ini";
    }
    void TearDown() override {
        unlink(path.c_str());
        for (const std::string& f : others) unlink(f.c_str());
        rmdir(dir.c_str());
    }
    void Write(const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // Another file in the folder, for include lines; its full name.
    std::string WriteOther(const std::string& name, const std::string& text) {
        const std::string file = dir + "/" + name;
        std::ofstream out(file, std::ios::binary);
        out << text;
        others.push_back(file);
        return file;
    }
    std::string Read() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Get(ProfileFile& p, const char* section, const char* key) {
        VTEXT v;
        if (!p.GetString(section, key, v)) return "<none>";
        return std::string(v.Text(), v.Length());
    }
    NetBrivel* AddNet(BrivelList& list, const char* name, const char* address, uint16_t port) {
        NetBrivel* c = static_cast<NetBrivel*>(BrivelConnection::Create(kNetBrivelLabel));
        c->name = VTEXT(name);
        c->ipAddress = VTEXT(address);
        c->port = port;
        list.Append(c);
        return c;
    }
    // The error of a save that the list must refuse.
    uint32_t RefusedSaveError(BrivelList& list) {
        uint32_t error = 0;
        EXPECT_EQ(list.Save(path.c_str(), &error), 0);
        return error;
    }

    std::string dir;
    std::string path;
    std::vector<std::string> others;
};

std::string Str(const VTEXT& t) { return std::string(t.Text(), t.Length()); }

}  // namespace

TEST(PasswordForm, LengthsAndRoundTrips) {
    struct Case {
        const char* password;
        uint16_t digits;
    } cases[] = {{"", 0}, {"abc", 16}, {"abcdefgh", 16}, {"abcdefghij", 20}, {"a b", 16},
                 {"  lead", 16}, {"exactly8", 16}, {"nine char", 18}, {"trailing 9 ", 22}};
    for (const Case& c : cases) {
        VTEXT stored = EncipherPassword(VTEXT(c.password));
        EXPECT_EQ(stored.Length(), c.digits) << c.password;
        EXPECT_EQ(std::string(stored.Text()).find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(Str(DecipherPassword(stored)), c.password) << c.password;
    }
}

TEST(PasswordForm, OneBlockMatchesOpenssl) {
    // Eight characters are one CBC block with a zero IV: plain DES of the block.
    uint8_t key[8];
    PasswordCipherKey(key);
    char keyHex[17];
    for (int i = 0; i < 8; ++i) snprintf(keyHex + 2 * i, 3, "%02x", key[i]);
    std::string cmd = std::string("printf 'exactly8' | openssl enc -des-ecb -nopad -K ") + keyHex +
                      " -provider legacy -provider default 2>/dev/null | od -An -tx1 | tr -d ' \\n'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char out[64] = {};
    size_t n = fread(out, 1, sizeof out - 1, p);
    pclose(p);
    ASSERT_EQ(n, 16u) << "openssl with the legacy provider is needed for this check";
    EXPECT_EQ(Str(EncipherPassword(VTEXT("exactly8"))), std::string(out, n));
}

// Stored files depend on the built-in key: these values were made once with
// openssl (des-cbc, zero IV, the blank-padded password) and must never change.
TEST(PasswordForm, BuiltInKeyGivesTheStoredValuesOfExistingFiles) {
    ASSERT_EQ(PasswordCipherKeySource(), CipherKeySource::Default) << "run without PELURA_CIPHER_KEY";
    struct Case {
        const char* password;
        const char* stored;
    } cases[] = {
        {"secret", "98aa2db6354b3c69"},
        {"operator-pass-16", "ff5f2f6e7d8b0f132c58dadd060a9b39"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(EncipherPassword(VTEXT(c.password))), c.stored) << c.password;
        EXPECT_EQ(Str(DecipherPassword(VTEXT(c.stored))), c.password) << c.stored;
    }
}

TEST(PasswordForm, PaddingBlanksAndBadValues) {
    // The stored form of a short password ends in padding blanks; they go.
    VTEXT padded = EncipherPassword(VTEXT("abc     "));
    EXPECT_EQ(padded.Compare(EncipherPassword(VTEXT("abc")).Text()), 0);
    EXPECT_EQ(Str(DecipherPassword(padded)), "abc");
    // So a short password ending in a blank cannot be stored; a long one can.
    EXPECT_FALSE(PasswordStorable(VTEXT("ab ")));
    EXPECT_FALSE(PasswordStorable(VTEXT("abcdefg ")));
    EXPECT_TRUE(PasswordStorable(VTEXT("abcdefgh ")));
    EXPECT_TRUE(PasswordStorable(VTEXT("")));
    EXPECT_TRUE(PasswordStorable(VTEXT("abc")));
    for (const char* bad : {"0", "abc", "zz00112233445566", "ABCDEF0011223344", "00112233445566 7", "0g"})
        EXPECT_EQ(DecipherPassword(VTEXT(bad)).Length(), 0) << bad;
}

TEST_F(SettingsFile, LoadReadsGeneratorsInFileOrder) {
    std::string stored = Str(EncipherPassword(VTEXT("secret")));
    Write("; operator's notes\r\n"
          "[Teletext Generators]\r\n"
          "Studio=ORVIK Brivel (NET)\r\n"
          "Odd=Some Other Kind\r\n"
          "Line=ORVIK Brivel (ZORVAT)\r\n"
          "Bare=ORVIK Brivel (NET)\r\n"
          "Studio=ORVIK Brivel (NET)\r\n"
          "\r\n[Studio]\r\nUserName=op\r\nPassword=" + stored + "\r\nIPAddress=10.1.2.3\r\nPort=7100\r\n"
          "\r\n[Bare]\r\nIPAddress=gen.example\r\n"
          "\r\n[System]\r\nDefault Teletext Generator=Bare\r\n");
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    ASSERT_EQ(list.Count(), 3);
    NetBrivel* studio = static_cast<NetBrivel*>(list[0]);
    EXPECT_EQ(Str(studio->name), "Studio");
    EXPECT_EQ(Str(studio->kindLabel), kNetBrivelLabel);
    EXPECT_EQ(Str(studio->ipAddress), "10.1.2.3");
    EXPECT_EQ(studio->port, 7100);
    EXPECT_EQ(studio->remember, 1);
    EXPECT_EQ(Str(studio->userName), "op");
    EXPECT_EQ(Str(studio->password), "secret");
    // A serial generator without a section of its own has the defaults.
    auto* line = dynamic_cast<SerialBrivel*>(list[1]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Str(line->name), "Line");
    EXPECT_EQ(Str(line->kindLabel), kSerialBrivelLabel);
    EXPECT_EQ(line->port, 1);
    EXPECT_EQ(line->baudRate, 9600);
    EXPECT_EQ(line->fixedLine, 1);
    EXPECT_EQ(line->phoneNumber.Length(), 0);
    EXPECT_EQ(line->remember, 0);
    EXPECT_EQ(line->IsOpen(), 0);
    NetBrivel* bare = static_cast<NetBrivel*>(list[2]);
    EXPECT_EQ(bare->port, NetBrivel::kDefaultPort);
    EXPECT_EQ(bare->remember, 0);
    EXPECT_EQ(bare->userName.Length() + bare->password.Length(), 0);
    EXPECT_STREQ(list.GetDefault(), "Bare");
    uint16_t index = 0;
    EXPECT_EQ(list.Find("Bare", &index), bare);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.Find("bare"), nullptr);
}

TEST_F(SettingsFile, SaveKeepsForeignContentAndDropsRemovedGenerators) {
    Write("; keep this comment\r\n"
          "[Teletext Generators]\r\nOne=ORVIK Brivel (NET)\r\nTwo=ORVIK Brivel (NET)\r\n"
          "Three=ORVIK Brivel (NET)\r\nFour=ORVIK Brivel (NET)\r\nOdd=Some Other Kind\r\n"
          "Line=ORVIK Brivel (ZORVAT)\r\n"
          "[One]\r\nUserName=u1\r\nPassword=" + Str(EncipherPassword(VTEXT("p1"))) + "\r\n"
          "[Two]\r\nUserName=u2\r\nPassword=" + Str(EncipherPassword(VTEXT("p2"))) + "\r\n"
          "[Three]\r\nUserName=u3\r\n[Four]\r\nIPAddress=4.4.4.4\r\n[Odd]\r\nX=1\r\n"
          "[Line]\r\nCOMPort=2\r\n[Elsewhere]\r\nKey=Value\r\n"
          "[System]\r\nOther=kept\r\n");
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    ASSERT_EQ(list.Count(), 5);
    // Remove all but "Four" and "Line"; add a new one with a remembered logon.
    for (int i = 0; i < 3; ++i) delete list.RemoveAt(0);
    NetBrivel* added = AddNet(list, "New", "gen.local", 7001);
    added->remember = 1;
    added->userName = VTEXT("admin");
    added->password = VTEXT("pw");
    list.SetDefault("New");
    ASSERT_EQ(list.Save(path.c_str()), 1);

    std::string text = Read();
    EXPECT_NE(text.find("; keep this comment\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\n[One]"), std::string::npos);
    EXPECT_EQ(text.find("[Two]"), std::string::npos);
    EXPECT_EQ(text.find("[Three]"), std::string::npos);
    EXPECT_EQ(text.find("u1"), std::string::npos);
    EXPECT_EQ(text.find("\n", 0) != std::string::npos && text.find("\r\n") != std::string::npos, true);
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        EXPECT_EQ(text[at - 1], '\r');

    ProfileFile p;
    ProfileError err = 0;
    ASSERT_TRUE(p.Load(path.c_str(), err));
    EXPECT_EQ(Get(p, "Teletext Generators", "Four"), kNetBrivelLabel);
    EXPECT_EQ(Get(p, "Teletext Generators", "New"), kNetBrivelLabel);
    // A key of no kind's stays in its generator's section; an entry of a kind the
    // program does not know stays with its section.
    EXPECT_EQ(Get(p, "Teletext Generators", "Line"), kSerialBrivelLabel);
    EXPECT_EQ(Get(p, "Line", "COMPort"), "2");
    EXPECT_EQ(Get(p, "Line", "Port"), "1");
    EXPECT_EQ(Get(p, "Teletext Generators", "Odd"), "Some Other Kind");
    EXPECT_EQ(Get(p, "Odd", "X"), "1");
    EXPECT_EQ(Get(p, "Teletext Generators", "One"), "<none>");
    EXPECT_EQ(Get(p, "Elsewhere", "Key"), "Value");
    EXPECT_EQ(Get(p, "System", "Other"), "kept");
    EXPECT_EQ(Get(p, "System", "Default Teletext Generator"), "New");
    EXPECT_EQ(Get(p, "Four", "IPAddress"), "4.4.4.4");
    EXPECT_EQ(Get(p, "Four", "Port"), "7000");
    EXPECT_EQ(Get(p, "Four", "UserName"), "<none>");
    EXPECT_EQ(Get(p, "New", "IPAddress"), "gen.local");
    EXPECT_EQ(Get(p, "New", "Port"), "7001");
    EXPECT_EQ(Get(p, "New", "UserName"), "admin");
    EXPECT_EQ(Get(p, "New", "Password"), Str(EncipherPassword(VTEXT("pw"))));

    BrivelList again;
    ASSERT_EQ(again.Load(path.c_str()), 1);
    ASSERT_NE(again.Find("New"), nullptr);
    EXPECT_EQ(Str(again.Find("New")->password), "pw");
}

TEST_F(SettingsFile, RememberedLogonRoundTrips) {
    BrivelList list;
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        const char* readBack;
    } cases[] = {
        {"Short", "u", "abc", "abc"},
        {"Empty", "u", "", ""},
        {"Blank", "u", "ab ", ""},  // would come back as "ab": not stored
        {"Long", "u", "abcdefgh ", "abcdefgh "},
    };
    for (const Case& c : cases) {
        NetBrivel* n = AddNet(list, c.name, "h", 1);
        n->remember = 1;
        n->userName = VTEXT(c.user);
        n->password = VTEXT(c.password);
    }
    NetBrivel* off = AddNet(list, "Off", "h", 1);
    off->userName = VTEXT("kept in memory");
    ASSERT_EQ(list.Save(path.c_str()), 1);

    BrivelList back;
    ASSERT_EQ(back.Load(path.c_str()), 1);
    for (const Case& c : cases) {
        BrivelConnection* b = back.Find(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->remember, 1) << c.name;
        EXPECT_EQ(Str(b->userName), c.user) << c.name;
        EXPECT_EQ(Str(b->password), c.readBack) << c.name;
    }
    EXPECT_EQ(back.Find("Off")->remember, 0);
    EXPECT_EQ(back.Find("Off")->userName.Length(), 0);
}

// Hand-edited addresses and user names keep what the program read from them
// through any number of saves: white space at an end, a lone CR, and the text
// before a NUL byte, which is all the program ever sees of such a value.
TEST_F(SettingsFile, HandEditedLogonAndAddressSurviveSaves) {
    using namespace std::string_literals;
    Write("[Teletext Generators]\r\nA=ORVIK Brivel (NET)\r\nB=ORVIK Brivel (NET)\r\nC=ORVIK Brivel (NET)\r\n"
          "[A]\r\nUserName=op\rx\r\nIPAddress=\t10.0.0.1\r\n"
          "[B]\r\nUserName=\top\r\nIPAddress=host\\\r\n=  \\\r\n=\r\n"
          "[C]\r\nUserName=ab\0cd\r\nIPAddress=\rh\0junk\r\n"s);
    const struct {
        const char* name;
        std::string user, address;
    } cases[] = {{"A", "op\rx", "\t10.0.0.1"}, {"B", "\top", "host  "}, {"C", "ab", "\rh"}};
    for (int save = 0; save < 3; ++save) {
        BrivelList list;
        ASSERT_EQ(list.Load(path.c_str()), 1);
        for (const auto& c : cases) {
            auto* n = static_cast<NetBrivel*>(list.Find(c.name));
            ASSERT_NE(n, nullptr) << c.name << save;
            EXPECT_EQ(n->remember, 1) << c.name << save;
            EXPECT_EQ(Str(n->userName), c.user) << c.name << save;
            EXPECT_EQ(Str(n->ipAddress), c.address) << c.name << save;
        }
        ASSERT_EQ(list.Save(path.c_str()), 1);
    }
}

TEST_F(SettingsFile, GarbledPasswordKeepsUserName) {
    Write("[Teletext Generators]\r\nG=ORVIK Brivel (NET)\r\n[G]\r\nUserName=op\r\nPassword=not hex at all\r\n");
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    EXPECT_EQ(list[0]->remember, 1);
    EXPECT_EQ(Str(list[0]->userName), "op");
    EXPECT_EQ(list[0]->password.Length(), 0);
}

TEST_F(SettingsFile, FileThatFailedToLoadIsNeverSavedOver) {
    const std::string broken = "[Teletext Generators]\r\nG=ORVIK Brivel (NET)\r\n[G\r\nIPAddress=1.2.3.4\r\n";
    Write(broken);
    BrivelList list;
    EXPECT_EQ(list.Load(path.c_str()), 0);
    EXPECT_EQ(list.Count(), 0);
    AddNet(list, "Fresh", "h", 1);
    EXPECT_EQ(RefusedSaveError(list), MakeProfileError(ProfileErrorRead));
    EXPECT_EQ(Read(), broken);

    // Even once the file reads again, the list that failed to load it keeps off.
    Write("[Teletext Generators]\r\nG=ORVIK Brivel (NET)\r\n");
    EXPECT_EQ(list.Save(path.c_str()), 0);
    EXPECT_EQ(Read(), "[Teletext Generators]\r\nG=ORVIK Brivel (NET)\r\n");

    // A list that never loaded it reads it again first and refuses while it is broken.
    Write(broken);
    BrivelList other;
    AddNet(other, "Other", "h", 1);
    EXPECT_EQ(other.Save(path.c_str()), 0);
    EXPECT_EQ(Read(), broken);
}

TEST_F(SettingsFile, FileHeldByAnotherIsNeverSavedOver) {
    const std::string text = "[Teletext Generators]\r\nG=ORVIK Brivel (NET)\r\n[G]\r\nIPAddress=1.2.3.4\r\n";
    Write(text);
    int holder = open(path.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    BrivelList list;
    EXPECT_EQ(list.Load(path.c_str()), 0);
    close(holder);  // released: the file reads again, but this list never held its generators
    AddNet(list, "Fresh", "h", 1);
    EXPECT_EQ(RefusedSaveError(list), MakeProfileError(ProfileErrorRead));
    EXPECT_EQ(Read(), text);
}

TEST_F(SettingsFile, MissingFileStartsEmptyAndIsCreatedPrivate) {
    BrivelList list;
    EXPECT_EQ(list.Load(path.c_str()), 0);
    AddNet(list, "G", "h", 1);
    ASSERT_EQ(list.Save(path.c_str()), 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ConnectionNames, WhatTheSettingsFileCanHold) {
    std::string longest(kMaxConnectionName, 'n');
    std::string tooLong(kMaxConnectionName + 1, 'n');
    for (const char* ok : {"Studio", "Studio 2", "a", "A.B", "x[y", "x;y", "x#y", longest.c_str(), "Systems"})
        EXPECT_TRUE(BrivelList::IsValidName(ok)) << ok;
    for (const char* bad : {"", "System", "Teletext Generators", "a]b", "a=b", "[a", ";a", "#a", " a", "a ",
                            "\ta", "a\t", "a\nb", "a\rb", tooLong.c_str()})
        EXPECT_FALSE(BrivelList::IsValidName(bad)) << bad;
    EXPECT_FALSE(BrivelList::IsValidName(nullptr));
}

TEST_F(SettingsFile, NamesAreUniqueInTheList) {
    BrivelList list;
    NetBrivel* a = AddNet(list, "A", "h", 1);
    AddNet(list, "B", "h", 1);
    EXPECT_TRUE(list.IsNameTaken("B", a));
    EXPECT_FALSE(list.IsNameTaken("A", a));  // its own name
    EXPECT_FALSE(list.IsNameTaken("b", a));
    EXPECT_TRUE(list.IsNameTaken("A", nullptr));

    Write("[Teletext Generators]\r\nS=ORVIK Brivel (ZORVAT)\r\n");
    BrivelList loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 1);
    EXPECT_TRUE(loaded.IsNameTaken("S", nullptr));  // the serial generator
    EXPECT_FALSE(loaded.IsNameTaken("S", loaded[0]));
}

TEST_F(SettingsFile, SavedListLoadsBackInItsOrder) {
    Write("; notes\r\n[Teletext Generators]\r\nLine=ORVIK Brivel (ZORVAT)\r\n[Line]\r\nPort=2\r\n");
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    AddNet(list, "Zeta", "z", 1);
    AddNet(list, "Alpha", "a", 2);
    AddNet(list, "Mid", "m", 3);
    ASSERT_EQ(list.Save(path.c_str()), 1);

    // The file names the generators, and holds their sections, in list order.
    std::string text = Read();
    size_t header = text.find("[Teletext Generators]\r\nLine=ORVIK Brivel (ZORVAT)\r\nZeta=ORVIK Brivel (NET)\r\n"
                              "Alpha=ORVIK Brivel (NET)\r\nMid=ORVIK Brivel (NET)\r\n");
    EXPECT_NE(header, std::string::npos) << text;
    size_t line = text.find("[Line]"), zeta = text.find("[Zeta]"), alpha = text.find("[Alpha]"),
           mid = text.find("[Mid]");
    EXPECT_LT(header, line);
    EXPECT_LT(line, zeta);
    EXPECT_LT(zeta, alpha);
    EXPECT_LT(alpha, mid);

    // Loading and saving again changes neither the order nor the file.
    for (int round = 0; round < 2; ++round) {
        BrivelList again;
        ASSERT_EQ(again.Load(path.c_str()), 1);
        ASSERT_EQ(again.Count(), 4);
        EXPECT_EQ(Str(again[0]->name), "Line");
        EXPECT_EQ(static_cast<SerialBrivel*>(again[0])->port, 2);
        EXPECT_EQ(Str(again[1]->name), "Zeta");
        EXPECT_EQ(Str(again[2]->name), "Alpha");
        EXPECT_EQ(Str(again[3]->name), "Mid");
        EXPECT_EQ(static_cast<NetBrivel*>(again[3])->port, 3);
        ASSERT_EQ(again.Save(path.c_str()), 1);
        EXPECT_EQ(Read(), text);
    }
}

TEST_F(SettingsFile, NameOfASectionThatIsNoGeneratorsIsTaken) {
    Write("[Teletext Generators]\r\nG=ORVIK Brivel (NET)\r\nOdd=Some Other Kind\r\n"
          "[G]\r\nIPAddress=h\r\n[Odd]\r\nX=1\r\n[Display]\r\nFont=Arial\r\n");
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    // A generator named after [Display] would take it over and delete it later.
    EXPECT_TRUE(list.IsNameTaken("Display", nullptr));
    EXPECT_FALSE(list.IsNameTaken("display", nullptr));
    // A generator's own section is its to rewrite; an entry of a kind the program
    // does not know keeps its name, as its section does.
    EXPECT_FALSE(list.IsNameTaken("G", list[0]));
    EXPECT_TRUE(list.IsNameTaken("Odd", nullptr));
    AddNet(list, "New", "o", 9);
    ASSERT_EQ(list.Save(path.c_str()), 1);
    ProfileFile p;
    ProfileError err = 0;
    ASSERT_TRUE(p.Load(path.c_str(), err));
    EXPECT_EQ(Get(p, "Display", "Font"), "Arial");
    EXPECT_EQ(Get(p, "Odd", "X"), "1");
    EXPECT_EQ(Get(p, "New", "Port"), "9");
}

namespace {

struct SerialFields {
    int16_t port;
    int32_t baudRate;
    int16_t fixedLine;
    std::string phone;
    bool operator==(const SerialFields&) const = default;
};

SerialFields FieldsOf(const BrivelConnection* c) {
    auto* s = dynamic_cast<const SerialBrivel*>(c);
    if (!s) return {0, 0, -1, "<not serial>"};
    return {s->port, s->baudRate, s->fixedLine, std::string(s->phoneNumber.Text(), s->phoneNumber.Length())};
}

}  // namespace

TEST_F(SettingsFile, SerialKeysFollowTheLogonInTheirOrder) {
    BrivelList list;
    auto* line = static_cast<SerialBrivel*>(BrivelConnection::Create(kSerialBrivelLabel));
    line->name = VTEXT("Line");
    line->remember = 1;
    line->userName = VTEXT("op");
    line->password = VTEXT("secret");
    line->port = 3;
    line->baudRate = 19200;
    line->fixedLine = 0;
    line->phoneNumber = VTEXT("0041 61 555");
    list.Append(line);
    ASSERT_EQ(list.Save(path.c_str()), 1);
    // Each new key goes directly under the section's header: the file lists
    // the keys in the reverse order of their writing.
    const std::string section = "[Line]\r\nPhoneNum=0041 61 555\r\nFixedLine=0\r\nBaudRate=19200\r\nPort=3\r\n"
                                "Password=" + Str(EncipherPassword(VTEXT("secret"))) + "\r\nUserName=op\r\n\r\n";
    EXPECT_NE(Read().find(section), std::string::npos) << Read();

    // Without a remembered logon the section holds the four keys alone.
    line->remember = 0;
    line->fixedLine = 1;
    line->phoneNumber = VTEXT();
    line->port = -1;
    ASSERT_EQ(list.Save(path.c_str()), 1);
    EXPECT_NE(Read().find("[Line]\r\nPhoneNum=\r\nFixedLine=1\r\nBaudRate=19200\r\nPort=-1\r\n\r\n"),
              std::string::npos)
        << Read();
}

TEST_F(SettingsFile, SerialKeysReadWithTheirTypesAndAnAbsentKeyLeavesItsField) {
    struct Case {
        const char* keys;
        SerialFields before, after;
    } cases[] = {
        // "Port" alone: the rest keeps the defaults.
        {"Port=3\r\n", {1, 9600, 1, ""}, {3, 9600, 1, ""}},
        {"", {4, 300, 0, "555"}, {4, 300, 0, "555"}},
        {"BaudRate=57600\r\n", {4, 300, 0, "555"}, {4, 57600, 0, "555"}},
        {"FixedLine=0\r\nPhoneNum=0 61\r\n", {2, 1200, 1, ""}, {2, 1200, 0, "0 61"}},
        // Signed numbers, the baud rate in 32 bits.
        {"Port=-2\r\nBaudRate=115200\r\nFixedLine=-1\r\n", {1, 9600, 1, ""}, {-2, 115200, -1, ""}},
        // A key that is there is taken: text that is no number reads as 0, a
        // number too wide is cut to the field's width.
        {"Port=two\r\nBaudRate=fast\r\n", {2, 4800, 1, ""}, {0, 0, 1, ""}},
        {"Port=65539\r\n", {2, 4800, 1, ""}, {3, 4800, 1, ""}},
    };
    for (const Case& c : cases) {
        Write(std::string("[Teletext Generators]\r\nLine=ORVIK Brivel (ZORVAT)\r\n[Line]\r\n") + c.keys);
        ProfileFile profile;
        ProfileError err = 0;
        ASSERT_TRUE(profile.Load(path.c_str(), err)) << c.keys;
        SerialBrivel line;
        line.name = VTEXT("Line");
        line.port = c.before.port;
        line.baudRate = c.before.baudRate;
        line.fixedLine = c.before.fixedLine;
        line.phoneNumber = VTEXT(c.before.phone.c_str());
        line.ReadSettings(profile);
        EXPECT_EQ(FieldsOf(&line), c.after) << c.keys;
    }

    // Loaded through the list, "Port" alone gives the defaults for the rest.
    Write("[Teletext Generators]\r\nLine=ORVIK Brivel (ZORVAT)\r\n[Line]\r\nPort=3\r\n");
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(FieldsOf(list[0]), (SerialFields{3, 9600, 1, ""}));
}

TEST_F(SettingsFile, MixedListKeepsEveryGeneratorAndValueByteForByte) {
    const std::string secret = Str(EncipherPassword(VTEXT("secret")));
    Write("; generators of the studio\r\n"
          "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\nLine=ORVIK Brivel (ZORVAT)\r\n"
          "Dial=ORVIK Brivel (ZORVAT)\r\nBackup=ORVIK Brivel (NET)\r\n"
          "[Studio]\r\nUserName=op\r\nPassword=" + secret + "\r\nIPAddress=10.0.0.5\r\nPort=7100\r\n"
          "[Line]\r\nPort=2\r\nBaudRate=38400\r\n"
          "[Dial]\r\nUserName=remote\r\nPassword=" + secret + "\r\nPort=4\r\nBaudRate=1200\r\nFixedLine=0\r\n"
          "PhoneNum=+41 61 555 01 02\r\n"
          "[Backup]\r\nIPAddress=backup.example\r\n"
          "[Display]\r\nFont=Arial\r\n"
          "[System]\r\nDefault Teletext Generator=Dial\r\n");
    BrivelList first;
    ASSERT_EQ(first.Load(path.c_str()), 1);
    ASSERT_EQ(first.Save(path.c_str()), 1);
    const std::string saved = Read();
    for (int round = 0; round < 2; ++round) {
        BrivelList again;
        ASSERT_EQ(again.Load(path.c_str()), 1);
        ASSERT_EQ(again.Count(), 4);
        EXPECT_EQ(Str(again[0]->name), "Studio");
        EXPECT_EQ(Str(static_cast<NetBrivel*>(again[0])->ipAddress), "10.0.0.5");
        EXPECT_EQ(static_cast<NetBrivel*>(again[0])->port, 7100);
        EXPECT_EQ(Str(again[0]->password), "secret");
        EXPECT_EQ(Str(again[1]->name), "Line");
        EXPECT_EQ(FieldsOf(again[1]), (SerialFields{2, 38400, 1, ""}));
        EXPECT_EQ(again[1]->remember, 0);
        EXPECT_EQ(Str(again[2]->name), "Dial");
        EXPECT_EQ(FieldsOf(again[2]), (SerialFields{4, 1200, 0, "+41 61 555 01 02"}));
        EXPECT_EQ(Str(again[2]->userName), "remote");
        EXPECT_EQ(Str(again[2]->password), "secret");
        EXPECT_EQ(Str(again[3]->name), "Backup");
        EXPECT_EQ(Str(static_cast<NetBrivel*>(again[3])->ipAddress), "backup.example");
        EXPECT_STREQ(again.GetDefault(), "Dial");
        ASSERT_EQ(again.Save(path.c_str()), 1);
        EXPECT_EQ(Read(), saved);
    }
    EXPECT_NE(saved.find("; generators of the studio\r\n"), std::string::npos);
    EXPECT_NE(saved.find("[Display]\r\nFont=Arial\r\n"), std::string::npos);
}

// A file at the entry limit: the list's section and keys are written last, so a
// save that ignored refused entries would lose the generators. Nothing is written.
std::string FullFile(bool withSystem, int32_t total = kMaxProfileEntries) {
    std::string text = "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n"
                       "[Studio]\r\nIPAddress=10.0.0.1\r\nPort=7000\r\n";
    int entries = 5;
    if (withSystem) {
        text += "[System]\r\nDefault Teletext Generator=Studio\r\n";
        entries += 2;
    }
    text += "[Filler]\r\n";
    for (int i = ++entries; i < total; ++i) text += "k" + std::to_string(i) + "=\r\n";
    return text;
}

TEST_F(SettingsFile, ListThatDoesNotFitIsNotSavedAndTheFileStays) {
    const std::string full = FullFile(false);
    Write(full);
    {
        ProfileFile p;
        ProfileError err = 0;
        ASSERT_TRUE(p.Load(path.c_str(), err));
        ASSERT_EQ(p.Data().Entries().Count(), kMaxProfileEntries);
    }
    // Unchanged but for the default, which needs a [System] section of its own.
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(RefusedSaveError(list), MakeProfileError(ProfileErrorFull));
    EXPECT_TRUE(Read() == full);  // not EXPECT_EQ: a line diff of 32,767 lines takes minutes
    // One generator more.
    AddNet(list, "More", "m", 1);
    EXPECT_EQ(RefusedSaveError(list), MakeProfileError(ProfileErrorFull));
    EXPECT_TRUE(Read() == full);  // not EXPECT_EQ: a line diff of 32,767 lines takes minutes
    BrivelList again;
    ASSERT_EQ(again.Load(path.c_str()), 1);
    EXPECT_EQ(again.Count(), 1);

    // Full, but the list takes the room it had: saved.
    Write(FullFile(true));
    BrivelList fits;
    ASSERT_EQ(fits.Load(path.c_str()), 1);
    static_cast<NetBrivel*>(fits[0])->port = 7100;
    ASSERT_EQ(fits.Save(path.c_str()), 1);
    BrivelList back;
    ASSERT_EQ(back.Load(path.c_str()), 1);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(static_cast<NetBrivel*>(back[0])->port, 7100);
}

TEST_F(SettingsFile, SettingTheFileCannotHoldStopsTheWholeSave) {
    const std::string text = "[Teletext Generators]\r\nA=ORVIK Brivel (NET)\r\n[A]\r\nIPAddress=h\r\nPort=7000\r\n";
    Write(text);
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    AddNet(list, "B", "two\nlines", 1);
    EXPECT_EQ(RefusedSaveError(list), MakeProfileError(ProfileErrorValue));
    EXPECT_EQ(Read(), text);
}

// Lines past the reader's limit in a generator's section, in the list and
// elsewhere: the program works with what it reads of them, and a save that does
// not change them writes them back as they stood, generator sections included.
TEST_F(SettingsFile, LongLinesSurviveSavesThatDoNotChangeThem) {
    const std::string address = "gen.example/" + std::string(600, 'a');
    const std::string note = ";" + std::string(800, 'n');
    // In the order a save writes.
    const std::string text = "[Teletext Generators]\r\nA=ORVIK Brivel (NET)\r\nB=ORVIK Brivel (NET)\r\n"
                             "\r\n[A]\r\nPort=7000\r\nIPAddress=" + address + "\r\n"
                             "\r\n[B]\r\nPort=7000\r\nIPAddress=b\r\n"
                             "\r\n[Notes]\r\n" + note + "\r\n"
                             "\r\n[System]\r\nDefault Teletext Generator=A\r\n";
    Write(text);
    for (int save = 0; save < 2; ++save) {
        BrivelList list;
        ASSERT_EQ(list.Load(path.c_str()), 1);
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(Str(static_cast<NetBrivel*>(list[0])->ipAddress), address.substr(0, 501));
        ASSERT_EQ(list.Save(path.c_str()), 1);
        EXPECT_EQ(Read(), text) << save;
    }
    // The operator's change replaces the line; the note stays.
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    static_cast<NetBrivel*>(list[0])->ipAddress = VTEXT("10.0.0.9");
    ASSERT_EQ(list.Save(path.c_str()), 1);
    const std::string after = Read();
    EXPECT_EQ(after.find(address.substr(0, 100)), std::string::npos);
    EXPECT_NE(after.find("\r\nIPAddress=10.0.0.9\r\n"), std::string::npos);
    EXPECT_NE(after.find("[Notes]\r\n" + note + "\r\n"), std::string::npos);
}

// A generator renamed keeps its settings: a long line the program read cut moves
// under the new name as it stood, not cut, and the other generator keeps its own.
TEST_F(SettingsFile, RenamedGeneratorKeepsItsLongLinesWhole) {
    const std::string a = "a.example/" + std::string(600, 'a'), b = "b.example/" + std::string(600, 'b');
    const std::string text = "[Teletext Generators]\r\nA=ORVIK Brivel (NET)\r\nB=ORVIK Brivel (NET)\r\n"
                             "\r\n[A]\r\nPort=7000\r\nIPAddress=" + a + "\r\n"
                             "\r\n[B]\r\nPort=7000\r\nIPAddress=" + b + "\r\n";
    Write(text);
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    ASSERT_EQ(list.Count(), 2);
    list[1]->name = VTEXT("Renamed");
    ASSERT_EQ(list.Save(path.c_str()), 1);
    const std::string saved = Read();
    EXPECT_NE(saved.find("[A]\r\nPort=7000\r\nIPAddress=" + a + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Renamed]\r\nPort=7000\r\nIPAddress=" + b + "\r\n"), std::string::npos) << saved;
}

// Whatever its first line: one line to the reader, a section header, a comment
// or a key whose value holds the rest.
TEST_F(SettingsFile, FileWithLinesEndingInCRAloneIsNotSavedOver) {
    const std::string generators = "[Teletext Generators]\rStudio=ORVIK Brivel (NET)\r\r[Studio]\rIPAddress=10.0.0.1\r"
                                   "Port=7000\r\r[System]\rDefault Teletext Generator=Studio\r";
    // Also when some line ends in CR LF: a final one, say.
    const std::string mixed = "note=x\r[Teletext Generators]\rStudio=ORVIK Brivel (NET)\r\r[Studio]\r"
                              "IPAddress=10.1.2.3\rPort=7001\r\n";
    for (const std::string& text :
         {generators, "; Studio settings\r" + generators, "Version=2\r" + generators, mixed, generators + "\n"}) {
        Write(text);
        BrivelList list;
        ASSERT_EQ(list.Load(path.c_str()), 1);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(RefusedSaveError(list), MakeProfileError(ProfileErrorLineEnds)) << text;
        AddNet(list, "New", "n", 1);
        EXPECT_EQ(RefusedSaveError(list), MakeProfileError(ProfileErrorLineEnds)) << text;
        EXPECT_EQ(Read(), text);
    }
}

// The list needs [System] and its key: two entries more than the file holds.
TEST_F(SettingsFile, ListTakesTheLastEntriesThatFitAndOneMoreIsRefusedAsFull) {
    for (int32_t total : {kMaxProfileEntries - 2, kMaxProfileEntries - 1}) {
        const std::string text = FullFile(false, total);
        Write(text);
        BrivelList list;
        ASSERT_EQ(list.Load(path.c_str()), 1);
        if (total == kMaxProfileEntries - 1) {
            EXPECT_EQ(RefusedSaveError(list), MakeProfileError(ProfileErrorFull));
            EXPECT_TRUE(Read() == text);  // not EXPECT_EQ: a line diff of 32,767 lines takes minutes
            continue;
        }
        ASSERT_EQ(list.Save(path.c_str()), 1);
        ProfileFile p;
        ProfileError err = 0;
        ASSERT_TRUE(p.Load(path.c_str(), err));
        EXPECT_EQ(p.Data().Entries().Count(), kMaxProfileEntries);
        EXPECT_EQ(Get(p, "System", "Default Teletext Generator"), "");
    }
}

namespace {

// A save as the program makes it at exit: load, the operator's edit, save.
template <typename Edit>
int16_t LoadEditSave(const std::string& path, Edit edit) {
    BrivelList list;
    list.Load(path.c_str());
    edit(list);
    return list.Save(path.c_str());
}

void NoEdit(BrivelList&) {}

}  // namespace

// What the program did not load stays: an entry of a kind it does not know or a
// name it refuses keeps its line, in its place, and its section; a generator's
// keys of no kind's stay, and move with a rename; only a removed generator's
// section goes. Each file is the same after a second save.
TEST_F(SettingsFile, WhatTheProgramDidNotLoadStaysThroughSaves) {
    const std::string file = "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\nFuture=ORVIK Brivel (IP6)\r\n"
                             "a]b=ORVIK Brivel (NET)\r\n\r\n"
                             "[Studio]\r\nIPAddress=10.1.2.3\r\nLocation=hall 2\r\n\r\n"
                             "[Future]\r\nAddress=fe80::1\r\n";
    const std::string future = "\r\n[Future]\r\nAddress=fe80::1\r\n";
    const std::string unknown = "[Teletext Generators]\r\nOld=ORVIK Brivel (IP6)\r\nOther=ORVIK Brivel (IP6)\r\n";
    const struct Case {
        const char* what;
        std::string file;
        void (*edit)(BrivelList&);
        std::string saved;
    } cases[] = {
        {"none", file, NoEdit,
         "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\nFuture=ORVIK Brivel (IP6)\r\na]b=ORVIK Brivel (NET)\r\n"
         "\r\n[Studio]\r\nPort=7000\r\nIPAddress=10.1.2.3\r\nLocation=hall 2\r\n"
         "\r\n[System]\r\nDefault Teletext Generator=\r\n" + future},
        {"rename", file, [](BrivelList& l) { l[0]->name = VTEXT("Hall"); },
         "[Teletext Generators]\r\nHall=ORVIK Brivel (NET)\r\nFuture=ORVIK Brivel (IP6)\r\na]b=ORVIK Brivel (NET)\r\n"
         "\r\n[Hall]\r\nPort=7000\r\nIPAddress=10.1.2.3\r\nLocation=hall 2\r\n"
         "\r\n[System]\r\nDefault Teletext Generator=\r\n" + future},
        {"remove", file, [](BrivelList& l) { delete l.RemoveAt(0); },
         "[Teletext Generators]\r\nFuture=ORVIK Brivel (IP6)\r\na]b=ORVIK Brivel (NET)\r\n"
         "\r\n[System]\r\nDefault Teletext Generator=\r\n" + future},
        // Added after the last entry of a list section that holds only such entries.
        {"add", unknown,
         [](BrivelList& l) {
             BrivelConnection* c = BrivelConnection::Create(kNetBrivelLabel);
             c->name = VTEXT("Studio");
             l.Append(c);
         },
         unknown + "Studio=ORVIK Brivel (NET)\r\n\r\n[Studio]\r\nPort=7000\r\nIPAddress=\r\n"
                   "\r\n[System]\r\nDefault Teletext Generator=\r\n"},
    };
    for (const Case& c : cases) {
        Write(c.file);
        ASSERT_EQ(LoadEditSave(path, c.edit), 1) << c.what;
        EXPECT_EQ(Read(), c.saved) << c.what;
        ASSERT_EQ(LoadEditSave(path, NoEdit), 1) << c.what;
        EXPECT_EQ(Read(), c.saved) << c.what;
    }
    // The names of what it did not load are not the operator's to give.
    Write(file);
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.IsNameTaken("Future", nullptr));
}

// Lines a save does not change stay as they stood: text after a section's "]"
// or an include line's name, the include line's quotes, blanks around "=" and at
// a line's end. A renamed generator's list entry and header are written anew.
TEST_F(SettingsFile, LinesASaveDoesNotChangeStayAsTheyStood) {
    const std::string extra = WriteOther("extra.ini", "[Extra]\r\nx=1\r\n");
    auto file = [&](const char* entry, const char* header) {
        return std::string("; site settings \r\n\r\n[Teletext Generators] ; generators\r\n") + entry +
               "\r\nOdd=Some Other Kind\r\n\r\n" + header + "\r\nPort=7000\r\nIPAddress = 10.1.2.3\r\n" +
               "Location=hall 2 \r\n\r\n#include \"" + extra + "\" ; shared\r\n\r\n[Foreign] my note\r\n" +
               "  Font = Arial\r\n\r\n[System]\r\nDefault Teletext Generator=Studio\r\n";
    };
    const struct {
        const char* what;
        void (*edit)(BrivelList&);
        std::string saved;
    } cases[] = {
        {"none", NoEdit, file("Studio = ORVIK Brivel (NET)", "[Studio] main hall")},
        {"rename", [](BrivelList& l) { l[0]->name = VTEXT("Hall"); }, file("Hall=ORVIK Brivel (NET)", "[Hall]")},
    };
    for (const auto& c : cases) {
        Write(file("Studio = ORVIK Brivel (NET)", "[Studio] main hall"));
        ASSERT_EQ(LoadEditSave(path, c.edit), 1) << c.what;
        EXPECT_EQ(Read(), c.saved) << c.what;
        ASSERT_EQ(LoadEditSave(path, NoEdit), 1) << c.what;
        EXPECT_EQ(Read(), c.saved) << c.what;
    }
}

// Lines before the first section stay before it, save after save; a byte order
// mark stays in front and leaves the first line what it is.
TEST_F(SettingsFile, LinesBeforeTheFirstSectionStayThere) {
    const std::string bom = "\xEF\xBB\xBF", rest = "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n"
                                                   "[Studio]\r\nIPAddress=10.1.2.3\r\n"
                                                   "[System]\r\nDefault Teletext Generator=Studio\r\n";
    const std::string saved = "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n\r\n[Studio]\r\nPort=7000\r\n"
                              "IPAddress=10.1.2.3\r\n\r\n[System]\r\nDefault Teletext Generator=Studio\r\n";
    // With only those lines in the file, a new list section goes below them.
    const struct {
        std::string file, saved, fresh;
    } cases[] = {
        {"note=kept\r\n" + rest, "note=kept\r\n\r\n" + saved, "note=kept\r\n\r\n[Teletext Generators]\r\n"},
        {bom + "; a = b\r\n" + rest, bom + "; a = b\r\n\r\n" + saved, bom + "; a = b\r\n\r\n[Teletext Generators]\r\n"},
        {bom + rest, bom + saved, bom + "[Teletext Generators]\r\n"},
    };
    for (const auto& c : cases) {
        Write(c.file);
        for (int save = 0; save < 2; ++save) {
            ASSERT_EQ(LoadEditSave(path, NoEdit), 1);
            EXPECT_EQ(Read(), c.saved) << save;
        }
        Write(c.file.substr(0, c.file.find('[')));
        ASSERT_EQ(LoadEditSave(path, [&](BrivelList& l) { AddNet(l, "G", "h", 1); }), 1);
        EXPECT_EQ(Read().substr(0, c.fresh.size()), c.fresh);
    }
}

// Sections the program writes that stand twice: after a save, the next start
// reads exactly what was written (a forgotten logon is gone from every copy, a
// shadowed entry or kind stays shadowed), and lines of no kind's stay.
TEST_F(SettingsFile, SectionsStandingTwiceReadBackAsWritten) {
    const std::string secret = Str(EncipherPassword(VTEXT("secret")));
    Write("[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n"
          "[Studio]\r\nIPAddress=10.1.2.3\r\n"
          "[System]\r\nDefault Teletext Generator=Studio\r\n"
          "[Studio]\r\nUserName=op\r\nPassword=" + secret + "\r\nNote=second\r\n"
          "[Teletext Generators]\r\nStudio=ORVIK Brivel (ZORVAT)\r\nThird=ORVIK Brivel (NET)\r\n"
          "[System]\r\nDefault Teletext Generator=Third\r\nOther=kept\r\n");
    const std::string saved = "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n"
                              "\r\n[Studio]\r\nPort=7000\r\nIPAddress=10.1.2.3\r\n"
                              "\r\n[System]\r\nDefault Teletext Generator=Studio\r\n"
                              "\r\n[Studio]\r\nNote=second\r\n"
                              "\r\n[Teletext Generators]\r\nThird=ORVIK Brivel (NET)\r\n"
                              "\r\n[System]\r\nOther=kept\r\n";
    auto forget = [](BrivelList& l) {
        ASSERT_EQ(l.Count(), 1);
        EXPECT_EQ(Str(l[0]->userName), "op");
        l[0]->remember = 0;
    };
    ASSERT_EQ(LoadEditSave(path, forget), 1);
    EXPECT_EQ(Read(), saved);
    BrivelList back;
    ASSERT_EQ(back.Load(path.c_str()), 1);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(Str(back[0]->kindLabel), kNetBrivelLabel);
    EXPECT_EQ(back[0]->remember, 0);
    EXPECT_STREQ(back.GetDefault(), "Studio");
    EXPECT_TRUE(back.IsNameTaken("Third", nullptr));
    ASSERT_EQ(back.Save(path.c_str()), 1);
    EXPECT_EQ(Read(), saved);
}

namespace {

const char kStudioListed[] = "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n";

void NewAddress(BrivelList& l) { static_cast<NetBrivel*>(l[0])->ipAddress = VTEXT("10.0.0.1"); }

}  // namespace

// A load reads the first copy of a section in file order, included ones too: a
// generator's section or [System] that an include line above the program's own
// brings in would be read in place of what a save writes. The save moves the
// program's section, whole, to just above that line; the next load reads what
// was saved, and a second save changes nothing.
TEST_F(SettingsFile, ProgramSectionsStandAboveIncludeLinesThatBringInCopies) {
    const std::string studio = WriteOther("studio.ini", "[Studio]\r\nIPAddress=9.9.9.9\r\nPort=7100\r\n");
    const std::string system = WriteOther("system.ini", "[System]\r\nDefault Teletext Generator=Old\r\n");
    const std::string list = kStudioListed;
    const struct Case {
        const char* what;
        std::string file;
        void (*edit)(BrivelList&);
        std::string saved;
        const char* address;
        uint16_t port;
        const char* defaultName;
    } cases[] = {
        {"a generator's section only in the included file", "#include \"" + studio + "\"\r\n" + list, NewAddress,
         "[Studio]\r\nPort=7100\r\nIPAddress=10.0.0.1\r\n\r\n#include \"" + studio + "\"\r\n\r\n" + list +
             "\r\n[System]\r\nDefault Teletext Generator=\r\n",
         "10.0.0.1", 7100, ""},
        {"the top file's own copy below the include line, with its comments and unknown keys",
         "; site settings\r\n#include \"" + studio + "\"\r\n" + list +
             "[Studio]\r\nIPAddress=1.1.1.1\r\n; hall 2\r\nLocation=hall 2\r\n; Port=7001 at night\r\n"
             "[Display]\r\nFont=Arial\r\n",
         NewAddress,
         "; site settings\r\n\r\n[Studio]\r\nPort=7100\r\nIPAddress=10.0.0.1\r\n; hall 2\r\nLocation=hall 2\r\n"
             "; Port=7001 at night\r\n\r\n#include \"" + studio + "\"\r\n\r\n" + list +
             "\r\n[System]\r\nDefault Teletext Generator=\r\n\r\n[Display]\r\nFont=Arial\r\n",
         "10.0.0.1", 7100, ""},
        {"the top file's copy standing twice below the include line, the change in the second",
         "#include \"" + studio + "\"\r\n" + list + "[Studio]\r\nIPAddress=1.1.1.1\r\n[Display]\r\nFont=Arial\r\n" +
             "[Studio]\r\nPort=7001\r\n",
         [](BrivelList& l) { static_cast<NetBrivel*>(l[0])->port = 7002; },
         "[Studio]\r\nIPAddress=9.9.9.9\r\n\r\n[Studio]\r\nPort=7002\r\n\r\n#include \"" + studio + "\"\r\n\r\n" +
             list + "\r\n[System]\r\nDefault Teletext Generator=\r\n\r\n[Display]\r\nFont=Arial\r\n",
         "9.9.9.9", 7002, ""},
        {"the default in an included [System]",
         list + "#include \"" + system + "\"\r\n[System]\r\nDefault Teletext Generator=Studio\r\nOther=kept\r\n",
         [](BrivelList& l) {
             EXPECT_STREQ(l.GetDefault(), "Old");
             l.SetDefault("Studio");
         },
         list + "\r\n[Studio]\r\nPort=7000\r\nIPAddress=\r\n\r\n[System]\r\nDefault Teletext Generator=Studio\r\n"
                "Other=kept\r\n\r\n#include \"" + system + "\"\r\n",
         "", 7000, "Studio"},
    };
    for (const Case& c : cases) {
        Write(c.file);
        ASSERT_EQ(LoadEditSave(path, c.edit), 1) << c.what;
        EXPECT_EQ(Read(), c.saved) << c.what;
        BrivelList back;
        ASSERT_EQ(back.Load(path.c_str()), 1) << c.what;
        ASSERT_EQ(back.Count(), 1) << c.what;
        auto* read = static_cast<NetBrivel*>(back[0]);
        EXPECT_EQ(Str(read->ipAddress), c.address) << c.what;
        EXPECT_EQ(read->port, c.port) << c.what;
        EXPECT_STREQ(back.GetDefault(), c.defaultName) << c.what;
        ASSERT_EQ(back.Save(path.c_str()), 1) << c.what;
        EXPECT_EQ(Read(), c.saved) << c.what;
    }
}

// Where the program's section cannot stand above the include line without
// changing the section another key falls in, or a key that an include line
// brings in would still be read in place of the saved one, the save is refused
// and the file stays as it was. The same list unchanged is saved: the next load
// reads what it wrote, so the program's exit shows no box for such a file.
TEST_F(SettingsFile, SaveWhoseValuesAnIncludedFileWouldHideIsRefused) {
    const std::string studio = WriteOther("studio.ini", "[Studio]\r\nIPAddress=9.9.9.9\r\n");
    const std::string keys = WriteOther("keys.ini", "Note=x\r\n");
    const std::string address = WriteOther("address.ini", "IPAddress=9.9.9.9\r\n");
    const std::string leading = WriteOther("leading.ini", "Note=x\r\n[Studio]\r\nIPAddress=9.9.9.9\r\n");
    const std::string second = WriteOther("second.ini", "Second=ORVIK Brivel (NET)\r\n");
    const std::string list = kStudioListed;
    const struct Case {
        const char* what;
        std::string file;
        void (*edit)(BrivelList&);
    } cases[] = {
        // Moved, the section would leave its address to the section above.
        {"a key below an include line inside the section",
         "#include \"" + studio + "\"\r\n" + list + "[Studio]\r\n#include \"" + keys + "\"\r\nIPAddress=1.1.1.1\r\n",
         NewAddress},
        // Moved above that line, the section would take Note from [Display].
        {"keys at the start of the included file",
         "[Display]\r\nFont=Arial\r\n#include \"" + leading + "\"\r\n" + list, NewAddress},
        // Moved away, the section would leave Note to [Display].
        {"an included file's first keys below the section",
         "#include \"" + studio + "\"\r\n" + list + "[Display]\r\nFont=Arial\r\n[Studio]\r\nIPAddress=1.1.1.1\r\n"
             "#include \"" + keys + "\"\r\n",
         NewAddress},
        // No copy of the section to move: an included key is read before its own.
        {"an included key ahead of the section's own",
         list + "[Studio]\r\n#include \"" + address + "\"\r\nIPAddress=1.1.1.1\r\n", NewAddress},
        // An entry of the list that only the included file holds cannot go.
        {"a generator listed in an included file, removed", list + "#include \"" + second + "\"\r\n",
         [](BrivelList& l) {
             ASSERT_EQ(l.Count(), 2);
             delete l.RemoveAt(1);
         }},
    };
    for (const Case& c : cases) {
        Write(c.file);
        BrivelList unchanged, back;
        ASSERT_EQ(unchanged.Load(path.c_str()), 1) << c.what;
        EXPECT_EQ(unchanged.Save(path.c_str()), 1) << c.what << ": unchanged";
        ASSERT_EQ(back.Load(path.c_str()), 1) << c.what;
        ASSERT_EQ(back.Count(), unchanged.Count()) << c.what;
        for (uint16_t i = 0; i < back.Count(); ++i)
            EXPECT_EQ(Str(static_cast<NetBrivel*>(back[i])->ipAddress),
                      Str(static_cast<NetBrivel*>(unchanged[i])->ipAddress))
                << c.what;

        Write(c.file);
        BrivelList list;
        ASSERT_EQ(list.Load(path.c_str()), 1) << c.what;
        c.edit(list);
        EXPECT_EQ(RefusedSaveError(list), MakeProfileError(ProfileErrorShadowed)) << c.what;
        EXPECT_EQ(Read(), c.file) << c.what;
    }
}

// A generator whose logon is not remembered while an included copy of its
// section holds one: the file's first copy keeps an empty user name ahead of
// it (and an empty password where the included copy holds one), so the next
// start reads "not remembered" again. Where the file reads so already, a save
// leaves its lines as they are.
TEST_F(SettingsFile, LogonNotRememberedStaysSoWhileAnIncludedCopyHoldsOne) {
    using namespace std::string_literals;
    const std::string user = WriteOther("user.ini", "[Studio]\r\nUserName=bob\r\n");
    const std::string logon = WriteOther(
        "logon.ini", "[Studio]\r\nUserName=bob\r\nPassword=" + Str(EncipherPassword(VTEXT("secret"))) + "\r\n");
    const std::string head = std::string(kStudioListed) + "\r\n[Studio]\r\nPort=7000\r\nIPAddress=1.2.3.4\r\n";
    const std::string system = "\r\n[System]\r\nDefault Teletext Generator=\r\n";
    const std::string includeUser = "\r\n#include \"" + user + "\"\r\n";
    auto forget = [](BrivelList& l) {
        ASSERT_EQ(l[0]->remember, 1);
        EXPECT_EQ(Str(l[0]->password), "secret");
        l[0]->remember = 0;
    };
    const struct Case {
        const char* what;
        std::string file;
        void (*edit)(BrivelList&);
        std::string saved;
        const char* address;
    } cases[] = {
        {"as written by hand",
         std::string(kStudioListed) + "\r\n[Studio]\r\nIPAddress=1.2.3.4\r\nUserName=\r\n" + includeUser, NoEdit,
         head + "UserName=\r\n" + system + includeUser, "1.2.3.4"},
        {"an empty user name", head + "UserName=\r\n" + system + includeUser, NoEdit,
         head + "UserName=\r\n" + system + includeUser, "1.2.3.4"},
        {"a user name that begins with a NUL byte", head + "UserName=\0bob\r\n"s + system + includeUser, NoEdit,
         head + "UserName=\0bob\r\n"s + system + includeUser, "1.2.3.4"},
        {"a user name of a lone CR", head + "UserName=\r\r\n" + system + includeUser, NoEdit,
         head + "UserName=\r\r\n" + system + includeUser, "1.2.3.4"},
        {"the address changed", head + "UserName=\r\n" + system + includeUser, NewAddress,
         std::string(kStudioListed) + "\r\n[Studio]\r\nPort=7000\r\nIPAddress=10.0.0.1\r\nUserName=\r\n" + system +
             includeUser,
         "10.0.0.1"},
        {"the included logon forgotten", head + system + "\r\n#include \"" + logon + "\"\r\n", forget,
         std::string(kStudioListed) + "\r\n[Studio]\r\nUserName=\r\nPassword=\r\nPort=7000\r\nIPAddress=1.2.3.4\r\n" +
             system + "\r\n#include \"" + logon + "\"\r\n",
         "1.2.3.4"},
        {"the included logon forgotten, read ahead of the file's own section",
         "#include \"" + logon + "\"\r\n\r\n" + head + system, forget,
         "[Studio]\r\nUserName=\r\nPassword=\r\nPort=7000\r\nIPAddress=1.2.3.4\r\n\r\n#include \"" + logon +
             "\"\r\n\r\n" + kStudioListed + system,
         "1.2.3.4"},
    };
    for (const Case& c : cases) {
        Write(c.file);
        for (int save = 0; save < 2; ++save) {
            uint32_t error = 0;
            BrivelList list;
            ASSERT_EQ(list.Load(path.c_str()), 1) << c.what;
            if (save == 0) c.edit(list);
            ASSERT_EQ(list.Save(path.c_str(), &error), 1) << c.what << ": error " << ProfileErrorCode(error);
            EXPECT_EQ(Read(), c.saved) << c.what;
            BrivelList back;
            ASSERT_EQ(back.Load(path.c_str()), 1) << c.what;
            auto* read = static_cast<NetBrivel*>(back[0]);
            EXPECT_EQ(read->remember, 0) << c.what;
            EXPECT_EQ(Str(read->userName), "") << c.what;
            EXPECT_EQ(Str(read->password), "") << c.what;
            EXPECT_EQ(Str(read->ipAddress), c.address) << c.what;
        }
    }
}

// A section the save adds below another goes below the comments that end that
// one, and below an include line whose file begins with keys of that section.
TEST_F(SettingsFile, SectionAddedBelowAnotherLeavesItsLinesWithIt) {
    const std::string keys = WriteOther("keys.ini", "Location=hall 2\r\n[Display]\r\nFont=Arial\r\n");
    Write("[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n; Backup=ORVIK Brivel (NET)\r\n"
          "[Studio]\r\nIPAddress=10.1.2.3\r\nPort=7000\r\n; Port=7001 at night\r\n"
          "#include \"" + keys + "\"\r\n");
    const std::string saved = "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\nBackup=ORVIK Brivel (NET)\r\n"
                              "; Backup=ORVIK Brivel (NET)\r\n"
                              "\r\n[Studio]\r\nIPAddress=10.1.2.3\r\nPort=7000\r\n; Port=7001 at night\r\n"
                              "\r\n#include \"" + keys + "\"\r\n"
                              "\r\n[Backup]\r\nPort=7000\r\nIPAddress=10.1.2.4\r\n"
                              "\r\n[System]\r\nDefault Teletext Generator=\r\n";
    ASSERT_EQ(LoadEditSave(path, [&](BrivelList& l) { AddNet(l, "Backup", "10.1.2.4", 7000); }), 1);
    EXPECT_EQ(Read(), saved);
    ProfileFile p;
    ProfileError err = 0;
    ASSERT_TRUE(p.Load(path.c_str(), err));
    EXPECT_EQ(Get(p, "Studio", "Location"), "hall 2");
    EXPECT_EQ(Get(p, "Backup", "Location"), "<none>");
}

// A generator renamed twice in one session, with a save after each rename as
// Setup makes it: the second save finds the section under the first new name
// and takes the keys the program does not know along.
TEST_F(SettingsFile, GeneratorRenamedTwiceKeepsItsOtherKeys) {
    Write("[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n"
          "[Studio]\r\nIPAddress=10.1.2.3\r\nLocation=hall 2\r\n");
    BrivelList list;
    ASSERT_EQ(list.Load(path.c_str()), 1);
    for (const char* name : {"Hall", "Stage"}) {
        list[0]->name = VTEXT(name);
        ASSERT_EQ(list.Save(path.c_str()), 1) << name;
    }
    ProfileFile p;
    ProfileError err = 0;
    ASSERT_TRUE(p.Load(path.c_str(), err));
    EXPECT_EQ(Get(p, "Stage", "Location"), "hall 2");
    EXPECT_EQ(Get(p, "Stage", "IPAddress"), "10.1.2.3");
    EXPECT_EQ(Get(p, "Hall", "IPAddress"), "<none>");
    EXPECT_EQ(Get(p, "Studio", "IPAddress"), "<none>");
}

// A logon no longer remembered goes from every copy of the generator's section
// that holds it: any copy left would bring it back at the next start.
TEST_F(SettingsFile, ForgottenLogonLeavesEveryCopyOfTheSection) {
    const std::string logon = "UserName=op\r\nPassword=" + Str(EncipherPassword(VTEXT("secret"))) + "\r\n";
    const struct {
        const char* what;
        std::string first, second;
    } cases[] = {{"first copy", logon, ""}, {"second copy", "", logon}, {"both copies", logon, logon}};
    for (const auto& c : cases) {
        Write("[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n[Studio]\r\nIPAddress=10.1.2.3\r\n" + c.first +
              "[Display]\r\nFont=Arial\r\n[Studio]\r\nNote=second\r\n" + c.second);
        ASSERT_EQ(LoadEditSave(path,
                               [&](BrivelList& l) {
                                   ASSERT_EQ(l.Count(), 1);
                                   EXPECT_EQ(Str(l[0]->userName), "op") << c.what;
                                   l[0]->remember = 0;
                               }),
                  1)
            << c.what;
        const std::string saved = Read();
        EXPECT_EQ(saved.find("UserName"), std::string::npos) << c.what << "\n" << saved;
        EXPECT_EQ(saved.find("Password"), std::string::npos) << c.what << "\n" << saved;
        EXPECT_NE(saved.find("[Studio]\r\nNote=second\r\n"), std::string::npos) << c.what;
        BrivelList back;
        ASSERT_EQ(back.Load(path.c_str()), 1);
        EXPECT_EQ(back[0]->remember, 0) << c.what;
        EXPECT_EQ(back[0]->userName.Length(), 0) << c.what;
    }
}

// The last generator removed: the list's section goes only when no key is left
// in it, none that an include line in it brings in either, which would
// otherwise fall in the section above.
TEST_F(SettingsFile, EmptiedListKeepsItsSectionWhileAnIncludeLineBringsKeysIntoIt) {
    const std::string keys = WriteOther("keys.ini", "Note=x\r\n[Other]\r\ny=1\r\n");
    const struct {
        std::string file, saved;
    } cases[] = {
        {"[Display]\r\nFont=Arial\r\n[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n#include \"" + keys +
             "\"\r\n",
         "[Display]\r\nFont=Arial\r\n\r\n[Teletext Generators]\r\n\r\n#include \"" + keys + "\"\r\n"
         "\r\n[System]\r\nDefault Teletext Generator=\r\n"},
        {"[Display]\r\nFont=Arial\r\n[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n",
         "[System]\r\nDefault Teletext Generator=\r\n\r\n[Display]\r\nFont=Arial\r\n"},
    };
    for (const auto& c : cases) {
        Write(c.file);
        ASSERT_EQ(LoadEditSave(path, [](BrivelList& l) { delete l.RemoveAt(0); }), 1);
        EXPECT_EQ(Read(), c.saved);
        ProfileFile p;
        ProfileError err = 0;
        ASSERT_TRUE(p.Load(path.c_str(), err));
        EXPECT_EQ(Get(p, "Display", "Note"), "<none>");
    }
}
