// What the journal module's source files share: the count of the module's
// own work in progress and the way an amount goes into a statement.
#pragma once

#include "sysutils.h"

#include <string>

namespace tavrel {

// The module's own work in progress, counted: a post it makes on its way
// starts no save of its own.
class TWorkScope {
public:
    explicit TWorkScope(int& depth) : depth_(depth) { ++depth_; }
    ~TWorkScope() { --depth_; }
    TWorkScope(const TWorkScope&) = delete;
    TWorkScope& operator=(const TWorkScope&) = delete;

private:
    int& depth_;
};

// An amount in a statement: two decimals and "." whatever the locale.
inline std::string SqlAmount(double value) { return FloatToFixed(value, 2); }

} // namespace tavrel
