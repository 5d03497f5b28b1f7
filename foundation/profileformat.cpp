// Settings-file text format: the reader turns a file and everything it includes into
// the entry list of a ProfileData; the writer turns the top file's entries back into text.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "foundation/profiledata.h"

VTEXT ResolveProfileName(const char* fileName, bool useEnvironment, const char* variable) {
    if (useEnvironment && variable && *variable) {
        if (const char* value = std::getenv(variable)) return VTEXT(value);
    }
    return VTEXT(fileName);
}

// The reader's open files, the top file at the bottom, and what the include lines of
// this read have brought in so far.
struct ProfileIncludeStack {
    std::vector<std::unique_ptr<Shared_ifstream>> files;
    uint64_t includedBytes = 0;
    // The last line read, whole, when it came from the top file and was longer than
    // the reader keeps; empty otherwise. What the lines kept whole add up to so far.
    std::string whole;
    uint64_t wholeBytes = 0;
    // Whether an LF has ended a line of the top file yet, and whether its first
    // line has been read.
    bool topLineFeed = false;
    bool started = false;
    int Depth() const { return int(files.size()); }
};

namespace {

// Lines of the top file longer than the reader keeps are held whole for the writer,
// up to this much in all; a file beyond it is not read.
constexpr uint64_t kMaxWholeBytes = uint64_t(16) << 20;

// Include lines may name the same files again and again: ten files of a few thousand
// include lines each would have the reader open files for ever. Each opened include
// counts its size plus a fixed charge for the opening (so at most 4,096 openings), against
// a budget far beyond any real settings file.
constexpr uint64_t kIncludeOpenCharge = 4096;
constexpr uint64_t kMaxIncludedBytes = uint64_t(16) << 20;

std::unique_ptr<Shared_ifstream> OpenInput(const char* name, uint64_t* size = nullptr) {
    // Only regular files: a device or a pipe named in an include line could block the
    // reader or feed it without end.
    struct stat st;
    if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (size) *size = uint64_t(st.st_size);
    auto in = std::make_unique<Shared_ifstream>();
    // Text mode: CR LF on disk reads as LF.
    if (!in->open(name, std::ios::in)) return nullptr;
    return in;
}

bool IsBlank(char c) { return c == ' '; }

// Names and values go on as C strings, which end at a NUL byte: they are read
// up to the first one, so that what the program sees is what a save writes.
uint16_t BeforeNul(const char* s, uint16_t from, uint16_t end) {
    const void* nul = std::memchr(s + from, '\0', end - from);
    return nul ? uint16_t(static_cast<const char*>(nul) - s) : end;
}

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A CR with more text after it: a line end of a file whose lines end in CR alone,
// which the reader does not take as the end of a line.
bool HoldsBareLineEnd(const char* s, size_t n) {
    bool cr = false;
    for (size_t i = 0; i < n; ++i) {
        if (cr && !IsWhite(s[i])) return true;
        if (s[i] == '\r') cr = true;
    }
    return false;
}

// A CR inside a line followed by what reads as a line of its own (a section, a
// comment, an include, a key or a continuation): the file's lines end in CR alone,
// at least some of them. A value's own CR is written at the end of a line of its
// own, where only the line's closing backslash follows it.
bool HoldsLineEndCR(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (s[i] != '\r') continue;
        size_t b = i + 1, e = b;
        while (e < n && s[e] != '\r') ++e;
        while (b < e && IsWhite(s[b])) ++b;
        size_t t = e;
        while (t > b && IsWhite(s[t - 1])) --t;
        if (b == t || (t - b == 1 && s[b] == '\\')) continue;
        if (std::strchr("[;#=", s[b]) || std::memchr(s + b, '=', t - b)) return true;
    }
    return false;
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// An entry that holds the file's own lines goes back as those lines.
bool PutOriginal(std::string& out, const ProfileEntry& e) {
    if (e.original.empty()) return false;
    out += e.original;
    out += "\r\n";
    return true;
}

void PutKey(std::string& out, const ProfileEntry& e) {
    out.append(e.name.Text(), e.name.Length());
    out += '=';
    const char* v = e.value.Text();
    const size_t l = e.value.Length(), w = ClampValueWidth(e.width);
    if (!ProfileData::UsualLayoutReadsBack(e.name, e.value, e.width)) {
        // A value that the usual layout would change (white space at an end, a long
        // name): an empty first line, every chunk on its own unindented continuation
        // line, and a last "=" line, so nothing is trimmed away.
        out += "\\\r\n";
        for (size_t pos = 0; pos < l;) {
            // A CR ends its line: only the backslash follows it there.
            size_t chunk = l - pos < w ? l - pos : w;
            if (const void* cr = std::memchr(v + pos, '\r', chunk))
                chunk = size_t(static_cast<const char*>(cr) - (v + pos)) + 1;
            out += '=';
            out.append(v + pos, chunk);
            out += "\\\r\n";
            pos += chunk;
        }
        out += "=\r\n";
        return;
    }
    size_t pos = l < w - 1 ? l : w - 1;
    out.append(v, pos);
    while (pos < l) {
        out += "\\\r\n";
        out.append(e.name.Length(), ' ');
        out += '=';
        const size_t chunk = l - pos < w ? l - pos : w;
        out.append(v + pos, chunk);
        pos += chunk;
    }
    out += "\r\n";
}

// The lines the writer makes for an entry of the top file, each ended by CR LF
// (none for the end of an include).
void PutLines(std::string& out, const ProfileEntry& e) {
    switch (e.kind) {
    case ProfileEntryKind::Section:
        out += '[';
        out.append(e.name.Text(), e.name.Length());
        out += "]\r\n";
        break;
    case ProfileEntryKind::Key: PutKey(out, e); break;
    case ProfileEntryKind::IncludeBegin:
        // One blank before the name, unless that would make the line too long to read.
        out += e.value.Length() + 11u > kMaxProfileLine ? "#include<" : "#include <";
        out.append(e.value.Text(), e.value.Length());
        out += ">\r\n";
        break;
    case ProfileEntryKind::Comment:
        out += ';';
        out.append(e.value.Text(), e.value.Length());
        out += "\r\n";
        break;
    default: break;
    }
}

// Whether the writer makes exactly these lines (without their last line end) of
// the entry.
bool WrittenAs(const ProfileEntry& e, const std::string& lines) {
    std::string made;
    PutLines(made, e);
    return made.size() == lines.size() + 2 && made.compare(0, lines.size(), lines) == 0;
}

}  // namespace

bool ProfileData::ReadLine(ProfileIncludeStack& stack, ProfileData& data, VTEXT& line, ProfileError& error) {
    stack.whole.clear();
    while (!stack.files.empty()) {
        Shared_ifstream& in = *stack.files.back();
        // The line up to its LF, of which the first kMaxProfileLine characters count;
        // a top-file line that is longer is also kept whole, so that a save can
        // write it back as it stood.
        const bool top = stack.Depth() == 1;
        std::streambuf& sb = *in.rdbuf();
        // A byte order mark before the first line is no part of it.
        char kept[kMaxProfileLine + 3];
        uint16_t n = 0, limit = kMaxProfileLine;
        bool any = false;
        for (;;) {
            const int c = sb.sbumpc();
            if (c == std::char_traits<char>::eof()) break;
            any = true;
            if (c == '\n') {
                if (top) stack.topLineFeed = true;
                break;
            }
            if (n < limit) {
                kept[n++] = char(c);
                if (!stack.started && n == 3 && std::memcmp(kept, kByteOrderMark, 3) == 0) limit += 3;
                continue;
            }
            if (!top) continue;
            if (stack.whole.empty()) stack.whole.assign(kept, n);
            if (++stack.wholeBytes > kMaxWholeBytes) {
                error = MakeProfileError(ProfileErrorTooLarge);
                return false;
            }
            stack.whole += char(c);
        }
        if (any) {
            stack.started = true;
            line.Assign(kept, n);
            return true;
        }
        if (in.ReadFailed()) {  // a short read is no end of file: never a partial result
            error = MakeProfileError(ProfileErrorRead);
            return false;
        }
        stack.files.pop_back();
        if (stack.Depth() == 1 && !data.AppendEntry(ProfileEntryKind::IncludeEnd, VTEXT(), VTEXT())) {
            error = MakeProfileError(ProfileErrorTooLarge);
            return false;
        }
    }
    return false;
}

bool ProfileData::Include(ProfileIncludeStack& stack, ProfileData& data, const VTEXT& line, uint16_t& close,
                          ProfileError& error) {
    const char* s = line.Text();
    const uint16_t n = line.Length();
    if (n <= 7 || std::memcmp(s + 1, "include", 7) != 0) {
        error = MakeProfileError(ProfileErrorSyntax);
        return false;
    }
    // The name follows the first '"' or '<' and ends at the next '"' or '>'.
    int32_t start = -1, end = -1;
    for (uint16_t i = 8; i < n && end < 0; ++i) {
        const char c = s[i];
        if (start < 0) {
            if (c == '"' || c == '<') start = i + 1;
        } else if (c == '"' || c == '>') {
            if (i > start)
                end = i;
            else
                start = -1;  // an empty pair: look for the next name
        }
    }
    if (end < 0) {
        error = MakeProfileError(ProfileErrorSyntax);
        return false;
    }
    close = uint16_t(end);
    VTEXT name(s + start, size_t(end - start));
    name.Trim();
    // A NUL byte cannot stand in a file name: opening the text before it would be
    // opening another file than the line names.
    uint64_t size = 0;
    std::unique_ptr<Shared_ifstream> in;
    if (std::memchr(name.Text(), '\0', name.Length()) == nullptr) in = OpenInput(name.Text(), &size);
    if (!in) {
        error = MakeProfileError(ProfileErrorOpen);
        return false;
    }
    stack.includedBytes += size + kIncludeOpenCharge;
    if (stack.includedBytes > kMaxIncludedBytes) {
        error = MakeProfileError(ProfileErrorTooLarge);
        return false;
    }
    if (stack.Depth() == 1 && !data.AppendEntry(ProfileEntryKind::IncludeBegin, VTEXT(), name)) {
        error = MakeProfileError(ProfileErrorTooLarge);
        return false;
    }
    if (stack.Depth() >= kMaxIncludeDepth) {
        error = MakeProfileError(ProfileErrorNesting);
        return false;
    }
    stack.files.push_back(std::move(in));
    return true;
}

bool ProfileData::AddComment(const VTEXT& line) {
    return AppendEntry(ProfileEntryKind::Comment, VTEXT(), VTEXT(line.Text() + 1, line.Length() - 1u));
}

bool ProfileData::ContinueValue(const VTEXT& line, int16_t& continuations, uint16_t lastValueLength,
                                ProfileError& error) {
    ProfileEntry* last = entries_.Seek(entries_.Count() - 1);
    if (!last || last->kind != ProfileEntryKind::Key || last->value.Length() == 0) {
        error = MakeProfileError(ProfileErrorContinuation);
        return false;
    }
    // The writer ends every line but the last of a value with a backslash.
    const size_t more = line.Length() - 1u;
    if (!VTEXT::Fits(last->value.Length() - 1u + more)) {
        error = MakeProfileError(ProfileErrorTooLarge);
        return false;
    }
    last->value.KeepLeft(last->value.Length() - 1u);
    last->value.Append(line.Text() + 1, more);
    if (continuations < INT16_MAX) ++continuations;
    if (continuations == 1) last->width = ClampValueWidth(int16_t(lastValueLength));
    return true;
}

std::unique_ptr<ProfileData> ProfileData::Read(const char* fileName, bool useEnvironment, const char* variable,
                                               ProfileError& error) {
    error = 0;
    ProfileIncludeStack stack;
    const VTEXT name = ResolveProfileName(fileName, useEnvironment, variable);
    std::unique_ptr<Shared_ifstream> top = OpenInput(name.Text());
    if (!top) {
        error = MakeProfileError(ProfileErrorOpen);
        return nullptr;
    }
    stack.files.push_back(std::move(top));

    auto data = std::make_unique<ProfileData>();
    int16_t continuations = 0;
    uint16_t lastValueLength = 0;
    VTEXT line;
    // The top file's last key while continuation lines may follow, and its lines
    // as they stood, until one of them turns out to be cut: from then on the key
    // itself keeps them.
    ProfileEntryList::Node* openKey = nullptr;
    std::string keyLines;
    // A key that the writer would lay out otherwise keeps its lines once they are all read.
    auto settleKey = [&] {
        if (openKey && openKey->entry.original.empty() && !WrittenAs(openKey->entry, keyLines))
            openKey->entry.original = std::move(keyLines);
        openKey = nullptr;
    };
    // A top-file line held a CR with more text after it.
    bool innerCR = false;
    bool firstLine = true;
    // On any failure the stack's destructor closes every file and data is discarded.
    auto fail = [&](uint16_t code) {
        error = MakeProfileError(code);
        return nullptr;
    };
    while (true) {
        if (!ReadLine(stack, *data, line, error)) {
            if (error != 0) return nullptr;
            break;
        }
        const bool inTop = stack.Depth() == 1;
        // A byte order mark is no part of the first line; the writer puts it back.
        if (firstLine && line.Length() >= 3 && std::memcmp(line.Text(), kByteOrderMark, 3) == 0) {
            data->byteOrderMark_ = true;
            line = VTEXT(line.Text() + 3, line.Length() - 3u);
            if (!stack.whole.empty()) stack.whole.erase(0, 3);
        }
        firstLine = false;
        // The line as it stood, for an entry that does not hold all of it (cut at
        // the reader's limit, or a NUL byte that ends a name or a value) or that
        // the writer would write otherwise.
        const bool cut = !stack.whole.empty();
        const std::string raw = !inTop ? std::string() : cut ? stack.whole : std::string(line.Text(), line.Length());
        const bool notWhole = inTop && (cut || std::memchr(line.Text(), '\0', line.Length()) != nullptr);
        uint16_t lead = 0;
        while (lead < line.Length() && IsWhite(line.Text()[lead])) ++lead;
        if (inTop && lead < raw.size() && HoldsBareLineEnd(raw.data() + lead, raw.size() - lead)) {
            innerCR = true;
            if (HoldsLineEndCR(raw.data() + lead, raw.size() - lead)) data->unwritable_ = ProfileErrorLineEnds;
        }
        line.Trim();
        const uint16_t n = line.Length();
        if (n == 0) {
            // Blank as far as it is read, but more follows: nothing could keep it.
            const bool more = std::find_if_not(raw.begin(), raw.end(), IsWhite) != raw.end();
            if (inTop && more && !data->unwritable_) data->unwritable_ = ProfileErrorUnkeptLine;
            continue;
        }
        const char* s = line.Text();
        // Text that the reader passes over after a section's "]" or an include's
        // name: a CR there with more after it means the file's lines end in CR
        // alone, and the rest of the file stands in this one line.
        auto checkTail = [&](uint16_t at) {
            const size_t from = size_t(lead) + at + 1;
            if (inTop && from < raw.size() && HoldsBareLineEnd(raw.data() + from, raw.size() - from))
                data->unwritable_ = ProfileErrorLineEnds;
        };
        auto keep = [&](ProfileEntry& e) {
            if (inTop && (notWhole || !WrittenAs(e, raw))) e.original = raw;
        };
        if (s[0] != '=') settleKey();
        switch (s[0]) {
        case '[': {
            uint16_t b = 1;
            while (b < n && IsBlank(s[b])) ++b;
            const uint16_t close = line.FindChar(']', b);
            if (close == VTEXT::npos) return fail(ProfileErrorSyntax);
            checkTail(close);
            uint16_t e = BeforeNul(s, b, close);
            while (e > b && IsBlank(s[e - 1])) --e;
            if (!data->AppendEntry(ProfileEntryKind::Section, VTEXT(s + b, e - b), VTEXT()))
                return fail(ProfileErrorTooLarge);
            keep(data->Entries().Tail()->entry);
            break;
        }
        case ';':
            if (inTop) {
                if (!data->AddComment(line)) return fail(ProfileErrorTooLarge);
                keep(data->Entries().Tail()->entry);
            }
            break;
        case '#': {
            const int32_t count = data->Entries().Count();
            uint16_t close = 0;
            if (!Include(stack, *data, line, close, error)) return nullptr;
            checkTail(close);
            // The include line's own entry, when it comes from the top file.
            if (data->Entries().Count() > count) keep(*data->Entries().Seek(count));
            break;
        }
        case '=':
            if (!data->ContinueValue(line, continuations, lastValueLength, error)) return nullptr;
            if (inTop) {
                // Lines that add nothing to the value ("=\") could otherwise be held
                // without end.
                stack.wholeBytes += raw.size() + 2;
                if (stack.wholeBytes > kMaxWholeBytes) return fail(ProfileErrorTooLarge);
                std::string& original = data->Entries().Tail()->entry.original;
                if (original.empty() && notWhole) original = std::move(keyLines);
                std::string& lines = original.empty() ? keyLines : original;
                lines += "\r\n";
                lines += raw;
            }
            break;
        default: {
            const uint16_t eq = line.FindChar('=');
            if (eq == VTEXT::npos) return fail(ProfileErrorSyntax);
            uint16_t e = BeforeNul(s, 0, eq);
            while (e > 0 && IsBlank(s[e - 1])) --e;
            if (e == 0) return fail(ProfileErrorSyntax);  // a NUL byte first: no name
            uint16_t v = eq + 1;
            while (v < n && IsBlank(s[v])) ++v;
            if (!data->AppendEntry(ProfileEntryKind::Key, VTEXT(s, e), VTEXT(s + v, n - v)))
                return fail(ProfileErrorTooLarge);
            if (inTop) {
                openKey = data->Entries().Tail();
                if (notWhole) openKey->entry.original = raw;
            }
            keyLines = notWhole ? std::string() : raw;
            lastValueLength = n - v;
            continuations = 0;
            break;
        }
        }
    }
    settleKey();
    // Not one LF in the whole file, but a CR with text after it: its lines end in
    // CR alone, and a value or a comment holds the rest of the file, whatever its
    // first line is.
    if (innerCR && !stack.topLineFeed) data->unwritable_ = ProfileErrorLineEnds;
    // Values only now: a continuation takes the backslash off the joined value.
    for (ProfileEntryList::Node* p = data->Entries().Head(); p; p = p->next)
        if (p->entry.kind == ProfileEntryKind::Key)
            p->entry.value.KeepLeft(BeforeNul(p->entry.value.Text(), 0, p->entry.value.Length()));
    data->SetCursors(-1, -1);
    return data;
}

namespace {

// Every line ends with CR LF, as on the systems where these files are also edited.
std::string Format(const ProfileData& data) {
    std::string out;
    if (data.ByteOrderMark()) out += kByteOrderMark;
    bool inside = false;
    int32_t i = 0;
    for (const ProfileEntryList::Node* p = data.Entries().Head(); p; p = p->next, ++i) {
        const ProfileEntry& e = p->entry;
        const bool header = e.kind == ProfileEntryKind::Section || e.kind == ProfileEntryKind::IncludeBegin;
        if (e.kind == ProfileEntryKind::IncludeEnd) inside = false;
        // An included file's sections and keys stay in their own file.
        if (inside && (e.kind == ProfileEntryKind::Section || e.kind == ProfileEntryKind::Key)) continue;
        if (e.kind == ProfileEntryKind::IncludeBegin) inside = true;
        // An empty line before every section and include line but a first one.
        if (header && i != 0) out += "\r\n";
        if (!PutOriginal(out, e)) PutLines(out, e);
    }
    // Text that begins with the mark's bytes without having had a mark (a key
    // whose name starts with them, after a blank first line) would lose them as a
    // mark at the next read: a blank line in front keeps them text.
    if (!data.ByteOrderMark() && out.compare(0, 3, kByteOrderMark) == 0) out.insert(0, "\r\n");
    return out;
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

// The new content is written beside the target under one fixed name and renamed
// over it, so that readers, and a crash at any point, leave the old file or the
// new one, never a part and never an empty one. The target's exclusive lock is
// held while it exists; a first save creates nothing under the target's name
// until the rename, and locks the file it writes instead. A file of that fixed
// name left by a crash is taken over and replaced by the next save.
class SafeWriter {
public:
    ~SafeWriter() {
        if (tempFd_ >= 0) {
            ::unlink(tempName_.c_str());  // ours while we hold its lock
            ::close(tempFd_);
        }
        if (lockFd_ >= 0) ::close(lockFd_);
    }

    // Error code, 0 on success.
    uint16_t Lock(const char* name) {
        target_ = name;
        if (target_.empty()) return ProfileErrorOpen;
        // Write through a symbolic link to the file it names.
        if (char* real = ::realpath(name, nullptr)) {
            target_ = real;
            std::free(real);
        }
        // Non-blocking: opening a pipe for writing would otherwise wait for a reader.
        lockFd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (lockFd_ < 0) return errno == ENOENT ? 0 : ProfileErrorOpen;
        struct stat st;
        if (::fstat(lockFd_, &st) != 0 || !S_ISREG(st.st_mode)) return ProfileErrorOpen;
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) return ProfileErrorOpen;
        return 0;
    }

    uint16_t Write(const std::string& text) {
        tempName_ = target_ + kTempSuffix;
        // Never through a link someone put in its place; 0600, since the file
        // holds stored passwords.
        const int fd = ::open(tempName_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) return ProfileErrorOpen;
        struct stat st;
        // Another save of the same file holds it: refused like a locked target.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return ProfileErrorOpen;
        }
        tempFd_ = fd;
        // What a crashed save left goes; so do rights it may have had.
        if (::ftruncate(fd, 0) != 0 || ::fchmod(fd, 0600) != 0) return ProfileErrorWrite;
        if (!WriteAll(fd, text) || ::fsync(fd) != 0) return ProfileErrorWrite;
        if (::rename(tempName_.c_str(), target_.c_str()) != 0) return ProfileErrorWrite;
        // Renamed: the descriptor now holds the target, which must stay. The
        // bytes are on disk already, whatever the close says.
        tempFd_ = -1;
        ::close(fd);
        SyncDirectory();
        return 0;
    }

private:
    void SyncDirectory() {
        const size_t slash = target_.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target_.substr(0, slash));
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

    // Beside the target: the same file system, so the rename is atomic.
    static constexpr const char* kTempSuffix = ".pelura-new";

    std::string target_;
    std::string tempName_;
    int lockFd_ = -1;
    int tempFd_ = -1;
};

}  // namespace

bool ProfileData::Write(const ProfileData* data, const char* fileName, bool useEnvironment, const char* variable,
                        ProfileError& error) {
    error = 0;
    if (!data) return false;
    // The file held lines that no entry keeps as they stood: writing would lose them.
    if (data->WriteRefusal() != 0) {
        error = MakeProfileError(data->WriteRefusal());
        return false;
    }
    const VTEXT name = ResolveProfileName(fileName, useEnvironment, variable);
    SafeWriter writer;
    uint16_t code = writer.Lock(name.Text());
    if (code == 0) code = writer.Write(Format(*data));
    if (code != 0) {
        error = MakeProfileError(code);
        return false;
    }
    return true;
}
