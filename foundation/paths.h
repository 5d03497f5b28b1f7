// File paths for the settings file: splitting and rebuilding paths, the program's
// own directory, the base directory file names are built from, and file streams
// opened with a sharing mode (readers shut out writers, a writer shuts out all).
#pragma once

#include <cstdint>
#include <ios>
#include <istream>
#include <ostream>

#include "foundation/vtext.h"
#include "platform/sharedfile.h"

// Character classes of the path scanner: "." 0, ":" 1, slash and backslash 2,
// TAB, LF, CR and blank 4 (ordinary name characters all the same), NUL 5, else 3.
uint16_t PathCharClass(char c);

// Splits path into drive (up to and including its one colon), dir (up to and
// including the last separator), name and ext (from the last "." of the name, the
// "." kept). Slash and backslash are alike. A second colon makes the path invalid:
// false, with the four outputs untouched.
bool SplitPath(const char* path, VTEXT& drive, VTEXT& dir, VTEXT& name, VTEXT& ext);

enum class PathPart : uint16_t { Drive, Directory, Name, Extension, NameAndExtension };

// drive + dir + name + ext of path with one part replaced by the text given, as
// it is (a directory ends in its separator, an extension begins with its ".").
// An invalid path contributes empty parts.
VTEXT ReplacePathPart(const char* path, PathPart part, const char* replacement);

VTEXT GetModulePath();                 // full path of the program's executable
VTEXT GetProgramDirectory();           // up to and with its last "/"
VTEXT GetProgramFileName();            // what follows that "/"
void SplitProgramPath(VTEXT& directory, VTEXT& fileName);

// Directory that file names are built from: empty, or ending in "/" or "\".
extern VTEXT BaseDirectory;
// Takes dir without trailing white space, and appends "/" unless it is empty or
// already ends in a separator.
void SetBaseDirectory(const VTEXT& dir);

// Input file stream that opens with deny-write sharing: other readers may open
// the file meanwhile, writers may not. Without ios_base::binary in the mode, CR LF
// on disk reads as LF. The destructor closes the file.
class Shared_ifstream : public std::istream {
public:
    Shared_ifstream();
    ~Shared_ifstream() override;
    // Closes what is open, then opens name; false (stream closed) when the file is
    // missing or held by a writer.
    bool open(const char* name, std::ios_base::openmode mode = std::ios_base::in);
    void close();
    bool is_open() const { return buf_.IsOpen(); }
    // True when the stream ended on a read error rather than at the end of the file.
    bool ReadFailed() const { return buf_.ReadFailed(); }

private:
    plat::FdStreamBuf buf_;
};

// Output file stream that opens with deny-read-and-write sharing, creating the
// file. The lock is taken before the file is truncated, so a refused open leaves
// the file as it was. Without ios_base::binary, LF is written as CR LF.
class Shared_ofstream : public std::ostream {
public:
    Shared_ofstream();
    ~Shared_ofstream() override;
    // Closes what is open, then opens name; false (stream closed) when the file is
    // held by anyone or cannot be created.
    bool open(const char* name, std::ios_base::openmode mode = std::ios_base::out);
    // Writes what is buffered and closes; sets badbit if the data did not reach
    // the file.
    void close();
    bool is_open() const { return buf_.IsOpen(); }

private:
    plat::FdStreamBuf buf_;
};
