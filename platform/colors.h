// Colour values as the windows and the shared helpers keep them. No widget
// header is needed to hold or compute one.
#pragma once

namespace tavrel {

using TColor = unsigned int; // red in the lowest byte, then green, then blue

} // namespace tavrel
