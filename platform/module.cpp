// Executable path from the kernel's link for the running process.
#include "platform/module.h"

#include <climits>
#include <unistd.h>

namespace plat {

namespace {
// Innermost live test override; each one remembers the override it hid, so overrides nest and must
// be destroyed in reverse order of creation.
TestModulePath* gTestPath = nullptr;
}

TestModulePath::TestModulePath(std::string path) : previous_(gTestPath), path_(std::move(path)) { gTestPath = this; }

TestModulePath::~TestModulePath() { gTestPath = previous_; }

std::string ModulePath()
{
    if (gTestPath)
        return gTestPath->path_;
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    // readlink writes no terminator, and a result that fills the whole buffer may be cut short, so
    // that counts as failure too.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf)
        return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace plat
