// File system services: folders, files, the executable's path, temporary and
// home folders. Paths are UTF-8 texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {

bool FileExists(const std::string& path);      // a file (not a folder)
bool DirectoryExists(const std::string& path); // a folder
bool PathExists(const std::string& path);      // a file or a folder
// One single-level create-folder call; errorCode receives errno on failure.
bool CreateDir(const std::string& path, int* errorCode = nullptr);
bool RemoveDir(const std::string& path); // an empty folder
bool DeleteFile(const std::string& path);
// Creates or truncates a file; raises EInOutError when it cannot.
void CreateEmptyFile(const std::string& path);

std::string GetCurrentDir();
bool SetCurrentDir(const std::string& path);

// Part of a path up to and including its last "/" (empty when there is none).
std::string ExtractFilePath(const std::string& path);
// Part of a path after its last "/".
std::string ExtractFileName(const std::string& path);
std::string IncludeTrailingPathDelimiter(const std::string& path);
// The absolute form of a path, relative ones taken from the current folder.
std::string ExpandFileName(const std::string& path);

// Full path of the running executable.
std::string GetAppExeName();
// The user's home folder and the system's temporary folder, ending in "/".
std::string GetUserDir();
std::string GetTempDir();

// Names (not paths) of the entries of a folder that match a wildcard pattern
// ('*' any characters, '?' one character), files and folders alike.
std::vector<std::string> FindNames(const std::string& folder, const std::string& pattern);
bool MatchesMask(const std::string& name, const std::string& pattern);

// Whole file contents; raises EInOutError.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

} // namespace tavrel
