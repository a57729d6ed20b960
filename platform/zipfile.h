// Zip archives through libzip: unpacking every entry of an archive into a
// folder, and writing an archive from files, entry by entry in a given order.
// Entries are streamed from and to their files, never held whole in memory.
#pragma once

#include <string>
#include <vector>

namespace tavrel {

enum class TZipMethod {
    Best,  // deflated, or stored when deflating does not make the entry smaller
    Stored // always stored (the "mimetype" entry of an OpenDocument package)
};

struct TZipEntry {
    std::string name;       // the entry's name in the archive, "/" between folders
    std::string sourceFile; // the file its bytes are read from
    TZipMethod method = TZipMethod::Best;
};

// Writes every entry of the archive into `folder` (created when missing, one
// level), making the entries' sub-folders. An entry whose name would reach
// outside the folder (absolute, or with a ".." part) is refused. Raises
// EInOutError naming the archive or entry.
void ZipExtractAll(const std::string& archive, const std::string& folder);

// Creates (or replaces) the archive with the entries in the order given. The
// archive appears only once complete; after a failure no archive is left under
// its name. Raises EInOutError.
void ZipWriteEntries(const std::string& archive, const std::vector<TZipEntry>& entries);

} // namespace tavrel
