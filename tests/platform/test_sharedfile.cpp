// Descriptor stream buffer: CR LF translation in text mode, including a CR LF
// split across two reads, a lone CR, and CR CR LF.
#include "platform/sharedfile.h"

#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

std::string ReadThrough(const std::string& bytes, bool text)
{
    char tmpl[] = "/tmp/pelura-fdbuf-XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    plat::FdStreamBuf buf;
    EXPECT_TRUE(buf.Attach(plat::OpenSharedRead(tmpl), text));
    std::istream in(&buf);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(tmpl);
    return all;
}

// 4,095 bytes of `fill`, then `tail`: a line break across the buffer's edge.
std::string EdgeRun(char fill, const char* tail) { return std::string(4095, fill).append(tail); }

}  // namespace

TEST(FdStreamBuf, TextReadTranslatesCrLf)
{
    const struct { std::string disk, text; } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\rb\r"},
        {"a\r\r\nb", "a\r\nb"},
        {"\r", "\r"},
        {EdgeRun('x', "\r\ny"), EdgeRun('x', "\ny")},
        {EdgeRun('x', "\rz"), EdgeRun('x', "\rz")},
        {EdgeRun('x', "\r\r").append(EdgeRun('y', "\r\n")), EdgeRun('x', "\r\r").append(EdgeRun('y', "\n"))},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ReadThrough(c.disk, true) == c.text) << "disk bytes: " << c.disk.size();
        EXPECT_TRUE(ReadThrough(c.disk, false) == c.disk) << "disk bytes: " << c.disk.size();
    }
}

TEST(FdStreamBuf, AttachRules)
{
    plat::FdStreamBuf buf;
    EXPECT_FALSE(buf.Attach(-1, true));
    EXPECT_FALSE(buf.Close());
    int fd = plat::OpenSharedRead("/proc/self/exe");
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(buf.Attach(fd, false));
    EXPECT_FALSE(buf.Attach(fd, false));  // already open
    EXPECT_TRUE(buf.Close());
    EXPECT_FALSE(buf.IsOpen());
}

TEST(FdStreamBuf, ReadErrorIsToldApartFromTheEnd)
{
    // Reading a directory fails with EISDIR: the stream ends, but not at an end of file.
    plat::FdStreamBuf buf;
    ASSERT_TRUE(buf.Attach(::open("/tmp", O_RDONLY | O_DIRECTORY), true));
    std::istream in(&buf);
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(buf.ReadFailed());
    EXPECT_TRUE(buf.Close());

    EXPECT_EQ(ReadThrough("abc", true), "abc");  // a plain end is no failure
    plat::FdStreamBuf file;
    ASSERT_TRUE(file.Attach(plat::OpenSharedRead("/proc/self/exe"), false));
    std::istream whole(&file);
    whole.ignore(std::numeric_limits<std::streamsize>::max());
    EXPECT_TRUE(whole.eof());
    EXPECT_FALSE(file.ReadFailed());
}
