// Folder and file-dialog services of the windows: the folder that holds the
// application, creating and deleting folders, deleting export files by prefix,
// reserving temporary file names, and the folder and open-file dialogs.
// Stateless; every routine except GetExeDir shows its own failures.
#pragma once

#include <QObject>

#include <string>

namespace tavrel {

// The folder that holds the application bundle for an executable path (the
// part up to and including the last "/"); inside "X.app/Contents/MacOS/" the
// bundle X.app counts as the executable.
std::string ExeDirOf(const std::string& exePath);

class Tdmdir : public QObject {
public:
    explicit Tdmdir(QObject* owner = nullptr);

    // The folder holding the running application, ending in "/".
    std::string GetExeDir();
    // An existing folder comes back unchanged; a new one is created (one level)
    // and comes back ending in "/"; "" after the "Fatal Error" box.
    std::string checkMakeDir(const std::string& folder);
    // Deletes the files of the folder named prefix*.* (sub-folders stay).
    void cleanDir(const std::string& folder, const std::string& prefix);
    // Reserves folder/prefix<n>.tmp (created empty) for the first free n and
    // returns that name with its end replaced by the extension.
    std::string createTmpFile(const std::string& folder, const std::string& prefix,
                              const std::string& extension);
    // Deletes the folder with everything inside it; links are removed, never followed.
    bool delDir(const std::string& folder);
    // A folder chosen by the user, ending in "/"; "" when cancelled or when it
    // is the program's own folder.
    std::string dirChoose();
    bool SelDirDlg(std::string& folder);
    bool OpenFileDlg(const std::string& initialDir, std::string& fileName, int options);
};

} // namespace tavrel
