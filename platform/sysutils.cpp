/*
 * Supplies text, number and date helpers that do not depend on the C locale: exception names and
 * messages, printf-style and ASCII-only text helpers, integer and float parsing and formatting,
 * and TDateTime handling. A TDateTime is a day count from 1899-12-30 with the time of day as its
 * fraction. Separators and the short date format come from one shared TFormatSettings, so changing
 * it affects every later call. Float formatting rounds through ToDecimal's decimal digits. Dates
 * go through SplitDateTime, which clamps any value into years 1 to 9999 before the calendar
 * arithmetic.
 */
#include "sysutils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

namespace tavrel {

// ---------------------------------------------------------------- exceptions

std::string ExceptionClassName(const std::exception& e) {
    // The program's own Exception types give their own class name; bad_alloc becomes EOutOfMemory,
    // and every other standard exception the generic Exception.
    if (auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
    return "Exception";
}

std::string ExceptionMessage(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
    return e.what();
}

std::string FailureText(const std::string& label, const std::exception& e) {
    // Label, class name and message are joined with CR LF, the line end the message dialogs turn
    // into line breaks.
    return label + "\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionMessage(e);
}

// ---------------------------------------------------------------- text

std::string StrFmt(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The arguments are read twice, once to measure and once to write, so the measuring pass uses
    // a copy; a va_list cannot be read again after vsnprintf has consumed it.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    // A length of 0, or a negative result from a formatting error, gives an empty string.
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        // The size passed is one more than the text, so vsnprintf writes its terminating zero into
        // the string's own terminator slot.
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    }
    va_end(args);
    return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string UpperCaseAZ(const std::string& s) {
    std::string r = s;
    // Only ASCII a to z change, whatever the locale, so the bytes of UTF-8 characters pass through
    // untouched.
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string LowerCaseAZ(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string Trim(const std::string& s) {
    // Every byte up to and including the space, control characters among them, is trimmed from
    // both ends; the unsigned cast keeps UTF-8 bytes, which are above 127, from counting as
    // blanks.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// UTF-8 continuation bytes have the bit form 10xxxxxx; every other byte starts a character.
static bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    // Counts only the bytes that start a character, so a two-byte character counts once.
    for (char c : s)
        if (!IsContinuationByte(c)) ++n;
    return n;
}

std::string Utf8Left(const std::string& s, size_t characters) {
    size_t seen = 0;
    // Cuts just before the first byte of character number `characters`, counting from 0, so no
    // character is split: "aéb" with 2 gives "aé", three bytes. 0 gives an empty text, and a text
    // with fewer characters comes back whole.
    for (size_t i = 0; i < s.size(); ++i) {
        if (!IsContinuationByte(s[i])) {
            if (seen == characters) return s.substr(0, i);
            ++seen;
        }
    }
    return s;
}

// ---------------------------------------------------------------- numbers

TFormatSettings& DefaultFormatSettings() {
    // One process-wide instance, created on first use; every caller gets the same object, so a
    // change to it holds for all later parsing and formatting.
    static TFormatSettings settings;
    return settings;
}

bool TryStrToInt(const std::string& s, int64_t& value) {
    // Blanks around the number are ignored. One optional sign may precede the digits; a sign with
    // no digit, or any other character, fails.
    const std::string t = Trim(s);
    if (t.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return false;
    uint64_t acc = 0;
    // A negative number may reach one beyond INT64_MAX, so -9223372036854775808 is accepted while
    // 9223372036854775808 fails.
    const uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        const unsigned d = static_cast<unsigned>(t[i] - '0');
        // acc > (limit - d) / 10 holds exactly when acc * 10 + d would pass limit, so the
        // overflowing value is never formed.
        if (acc > (limit - d) / 10) return false;
        acc = acc * 10 + d;
    }
    // For the most negative value, 0 - acc wraps in unsigned arithmetic to that value's bit
    // pattern.
    value = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
    return true;
}

int64_t StrToInt(const std::string& s) {
    int64_t v = 0;
    // The message quotes the text as given, before trimming.
    if (!TryStrToInt(s, v)) throw EConvertError("\"" + s + "\" is an invalid integer");
    return v;
}

namespace {

enum class TFloatText { Number, NotANumber, Overflow };

TFloatText ReadFloatText(const std::string& s, double& value) {
    const std::string t = Trim(s);
    if (t.empty()) return TFloatText::NotANumber;
    // The separator from the shared settings is copied into c as '.', so c holds the text in the
    // form from_chars reads.
    const char dec = DefaultFormatSettings().DecimalSeparator;
    // Accept only [sign] digits [dec digits] [e [sign] digits]; no hex, inf or nan.
    std::string c;
    c.reserve(t.size());
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-') c += t[i++];
    size_t mantissaDigits = 0;
    // The power of ten of the first digit that is not 0, without the
    // exponent: a value beyond a double is an overflow when it is above 0.
    int64_t leadPower = 0;
    bool significant = false;
    // Worked: "123" gives leadPower 2 (1.23e2), and "0.005" gives -3, because each zero met after
    // the separator before the first other digit lowers it by one, and the 5 lowers it once more.
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        if (significant || t[i] != '0') {
            if (significant) ++leadPower;
            significant = true;
        }
        c += t[i++];
        ++mantissaDigits;
    }
    if (i < t.size() && t[i] == dec) {
        c += '.';
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            if (!significant) {
                --leadPower;
                significant = t[i] != '0';
            }
            c += t[i++];
            ++mantissaDigits;
        }
    }
    // A text that is only a sign, or a separator with no digit on either side, is rejected here.
    if (mantissaDigits == 0) return TFloatText::NotANumber;
    int64_t exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        c += 'e';
        ++i;
        const bool negative = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
        size_t expDigits = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            // The exponent is capped while it is read, so exponent * 10 never overflows.
            exponent = std::min<int64_t>(exponent * 10 + (t[i] - '0'), 1000000000); // far beyond any double
            c += t[i++];
            ++expDigits;
        }
        if (expDigits == 0) return TFloatText::NotANumber;
        if (negative) exponent = -exponent;
    }
    if (i != t.size()) return TFloatText::NotANumber;
    // from_chars ignores the C locale, which the GUI toolkit sets from the user's.
    double v = 0;
    const char* first = c.c_str();
    // from_chars does not take a leading '+', so it is skipped; a '-' stays for from_chars to
    // read.
    if (*first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, c.c_str() + c.size(), v);
    // Only a text read to its end counts as out of range. The sign of exponent + leadPower then
    // tells too large from too small: "1e400" gives 400 and overflows, while "-1e-400" gives -400
    // and reads as -0.0.
    if (ec == std::errc::result_out_of_range && end == c.c_str() + c.size()) {
        if (exponent + leadPower > 0) return TFloatText::Overflow;
        // Too near 0 for a double: the number is 0, with its sign.
        value = *first == '-' ? -0.0 : 0.0;
        return TFloatText::Number;
    }
    if (ec != std::errc() || end != c.c_str() + c.size()) return TFloatText::NotANumber;
    // An infinite result is not taken as a number, so TryStrToFloat never yields infinity.
    if (std::isinf(v)) return TFloatText::NotANumber;
    value = v;
    return TFloatText::Number;
}

} // namespace

bool TryStrToFloat(const std::string& s, double& value) {
    // Overflowing text fails here just like malformed text; FloatTextOverflows tells the two
    // apart.
    return ReadFloatText(s, value) == TFloatText::Number;
}

bool FloatTextOverflows(const std::string& s) {
    double ignored = 0;
    return ReadFloatText(s, ignored) == TFloatText::Overflow;
}

double StrToFloat(const std::string& s) {
    double v = 0;
    if (!TryStrToFloat(s, v)) throw EConvertError("\"" + s + "\" is an invalid float");
    return v;
}

namespace {

// The value's decimal digits rounded to `decimals` places after the point,
// from its 15-significant-digit form. Returns the integer digits (no leading
// zeros, possibly empty) and exactly `decimals` fraction digits.
struct Decimal {
    // The digit strings hold no sign; negative comes from the sign bit, so -0.0 counts as negative
    // too.
    bool negative = false;
    std::string intDigits;
    std::string fracDigits;
    // True when every digit is 0, including when both strings are empty; callers use it to drop
    // the sign of a value that rounds to zero.
    bool isZero() const {
        return intDigits.find_first_not_of('0') == std::string::npos &&
               fracDigits.find_first_not_of('0') == std::string::npos;
    }
};

Decimal ToDecimal(double value, int decimals) {
    Decimal d;
    d.negative = std::signbit(value);
    char buf[64];
    // Fourteen digits after the point, fifteen significant in all, so the rounding below starts
    // from the 15-digit form rather than the full binary value.
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
    *res.ptr = '\0';
    // buf: "d.dddddddddddddde+XX"
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    const int exp10 = *p == 'e' ? std::atoi(p + 1) : 0;
    // Number of digits in front of the decimal point.
    const int intCount = exp10 + 1;
    // Worked: 2.675 with 2 decimals reads as digits 267500000000000 with exponent 0, so keep is 3,
    // kept is "267", and the next digit 5 rounds it up to "268": integer "2", fraction "68".
    const int keep = intCount + decimals; // significant digits that survive
    std::string kept;
    if (keep > 0) {
        if (keep < static_cast<int>(digits.size())) {
            kept = digits.substr(0, static_cast<size_t>(keep));
            if (digits[static_cast<size_t>(keep)] >= '5') {
                // A carry runs through nines: 9.995 with 2 decimals keeps "999", which becomes
                // "000" and then "1000", that is 10.00.
                int i = keep - 1;
                while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
                if (i >= 0)
                    ++kept[static_cast<size_t>(i)];
                else
                    kept.insert(kept.begin(), '1');
            }
        } else {
            kept = digits + std::string(static_cast<size_t>(keep) - digits.size(), '0');
        }
    } else if (keep == 0 && !digits.empty() && digits[0] >= '5') {
        // keep 0 puts the first digit just after the last kept place: 0.006 with 2 decimals gives
        // "1", read as 0.01, while 0.004 gives nothing, that is 0.00. A negative keep always
        // leaves nothing.
        kept = "1"; // rounds up into the last kept place
    }
    // kept represents an integer scaled by 10^decimals.
    if (kept.size() < static_cast<size_t>(decimals))
        kept.insert(0, static_cast<size_t>(decimals) - kept.size(), '0');
    // Zeros were added in front so kept has at least `decimals` digits; the fraction is therefore
    // always exactly that long, and the integer part's leading zeros are then dropped.
    d.fracDigits = kept.substr(kept.size() - static_cast<size_t>(decimals));
    d.intDigits = kept.substr(0, kept.size() - static_cast<size_t>(decimals));
    const size_t nz = d.intDigits.find_first_not_of('0');
    d.intDigits = nz == std::string::npos ? std::string() : d.intDigits.substr(nz);
    return d;
}

std::string NonFinite(double value) {
    if (std::isnan(value)) return "Nan";
    return value < 0 ? "-Inf" : "Inf";
}

} // namespace

std::string FloatToStr(double value) {
    if (!std::isfinite(value)) return NonFinite(value);
    char buf[64];
    // Fifteen significant digits, in fixed or scientific form, whichever is shorter.
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::general, 15);
    *res.ptr = '\0';
    std::string s = buf;
    // Negative zero prints as 0.
    if (s == "-0") s = "0";
    const size_t e = s.find('e');
    if (e == std::string::npos) return s;
    // 1e+20 -> 1E20, 1.5e-05 -> 1.5E-5
    std::string mant = s.substr(0, e);
    int exp = std::atoi(s.c_str() + e + 1);
    return mant + "E" + std::to_string(exp);
}

std::string FloatToFixed(double value, int decimals) {
    if (!std::isfinite(value)) return NonFinite(value);
    const Decimal d = ToDecimal(value, decimals);
    std::string out;
    // A value that rounds to zero is written without a minus sign, so -0.001 with 2 decimals gives
    // 0.00.
    if (d.negative && !d.isZero()) out += '-';
    out += d.intDigits.empty() ? "0" : d.intDigits;
    // With 0 decimals, no separator is written.
    if (decimals > 0) out += DefaultFormatSettings().DecimalSeparator + d.fracDigits;
    return out;
}

std::string FormatFloat(const std::string& mask, double value) {
    if (!std::isfinite(value)) return NonFinite(value);
    // The mask is split at its first '.': placeholders before it shape the integer part, those
    // after it the fraction.
    const size_t point = mask.find('.');
    const std::string intMask = mask.substr(0, point);
    const std::string fracMask = point == std::string::npos ? std::string() : mask.substr(point + 1);

    int fracPlaces = 0, fracRequired = 0;
    // In the fraction, '0' and '#' each add a place, and fracRequired is the position of the last
    // '0': "0#" always keeps one digit, and keeps a second only when it is not 0.
    for (char c : fracMask) {
        if (c == '0' || c == '#') {
            ++fracPlaces;
            if (c == '0') fracRequired = fracPlaces;
        }
    }
    bool thousands = false;
    int intRequired = 0;
    // A ',' anywhere in the integer mask turns on grouping; each '0' there is a digit that is
    // always shown.
    for (char c : intMask) {
        if (c == ',') thousands = true;
        if (c == '0') ++intRequired;
    }

    const Decimal d = ToDecimal(value, fracPlaces);
    std::string digits = d.intDigits;
    // Worked: mask "00-00" with 123 pads the digits to "0123" here, and the placeholder loop below
    // fills from the right to give "01-23".
    if (static_cast<int>(digits.size()) < intRequired)
        digits.insert(0, static_cast<size_t>(intRequired) - digits.size(), '0');

    const bool negative = d.negative && !d.isZero();
    std::string intOut;
    if (thousands) {
        // "," asks for the thousands separator between every group of three.
        const char sep = DefaultFormatSettings().ThousandSeparator;
        const int n = static_cast<int>(digits.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes before each digit that has a multiple of three digits after it, so
            // "1234567" becomes "1,234,567". Other characters of the integer mask are not written
            // in this mode.
            if (i > 0 && (n - i) % 3 == 0) intOut += sep;
            intOut += digits[static_cast<size_t>(i)];
        }
        if (negative) intOut.insert(intOut.begin(), '-');
    } else {
        // The integer part with its sign fills the placeholders from the right;
        // literal characters between them are always written, and what does
        // not fit goes in front.
        const std::string part = (negative ? "-" : "") + digits;
        int remaining = static_cast<int>(part.size());
        for (int i = static_cast<int>(intMask.size()) - 1; i >= 0; --i) {
            const char c = intMask[static_cast<size_t>(i)];
            if (c == '#' || c == '0') {
                if (remaining > 0) intOut.insert(intOut.begin(), part[static_cast<size_t>(--remaining)]);
            } else {
                intOut.insert(intOut.begin(), c);
            }
        }
        // Digits left over once the placeholders run out go in front: mask "#" with 1234 gives
        // "1234".
        if (remaining > 0) intOut.insert(0, part.substr(0, static_cast<size_t>(remaining)));
    }

    // Trailing zeros beyond the required places are dropped: mask "0.##" gives "3.1" for 3.10 and
    // "3" for 3.00.
    std::string frac = d.fracDigits;
    while (static_cast<int>(frac.size()) > fracRequired && frac.back() == '0') frac.pop_back();

    std::string out = intOut;
    if (!frac.empty()) out += DefaultFormatSettings().DecimalSeparator + frac;
    return out;
}

// ---------------------------------------------------------------- dates

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end of the counted year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // Inverse of DaysFromCivil: splits the day count into 400-year eras, then into year, month and
    // day, again with years starting in March.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Day count of the TDateTime epoch; subtracting it turns days since 1970 into TDateTime days, so
// 1899-12-30 is 0 and the day after is 1.0.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

// The range the date routines hold: 0001-01-01 00:00 up to, not including,
// 10000-01-01 00:00. A value outside it (a number read where a date was
// expected, infinite or not a number) is taken as the nearest end, so that no
// day count beyond what the calendar arithmetic holds is ever formed.
constexpr double kBeforeFirstDay = -693594.0; // 0000-12-31
constexpr double kAfterLastDay = 2958466.0;   // 10000-01-01
// The last millisecond before kAfterLastDay: one day back, plus 86399999 of that day's 86400000
// milliseconds.
constexpr double kLastMoment = kAfterLastDay - 1.0 + 86399999.0 / 86400000.0;

// Whole day number and time fraction of a TDateTime (negative values keep
// their date in the integer part and the time in the absolute fraction).
void SplitDateTime(TDateTime dt, int64_t& day, double& frac) {
    // The comparisons are negated so that NaN, which fails every comparison, takes this branch and
    // becomes the first day.
    if (!(dt > kBeforeFirstDay)) dt = kBeforeFirstDay + 1.0;
    if (!(dt < kAfterLastDay)) dt = kLastMoment;
    const double t = std::trunc(dt);
    day = static_cast<int64_t>(t);
    // Worked: -1.25 gives day -1 and fraction 0.25, a quarter day into the day before the epoch.
    frac = std::fabs(dt - t);
}

} // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInAMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInAMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (!IsValidDate(year, month, day)) return false;
    // Only valid dates get here, so the unsigned casts see months 1..12 and days 1..31.
    result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                               static_cast<unsigned>(day)) -
                                 kEpochOffset);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(StrFmt("%d-%d-%d is not a valid date specification", year, month, day));
    return r;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    // Milliseconds into the day divided by those in a whole day: 12:00:00.000 gives 0.5.
    result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime r = 0;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        throw EConvertError(
            StrFmt("%d:%d:%d.%d is not a valid time of day", hour, minute, second, msec));
    return r;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    // Before the epoch the time is subtracted, matching SplitDateTime, which reads the time from
    // the absolute fraction: date -1 with time 0.25 gives -1.25.
    return date >= 0 ? date + time : date - time;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    int64_t days;
    double frac;
    SplitDateTime(dt, days, frac);
    // The fraction is ignored; the date comes from the whole day count only.
    CivilFromDays(days + kEpochOffset, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
    int64_t days;
    double frac;
    SplitDateTime(dt, days, frac);
    // Rounding to the nearest millisecond can reach a full day for a fraction just below 1; that
    // is held at 23:59:59.999 rather than running into hour 24.
    int64_t ms = std::llround(frac * 86400000.0);
    if (ms >= 86400000) ms = 86399999;
    msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    second = static_cast<int>(ms % 60);
    ms /= 60;
    minute = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

int DayOfTheWeek(TDateTime dt) {
    int64_t days;
    double frac;
    SplitDateTime(dt, days, frac);
    // 1899-12-30 was a Saturday (ISO 6).
    int64_t w = (days + 5) % 7;
    // C++ % keeps the sign of the dividend, so a negative day count needs the +7; the result runs
    // from 1 for Monday to 7 for Sunday.
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

// trunc rather than floor, so a value before the epoch keeps the day SplitDateTime reads for it.
TDateTime DateOf(TDateTime dt) { return std::trunc(dt); }

TDateTime Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t tt = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&tt, &local);
    // The milliseconds come from the same clock reading as the seconds.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // A leap second's tm_sec of 60 is held at 59, because EncodeTime rejects 60.
    return ComposeDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                                      static_cast<int>(ms)));
}

TDateTime Today() { return DateOf(Now()); }

namespace {

// Appends a non-negative number with at least `width` digits; dates are
// formatted for every row of a report, so no printf here.
void AppendPadded(std::string& out, int value, int width) {
    char digits[12];
    int n = 0;
    // The size is taken in unsigned arithmetic, so even INT_MIN needs no signed negation; the sign
    // is written before the zero padding.
    unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 11);
    if (value < 0) out += '-';
    // width counts digits only: AppendPadded(out, 7, 2) writes "07", and a value wider than width
    // is written in full.
    for (int k = n; k < width; ++k) out += '0';
    while (n > 0) out += digits[--n];
}

} // namespace

std::string FormatDateTime(const std::string& pattern, TDateTime dt) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    const TFormatSettings& fs = DefaultFormatSettings();
    std::string out;
    out.reserve(pattern.size() + 4);
    size_t i = 0;
    // Length of the run of `c`, in either case, starting at i; the whole run is consumed whatever
    // its length.
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[i + n])) == c) ++n;
        return n;
    };
    while (i < pattern.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
        size_t n = 0;
        switch (c) {
        case 'y':
            n = run('y');
            // Three or more y give the full year padded to 4; one or two give the last two digits
            // padded to 2, so a year ending in 05 writes "05".
            AppendPadded(out, n >= 3 ? y : y % 100, n >= 3 ? 4 : 2);
            break;
        // m is always the month, and minutes use n. For m, d, h, n and s, a run longer than two
        // letters, as in "mmm", still gives the two-digit number.
        case 'm':
            n = run('m');
            AppendPadded(out, mo, n >= 2 ? 2 : 1);
            break;
        case 'd':
            n = run('d');
            AppendPadded(out, d, n >= 2 ? 2 : 1);
            break;
        case 'h':
            n = run('h');
            AppendPadded(out, h, n >= 2 ? 2 : 1);
            break;
        case 'n':
            n = run('n');
            AppendPadded(out, mi, n >= 2 ? 2 : 1);
            break;
        case 's':
            n = run('s');
            AppendPadded(out, s, n >= 2 ? 2 : 1);
            break;
        case 'z':
            n = run('z');
            // z writes milliseconds unpadded, or padded to 3 for a run of three or more.
            AppendPadded(out, ms, n >= 3 ? 3 : 1);
            break;
        // Both characters write the date separator from the settings, and ':' writes the time
        // separator. Every other character, letters included, is copied as is; nothing can be
        // quoted.
        case '-':
        case '/':
            n = 1;
            out += fs.DateSeparator;
            break;
        case ':':
            n = 1;
            out += fs.TimeSeparator;
            break;
        default:
            n = 1;
            out += pattern[i];
        }
        i += n;
    }
    return out;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime(DefaultFormatSettings().ShortDateFormat, dt); }

bool TryStrToDate(const std::string& s, TDateTime& result) {
    const TFormatSettings& fs = DefaultFormatSettings();
    const std::string t = Trim(s);
    // Order of year, month and day as they appear in the short date format.
    std::string order;
    // The first y, m and d in the format set the order; a format without all three falls back to
    // year, month, day.
    for (char c : LowerCaseAZ(fs.ShortDateFormat))
        if ((c == 'y' || c == 'm' || c == 'd') && order.find(c) == std::string::npos) order += c;
    if (order.size() != 3) order = "ymd";
    int parts[3] = {0, 0, 0};
    size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
        // The first two fields each end at the next date separator and the third takes the rest,
        // so anything after the date, such as a time, makes the parse fail.
        size_t end = t.find(fs.DateSeparator, pos);
        if (k == 2) end = t.size();
        if (end == std::string::npos || end == pos) return false;
        int64_t v = 0;
        // Each field must be a whole number from 0 to 99999. No century is added, so a two-digit
        // year is read as a year below 100, and TryEncodeDate then rejects anything that is not a
        // real date.
        if (!TryStrToInt(t.substr(pos, end - pos), v) || v < 0 || v > 99999) return false;
        parts[k] = static_cast<int>(v);
        pos = end + 1;
    }
    int y = 0, m = 0, d = 0;
    for (int k = 0; k < 3; ++k) {
        if (order[static_cast<size_t>(k)] == 'y') y = parts[k];
        if (order[static_cast<size_t>(k)] == 'm') m = parts[k];
        if (order[static_cast<size_t>(k)] == 'd') d = parts[k];
    }
    return TryEncodeDate(y, m, d, result);
}

TDateTime StrToDate(const std::string& s) {
    TDateTime r = 0;
    if (!TryStrToDate(s, r)) throw EConvertError("\"" + s + "\" is not a valid date");
    return r;
}

} // namespace tavrel
