// The shared helpers that work on widgets: grid colouring and the decimal
// input that reports a wrong number in a status bar.
#pragma once

#include "uniwzmisc.h"

#include <string>

namespace tavrel {

class TCustomGrid;
class TStringGrid;
class TStatusBar;

// Colours a data grid as read-only or editable; returns the canvas brush colour.
TColor wzmColorsDbGrid(TCustomGrid* grid, bool readOnly);
// Colours a string grid; returns the canvas brush colour (white).
TColor wzmColorsStrGrid(TStringGrid* grid);

// A typed decimal number in the general format ("12.50" -> "12.5"); "0.00"
// when it is not one, with the reason in the status bar's first panel.
std::string wzmToFloat(const std::string& text, TStatusBar* statusBar);

} // namespace tavrel
