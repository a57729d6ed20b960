// Run-time services: exceptions, text helpers, number and date conversion and
// formatting with the process-wide format settings.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace tavrel {

// ---------------------------------------------------------------- exceptions

// Root of every failure the program raises itself. The class name travels with
// the exception because the failure messages show it.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

#define TAVREL_DECLARE_EXCEPTION(Name, Base)                                                      \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* ClassName() const noexcept override { return #Name; }                          \
    }

TAVREL_DECLARE_EXCEPTION(EDatabaseError, Exception);
TAVREL_DECLARE_EXCEPTION(EInOutError, Exception);
TAVREL_DECLARE_EXCEPTION(EConvertError, Exception);
TAVREL_DECLARE_EXCEPTION(EOutOfMemory, Exception);
// A refusal the user has already been told of: it stops the operation it is
// raised in (a post, a move) and is shown by nobody else.
TAVREL_DECLARE_EXCEPTION(EAbort, Exception);

// Class name and message of any exception, ours or the standard library's.
std::string ExceptionClassName(const std::exception& e);
std::string ExceptionMessage(const std::exception& e);

// The standard failure text: label, CR LF, class name, CR LF, message.
std::string FailureText(const std::string& label, const std::exception& e);

// ---------------------------------------------------------------- text

// printf-style formatting into a std::string.
std::string StrFmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string IntToStr(int64_t value);
// Upper-cases the letters a to z only; every other byte is kept.
std::string UpperCaseAZ(const std::string& s);
std::string LowerCaseAZ(const std::string& s);
// Removes blanks and control characters at both ends.
std::string Trim(const std::string& s);
bool StartsWith(const std::string& s, const std::string& prefix);
bool EndsWith(const std::string& s, const std::string& suffix);

// UTF-8 aware helpers: sizes "in characters" never split a character.
size_t Utf8Length(const std::string& s);
std::string Utf8Left(const std::string& s, size_t characters);

// ---------------------------------------------------------------- numbers

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '-';
    std::string ShortDateFormat = "yyyy-mm-dd";
    std::string LongDateFormat = "yyyy-mm-dd";
    char TimeSeparator = ':';
};

// The process-wide settings; the main window fixes them at start.
TFormatSettings& DefaultFormatSettings();

// Integer text to integer; raises EConvertError when the text is not one.
int64_t StrToInt(const std::string& s);
bool TryStrToInt(const std::string& s, int64_t& value);

// Decimal text to double with the process-wide decimal separator; blanks around
// the number are ignored, a thousands separator or anything else fails. A
// number too near 0 for a double ("1e-400") is 0.
bool TryStrToFloat(const std::string& s, double& value);
double StrToFloat(const std::string& s); // raises EConvertError
// A text TryStrToFloat refuses only because its value is beyond a double,
// of either sign ("1e400").
bool FloatTextOverflows(const std::string& s);

// General format, at most 15 significant digits ("12.5", "1000", "1E20").
std::string FloatToStr(double value);

// Fixed format with the given number of decimals and '.', rounding half away
// from zero on the value's 15-digit decimal form. Used for SQL amounts.
std::string FloatToFixed(double value, int decimals);

// Formats by a mask of '#', '0', '.', ',' and literal characters, e.g.
// "### ### ##0.00" gives "1 234.50" for 1234.5, "###,###,##0.00" gives "1,234.50".
std::string FormatFloat(const std::string& mask, double value);

// ---------------------------------------------------------------- dates

// Days since 1899-12-30; the fraction is the time of day. The routines below
// hold the years 1 to 9999: a value before or after them is decoded and
// formatted as the first or the last moment of that range.
using TDateTime = double;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Raises EConvertError "%d-%d-%d is not a valid date specification".
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
// ISO day of the week: Monday 1 .. Sunday 7.
int DayOfTheWeek(TDateTime dt);
TDateTime DateOf(TDateTime dt); // drops the time of day
TDateTime Now();
TDateTime Today();

// Patterns: yyyy, yy, mm, m, dd, d, hh, h, nn, n, ss, s, zzz; "-" and ":" are
// replaced by the date and time separators; other characters are copied.
std::string FormatDateTime(const std::string& pattern, TDateTime dt);
std::string DateToStr(TDateTime dt); // ShortDateFormat
// Reads a date in the short date format; raises EConvertError.
TDateTime StrToDate(const std::string& s);
bool TryStrToDate(const std::string& s, TDateTime& result);

} // namespace tavrel
