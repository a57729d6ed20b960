/*
 * Unpacks a zip archive into a folder and writes one from files, through libzip. Unpacking opens
 * the archive read-only, checks each entry name, makes the entry's parent folders and streams its
 * bytes to a new file in 64 KiB pieces. Writing takes two passes: the first adds the entries,
 * deflating all but the stored ones, and closes the archive; the second reopens it and switches
 * each deflated entry that came out no smaller to stored. TArchive discards an archive unless
 * Close succeeded, and a failure while writing removes the archive file.
 */
#include "zipfile.h"

#include "fileutil.h"
#include "sysutils.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace {

// Deflate level of written entries: zlib's usual balance of size and speed.
constexpr zip_uint32_t kDeflateLevel = 6;

// The zip_error_t exists only to turn the code that zip_open reported into text, and it is
// released before returning.
std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Never returns null: a failed open raises EInOutError with the path and libzip's reason.
zip_t* OpenArchive(const std::string& archive, int flags) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), flags, &code);
    if (!za)
        throw EInOutError(StrFmt("Cannot open zip archive \"%s\": %s", archive.c_str(),
                                 ZipErrorText(code).c_str()));
    return za;
}

// Discards an archive opened for writing unless it was closed.
class TArchive {
public:
    explicit TArchive(zip_t* za) : za_(za) {}
    // Any exit before a successful Close, an exception included, drops every change made since the
    // archive was opened.
    ~TArchive() {
        if (za_) zip_discard(za_);
    }
    TArchive(const TArchive&) = delete;
    TArchive& operator=(const TArchive&) = delete;
    zip_t* get() const { return za_; }
    // The handle is let go only after zip_close succeeds, so after a failed close the destructor
    // still discards the archive.
    void Close(const std::string& archive) {
        if (zip_close(za_) != 0)
            throw EInOutError(
                StrFmt("Cannot write zip archive \"%s\": %s", archive.c_str(), zip_strerror(za_)));
        za_ = nullptr;
    }

private:
    zip_t* za_;
};

// An entry name that stays inside the folder it is unpacked into.
bool SafeEntryName(const std::string& name) {
    // The name is split at each '/' and refused when any part is exactly "..": "a/../b" fails on
    // its second part, while "a/..b" and "a/b/" pass. Refusing the empty name also lets the caller
    // read name.back().
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    // start can reach one past the last '/', so the part after it is checked too, even when a
    // trailing slash leaves it empty.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// lstat does not follow links, so a link standing where the folder should be counts as a file and
// is refused rather than entered. A folder made between the check and CreateDir reports EEXIST and
// is accepted.
void MakeFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return;
        throw EInOutError(
            StrFmt("Cannot create folder \"%s\": a file of that name exists", path.c_str()));
    }
    int error = 0;
    if (!CreateDir(path, &error) && error != EEXIST)
        throw EInOutError(
            StrFmt("Cannot create folder \"%s\": %s", path.c_str(), std::strerror(error)));
}

// Makes the folders of `relative` below `base` (base ends with "/").
void MakeParents(const std::string& base, const std::string& relative) {
    // For "a/b/c.txt" this makes base+"a" and then base+"a/b". The last part is the entry itself
    // and is left to the caller.
    size_t slash = relative.find('/');
    while (slash != std::string::npos) {
        MakeFolder(base + relative.substr(0, slash));
        slash = relative.find('/', slash + 1);
    }
}

// write may take fewer bytes than asked, so the loop continues from where it stopped. An
// interrupted call is retried, and any other error is raised with the file's name.
void WriteAll(int fd, const char* data, size_t size, const std::string& name) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(
                StrFmt("Cannot write file \"%s\": %s", name.c_str(), std::strerror(errno)));
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void ExtractEntry(zip_t* za, zip_uint64_t index, const std::string& entry,
                  const std::string& path) {
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf)
        throw EInOutError(StrFmt("Cannot read entry \"%s\": %s", entry.c_str(), zip_strerror(za)));
    // O_NOFOLLOW: a link already standing at the entry's place is never written through.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // errno is saved first because zip_fclose may change it.
        const int error = errno;
        zip_fclose(zf);
        throw EInOutError(
            StrFmt("Cannot create file \"%s\": %s", path.c_str(), std::strerror(error)));
    }
    // Past this point both the entry and the file are open, so the catch closes both before
    // passing the failure on.
    try {
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
            if (n < 0)
                throw EInOutError(
                    StrFmt("Cannot read entry \"%s\": %s", entry.c_str(), zip_file_strerror(zf)));
            if (n == 0) break;
            WriteAll(fd, buffer, static_cast<size_t>(n), path);
        }
    } catch (...) {
        ::close(fd);
        zip_fclose(zf);
        throw;
    }
    zip_fclose(zf);
    if (::close(fd) != 0)
        throw EInOutError(
            StrFmt("Cannot write file \"%s\": %s", path.c_str(), std::strerror(errno)));
}

} // namespace

void ZipExtractAll(const std::string& archive, const std::string& folder) {
    zip_t* za = OpenArchive(archive, ZIP_RDONLY | ZIP_CHECKCONS);
    // Read-only: discarding closes it without writing anything.
    TArchive guard(za);
    MakeFolder(folder);
    const std::string base = IncludeTrailingPathDelimiter(folder);
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za, index, 0);
        if (!raw)
            throw EInOutError(
                StrFmt("Cannot read zip archive \"%s\": %s", archive.c_str(), zip_strerror(za)));
        const std::string name = raw;
        if (!SafeEntryName(name))
            throw EInOutError(
                StrFmt("Zip archive \"%s\" holds the entry \"%s\", which points outside "
                       "the folder it is unpacked into",
                       archive.c_str(), name.c_str()));
        MakeParents(base, name);
        // A name ending in '/' is a folder entry. The folder is made without the slash, and no
        // bytes are read.
        if (name.back() == '/') {
            MakeFolder(base + name.substr(0, name.size() - 1));
            continue;
        }
        ExtractEntry(za, index, name, base + name);
    }
}

void ZipWriteEntries(const std::string& archive, const std::vector<TZipEntry>& entries) {
    try {
        // Indices of the entries added for deflating. The second pass looks them up in the
        // reopened archive.
        std::vector<zip_uint64_t> deflated;
        {
            TArchive za(OpenArchive(archive, ZIP_CREATE | ZIP_TRUNCATE));
            for (const TZipEntry& entry : entries) {
                // Checked here so that the message names the file, not the archive.
                if (!FileExists(entry.sourceFile))
                    throw EInOutError(StrFmt("Cannot open file \"%s\": %s",
                                             entry.sourceFile.c_str(), std::strerror(ENOENT)));
                zip_source_t* source = zip_source_file(za.get(), entry.sourceFile.c_str(), 0, -1);
                if (!source)
                    throw EInOutError(StrFmt("Cannot open file \"%s\": %s",
                                             entry.sourceFile.c_str(), zip_strerror(za.get())));
                const zip_int64_t index =
                    zip_file_add(za.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
                if (index < 0) {
                    // A source that zip_file_add refused still belongs to the caller and must be
                    // freed here. Once added, it belongs to the archive.
                    zip_source_free(source);
                    throw EInOutError(StrFmt("Cannot add \"%s\" to zip archive \"%s\": %s",
                                             entry.name.c_str(), archive.c_str(),
                                             zip_strerror(za.get())));
                }
                const auto i = static_cast<zip_uint64_t>(index);
                const bool store = entry.method == TZipMethod::Stored;
                if (zip_set_file_compression(za.get(), i, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                             store ? 0 : kDeflateLevel) != 0)
                    throw EInOutError(StrFmt("Cannot compress \"%s\": %s", entry.name.c_str(),
                                             zip_strerror(za.get())));
                if (!store) deflated.push_back(i);
            }
            za.Close(archive);
        }
        // Whether deflating paid is known only once it is done: the entries it
        // did not make smaller are written again, stored. Usually none.
        TArchive za(OpenArchive(archive, 0));
        bool changed = false;
        for (zip_uint64_t i : deflated) {
            zip_stat_t st;
            if (zip_stat_index(za.get(), i, 0, &st) != 0)
                throw EInOutError(StrFmt("Cannot read zip archive \"%s\": %s", archive.c_str(),
                                         zip_strerror(za.get())));
            // An entry stays deflated only when it shrank. For example, 1000 bytes that deflate to
            // 1000 or more are written again as stored.
            if (st.comp_method == ZIP_CM_STORE || st.comp_size < st.size) continue;
            if (zip_set_file_compression(za.get(), i, ZIP_CM_STORE, 0) != 0)
                throw EInOutError(
                    StrFmt("Cannot store \"%s\": %s", st.name, zip_strerror(za.get())));
            changed = true;
        }
        // When nothing changed, the guard discards the reopened archive, and the file from the
        // first pass stays as it was written.
        if (changed) za.Close(archive);
    } catch (...) {
        ::unlink(archive.c_str());
        throw;
    }
}

} // namespace tavrel
