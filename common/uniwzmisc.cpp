#include "uniwzmisc.h"

#include "dialogs.h"
#include "process.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

bool wzmDebug = false;

std::string wzmReadOnlyColor = "FFA07A";
std::string wzmGridColor = "FFFFFF";
std::string wzmGridAlternateColor = "C0DCC0";
std::string wzmGridFixedColor = "C0C0C0";
std::string wzmCalSelectColor = "00FFFF";

TColor wzmClReadOnlyColor = 0x800080; // purple until the first wzmColorsDbGrid
TColor wzmClFontColor = 0x000000;
TColor wzmClGridColor = 0xFFFFFF;
TColor wzmClRoGridColor = 0xFFFFFF;
TColor wzmClGridAlternateColor = 0xFFFFFF;
TColor wzmClRoGridAlternateColor = 0xFFFFFF;

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The one- or two-digit hexadecimal number at `pos`.
int HexPair(const std::string& hex, size_t pos) {
    const std::string pair = pos < hex.size() ? hex.substr(pos, 2) : std::string();
    if (pair.empty()) throw EConvertError("\"\" is not a hexadecimal number");
    int value = 0;
    for (char c : pair) {
        const int d = HexDigit(c);
        if (d < 0) throw EConvertError("\"" + pair + "\" is not a hexadecimal number");
        value = value * 16 + d;
    }
    return value;
}

// Closes a descriptor on every way out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int close() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

void WriteAll(int fd, const char* data, size_t size, const std::string& name) {
    // A short write is not the end of the copy: the rest is written or the
    // failure reported, so the destination is never silently cut short.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(StrFmt("Cannot write file \"%s\": %s", name.c_str(), std::strerror(errno)));
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* const kOpeners[] = {"open",      "xdg-open", "htmlview", "firefox",
                                "mozilla",   "galeon",   "konqueror", "safari",
                                "netscape",  "opera",    "iexplore"};

} // namespace

TColor wzmHexToTColor(const std::string& hex) {
    TColor result = 0;
    Guarded("ERROR(wzmHexToTColor):", [&] {
        const int blue = HexPair(hex, 4);
        const int green = HexPair(hex, 2);
        const int red = HexPair(hex, 0);
        result = static_cast<TColor>(blue * 65536 + green * 256 + red);
    });
    return result;
}

std::string wzmDateToMY(TDateTime date) {
    std::string result;
    Guarded("ERROR(wzmDateToMY):", [&] {
        // Years 1 to 9999 only; anything else has no calendar month.
        if (!std::isfinite(date) || date <= -693594.0 || date >= 2958466.0)
            throw EConvertError(StrFmt("%g is not a valid date", date));
        int year = 0, month = 0, day = 0;
        DecodeDate(date, year, month, day);
        result = std::string(kMonths[month - 1]) + " " + std::to_string(year);
    });
    return result;
}

std::string wzmReplace(const std::string& text, const std::string& search,
                       const std::string& replacement) {
    std::string result = text;
    Guarded("ERROR(wzmReplace):", [&] {
        if (search.empty()) return;
        const size_t p = text.find(search);
        if (p == std::string::npos) return;
        result = text.substr(0, p) + replacement + text.substr(p + search.size());
    });
    return result;
}

std::string wzmSqlQuote(const std::string& text) { return wzmReplaceAll(text, "'", "''"); }

std::string wzmReplaceAll(const std::string& text, const std::string& search,
                          const std::string& replacement) {
    std::string result = text;
    Guarded("ERROR(wzmReplaceAll):", [&] {
        // Scans right to left, replacing in place in the working text, and the
        // window compared just left of a replacement reaches into it. Working
        // text = text[0, k) (never touched yet) + the finished right part, kept
        // reversed in `rev` so that growing it on the left is an append. This
        // keeps long texts with many matches linear instead of quadratic.
        const long L = static_cast<long>(search.size());
        long k = static_cast<long>(text.size());
        std::string rev;
        // Character at 1-based position q of the working text.
        auto charAt = [&](long q) {
            return q <= k ? text[static_cast<size_t>(q - 1)] : rev[rev.size() - static_cast<size_t>(q - k)];
        };
        auto matchesAt = [&](long i) {
            if (i + L - 1 > k + static_cast<long>(rev.size())) return false;
            for (long t = 0; t < L; ++t)
                if (charAt(i + t) != search[static_cast<size_t>(t)]) return false;
            return true;
        };
        long i = k - L + 1;
        while (i > 0) {
            bool found = false;
            do {
                found = matchesAt(i);
                --i;
            } while (!found && i != 0);
            if (!found) break;
            const long p = i + 1;
            // Untouched text between the match and k joins the finished part.
            for (long q = k; q >= p + L; --q) rev.push_back(text[static_cast<size_t>(q - 1)]);
            // The part of the match that lies in the finished part (the start
            // of an earlier replacement) goes with it.
            const long intoRest = p + L - 1 - k;
            if (intoRest > 0) rev.resize(rev.size() - static_cast<size_t>(intoRest));
            rev.append(replacement.rbegin(), replacement.rend());
            k = p - 1;
        }
        std::string out = text.substr(0, static_cast<size_t>(k));
        out.append(rev.rbegin(), rev.rend());
        result = std::move(out);
    });
    return result;
}

void wzmCallBrowser(const std::string& fileOrAddress) {
    Guarded("ERROR(wzmCallBrowser):", [&] {
        std::string command;
        for (const char* name : kOpeners) {
            command = FindProgramInPath(name);
            if (!command.empty()) break;
        }
        if (command.empty())
            throw EInOutError("Cannot open \"" + fileOrAddress + "\": no opener program found in PATH");
        // One argument of a process started without a shell: blanks, quotes
        // and shell characters in the name reach the opener as they are.
        StartDetached(command, {fileOrAddress});
    });
}

bool wzmTryToFloat(const std::string& text, std::string& result, std::string& reason) {
    double value = 0;
    if (TryStrToFloat(text, value)) {
        result = FloatToStr(value);
        return true;
    }
    result = "0.00";
    reason = wzmNotDecimalReason(text);
    return false;
}

std::string wzmNotDecimalReason(const std::string& text) {
    return "\"" + text + "\" is not a decimal number. Ex: 123.45";
}

void wzmFileCopy(const std::string& source, const std::string& destination) {
    Guarded("ERROR(wzmFileCopy):", [&] {
        Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0)
            throw EInOutError(StrFmt("Cannot open file \"%s\": %s", source.c_str(), std::strerror(errno)));
        // Truncating the destination would destroy the source when both are
        // the same file.
        struct stat src{}, dst{};
        if (::fstat(in.get(), &src) == 0 && ::stat(destination.c_str(), &dst) == 0 &&
            src.st_dev == dst.st_dev && src.st_ino == dst.st_ino)
            throw EInOutError(StrFmt("Cannot copy file \"%s\" onto itself", source.c_str()));
        Fd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (out.get() < 0)
            throw EInOutError(
                StrFmt("Cannot create file \"%s\": %s", destination.c_str(), std::strerror(errno)));
        char buffer[2048];
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw EInOutError(
                    StrFmt("Cannot read file \"%s\": %s", source.c_str(), std::strerror(errno)));
            }
            if (n == 0) break;
            WriteAll(out.get(), buffer, static_cast<size_t>(n), destination);
        }
        if (out.close() != 0)
            throw EInOutError(
                StrFmt("Cannot write file \"%s\": %s", destination.c_str(), std::strerror(errno)));
    });
}

int wzminList(const std::vector<std::string>& list, const std::string& text) {
    int index = -1;
    Guarded("ERROR(wzminList):", [&] {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == text) {
                index = static_cast<int>(i);
                return;
            }
        }
    });
    return index;
}

} // namespace tavrel
