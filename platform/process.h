// Finding a program on PATH and starting it detached, without a shell.
#pragma once

#include <string>
#include <vector>

namespace tavrel {

// Full path of the first executable file called `name` in the folders of PATH,
// or an empty text.
std::string FindProgramInPath(const std::string& name);

// Starts the program with its arguments as a detached child; nothing waits
// for it. Raises EInOutError when it cannot be started.
void StartDetached(const std::string& program, const std::vector<std::string>& arguments);

} // namespace tavrel
