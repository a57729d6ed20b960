#include "dmdirectory.h"

#include "dialogs.h"
#include "fileutil.h"
#include "sysutils.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tavrel {

namespace {

const char* const kFatalCaption = "Fatal Error";

// Puts the process back in the folder it was in, however the scope ends.
class CurrentDirRestorer {
public:
    CurrentDirRestorer() : saved_(GetCurrentDir()) {}
    ~CurrentDirRestorer() { SetCurrentDir(saved_); }
    CurrentDirRestorer(const CurrentDirRestorer&) = delete;
    CurrentDirRestorer& operator=(const CurrentDirRestorer&) = delete;

private:
    std::string saved_;
};

// Deletes every entry of an open folder, depth first. A symbolic link is
// removed as a link, so nothing outside the folder is ever reached. Takes
// ownership of `dir`. False when anything stayed.
bool DeleteContents(DIR* dir) {
    const int fd = ::dirfd(dir);
    std::vector<std::string> names;
    while (const dirent* ent = ::readdir(dir)) {
        const std::string name = ent->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st{};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            DIR* subDir = sub >= 0 ? ::fdopendir(sub) : nullptr;
            if (!subDir) {
                if (sub >= 0) ::close(sub);
                ok = false;
                continue;
            }
            if (!DeleteContents(subDir) || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
        } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

std::string ExeDirOf(const std::string& exePath) {
    // Cut at the ".app" that starts the bundle's executable folder, not at an
    // earlier ".app" that is only part of a folder name.
    const size_t p = exePath.find(".app/Contents/MacOS/");
    const std::string path = p == std::string::npos ? exePath : exePath.substr(0, p + 4);
    return ExtractFilePath(path);
}

Tdmdir::Tdmdir(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("dmdir")); }

std::string Tdmdir::GetExeDir() { return ExeDirOf(GetAppExeName()); }

std::string Tdmdir::checkMakeDir(const std::string& folder) {
    std::string result;
    Guarded("ERROR(Tdmdir.checkMakeDir):", [&] {
        if (DirectoryExists(folder)) {
            result = folder;
            return;
        }
        int error = 0;
        if (CreateDir(folder, &error)) {
            result = IncludeTrailingPathDelimiter(folder);
            return;
        }
        MessageBox(StrFmt("Fatal Error: %d", error) + "\r\n" +
                       StrFmt("New directory  '%s' failed.", folder.c_str()) + "\r\n" +
                       "The software will not function without this directory.",
                   kFatalCaption, MB_ICONSTOP);
    });
    return result;
}

void Tdmdir::cleanDir(const std::string& folder, const std::string& prefix) {
    Guarded("ERROR(Tdmdir.cleanDir):", [&] {
        CurrentDirRestorer restore;
        if (!SetCurrentDir(folder)) return;
        // The folder's own absolute name, however it was given.
        const std::string here = IncludeTrailingPathDelimiter(GetCurrentDir());
        // Names are entries of this folder only; a folder among them is not
        // deleted (unlink refuses it) and a link goes as a link.
        for (const std::string& name : FindNames(here, prefix + "*.*")) DeleteFile(here + name);
    });
}

std::string Tdmdir::createTmpFile(const std::string& folder, const std::string& prefix,
                                  const std::string& extension) {
    std::string result;
    Guarded("ERROR(Tdmdir.createTmpFile):", [&] {
        const std::string base = IncludeTrailingPathDelimiter(ExpandFileName(folder)) + prefix;
        std::string name;
        for (long n = 1;; ++n) {
            name = base + std::to_string(n) + ".tmp";
            // Any entry takes the number: a file, a folder, even a dangling link.
            struct stat st{};
            if (::lstat(name.c_str(), &st) == 0) continue;
            // Exclusive, so a name taken since the check is skipped, never truncated.
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                throw EInOutError(
                    StrFmt("Cannot create file \"%s\": %s", name.c_str(), std::strerror(errno)));
            }
            ::close(fd);
            break;
        }
        const size_t keep = name.size() > extension.size() ? name.size() - extension.size() : 0;
        result = name.substr(0, keep) + extension;
    });
    return result;
}

bool Tdmdir::delDir(const std::string& folder) {
    bool result = false;
    Guarded("ERROR(Tdmdir.delDir):", [&] {
        // Without its trailing "/" a link to a folder is opened as the link and refused.
        std::string path = folder;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path.empty()) return;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (!DeleteContents(dir)) return;
        result = RemoveDir(path);
    });
    return result;
}

bool Tdmdir::SelDirDlg(std::string& folder) {
    bool chosen = false;
    Guarded("ERROR(Tdmdir.SelDirDlg):", [&] {
        std::string selected;
        if (!Dialogs().selectDirectory(GetCurrentDir(), selected)) return;
        folder = IncludeTrailingPathDelimiter(selected);
        chosen = true;
    });
    return chosen;
}

std::string Tdmdir::dirChoose() {
    std::string result;
    Guarded("ERROR(Tdmdir.dirChoose):", [&] {
        std::string folder;
        SelDirDlg(folder);
        if (folder.empty()) {
            MessageBox("Choose directory", kFatalCaption, MB_ICONSTOP);
            return;
        }
        if (folder == ExtractFilePath(GetAppExeName())) {
            MessageBox("Choose directory other than program directory.", kFatalCaption, MB_ICONSTOP);
            return;
        }
        result = folder;
    });
    return result;
}

bool Tdmdir::OpenFileDlg(const std::string& initialDir, std::string& fileName, int options) {
    bool chosen = false;
    Guarded("ERROR(Tdmdir.OpenFileDlg):", [&] {
        std::string selected;
        const std::string start = initialDir.empty() ? GetCurrentDir() : initialDir;
        if (!Dialogs().openFile(start, selected, options)) return;
        fileName = selected;
        chosen = true;
    });
    return chosen;
}

} // namespace tavrel
