// Path scanner, program directory, base directory, and the shared-mode streams
// over the platform's locked descriptors.
#include "foundation/paths.h"

#include <cstring>

#include "platform/module.h"

VTEXT BaseDirectory;

// The numbers are the column indexes of SplitPath's tables, so changing one changes how that
// character is scanned. Classes 3 and 4 are handled the same there.
uint16_t PathCharClass(char c)
{
    switch (c) {
    case '.': return 0;
    case ':': return 1;
    case '/':
    case '\\': return 2;
    case '\t':
    case '\n':
    case '\r':
    case ' ': return 4;
    case '\0': return 5;
    default: return 3;
    }
}

bool SplitPath(const char* path, VTEXT& drive, VTEXT& dir, VTEXT& name, VTEXT& ext)
{
    // Two states, before and after a drive colon; -1 invalid, -2 end.
    static const int8_t kNext[2][6] = {{0, 1, 0, 0, 0, -2}, {1, -1, 1, 1, 1, -2}};
    // Action codes: 1 marks a "." as a possible extension start, 2 ends the drive after the colon,
    // 3 starts the name after a separator, and 4 and 5 do nothing. A negative code stops at the
    // NUL. A colon in state 1 reaches state -1 before any output is assigned.
    static const int8_t kAction[2][6] = {{1, 2, 3, 4, 5, -1}, {1, 0, 3, 4, 5, -2}};
    const char* driveStart = path;
    const char* dirStart = path;
    const char* nameStart = path;
    const char* extStart = nullptr;
    int state = 0;
    for (const char* p = path;; ++p) {
        uint16_t cls = PathCharClass(*p);
        int action = kAction[state][cls];
        state = kNext[state][cls];
        if (state == -1)
            return false;
        if (action < 0)
            break;
        // Each later "." moves extStart, and a separator or the colon clears it, so only the last
        // dot after the last separator counts.
        if (action == 1) {
            extStart = p;
        } else if (action == 2) {
            driveStart = path;
            dirStart = nameStart = p + 1;
            extStart = nullptr;
        } else if (action == 3) {
            nameStart = p + 1;
            extStart = nullptr;
        }
    }
    // Example: "C:\dir\file.ini" gives "C:", "\dir\", "file" and ".ini". "a.b.c" gives name "a.b"
    // and ext ".c". ".profile" gives an empty name and ext ".profile".
    const char* end = path + std::strlen(path);
    const char* nameEnd = extStart ? extStart : end;
    drive.Assign(driveStart, static_cast<size_t>(dirStart - driveStart));
    dir.Assign(dirStart, static_cast<size_t>(nameStart - dirStart));
    name.Assign(nameStart, static_cast<size_t>(nameEnd - nameStart));
    ext.Assign(nameEnd, static_cast<size_t>(end - nameEnd));
    return true;
}

// With a null path, or one SplitPath refuses, all four parts start empty. Example:
// "C:\dir\file.ini" with Extension ".bak" gives "C:\dir\file.bak", and with NameAndExtension "x"
// gives "C:\dir\x".
VTEXT ReplacePathPart(const char* path, PathPart part, const char* replacement)
{
    VTEXT parts[4];
    if (path)
        SplitPath(path, parts[0], parts[1], parts[2], parts[3]);
    VTEXT with(replacement);
    switch (part) {
    case PathPart::Drive: parts[0] = with; break;
    case PathPart::Directory: parts[1] = with; break;
    case PathPart::Name: parts[2] = with; break;
    case PathPart::Extension: parts[3] = with; break;
    case PathPart::NameAndExtension:
        parts[2] = with;
        parts[3].Release();
        break;
    }
    VTEXT result;
    for (const VTEXT& p : parts)
        result.Append(p);
    return result;
}

VTEXT GetModulePath() { return VTEXT(plat::ModulePath().c_str()); }

void SplitProgramPath(VTEXT& directory, VTEXT& fileName)
{
    // The system's own path has no drive: a colon is an ordinary character,
    // and the directory ends at the last "/".
    const VTEXT path = GetModulePath();
    const char* text = path.Text();
    const char* slash = strrchr(text, '/');
    // With no "/" at all, the directory is empty and the whole path is the file name. Example:
    // "/usr/bin/prog" splits at 9 into "/usr/bin/" and "prog".
    const size_t split = slash ? static_cast<size_t>(slash - text) + 1 : 0;
    directory = VTEXT(text, split);
    fileName = VTEXT(text + split, path.Length() - split);
}

// Each call reads the module path again through SplitProgramPath.
VTEXT GetProgramDirectory()
{
    VTEXT dir, file;
    SplitProgramPath(dir, file);
    return dir;
}

VTEXT GetProgramFileName()
{
    VTEXT dir, file;
    SplitProgramPath(dir, file);
    return file;
}

void SetBaseDirectory(const VTEXT& dir)
{
    BaseDirectory = dir;
    BaseDirectory.TrimRight();
    if (BaseDirectory.Length() == 0)
        return;
    // Example: "/data " becomes "/data/", while "C:\data\" stays as it is.
    char last = BaseDirectory.Text()[BaseDirectory.Length() - 1];
    if (last != '\\' && last != '/')
        BaseDirectory.Append("/", 1);
}

// ---- shared streams ----

Shared_ifstream::Shared_ifstream() : std::istream(nullptr) { rdbuf(&buf_); }

Shared_ifstream::~Shared_ifstream() { close(); }

void Shared_ifstream::close()
{
    clear();
    buf_.Close();
    clear();
}

bool Shared_ifstream::open(const char* name, std::ios_base::openmode mode)
{
    // Closing first means a failed open leaves the stream closed rather than still on the previous
    // file.
    close();
    int fd = plat::OpenSharedRead(name);
    if (fd < 0)
        return false;
    bool text = !(mode & std::ios_base::binary);
    return buf_.Attach(fd, text);
}

Shared_ofstream::Shared_ofstream() : std::ostream(nullptr) { rdbuf(&buf_); }

Shared_ofstream::~Shared_ofstream() { close(); }

void Shared_ofstream::close()
{
    // When nothing is open, only the flags are reset, and no badbit is set.
    if (!buf_.IsOpen()) {
        clear();
        return;
    }
    bool ok = buf_.Close();
    // badbit is set after clear so that it stays for the caller to see.
    clear();
    if (!ok)
        setstate(std::ios_base::badbit);
}

bool Shared_ofstream::open(const char* name, std::ios_base::openmode mode)
{
    close();
    // This second clear drops a badbit that the previous file's failed close may have set, so the
    // new file starts with no error flags.
    clear();
    int fd = plat::OpenExclusiveWrite(name);
    if (fd < 0)
        return false;
    bool text = !(mode & std::ios_base::binary);
    return buf_.Attach(fd, text);
}
