#include "bookshold.h"

#include "sysutils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavrel {

namespace {

// SQLite locks the bytes from its pending byte (0x40000000) to 0x40000000 +
// 511 of the database file, in rollback-journal and WAL mode alike. An
// open-file-description lock conflicts with a POSIX lock on the same bytes
// even within one process, so the hold's byte lies far below them.
constexpr off_t kHoldByte = 0x20000000;

int OpenRetrying(const char* path, int flags) {
    int fd = ::open(path, flags);
    while (fd < 0 && errno == EINTR) fd = ::open(path, flags);
    return fd;
}

} // namespace

std::string BooksOpenElsewhereText(const std::string& fileName) {
    return StrFmt("The books in %s are open in another copy of the program: nothing was opened.", fileName.c_str());
}

TBooksHold::TBooksHold(const std::string& fileName) {
    // Close-on-exec: a program started from this one (the desktop opener)
    // must not inherit the descriptor, or the hold would outlive this copy.
    bool readOnly = false;
    int fd = OpenRetrying(fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        readOnly = true;
        fd = OpenRetrying(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) throw EInOutError(StrFmt("Cannot open \"%s\": %s", fileName.c_str(), std::strerror(errno)));

    struct flock lock {};
    lock.l_type = readOnly ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kHoldByte;
    lock.l_len = 1;
    int rc = ::fcntl(fd, F_OFD_SETLK, &lock);
    while (rc < 0 && errno == EINTR) rc = ::fcntl(fd, F_OFD_SETLK, &lock);
    if (rc < 0 && (errno == EAGAIN || errno == EACCES)) {
        // Held elsewhere. Callers take the hold before any connection of
        // theirs to the file, so this close drops no SQLite lock.
        ::close(fd);
        return;
    }
    // Any other failure is a file system that cannot lock (ENOLCK, or EINVAL
    // where open-file-description locks are unknown). The books then open
    // without a hold: refusing would shut the user out of books that SQLite,
    // whose POSIX locks such a file system may still grant, can work on, and
    // no copy could see another there anyway. The descriptor is kept all the
    // same, so that its close still comes after the connection's.
    fd_ = fd;
}

bool TBooksHold::Alone() const {
    if (fd_ < 0) return false;
    // A read-only descriptor can only share: ask whether a write lock would
    // meet another copy's lock, without taking it.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kHoldByte;
    probe.l_len = 1;
    // A file system that cannot lock cannot tell either.
    if (::fcntl(fd_, F_OFD_GETLK, &probe) < 0) return true;
    return probe.l_type == F_UNLCK;
}

TBooksHold::~TBooksHold() { Release(); }

TBooksHold::TBooksHold(TBooksHold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TBooksHold& TBooksHold::operator=(TBooksHold&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TBooksHold::Release() {
    // The lock ends with the last descriptor of its open file description.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace tavrel
