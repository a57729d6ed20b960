// Program settings kept outside the database (QSettings): the debug password
// and the host of the on-line help site.
#pragma once

#include <string>

namespace tavrel {

std::string DebugPassword();
std::string HelpHost();
// The address of the on-line help page.
std::string HelpAddress();

} // namespace tavrel
