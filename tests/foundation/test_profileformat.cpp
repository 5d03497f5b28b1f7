// Settings-file reader and writer: byte-exact round trips, every error code, nested
// includes, the limits on values and entries, and saves that never lose the old file.
#include "foundation/paths.h"
#include "foundation/profiledata.h"
#include "foundation/profilefile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Include names are opened as written, relative to the working directory: each test
// runs in a fresh directory holding a copy of the fixtures.
class ProfileFormat : public ::testing::Test {
protected:
    void SetUp() override {
        // CTest names the source tree; run by hand, the fixtures lie beside this file.
        const char* src = std::getenv("PELURA_SOURCE_DIR");
        const fs::path fixtures = src ? fs::path(src) / "tests/foundation/data/profile"
                                      : fs::path(__FILE__).parent_path() / "data/profile";
        ASSERT_TRUE(fs::is_directory(fixtures)) << fixtures;
        old_ = fs::current_path();
        char pattern[] = "/tmp/pelura_profile_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        for (const auto& f : fs::directory_iterator(fixtures)) fs::copy_file(f.path(), dir_ / f.path().filename());
        fs::current_path(dir_);
    }
    void TearDown() override {
        if (!old_.empty()) fs::current_path(old_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    std::unique_ptr<ProfileData> ReadText(const std::string& text, ProfileError& error) {
        Put("t.ini", text);
        return ProfileData::Read("t.ini", false, nullptr, error);
    }

    std::string WriteText(const ProfileData& data) {
        ProfileError error = 1;
        EXPECT_TRUE(ProfileData::Write(&data, "out.ini", false, nullptr, error));
        EXPECT_EQ(error, 0u);
        return Slurp("out.ini");
    }

    // Files in the test directory: a save must leave no temporary file behind.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& f : fs::directory_iterator(dir_)) names.push_back(f.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path old_, dir_;
};

std::string Kinds(const ProfileData& data) {
    std::string s;
    for (auto* p = data.Entries().Head(); p; p = p->next) s += char('0' + int(p->entry.kind));
    return s;
}

TEST_F(ProfileFormat, ReadsIncludesAndWritesTheTopFileBackByteForByte) {
    ProfileError error = 1;
    auto data = ProfileData::Read("roundtrip.ini", false, nullptr, error);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(data->CurrentSection(), -1);
    EXPECT_EQ(data->CurrentKey(), -1);
    // Comment, 3 keys, Studio with 5 keys and a comment, the include region (inc1 with
    // the deeper inc2 inside, no markers of its own, its comment dropped), Port, Tail.
    EXPECT_EQ(Kinds(*data), "5122212222253121224212");

    const ProfileEntryList& list = data->Entries();
    auto at = [&](int i) { return *const_cast<ProfileEntryList&>(list).Seek(i); };
    EXPECT_EQ(at(0).value, "settings used by the reader and writer tests");
    EXPECT_EQ(at(1).name, "Teletext Generators");
    const std::string alpha = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    EXPECT_EQ(at(7).name, "Long");
    EXPECT_EQ(std::string(at(7).value.Text()), alpha + alpha + alpha);
    EXPECT_EQ(at(7).width, 70);
    EXPECT_EQ(std::string(at(8).value.Text()), alpha);
    EXPECT_EQ(at(8).width, 30);
    EXPECT_EQ(at(9).value, "a\tb = c");
    EXPECT_EQ(at(10).value.Length(), 0);
    EXPECT_EQ(at(12).value, "inc1.ini");
    EXPECT_EQ(at(15).name, "Deep");
    EXPECT_EQ(at(17).name, "b");

    EXPECT_EQ(WriteText(*data), Slurp("roundtrip.ini"));
}

TEST_F(ProfileFormat, EachErrorCodeFailsTheWholeRead) {
    struct Case {
        const char* file;
        uint16_t code;
    } cases[] = {
        {"no_such_file.ini", ProfileErrorOpen},   {"error_1000.ini", ProfileErrorOpen},
        {"error_1002.ini", ProfileErrorSyntax},   {"error_1005.ini", ProfileErrorNesting},
        {"error_1006.ini", ProfileErrorContinuation},
    };
    for (const Case& c : cases) {
        ProfileError error = 0;
        EXPECT_EQ(ProfileData::Read(c.file, false, nullptr, error), nullptr) << c.file;
        EXPECT_EQ(error, MakeProfileError(c.code)) << c.file;
        EXPECT_EQ(error & 0xFFFF, 100u);
    }
    // A failed load keeps what was there.
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load("roundtrip.ini", error));
    EXPECT_FALSE(file.Load("error_1002.ini", error));
    EXPECT_EQ(ProfileErrorCode(error), ProfileErrorSyntax);
    VTEXT v;
    EXPECT_TRUE(file.GetString("Studio", "Address", v));
    EXPECT_EQ(v, "192.168.0.10");
    EXPECT_FALSE(file.GetString("a", "k", v));
}

TEST_F(ProfileFormat, LineRules) {
    struct Case {
        const char* text;
        uint16_t code;         // 0: reads
        const char* expected;  // entries as kind:name=value, one per line
    } cases[] = {
        {"\r\n  \r\n\t\r\n", 0, ""},
        {"[  Name  ] ignored\r\n", 0, "1:Name=\n"},
        {"[ a\tb ]\r\n", 0, "1:a\tb=\n"},
        {"[]\r\n[   ]\r\n", 0, "1:=\n1:=\n"},
        {"[abc\r\n", ProfileErrorSyntax, nullptr},
        {"[s]\r\n  key  with  blanks  =   value  with  blanks  \r\n", 0,
         "1:s=\n2:key  with  blanks=value  with  blanks\n"},
        {"[s]\r\nk=\t tab first\r\nempty=\r\n", 0, "1:s=\n2:k=\t tab first\n2:empty=\n"},
        {"[s]\r\nk=a=b\r\n", 0, "1:s=\n2:k=a=b\n"},
        {"[s]\r\nletters\r\n", ProfileErrorSyntax, nullptr},
        {"[s]\r\n;note\r\n", 0, "1:s=\n5:=note\n"},
        {"[s]\nk=lf only\nlast=no line end", 0, "1:s=\n2:k=lf only\n2:last=no line end\n"},
        {"=x\r\n", ProfileErrorContinuation, nullptr},
        {"[s]\r\n=x\r\n", ProfileErrorContinuation, nullptr},
        {"[s]\r\n;c\r\n=x\r\n", ProfileErrorContinuation, nullptr},
        {"[s]\r\nk=\r\n=x\r\n", ProfileErrorContinuation, nullptr},
        {"[s]\r\nk=ab\\\r\n =cd\\\r\n =e\r\n", 0, "1:s=\n2:k=abcde\n"},
        {"#include <inc2.ini>\r\n", 0, "3:=inc2.ini\n1:Deep=\n2:c=3\n4:=\n"},
        {"#include \"inc2.ini\"\r\n", 0, "3:=inc2.ini\n1:Deep=\n2:c=3\n4:=\n"},
        {"#include<inc2.ini>\r\n", 0, "3:=inc2.ini\n1:Deep=\n2:c=3\n4:=\n"},
        {"#include anything <  inc2.ini  >\r\n", 0, "3:=inc2.ini\n1:Deep=\n2:c=3\n4:=\n"},
        {"#include <>\"inc2.ini>\r\n", 0, "3:=inc2.ini\n1:Deep=\n2:c=3\n4:=\n"},
        {"#INCLUDE <inc2.ini>\r\n", ProfileErrorSyntax, nullptr},
        {"#include\r\n", ProfileErrorSyntax, nullptr},
        {"#include <>\r\n", ProfileErrorSyntax, nullptr},
        {"#inc\r\n", ProfileErrorSyntax, nullptr},
        {"#include <missing.ini>\r\n", ProfileErrorOpen, nullptr},
        {"#include </dev/zero>\r\n", ProfileErrorOpen, nullptr},  // only regular files
        {"#include <.>\r\n", ProfileErrorOpen, nullptr},
    };
    for (const Case& c : cases) {
        ProfileError error = 0;
        auto data = ReadText(c.text, error);
        if (c.code) {
            EXPECT_EQ(data, nullptr) << c.text;
            EXPECT_EQ(error, MakeProfileError(c.code)) << c.text;
            continue;
        }
        ASSERT_NE(data, nullptr) << c.text << " error " << ProfileErrorCode(error);
        std::string got;
        for (auto* p = data->Entries().Head(); p; p = p->next)
            got += std::to_string(int(p->entry.kind)) + ":" + p->entry.name.Text() + "=" + p->entry.value.Text() + "\n";
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

// Entries that only a hand-edited file can hold still come back from a save.
TEST_F(ProfileFormat, OddEntriesFromAHandEditedFileSurviveASave) {
    const std::string name400(400, 'n');
    std::string longValue = "[s]\r\n" + name400 + "=\\\r\n";
    for (int i = 0; i < 3; ++i) longValue += "=" + std::string(100, char('a' + i)) + "\\\r\n";
    longValue += "=end\r\n";
    const std::string longInclude = [] {
        std::string path;
        for (int i = 0; i < 246; ++i) path += "./";
        return path + "/inc2.ini";  // 501 characters
    }();
    const std::string cases[] = {
        "[s]\r\nk=\\\r\n= leading blank\r\n",
        "[s]\r\nk=trailing blank \\\r\n=\r\n",
        "[s]\r\nk=\t\\\r\n=\t\r\n",
        "[s]\r\nk=a\rb\r\n",
        std::string("[s]\r\nk=a\0b\r\n[\0]\r\n", 17),  // NUL bytes are kept as they are
        longValue,
        "#include\"" + longInclude + "\"\r\n",
    };
    for (const std::string& text : cases) {
        ProfileError error = 0;
        auto first = ReadText(text, error);
        ASSERT_NE(first, nullptr) << text << " error " << ProfileErrorCode(error);
        WriteText(*first);
        auto second = ProfileData::Read("out.ini", false, nullptr, error);
        ASSERT_NE(second, nullptr) << Slurp("out.ini") << " error " << ProfileErrorCode(error);
        auto* a = first->Entries().Head();
        auto* b = second->Entries().Head();
        for (; a && b; a = a->next, b = b->next) {
            EXPECT_EQ(a->entry.kind, b->entry.kind);
            EXPECT_EQ(std::string(a->entry.name.Text(), a->entry.name.Length()),
                      std::string(b->entry.name.Text(), b->entry.name.Length()));
            EXPECT_EQ(std::string(a->entry.value.Text(), a->entry.value.Length()),
                      std::string(b->entry.value.Text(), b->entry.value.Length()));
        }
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
    }
}

TEST_F(ProfileFormat, LongLinesAreCutAt511) {
    ProfileError error = 0;
    std::string value(600, 'v');
    auto data = ReadText("[s]\r\nk=" + value + "\r\nnext=1\r\n", error);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Entries().Seek(1)->value.Length(), 509);
    EXPECT_EQ(data->Entries().Seek(2)->name, "next");
}

// What the reader cuts (lines past 511 characters, names and values at a NUL
// byte) is what the program sees; a save writes every such line back as it
// stood, unless the program gave its entry another value.
TEST_F(ProfileFormat, LinesTheReaderCutAreWrittenBackAsTheyStood) {
    using namespace std::string_literals;
    const std::string longValue = std::string(300, 'a') + std::string(300, 'b');
    const std::string longKey = "k=" + longValue;
    const std::string longComment = ";" + std::string(700, 'c');
    const std::string longSection = "[Long]" + std::string(600, ' ') + "; after the cut";
    const std::string longInclude = "#include <inc2.ini>" + std::string(600, ' ') + "; after the cut";
    const std::string continued = "cont=first\\\r\n    =" + std::string(600, 'd');
    const std::string nul = "n=before\0after"s;
    const std::string text = longComment + "\r\n\r\n[s]\r\n" + longKey + "\r\n" + continued + "\r\n" + nul +
                             "\r\nshort=1\r\n\r\n" + longSection + "\r\nx=2\r\n\r\n" + longInclude + "\r\n";
    Put("cut.ini", text);
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load("cut.ini", error)) << ProfileErrorCode(error);
    VTEXT v;
    ASSERT_TRUE(file.GetString("s", "k", v));
    EXPECT_EQ(std::string(v.Text(), v.Length()), longValue.substr(0, 509));
    ASSERT_TRUE(file.GetString("s", "cont", v));
    EXPECT_EQ(v.Length(), 5 + 506);
    ASSERT_TRUE(file.GetString("s", "n", v));
    EXPECT_EQ(v, "before");
    EXPECT_EQ(file.Data().WriteRefusal(), 0);

    // Unchanged, or set to what the program read: the file comes back byte for byte.
    ASSERT_TRUE(file.SetString("s", "k", longValue.substr(0, 509).c_str()));
    ASSERT_TRUE(file.SetString("s", "n", "before"));
    ASSERT_TRUE(file.Save("cut.ini", error));
    EXPECT_EQ(Slurp("cut.ini"), text);

    // A value the program changed is written as it is now; the other lines stay.
    ASSERT_TRUE(file.SetString("s", "k", "new"));
    ASSERT_TRUE(file.Save("cut.ini", error));
    const std::string changed = Slurp("cut.ini");
    EXPECT_EQ(changed.find(longValue.substr(0, 509)), std::string::npos);
    EXPECT_NE(changed.find("\r\nk=new\r\n"), std::string::npos);
    for (const std::string& line : {longComment, continued, nul, longSection, longInclude})
        EXPECT_NE(changed.find(line + "\r\n"), std::string::npos) << line.substr(0, 20);
}

// Lines the writer would make otherwise (white space that the reader passes
// over, text after a section's "]" or an include line's name, the quotes around
// that name, a value laid out on other lines) are written back as they stood
// while the program leaves their entries as they were read.
TEST_F(ProfileFormat, LinesLaidOutOtherwiseAreWrittenBackAsTheyStood) {
    const std::string cases[] = {
        "#include \"inc2.ini\"\r\n",
        "#include \"inc2.ini\" ; shared\r\n",
        "#include anything <  inc2.ini  >\r\n",
        "[Foreign] my note\r\nk=1\r\n",
        "[  Spaced  ]\r\n",
        "  ; indented\t\r\n",
        "[s]\r\n  key = value \r\n",
        "[s]\r\nk=" + std::string(100, 'v') + "\r\n",
        "[s]\r\nk=abc\\\r\n  =def\\\r\n\t=ghi\r\n",
        "[s]\r\nUserName=\r\r\n",
    };
    for (const std::string& text : cases) {
        ProfileError error = 0;
        auto data = ReadText(text, error);
        ASSERT_NE(data, nullptr) << text;
        EXPECT_EQ(WriteText(*data), text);
    }
    // A value set to what was read keeps its lines; another value is written anew.
    Put("odd.ini", "[Foreign] my note\r\n  key = value \r\nk=abc\\\r\n  =def\r\n");
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load("odd.ini", error));
    ASSERT_TRUE(file.SetString("Foreign", "k", "abcdef"));
    ASSERT_TRUE(file.SetString("Foreign", "key", "other"));
    ASSERT_TRUE(file.Save("odd.ini", error));
    EXPECT_EQ(Slurp("odd.ini"), "[Foreign] my note\r\nkey=other\r\nk=abc\\\r\n  =def\r\n");
}

// A section deleted and set again with what the program read of it, as the
// generator list rewrites its sections, keeps the file's own lines of it.
TEST_F(ProfileFormat, DeletedAndSetAgainKeepsTheLinesOfWhatItHeld) {
    const std::string address(600, 'h');
    const std::string header = "[G]" + std::string(520, ' ') + "; note";
    Put("g.ini", header + "\r\nIPAddress=" + address + "\r\nPort=" + std::string(520, ' ') + "7000\r\n");
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load("g.ini", error));
    VTEXT readAddress;
    ASSERT_TRUE(file.GetString("G", "IPAddress", readAddress));
    ASSERT_TRUE(file.DeleteSection("G"));
    ASSERT_TRUE(file.SetString("G", "Port", "7001"));  // changed: written anew
    ASSERT_TRUE(file.SetString("G", "IPAddress", readAddress.Text()));
    ASSERT_TRUE(file.Save("g.ini", error));
    EXPECT_EQ(Slurp("g.ini"), header + "\r\nIPAddress=" + address + "\r\nPort=7001\r\n");

    // Once taken back, a second section of that name is a new one.
    ASSERT_TRUE(file.DeleteSection("G"));
    ASSERT_TRUE(file.SetString("G", "IPAddress", readAddress.Text()));
    ASSERT_TRUE(file.Save("g.ini", error));
    EXPECT_EQ(Slurp("g.ini"), header + "\r\nIPAddress=" + address + "\r\n");
    ASSERT_TRUE(file.DeleteKey("G", "IPAddress"));
    ASSERT_TRUE(file.SetString("G", "IPAddress", "other"));
    ASSERT_TRUE(file.Save("g.ini", error));
    EXPECT_EQ(Slurp("g.ini"), header + "\r\nIPAddress=other\r\n");
}

// A CR alone is no line end to the reader: a file whose lines end so reads as
// few long lines, and the text it passes over after a section's "]" or an
// include's name holds the rest of the file, as does a first key or comment of
// a file without one LF. Such a file is never written over, nor is one with a
// line that no entry keeps. A CR inside a value or a comment of a file whose
// lines end in LF, or a CR at the end of a line, is kept and written.
TEST_F(ProfileFormat, FilesWhoseLinesCannotAllBeKeptAreNotWrittenOver) {
    struct Case {
        std::string text;
        uint16_t refusal;
    } cases[] = {
        {"[Teletext Generators]\rStudio=ORVIK Brivel (NET)\r\r[Studio]\rPort=7000\r", ProfileErrorLineEnds},
        {"[a]\r\nk=1\r\n[b]   \rx=2\r\n", ProfileErrorLineEnds},
        {"#include <inc2.ini>\r[a]\rk=1\r", ProfileErrorLineEnds},
        {"[a]" + std::string(600, ' ') + "\rk=1\r\n", ProfileErrorLineEnds},
        {std::string(511, ' ') + "k=lost if cut\r\n", ProfileErrorUnkeptLine},
        {std::string(511, '\t') + "x\r\n[a]\r\n", ProfileErrorUnkeptLine},
        {"k=1\r[a]\rk=2\r", ProfileErrorLineEnds},  // one key, its value holding the rest
        {";notes\r[a]\rk=2\r", ProfileErrorLineEnds},
        {"k=1\r" + std::string(600, 'x') + "\r[a]\r", ProfileErrorLineEnds},
        // Some lines end in CR alone, others in CR LF: what follows such a CR reads as
        // a line of its own (a section, a comment, an include, a key, a continuation).
        {"note=x\r[Teletext Generators]\rStudio=ORVIK Brivel (NET)\r\r[Studio]\rPort=7001\r\n", ProfileErrorLineEnds},
        {"[a]\r\nk=1\r;note\r\n", ProfileErrorLineEnds},
        {"[a]\r\nk=1\r  j = 2\r\n", ProfileErrorLineEnds},
        {";c\r#include <x>\r\n", ProfileErrorLineEnds},
        {"[a]\r\nk=1\\\r=2\r\n", ProfileErrorLineEnds},
        {"[a]\r\nk=x\r\\\r\n=y\r\n", 0},  // a value's own CR, as the writer puts it
        {"k=1\r2\r\n", 0},
        {";notes\r2\r\n[a]\r\n", 0},
        {"[a]\r\r\nk=1\r\r\n", 0},
        {"[a] ; note\r\n", 0},
        {std::string(600, ' ') + "\r\n[a]\r\n", 0},  // nothing but white space
    };
    for (const Case& c : cases) {
        Put("t.ini", c.text);
        ProfileFile file;
        ProfileError error = 0;
        ASSERT_TRUE(file.Load("t.ini", error)) << c.text;
        EXPECT_EQ(file.Data().WriteRefusal(), c.refusal) << c.text;
        const bool saved = file.Save("t.ini", error);
        EXPECT_EQ(saved, c.refusal == 0) << c.text;
        if (c.refusal) {
            EXPECT_EQ(error, MakeProfileError(c.refusal)) << c.text;
            EXPECT_EQ(Slurp("t.ini"), c.text);
            EXPECT_FALSE(fs::exists("t.ini.pelura-new"));
        }
    }
}

// The reader holds long lines for a save up to 16 MiB in all.
TEST_F(ProfileFormat, LinesKeptWholeAreBounded) {
    const std::string line = "k=" + std::string(9u << 20, 'x') + "\r\n";
    Put("big.ini", line);
    ProfileError error = 0;
    auto data = ProfileData::Read("big.ini", false, nullptr, error);
    ASSERT_NE(data, nullptr) << ProfileErrorCode(error);
    EXPECT_EQ(data->Entries().Seek(0)->value.Length(), 509);
    Put("big.ini", line + line);
    EXPECT_EQ(ProfileData::Read("big.ini", false, nullptr, error), nullptr);
    EXPECT_EQ(error, MakeProfileError(ProfileErrorTooLarge));
}

TEST_F(ProfileFormat, IncludeNamesHoldingANulByteAreNotOpened) {
    ProfileError error = 0;
    EXPECT_EQ(ReadText(std::string("#include <inc2.ini\0x>\r\n", 23), error), nullptr);
    EXPECT_EQ(error, MakeProfileError(ProfileErrorOpen));
}

// The same files included over and over end the read instead of keeping it busy for
// ever; a fan-out far beyond any real settings file still reads.
TEST_F(ProfileFormat, IncludeFanOutIsBounded) {
    auto fanOut = [&](int n) {
        std::string top, mid;
        for (int i = 0; i < n; ++i) top += "#include <mid.ini>\r\n";
        for (int i = 0; i < n; ++i) mid += "#include <leaf.ini>\r\n";
        Put("mid.ini", mid);
        Put("leaf.ini", "");
        ProfileError error = 0;
        auto data = ReadText(top, error);
        return std::make_pair(data != nullptr, ProfileErrorCode(error));
    };
    EXPECT_EQ(fanOut(32), std::make_pair(true, uint16_t(0)));
    EXPECT_EQ(fanOut(64), std::make_pair(false, uint16_t(ProfileErrorTooLarge)));
}

TEST_F(ProfileFormat, IncludesNestTenFilesDeep) {
    auto chain = [&](int files) {
        for (int i = 0; i < files; ++i) {
            std::string next = i + 1 < files ? "#include <d" + std::to_string(i + 1) + ".ini>\r\n" : "";
            Put("d" + std::to_string(i) + ".ini", "[d" + std::to_string(i) + "]\r\n" + next);
        }
        ProfileError error = 0;
        auto data = ProfileData::Read("d0.ini", false, nullptr, error);
        return std::make_pair(data != nullptr, ProfileErrorCode(error));
    };
    EXPECT_EQ(chain(10), std::make_pair(true, uint16_t(0)));
    EXPECT_EQ(chain(11), std::make_pair(false, uint16_t(ProfileErrorNesting)));
}

TEST_F(ProfileFormat, ValueWidthsAndTheWorkedExample) {
    const std::string v44 = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH";
    struct Case {
        std::string value;
        const char* lines;
    } cases[] = {
        {v44, "Key=abcdefghijklmnopqrs\\\r\n   =tuvwxyz0123456789ABC\\\r\n   =DEFGH\r\n"},
        {v44.substr(0, 19), "Key=abcdefghijklmnopqrs\r\n"},
        {v44.substr(0, 20), "Key=abcdefghijklmnopqrs\\\r\n   =t\r\n"},
        {"", "Key=\r\n"},
    };
    for (const Case& c : cases) {
        ProfileData data;
        data.AppendEntry(ProfileEntryKind::Section, "S", "");
        data.AppendEntry(ProfileEntryKind::Key, "Key", c.value.c_str());
        data.Entries().Seek(1)->width = 20;
        const std::string written = WriteText(data);
        EXPECT_EQ(written, std::string("[S]\r\n") + c.lines);

        ProfileError error = 0;
        auto back = ProfileData::Read("out.ini", false, nullptr, error);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(back->Entries().Seek(1)->value.Text()), c.value);
        if (c.value.size() >= 20) {
            EXPECT_EQ(back->Entries().Seek(1)->width, 20);
        }
    }
    // A first line shorter than 20 or longer than 200 value characters gives 20 or 200.
    for (auto [first, width] : {std::pair{5, 20}, std::pair{300, 200}}) {
        ProfileError error = 0;
        auto data = ReadText("[s]\r\nk=" + std::string(first - 1, 'x') + "\\\r\n =y\r\n", error);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->Entries().Seek(1)->width, width);
    }
    EXPECT_EQ(ClampValueWidth(-5), 20);
    EXPECT_EQ(ClampValueWidth(21), 21);
    EXPECT_EQ(ClampValueWidth(199), 199);
    EXPECT_EQ(ClampValueWidth(32767), 200);
}

TEST_F(ProfileFormat, EmptyLinesBeforeSectionsAndIncludesButNotFirst) {
    ProfileData data;
    data.AppendEntry(ProfileEntryKind::IncludeBegin, "", "inc2.ini");
    data.AppendEntry(ProfileEntryKind::Section, "Deep", "");  // included content: not written
    data.AppendEntry(ProfileEntryKind::Comment, "", " kept");  // comments are written anywhere
    data.AppendEntry(ProfileEntryKind::IncludeEnd, "", "");
    data.AppendEntry(ProfileEntryKind::Comment, "", "c");
    data.AppendEntry(ProfileEntryKind::Section, "A", "");
    data.AppendEntry(ProfileEntryKind::Section, "B", "");
    EXPECT_EQ(WriteText(data), "#include <inc2.ini>\r\n; kept\r\n;c\r\n\r\n[A]\r\n\r\n[B]\r\n");
}

TEST_F(ProfileFormat, ContinuationsCannotGrowAValuePastTheStringLimit) {
    // 26 + 130 * 500 + 501 = 65,527 characters, the most a string holds; one more fails.
    auto text = [](int extra) {
        std::string t = "[s]\r\nk=" + std::string(26, 'a') + "\\\r\n";
        for (int i = 0; i < 130; ++i) t += " =" + std::string(500, 'b') + "\\\r\n";
        return t + " =" + std::string(size_t(501 + extra), 'c') + "\r\n";
    };
    ProfileError error = 0;
    auto data = ReadText(text(0), error);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Entries().Seek(1)->value.Length(), VTEXT::MaxLength);
    EXPECT_EQ(ReadText(text(1), error), nullptr);
    EXPECT_EQ(error, MakeProfileError(ProfileErrorTooLarge));
}

TEST_F(ProfileFormat, MoreEntriesThanIndicesCanAddressAreRefused) {
    std::string text;
    text.reserve(6 * 32768);
    for (int i = 0; i < kMaxProfileEntries; ++i) text += "[s]\r\n";
    ProfileError error = 0;
    auto data = ReadText(text, error);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Entries().Count(), kMaxProfileEntries);
    // A full list takes no more entries.
    EXPECT_FALSE(data->Set("new", "k", "v", false));
    EXPECT_EQ(data->Entries().Count(), kMaxProfileEntries);

    text += ";one more\r\n";
    EXPECT_EQ(ReadText(text, error), nullptr);
    EXPECT_EQ(error, MakeProfileError(ProfileErrorTooLarge));
}

TEST_F(ProfileFormat, ResolveNameFromTheEnvironment) {
    ::setenv("PELURA_TEST_PROFILE", "inc2.ini", 1);
    EXPECT_EQ(ResolveProfileName("x.ini", true, "PELURA_TEST_PROFILE"), "inc2.ini");
    EXPECT_EQ(ResolveProfileName("x.ini", false, "PELURA_TEST_PROFILE"), "x.ini");
    EXPECT_EQ(ResolveProfileName("x.ini", true, nullptr), "x.ini");
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load("missing.ini", "PELURA_TEST_PROFILE", error));
    VTEXT v;
    EXPECT_TRUE(file.GetString("Deep", "c", v));
    ASSERT_TRUE(file.Save("missing.ini", "PELURA_TEST_PROFILE", error));
    EXPECT_FALSE(fs::exists("missing.ini"));
    EXPECT_EQ(Slurp("inc2.ini"), "[Deep]\r\nc=3\r\n");

    ::setenv("PELURA_TEST_PROFILE", "", 1);  // set but empty: that empty name is used
    EXPECT_EQ(ResolveProfileName("x.ini", true, "PELURA_TEST_PROFILE").Length(), 0);
    EXPECT_FALSE(file.Load("inc2.ini", "PELURA_TEST_PROFILE", error));
    EXPECT_EQ(ProfileErrorCode(error), ProfileErrorOpen);
    ::unsetenv("PELURA_TEST_PROFILE");
    EXPECT_EQ(ResolveProfileName("x.ini", true, "PELURA_TEST_PROFILE"), "x.ini");
}

TEST_F(ProfileFormat, SaveReplacesTheFileWholeAndOwnerOnly) {
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.SetString("Studio", "Password", "00112233445566778899aabbccddeeff"));
    ASSERT_TRUE(file.Save("new.ini", error));
    EXPECT_EQ(Slurp("new.ini"), "[Studio]\r\nPassword=00112233445566778899aabbccddeeff\r\n");
    struct stat st;
    ASSERT_EQ(::stat("new.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Saving over a file: the same content, and nothing left beside it.
    const auto before = Files();
    ASSERT_TRUE(file.SetString("Studio", "UserName", "operator"));
    ASSERT_TRUE(file.Save("new.ini", error));
    EXPECT_EQ(Slurp("new.ini"), "[Studio]\r\nUserName=operator\r\nPassword=00112233445566778899aabbccddeeff\r\n");
    EXPECT_EQ(Files(), before);

    // Null data and unusable names.
    EXPECT_FALSE(ProfileData::Write(nullptr, "new.ini", false, nullptr, error));
    EXPECT_EQ(error, 0u);
    EXPECT_FALSE(file.Save("", error));
    EXPECT_EQ(ProfileErrorCode(error), ProfileErrorOpen);
    EXPECT_FALSE(file.Save("no_such_dir/x.ini", error));
    EXPECT_EQ(ProfileErrorCode(error), ProfileErrorOpen);
    EXPECT_FALSE(file.Save(".", error));
    EXPECT_EQ(ProfileErrorCode(error), ProfileErrorOpen);
    ASSERT_EQ(::mkfifo("pipe.ini", 0600), 0);  // refused at once, not left waiting for a reader
    EXPECT_FALSE(file.Save("pipe.ini", error));
    EXPECT_EQ(ProfileErrorCode(error), ProfileErrorOpen);
}

TEST_F(ProfileFormat, SaveFailsWhileAnotherHoldsTheFile) {
    const std::string old = Slurp("inc2.ini");
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.SetString("x", "y", "z"));
    {
        Shared_ifstream reader;
        ASSERT_TRUE(reader.open("inc2.ini"));
        EXPECT_FALSE(file.Save("inc2.ini", error));
        EXPECT_EQ(error, MakeProfileError(ProfileErrorOpen));
    }
    {
        Shared_ofstream writer;
        ASSERT_TRUE(writer.open("held.ini"));
        EXPECT_FALSE(file.Save("held.ini", error));
        EXPECT_EQ(ProfileErrorCode(error), ProfileErrorOpen);
    }
    EXPECT_EQ(Slurp("inc2.ini"), old);
    // Once the holders are gone the save goes through.
    EXPECT_TRUE(file.Save("inc2.ini", error));
    EXPECT_TRUE(file.Load("inc2.ini", error));
}

TEST_F(ProfileFormat, AFailedWriteKeepsTheOldFileAndSaysSo) {
    const std::string old = Slurp("roundtrip.ini");
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load("roundtrip.ini", error));
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(file.SetString("Bulk", ("k" + std::to_string(i)).c_str(), std::string(60, 'x').c_str()));
    const auto before = Files();

    // A file size limit stands in for a full disk: writes past it fail.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = file.Save("roundtrip.ini", error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(error, MakeProfileError(ProfileErrorWrite));
    EXPECT_EQ(Slurp("roundtrip.ini"), old);
    EXPECT_EQ(Files(), before);

    // The same save without the limit goes through.
    EXPECT_TRUE(file.Save("roundtrip.ini", error));
    EXPECT_NE(Slurp("roundtrip.ini"), old);
}

// A save killed in the middle of writing (the file size limit's signal ends
// the process at the first write past it): the old file stays as it was, a new
// one does not appear at all, and the next save leaves no file of its own behind.
TEST_F(ProfileFormat, ASaveKilledMidwayLeavesTheOldFileOrNoneAndTheNextSaveCleansUp) {
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load("roundtrip.ini", error));
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(file.SetString("Bulk", ("k" + std::to_string(i)).c_str(), std::string(60, 'x').c_str()));
    const std::string old = Slurp("roundtrip.ini");
    const auto before = Files();

    for (const char* target : {"roundtrip.ini", "fresh.ini"}) {
        const bool existed = fs::exists(target);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit none {0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            struct rlimit small {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &small);
            std::signal(SIGXFSZ, SIG_DFL);
            ProfileError e = 0;
            file.Save(target, e);
            ::_exit(0);  // not reached: the save must be killed
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << target;
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ) << target;
        if (existed)
            EXPECT_EQ(Slurp(target), old) << target;
        else
            EXPECT_FALSE(fs::exists(target)) << "a crash must not leave an empty " << target;

        // The next save takes over what the killed one left.
        ASSERT_TRUE(file.Save(target, error)) << target;
        ProfileFile back;
        ASSERT_TRUE(back.Load(target, error)) << target;
        VTEXT value;
        EXPECT_TRUE(back.GetString("Bulk", "k199", value)) << target;
    }
    auto after = before;
    after.push_back("fresh.ini");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Files(), after);
    EXPECT_EQ(fs::status("fresh.ini").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A file left under the save's own name, whatever it holds and whatever its
// rights, is replaced: the new settings file has the new content and is private.
TEST_F(ProfileFormat, AFileLeftByACrashedSaveIsReplaced) {
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load("roundtrip.ini", error));
    const auto before = Files();
    Put("roundtrip.ini.pelura-new", std::string(2000, '~') + "LEFTOVER");
    ASSERT_EQ(::chmod("roundtrip.ini.pelura-new", 0644), 0);
    ASSERT_TRUE(file.Save("roundtrip.ini", error));
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Slurp("roundtrip.ini").find("LEFTOVER"), std::string::npos);
    EXPECT_EQ(fs::status("roundtrip.ini").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A link in its place is not followed: the save fails and the file it
    // points to is untouched.
    Put("elsewhere", "keep");
    fs::create_symlink("elsewhere", "roundtrip.ini.pelura-new");
    EXPECT_FALSE(file.Save("roundtrip.ini", error));
    EXPECT_EQ(Slurp("elsewhere"), "keep");
}

}  // namespace

// A value holding a CR is written with every CR at the end of a line of its own,
// so whatever follows it there, the file reads back the same and is written again.
TEST_F(ProfileFormat, ValuesHoldingACRReadBackAndAreWrittenAgain) {
    for (const char* value : {"a\r[b]", "x\r=y", "k\rk=v", "\r;c", "p\r\r#include <x>", "end\r"}) {
        ProfileData data;
        ASSERT_TRUE(data.Set("S", "k", value, false)) << value;
        const std::string first = WriteText(data);
        ProfileError error = 0;
        auto back = ReadText(first, error);
        ASSERT_NE(back, nullptr) << value;
        EXPECT_EQ(back->WriteRefusal(), 0) << value;
        const VTEXT* read = back->Get("S", "k");
        ASSERT_NE(read, nullptr) << value;
        EXPECT_EQ(std::string(read->Text(), read->Length()), value);
        EXPECT_EQ(WriteText(*back), first) << value;
    }
}

// A UTF-8 byte order mark is no part of the first line, and a save puts it back.
TEST_F(ProfileFormat, ByteOrderMarkIsKeptAndLeavesTheFirstLineAsItIs) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        ProfileEntryKind first;
        std::string firstText;
        std::string saved;
    } cases[] = {
        {bom + "; a=b\r\n[S]\r\nk=1\r\n", ProfileEntryKind::Comment, " a=b", bom + "; a=b\r\n\r\n[S]\r\nk=1\r\n"},
        {bom + "[S]\r\nk=1\r\n", ProfileEntryKind::Section, "S", bom + "[S]\r\nk=1\r\n"},
        {"[S]\r\nk=1\r\n", ProfileEntryKind::Section, "S", "[S]\r\nk=1\r\n"},
        // The mark does not count against the line's length: the line reads as it
        // would anywhere else in the file.
        {bom + ";" + std::string(600, 'n') + "\r\n", ProfileEntryKind::Comment, std::string(510, 'n'),
         bom + ";" + std::string(600, 'n') + "\r\n"},
    };
    for (const Case& c : cases) {
        ProfileError error = 0;
        auto data = ReadText(c.text, error);
        ASSERT_NE(data, nullptr) << c.text;
        const ProfileEntry& first = *data->Entries().Seek(0);
        EXPECT_EQ(first.kind, c.first) << c.text;
        EXPECT_EQ(std::string(first.kind == ProfileEntryKind::Section ? first.name.Text() : first.value.Text()),
                  c.firstText);
        EXPECT_EQ(WriteText(*data), c.saved);
    }
    // A key whose name begins with the mark's bytes, which were no mark where they
    // stood (after a CR, or on a second line), stays behind that CR or is written
    // after a blank line, and reads back as that key.
    for (const std::string& text : {"\r" + bom + "k=1\r\n", "\r\n" + bom + "k=1\r\n"}) {
        ProfileError error = 0;
        auto data = ReadText(text, error);
        ASSERT_NE(data, nullptr);
        EXPECT_FALSE(data->ByteOrderMark());
        const std::string saved = WriteText(*data);
        EXPECT_EQ(saved, text);
        auto again = ReadText(saved, error);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->Entries().Count(), 1);
        EXPECT_EQ(std::string(again->Entries().Seek(0)->name.Text()), bom + "k");
        EXPECT_EQ(WriteText(*again), saved);
    }
}
