// Books are open in one copy of the program at a time: the hold a copy keeps
// on the books file while it has the books open.
#pragma once

#include <string>

namespace tavrel {

// What a copy of the program is told of books another copy holds.
std::string BooksOpenElsewhereText(const std::string& fileName);

// An operating-system lock on bytes of the books file that SQLite never locks:
// it ends with the process (a killed copy leaves none behind), writes nothing
// into the file and leaves SQLite's own locks alone. A file this process can
// write is held against every other copy; one it can only read is held against
// writers only, since copies that only read cannot harm each other.
//
// Closing any descriptor of a file drops every POSIX lock the process holds on
// it, SQLite's included: a hold on books that have a connection is released
// only after that connection is closed, never before.
class TBooksHold {
public:
    // Holds nothing.
    TBooksHold() = default;
    // Holds the file, or holds nothing (Held() is false) when another copy of
    // the program holds it. On a file system that cannot lock, Held() is true
    // without a lock. Raises EInOutError when the file cannot be opened; a
    // missing file is not made.
    explicit TBooksHold(const std::string& fileName);
    ~TBooksHold();
    TBooksHold(TBooksHold&& other) noexcept;
    TBooksHold& operator=(TBooksHold&& other) noexcept;
    TBooksHold(const TBooksHold&) = delete;
    TBooksHold& operator=(const TBooksHold&) = delete;

    bool Held() const { return fd_ >= 0; }
    // Held, and no other copy has the books open, not even one that only
    // reads them: what replacing the file asks.
    bool Alone() const;
    // Lets the file go; holding nothing is fine.
    void Release();

private:
    int fd_ = -1;
};

} // namespace tavrel
