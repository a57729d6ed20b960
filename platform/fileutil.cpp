/*
 * File and path helpers over POSIX calls, with '/' as the only path delimiter. The existence tests
 * go through stat, which follows symbolic links, and treat an empty path as absent. Directory and
 * delete helpers report failure as false, and CreateDir can also hand back errno. Creating,
 * reading and writing whole files raise EInOutError instead.
 */
#include "fileutil.h"

#include "sysutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

bool FileExists(const std::string& path) {
    struct stat st{};
    // Anything that is not a directory counts as a file, devices and pipes included.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// errorCode is optional and is written only on failure; the 0777 mode is narrowed by the process
// umask.
bool CreateDir(const std::string& path, int* errorCode) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errorCode) *errorCode = errno;
    return false;
}

bool RemoveDir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

void CreateEmptyFile(const std::string& path) {
    // O_TRUNC empties an existing file; the descriptor is closed at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw EInOutError(StrFmt("Cannot create file \"%s\": %s", path.c_str(), std::strerror(errno)));
    ::close(fd);
}

std::string GetCurrentDir() {
    std::string buf(4096, '\0');
    // A directory path longer than the buffer makes getcwd fail, giving an empty string; on
    // success the resize trims the unused padding.
    if (!::getcwd(buf.data(), buf.size())) return std::string();
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

bool SetCurrentDir(const std::string& path) { return !path.empty() && ::chdir(path.c_str()) == 0; }

// The trailing slash is kept: "/a/b.txt" gives "/a/", and a name without a slash gives "".
std::string ExtractFilePath(const std::string& path) {
    const size_t p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& path) {
    const size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// An empty path becomes "/".
std::string IncludeTrailingPathDelimiter(const std::string& path) {
    return EndsWith(path, "/") ? path : path + "/";
}

// No "." or ".." is resolved; if the current directory cannot be read, the path is placed under
// "/".
std::string ExpandFileName(const std::string& path) {
    if (StartsWith(path, "/")) return path;
    return IncludeTrailingPathDelimiter(GetCurrentDir()) + path;
}

std::string GetAppExeName() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath().toStdString();
    std::string buf(4096, '\0');
    // readlink does not terminate the buffer, so only its first n bytes are taken; failure gives
    // an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? buf.substr(0, static_cast<size_t>(n)) : std::string();
}

std::string GetUserDir() {
    const char* home = std::getenv("HOME");
    std::string dir = home && *home ? home : std::string();
    if (dir.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid())) dir = pw->pw_dir;
    }
    // HOME first, then the password entry, then "/", always with a trailing slash.
    return IncludeTrailingPathDelimiter(dir.empty() ? "/" : dir);
}

std::string GetTempDir() {
    // The first non-empty of TEMP, TMP and TMPDIR wins, otherwise "/tmp/".
    for (const char* var : {"TEMP", "TMP", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v && *v) return IncludeTrailingPathDelimiter(v);
    }
    return "/tmp/";
}

bool MatchesMask(const std::string& name, const std::string& pattern) {
    // Iterative wildcard match with back-tracking on the last '*'.
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Only stars may be left over in the pattern, so "a*" matches "a".
    return p == pattern.size();
}

// An unreadable folder gives an empty list; names of every entry type come back in readdir's
// order, without "." and "..".
std::vector<std::string> FindNames(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* ent = ::readdir(dir)) {
        const std::string name = ent->d_name;
        if (name == "." || name == "..") continue;
        if (MatchesMask(name, pattern)) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string ReadFileBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw EInOutError(StrFmt("Cannot open file \"%s\": %s", path.c_str(), std::strerror(errno)));
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 both at end of file and on error, so ferror tells them apart.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) throw EInOutError(StrFmt("Cannot read file \"%s\"", path.c_str()));
    return out;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw EInOutError(StrFmt("Cannot create file \"%s\": %s", path.c_str(), std::strerror(errno)));
    const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // A short write or a failed close, where buffered data is flushed, raises.
    const bool failed = std::fclose(f) != 0 || n != bytes.size();
    if (failed) throw EInOutError(StrFmt("Cannot write file \"%s\"", path.c_str()));
}

} // namespace tavrel
