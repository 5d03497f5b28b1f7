// Path splitting and replacement, the program and base directories, and the
// sharing rules and line ends of the shared file streams.
#include "foundation/paths.h"
#include "platform/module.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Copies exactly Length() characters, so the result does not depend on the text being terminated.
std::string Str(const VTEXT& t) { return std::string(t.Text(), t.Length()); }

std::string ReadRaw(const std::string& path)
{
    // Binary mode returns the bytes on disk, so "\r\n" stays visible.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteRaw(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class SharedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's and creates the directory. TearDown's rmdir succeeds only if no
        // other files remain, so tests that make extra files must unlink them.
        char tmpl[] = "/tmp/pelura-paths-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        file_ = dir_ + "/settings.ini";
    }
    void TearDown() override
    {
        unlink(file_.c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_, file_;
};

}  // namespace

TEST(Paths, CharClasses)
{
    // 0 is a dot, 1 a colon, 2 either slash, 4 whitespace other than '\v', and 5 the NUL.
    // Everything else, '\v' included, is 3.
    const struct { char c; uint16_t cls; } cases[] = {
        {'.', 0}, {':', 1}, {'/', 2}, {'\\', 2}, {'a', 3}, {'\v', 3}, {'\t', 4}, {'\n', 4}, {'\r', 4}, {' ', 4}, {'\0', 5}};
    for (auto c : cases)
        EXPECT_EQ(PathCharClass(c.c), c.cls) << int(c.c);
}

TEST(Paths, SplitPath)
{
    // The extension starts at the last dot after the last separator, so dots in directory names
    // don't count and ".profile" is all extension. The drive is only a leading "X:".
    const struct { const char* path; const char* drive; const char* dir; const char* name; const char* ext; } cases[] = {
        {"C:\\APPS\\NAME.INI", "C:", "\\APPS\\", "NAME", ".INI"},
        {"a.b/c", "", "a.b/", "c", ""},
        {"name.", "", "", "name", "."},
        {"", "", "", "", ""},
        {"C:", "C:", "", "", ""},
        {"dir.x/file", "", "dir.x/", "file", ""},
        {"/usr/lib/x.tar.gz", "", "/usr/lib/", "x.tar", ".gz"},
        {"C:x.y", "C:", "", "x", ".y"},
        {"my file .txt", "", "", "my file ", ".txt"},
        {"a\\b/c", "", "a\\b/", "c", ""},
        {".profile", "", "", "", ".profile"},
    };
    for (auto c : cases) {
        // Each part starts as "?" to show that a successful split overwrites every part, even with
        // empty text.
        VTEXT drive("?"), dir("?"), name("?"), ext("?");
        ASSERT_TRUE(SplitPath(c.path, drive, dir, name, ext)) << c.path;
        EXPECT_EQ(Str(drive), c.drive) << c.path;
        EXPECT_EQ(Str(dir), c.dir) << c.path;
        EXPECT_EQ(Str(name), c.name) << c.path;
        EXPECT_EQ(Str(ext), c.ext) << c.path;
    }
    VTEXT drive("d"), dir("p"), name("n"), ext("e");
    // A second drive colon makes the path invalid. SplitPath then returns false and leaves all
    // four outputs as they were.
    EXPECT_FALSE(SplitPath("C:D:\\x", drive, dir, name, ext));
    EXPECT_EQ(Str(drive) + Str(dir) + Str(name) + Str(ext), "dpne");  // untouched
}

TEST(Paths, ReplacePathPart)
{
    // A replacement carries its own separators and dot: a directory replacement brings its
    // slashes, and an extension replacement brings its leading ".".
    const struct { const char* path; PathPart part; const char* with; const char* result; } cases[] = {
        {"C:\\APPS\\NAME.INI", PathPart::Drive, "D:", "D:\\APPS\\NAME.INI"},
        {"C:\\APPS\\NAME.INI", PathPart::Directory, "\\ETC\\", "C:\\ETC\\NAME.INI"},
        {"C:\\APPS\\NAME.INI", PathPart::Name, "OTHER", "C:\\APPS\\OTHER.INI"},
        {"C:\\APPS\\NAME.INI", PathPart::Extension, ".BAK", "C:\\APPS\\NAME.BAK"},
        {"C:\\APPS\\NAME.INI", PathPart::NameAndExtension, "X.CFG", "C:\\APPS\\X.CFG"},
        {"/opt/pelura/pelura", PathPart::NameAndExtension, "pelura.ini", "/opt/pelura/pelura.ini"},
        {"C:D:\\x.y", PathPart::Extension, ".z", ".z"},  // invalid: only the replacement
    };
    for (auto c : cases)
        EXPECT_EQ(Str(ReplacePathPart(c.path, c.part, c.with)), c.result) << c.path;
}

TEST(Paths, ProgramPath)
{
    VTEXT path = GetModulePath();
    // The path must be absolute and executable, and its file name is that of the test binary.
    ASSERT_GT(path.Length(), 0);
    EXPECT_EQ(*path.Text(), '/');
    EXPECT_EQ(access(path.Text(), X_OK), 0);
    EXPECT_EQ(Str(GetProgramFileName()), "test_foundation");
    VTEXT dir, file;
    SplitProgramPath(dir, file);
    EXPECT_EQ(Str(dir), Str(GetProgramDirectory()));
    // Directory and file joined together rebuild the full path, because the directory keeps its
    // trailing "/".
    EXPECT_EQ(Str(dir) + Str(file), Str(path));
    EXPECT_TRUE(dir.EndsWith("/"));
}

// Colons and backslashes in a program's path are ordinary characters: the
// directory ends at the last "/" whatever the names hold.
TEST(Paths, ProgramPathSplitsAtTheLastSlash)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* file;
    } cases[] = {
        {"/opt/a:b/pelura", "/opt/a:b/", "pelura"},
        {"/opt/C:/pelura", "/opt/C:/", "pelura"},
        {"/opt/x:y:z/pe:lura", "/opt/x:y:z/", "pe:lura"},
        {"/opt/dir\\sub/pelura.bin", "/opt/dir\\sub/", "pelura.bin"},
        {"/pelura", "/", "pelura"},
        {"pelura", "", "pelura"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // While seam is alive, the program path functions work from c.path.
        plat::TestModulePath seam(c.path);
        VTEXT dir, file;
        SplitProgramPath(dir, file);
        EXPECT_EQ(Str(dir), c.dir) << c.path;
        EXPECT_EQ(Str(file), c.file) << c.path;
        EXPECT_EQ(Str(GetProgramDirectory()), c.dir) << c.path;
        EXPECT_EQ(Str(GetProgramFileName()), c.file) << c.path;
    }
}

TEST(Paths, SetBaseDirectory)
{
    // Trailing spaces are trimmed first. A "/" is appended only when the text does not already end
    // in a separator, and a backslash counts as one. All spaces, or nothing, gives an empty base.
    const struct { const char* dir; const char* base; } cases[] = {
        {"C:\\APPS", "C:\\APPS/"}, {"C:\\APPS\\", "C:\\APPS\\"}, {"  ", ""},
        {"C:\\APPS\\  ", "C:\\APPS\\"}, {"/opt/p", "/opt/p/"}, {"", ""},
    };
    for (auto c : cases) {
        SetBaseDirectory(VTEXT(c.dir));
        EXPECT_EQ(Str(BaseDirectory), c.base) << c.dir;
    }
    // Leaves the global base directory empty for the tests that follow.
    SetBaseDirectory(VTEXT());
}

TEST_F(SharedFiles, SharingConflicts)
{
    WriteRaw(file_, "x\n");
    {
        Shared_ofstream writer;
        // An open writer is exclusive: neither a reader nor a second writer may open the file.
        ASSERT_TRUE(writer.open(file_.c_str()));
        Shared_ifstream reader;
        Shared_ofstream second;
        EXPECT_FALSE(reader.open(file_.c_str()));
        EXPECT_FALSE(reader.is_open());
        EXPECT_FALSE(second.open(file_.c_str()));
    }
    {
        Shared_ifstream reader, other;
        ASSERT_TRUE(reader.open(file_.c_str()));
        // Readers share the file with other readers but shut out writers.
        EXPECT_TRUE(other.open(file_.c_str()));
        Shared_ofstream writer;
        EXPECT_FALSE(writer.open(file_.c_str()));
        other.close();
        EXPECT_FALSE(writer.open(file_.c_str()));  // the first reader still holds it
    }
    Shared_ofstream writer;
    // Leaving the scopes closed every earlier stream, which released the file.
    EXPECT_TRUE(writer.open(file_.c_str()));  // all released
}

TEST_F(SharedFiles, ADirectoryIsNoFile)
{
    Shared_ifstream reader;
    EXPECT_FALSE(reader.open(dir_.c_str()));
    EXPECT_FALSE(reader.is_open());
    Shared_ofstream writer;
    EXPECT_FALSE(writer.open(dir_.c_str()));
}

TEST_F(SharedFiles, RefusedWriterLeavesTheFileAlone)
{
    // The writer must be refused before it opens for output, or the file would already be
    // truncated.
    WriteRaw(file_, "keep me\r\n");
    Shared_ifstream reader;
    ASSERT_TRUE(reader.open(file_.c_str()));
    Shared_ofstream writer;
    EXPECT_FALSE(writer.open(file_.c_str()));
    EXPECT_EQ(ReadRaw(file_), "keep me\r\n");
}

TEST_F(SharedFiles, TextModeLineEnds)
{
    {
        Shared_ofstream out;
        ASSERT_TRUE(out.open(file_.c_str()));
        // In text mode each "\n" goes to disk as "\r\n", and close() must leave the stream good.
        out << "[Section]\nkey=1\n\nlast";
        out.close();
        EXPECT_TRUE(out.good());
    }
    EXPECT_EQ(ReadRaw(file_), "[Section]\r\nkey=1\r\n\r\nlast");

    Shared_ifstream in;
    ASSERT_TRUE(in.open(file_.c_str()));
    VTEXT line;
    const char* expected[] = {"[Section]", "key=1", "", "last"};
    for (const char* e : expected) {
        // Reading back strips the "\r". The last line has no newline but still reads, and one more
        // read sets failbit.
        line.ReadLine(in, 512, '\n');
        EXPECT_FALSE(in.fail()) << e;
        EXPECT_EQ(Str(line), e);
    }
    line.ReadLine(in, 512, '\n');
    EXPECT_TRUE(in.fail());
}

TEST_F(SharedFiles, BinaryModeKeepsBytes)
{
    {
        Shared_ofstream out;
        // Binary mode writes and reads every byte unchanged.
        ASSERT_TRUE(out.open(file_.c_str(), std::ios::out | std::ios::binary));
        out << "a\nb\r\n";
    }
    EXPECT_EQ(ReadRaw(file_), "a\nb\r\n");
    Shared_ifstream in;
    ASSERT_TRUE(in.open(file_.c_str(), std::ios::in | std::ios::binary));
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "a\nb\r\n");
}

TEST_F(SharedFiles, OpenClosesThePreviousFileAndTruncates)
{
    WriteRaw(file_, "old content that is long\r\n");
    std::string other = dir_ + "/other.ini";
    WriteRaw(other, "o\r\n");
    Shared_ifstream in;
    ASSERT_TRUE(in.open(other.c_str()));
    // Reopening an open stream first closes the previous file and releases its read share, so the
    // writer below can then open other.
    ASSERT_TRUE(in.open(file_.c_str()));  // lets go of the other file
    Shared_ofstream out;
    // Opening for output truncates, so only the new line is left in the file.
    EXPECT_TRUE(out.open(other.c_str()));
    out << "new\n";
    out.close();
    EXPECT_EQ(ReadRaw(other), "new\r\n");
    unlink(other.c_str());

    Shared_ifstream missing;
    // A missing file can't be opened for reading, and a file can't be created under a directory
    // that doesn't exist.
    EXPECT_FALSE(missing.open((dir_ + "/none.ini").c_str()));
    Shared_ofstream nowhere;
    EXPECT_FALSE(nowhere.open((dir_ + "/no/such/dir.ini").c_str()));
}

TEST_F(SharedFiles, WriteFailureIsReported)
{
    // Opening /dev/full succeeds but writes to it fail for lack of space, so the buffered text
    // fails when flushed, and close() must leave badbit set.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    Shared_ofstream out;
    ASSERT_TRUE(out.open("/dev/full"));
    out << std::string(10000, 'x');
    out.close();
    EXPECT_TRUE(out.bad());
}
