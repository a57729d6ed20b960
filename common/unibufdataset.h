// The in-memory record set every editor and report fills from its queries.
#pragma once

#include "dataset.h"

namespace tavrel {

// A buffered record set with nothing behind it: its field definitions are the
// ones added in code, and every value, memos included, lives in its memory.
// There is therefore nothing to load a memo from, and the record set asks
// for nothing of the kind.
class Txbufdataset : public TBufDataset {
public:
    Txbufdataset() = default;

protected:
    // Called before the fields are first made: the definitions added in code
    // stay as they are; nothing is read from a database or a file.
    void InternalInitFieldDefs() override;
};

} // namespace tavrel
