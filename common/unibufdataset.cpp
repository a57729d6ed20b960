/*
 * Overrides the buffered record set's field-definition step so that it does nothing.
 */
#include "unibufdataset.h"

namespace tavrel {

void Txbufdataset::InternalInitFieldDefs() {}

} // namespace tavrel
