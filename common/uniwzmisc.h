// Shared helpers that need no widget: the debug flag, the program's colours,
// text replacement and SQL quoting, decimal input, file copy, list search and
// the desktop opener. Grid colouring and the status-bar form of the decimal
// input are in uniwzmiscui. Every routine except wzmTryToFloat shows its own
// failure and returns normally.
#pragma once

#include "colors.h"
#include "sysutils.h"

#include <string>
#include <vector>

namespace tavrel {

// Windows show id columns and technical grids while this is set.
extern bool wzmDebug;

// Colour texts: six hexadecimal digits, red, green, blue.
extern std::string wzmReadOnlyColor;      // read-only fields, memos and grid columns
extern std::string wzmGridColor;          // editable grids; the canvas brush of coloured grids
extern std::string wzmGridAlternateColor; // alternate rows of a string grid
extern std::string wzmGridFixedColor;     // fixed (title) cells of every grid
extern std::string wzmCalSelectColor;     // the date picker's chosen day

// Colour values; wzmColorsDbGrid sets all but the font colour.
extern TColor wzmClReadOnlyColor;
extern TColor wzmClFontColor;
extern TColor wzmClGridColor;
extern TColor wzmClRoGridColor;
extern TColor wzmClGridAlternateColor;
extern TColor wzmClRoGridAlternateColor;

// The data folder and the temporary folder; the other two are unused.
struct TwzmPaths {
    std::string DataPath;
    std::string TempPath;
    std::string Path3;
    std::string Path4;
};

// "FFA07A" -> red 255, green 160, blue 122 (red in the lowest byte).
TColor wzmHexToTColor(const std::string& hex);

// "Mar 2012".
std::string wzmDateToMY(TDateTime date);

// The text with the first occurrence of `search` replaced.
std::string wzmReplace(const std::string& text, const std::string& search,
                       const std::string& replacement);
// The text with every occurrence replaced, scanning from the right; an empty
// search puts the replacement before every character and at the end.
std::string wzmReplaceAll(const std::string& text, const std::string& search,
                          const std::string& replacement);

// A text value for an SQL statement, where it stands between single quotes:
// its apostrophes doubled, so that no typed value can change the statement.
std::string wzmSqlQuote(const std::string& text);

// Opens a file or an address with the desktop's opener, without waiting.
void wzmCallBrowser(const std::string& fileOrAddress);

// A typed decimal number in the general format ("12.50" -> "12.5") in
// `result`; when it is not one, "0.00" and the reason for the user, and false.
bool wzmTryToFloat(const std::string& text, std::string& result, std::string& reason);
// The reason given for a text that is not a decimal number.
std::string wzmNotDecimalReason(const std::string& text);

// Copies a file, creating or truncating the destination.
void wzmFileCopy(const std::string& source, const std::string& destination);

// Index of the first item equal to `text`, or -1.
int wzminList(const std::vector<std::string>& list, const std::string& text);

} // namespace tavrel
