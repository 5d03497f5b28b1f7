// Where the running program lives: the full path of its own executable, from
// which the program directory (and so the settings file) is found.
#pragma once

#include <string>

namespace plat {

// Full path of the running executable; empty if the system cannot say.
std::string ModulePath();

// For tests: while one exists, ModulePath answers the path given.
class TestModulePath {
public:
    explicit TestModulePath(std::string path);
    ~TestModulePath();
    TestModulePath(const TestModulePath&) = delete;
    TestModulePath& operator=(const TestModulePath&) = delete;

private:
    TestModulePath* previous_;
    std::string path_;
    friend std::string ModulePath();
};

}  // namespace plat
