/*
 * Resolves typed paths against the file system through stat, so a symbolic link is judged by what
 * it points to. Input names and the directory part of an output name both go through
 * FindIgnoringCase, which lists a directory only where the exact spelling of a component does not
 * fit. ResolveOutputPath then treats the last name more strictly, and SameFile compares identities
 * instead of spellings. No state is kept between calls.
 */
#include "core/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kAppendedExtension = ".WAD";

enum class Wanted { ordinaryFile, directory };

bool Fits(const std::string& path, Wanted wanted) {
    return wanted == Wanted::ordinaryFile ? IsOrdinaryFile(path) : IsDirectory(path);
}

// Works on ASCII alone, whatever the locale, so the other bytes of a UTF-8 name must match
// exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

std::string Join(const std::string& directory, const std::string& name) {
    // An empty directory stands for the current one; adding a slash here would turn a relative
    // name into one under the root.
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// Empty components vanish: "/maps//a.wad" gives "maps" and "a.wad". The leading slash is lost too,
// so FindIgnoringCase puts it back itself.
std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) components.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return components;
}

// The entries of `directory` whose names equal `name` ignoring case, in
// byte order so that the choice among several is always the same.
std::vector<std::string> MatchingEntries(const std::string& directory, const std::string& name) {
    std::vector<std::string> matches;
    DIR* stream = opendir(directory.empty() ? "." : directory.c_str());
    // A directory that cannot be opened counts as one without matches.
    if (stream == nullptr) return matches;
    while (const dirent* entry = readdir(stream)) {
        if (EqualIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
    }
    closedir(stream);
    std::sort(matches.begin(), matches.end());
    return matches;
}

// Walks `typed` component by component; the last one must be `last`, every
// other one a directory.
std::optional<std::string> FindIgnoringCase(const std::string& typed, Wanted last) {
    if (Fits(typed, last)) return typed;
    const std::vector<std::string> components = SplitComponents(typed);
    std::string current = !typed.empty() && typed[0] == '/' ? "/" : "";
    // The walk never goes back: with directories "Maps" and "maps", a typed "MAPS/A.WAD" settles
    // on "Maps", first in byte order, even when only "maps" holds the file.
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Wanted wanted = i + 1 == components.size() ? last : Wanted::directory;
        const std::string exact = Join(current, components[i]);
        if (Fits(exact, wanted)) {
            current = exact;
            continue;
        }
        bool found = false;
        for (const std::string& match : MatchingEntries(current, components[i])) {
            // Checking the kind as well as the name lets a directory called "level.wad" be passed
            // over for a file "Level.WAD" listed after it.
            if (Fits(Join(current, match), wanted)) {
                current = Join(current, match);
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return current;
}

std::string RealPathOf(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace

bool IsOrdinaryFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::string> FindFileIgnoringCase(const std::string& typed) {
    return FindIgnoringCase(typed, Wanted::ordinaryFile);
}

std::string ResolveOutputPath(const std::string& typed, bool extensionAppended) {
    const std::size_t slash = typed.rfind('/');
    // A slash at position 0 needs its own case, because the empty substring would mean the current
    // directory instead of the root.
    const std::string directoryPart =
        slash == std::string::npos ? "" : (slash == 0 ? "/" : typed.substr(0, slash));
    const std::string name = slash == std::string::npos ? typed : typed.substr(slash + 1);
    std::string directory = directoryPart;
    if (!directoryPart.empty()) {
        // A directory that is not found stays as typed, so the caller still gets a path.
        directory = FindIgnoringCase(directoryPart, Wanted::directory).value_or(directoryPart);
    }
    const std::string exact = Join(directory, name);
    struct stat status {};
    if (stat(exact.c_str(), &status) == 0) {
        // Only an ordinary file is replaced by its real path; a device or directory keeps its
        // spelling.
        return S_ISREG(status.st_mode) ? RealPathOf(exact) : exact;
    }
    if (extensionAppended) {
        // Relies on the name ending in the four characters of the appended extension.
        const std::string stem = name.substr(0, name.size() - kAppendedExtension.size());
        for (const std::string& match : MatchingEntries(directory, name)) {
            const std::string path = Join(directory, match);
            // The entries match ignoring case, so the stem is compared again exactly: for
            // "Final.WAD", "Final.wad" passes and "final.wad" does not.
            if (match.compare(0, stem.size(), stem) == 0 && IsOrdinaryFile(path)) {
                return RealPathOf(path);
            }
        }
    }
    return exact;
}

// Two spellings of a file that does not exist yet give false, since both stat calls must succeed.
bool SameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}
