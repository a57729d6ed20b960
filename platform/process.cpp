/*
 * Finds executables on PATH and starts programs detached from this process, reporting a failed
 * start as EInOutError.
 */
#include "process.h"

#include "sysutils.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <unistd.h>

namespace tavrel {

// Empty PATH entries mean "."; PATH "/bin::/usr/bin" tries /bin/name, ./name, then /usr/bin/name.
// The <= condition lets an empty last entry after a trailing colon run. Returns empty when nothing
// executable is found.
std::string FindProgramInPath(const std::string& name) {
    if (name.empty()) return std::string();
    const char* path = std::getenv("PATH");
    if (!path) return std::string();
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string dir = folders.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

void StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    // Arguments go to QProcess as a list, with no shell splitting.
    if (program.empty() || !QProcess::startDetached(QString::fromStdString(program), args))
        throw EInOutError("Failed to execute \"" + program + "\"");
}

} // namespace tavrel
