/*
 * Writes a report record set to a CSV or HTML file in the export folder and opens it with
 * wzmCallBrowser. Each export keeps the grid's current row with TKeepPlace and refuses an empty
 * report. It then reserves a file name and streams a heading (entity name, title, period line,
 * column titles) and one line per record through TExportFile. TExportFile owns the descriptor and
 * a megabyte buffer and deletes the file unless Close succeeds, so a failed export leaves no
 * partial file. TStopped marks an export ended after its reason was shown and becomes a false
 * return.
 */
#include "unixmlzip2.h"

#include "fileutil.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

namespace tavrel {

namespace {

using xmlzip::Step;
using xmlzip::TExportFile;
using xmlzip::TStopped;
using xmlzip::XmlEscape;

const char* const kCsvLabel = "ERROR(TxmlZip.csvReport):";
const char* const kHtmlLabel = "ERROR(TxmlZip.reportHtml):";
const char* const kHtmlTitleLabel = "ERROR(TxmlZip.HtmlTitle):";
const char* const kHtmlBodyLabel = "ERROR(TxmlZip.HtmlBody):";

// CSV amounts carry no grouping and two decimals: 1234.5 gives "1234.50", which becomes "1234,50"
// when the decimal setting is a comma.
const char* const kCsvAmountMask = "###########0.00";
const char* const kHtmlAmountMask = "### ### ### ##0.00";

// The export files reach the disk a megabyte at a time.
constexpr size_t kFileBufferSize = 1 << 20;

// The failed write's reason is still in errno: nothing ran since.
void CheckWritten(std::ostream& out) {
    // EIO stands in when errno is 0, so the message always carries a reason.
    if (!out)
        throw EInOutError(std::string("Cannot write the export file: ") +
                          std::strerror(errno != 0 ? errno : EIO));
}

// ---------------------------------------------------------------- CSV

// An item is quoted when it holds a blank or control character, the quote
// or the delimiter; quotes inside are doubled.
void AppendCsvItem(std::string& line, const std::string& item, const std::string& delimiter) {
    // Bytes up to 32 cover the blank and the control characters, while UTF-8 bytes above 127 never
    // force quoting. With delimiter ";", a;b becomes "a;b" and 5"x becomes "5""x".
    bool quote = item.find('"') != std::string::npos || item.find(delimiter) != std::string::npos;
    for (size_t i = 0; i < item.size() && !quote; ++i)
        quote = static_cast<unsigned char>(item[i]) <= 32;
    if (!quote) {
        line += item;
        return;
    }
    line += '"';
    for (char c : item) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

void WriteCsvLine(std::ostream& out, std::string& line, const std::vector<std::string>& items,
                  const std::string& delimiter) {
    line.clear();
    // A single empty item is written as a quoted empty string, so the line still holds a value
    // rather than being blank.
    if (items.size() == 1 && items[0].empty()) {
        line = "\"\"";
    } else {
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0) line += delimiter;
            AppendCsvItem(line, items[i], delimiter);
        }
    }
    line += '\n';
    // The stream's state is not checked here; the callers check it after each record.
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

// The first character of the separator setting; "Tab" (any setting starting
// with "T") is the tab character, and an empty setting falls back to ",".
std::string CsvDelimiter(const std::string& setting) {
    // Utf8Left keeps a multi-byte first character whole. "Tab" gives a tab, ";" gives ";" and an
    // empty setting gives ",".
    const std::string first = Utf8Left(setting, 1);
    if (first.empty()) return ",";
    if (first == "T") return "\t";
    return first;
}

// ---------------------------------------------------------------- HTML

void Line(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
}

} // namespace

std::string ExportPeriodLine(bool period, const std::string& startDate,
                             const std::string& endDate) {
    // With period false the start date is ignored, and only the end date is named.
    if (period) return "For the period from " + startDate + " to " + endDate;
    return "As at " + endDate;
}

// ---------------------------------------------------------------- shared

namespace xmlzip {

void RefuseEmptyReport(const char* label, TDataSet& report) {
    // Moves the report to its first row, which TKeepPlace later restores; a report that is at Eof
    // right away has no rows.
    const bool empty = Step(label, [&] {
        report.First();
        return report.Eof();
    });
    if (!empty) return;
    ShowMessage("Please, generate the report");
    // The message has been shown, so TStopped ends the export quietly as a false return.
    throw TStopped{};
}

void MakeExportFolder(const std::string& folder) {
    // An existing folder or an empty name creates nothing.
    if (!folder.empty() && !DirectoryExists(folder)) CreateDir(folder);
}

std::string ReserveExportName(Tdmdir& dir, const std::string& folder,
                              const std::string& extension) {
    MakeExportFolder(folder);
    // The reservation keeps its ".tmp"; the export's name has the extension in
    // place of those four characters, whatever the extension's length.
    const std::string reserved = dir.createTmpFile(folder, "vur7", ".tmp");
    // An empty reservation stops the export through TStopped.
    if (reserved.empty()) throw TStopped{};
    // A reservation ending in "abc.tmp" gives "abc.csv" for ".csv" and "abc.html" for ".html".
    return reserved.substr(0, reserved.size() - 4) + extension;
}

std::string XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t done = 0; // text[done, i) is copied as it is
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* entity = nullptr;
        switch (c) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            // Printable characters and UTF-8 bytes above 127 are copied in runs. Other control
            // characters besides tab, LF and CR get the empty entity and are dropped: "a<b" gives
            // "a&lt;b".
            if (static_cast<unsigned char>(c) >= 32 || c == '\t' || c == '\n' || c == '\r')
                continue;
            entity = ""; // XML cannot carry it
        }
        out.append(text, done, i - done);
        out += entity;
        done = i + 1;
    }
    out.append(text, done, std::string::npos);
    return out;
}
// An index out of range yields a static empty string, so the returned reference stays valid after
// the call.
const std::string& TitleAt(const std::vector<std::string>& titles, int i) {
    static const std::string empty;
    return i >= 0 && static_cast<size_t>(i) < titles.size() ? titles[static_cast<size_t>(i)]
                                                            : empty;
}

std::string FillColumnTitles(const std::string& row, const std::vector<std::string>& titles,
                             int lastCol, std::string (*encode)(const std::string&)) {
    struct Place {
        size_t pos;
        size_t length;
        int column;
    };
    std::vector<Place> places;
    // Only the first occurrence of each placeholder from %s0 to %s{lastCol} is filled;
    // placeholders beyond lastCol stay in the text. Row "<c>%s0</c><c>%s1</c>" with titles A and B
    // gives "<c>A</c><c>B</c>".
    for (int i = 0; i <= lastCol; ++i) {
        const std::string placeholder = "%s" + std::to_string(i);
        const size_t p = row.find(placeholder);
        if (p != std::string::npos) places.push_back({p, placeholder.size(), i});
    }
    std::sort(places.begin(), places.end(),
              [](const Place& a, const Place& b) { return a.pos < b.pos; });
    std::string out;
    size_t done = 0;
    for (const Place& place : places) {
        if (place.pos < done) continue; // "%s1" inside "%s10": the first one found keeps it
        out.append(row, done, place.pos - done);
        out += encode(TitleAt(titles, place.column));
        done = place.pos + place.length;
    }
    out.append(row, done, std::string::npos);
    return out;
}

TExportFile::TBuf::TBuf(int fd) : fd_(fd), buffer_(new char[kFileBufferSize]) {
    // The put area spans the whole buffer, and overflow or xsputn flushes it when it fills.
    setp(buffer_.get(), buffer_.get() + kFileBufferSize);
}

bool TExportFile::TBuf::WriteAll(const char* data, size_t size) {
    // Partial writes are continued and EINTR is retried. Any other error is kept in error_ and
    // never cleared, so every later write fails at once.
    while (size > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno != EINTR) error_ = errno;
            continue;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return error_ == 0;
}

bool TExportFile::TBuf::Flush() {
    const bool ok = WriteAll(pbase(), static_cast<size_t>(pptr() - pbase()));
    // The buffer is reset even after a failed write, so the unwritten bytes are dropped.
    setp(buffer_.get(), buffer_.get() + kFileBufferSize);
    return ok;
}

TExportFile::TBuf::int_type TExportFile::TBuf::overflow(int_type c) {
    // Runs when the put area is full: flushes first, then stores `c` as the first byte of the
    // emptied buffer.
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize TExportFile::TBuf::xsputn(const char* s, std::streamsize n) {
    const auto size = static_cast<size_t>(n);
    // Data that fits is copied into the buffer. Otherwise the buffer is flushed; more than a
    // megabyte then goes straight to the file. A failure returns 0, and the ostream then marks
    // itself bad.
    if (size > static_cast<size_t>(epptr() - pptr())) {
        if (!Flush()) return 0;
        // What does not fit in the whole buffer goes straight to the file.
        if (size > kFileBufferSize) return WriteAll(s, size) ? n : 0;
    }
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(n));
    return n;
}

namespace {

int CreateExportFile(const std::string& name) {
    // O_TRUNC empties any file of that name, and O_CLOEXEC keeps the descriptor out of child
    // processes such as the opened browser.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EInOutError(
            StrFmt("Cannot create file \"%s\": %s", name.c_str(), std::strerror(errno)));
    return fd;
}

} // namespace

TExportFile::TExportFile(const std::string& name)
    : name_(name), fd_(CreateExportFile(name)), buf_(fd_), out_(&buf_) {}

TExportFile::~TExportFile() {
    // A file never closed, after an exception or TStopped, is deleted.
    if (fd_ >= 0) Discard();
}

void TExportFile::Check() {
    // Reports the errno the buffer kept, or EIO when only the stream's state is bad.
    if (buf_.Error() != 0 || !out_)
        throw EInOutError(StrFmt("Cannot write file \"%s\": %s", name_.c_str(),
                                 std::strerror(buf_.Error() != 0 ? buf_.Error() : EIO)));
}

void TExportFile::Close() {
    buf_.Flush();
    // If Check raises, fd_ is still set and the destructor discards the file.
    Check();
    const int fd = fd_;
    // Cleared before close so that the destructor does not close or delete the file again after a
    // successful close.
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name_.c_str());
        throw EInOutError(
            StrFmt("Cannot write file \"%s\": %s", name_.c_str(), std::strerror(error)));
    }
}

TKeepPlace::TKeepPlace(TDataSet& report) : report_(report), row_(report.CurrentRow()) {
    report_.DisableControls();
}

TKeepPlace::~TKeepPlace() {
    try {
        // The saved row is restored only while it is still within the shown rows and differs from
        // the current one.
        if (row_ >= 0 && row_ < report_.ShownRowCount() && report_.CurrentRow() != row_) report_.MoveTo(row_);
    } catch (const std::exception&) {
        // The export is over; where the grid stands is no reason to fail it.
    }
    report_.EnableControls();
}

void TExportFile::Discard() {
    ::close(fd_);
    fd_ = -1;
    ::unlink(name_.c_str());
}

} // namespace xmlzip

// ---------------------------------------------------------------- CSV export

bool TxmlZip::csvReport(const std::string& folder, const std::string& title, TDataSet& control,
                        TDataSet& report, int firstCol, int lastCol, bool period,
                        const std::vector<std::string>& titles) {
    // Declared before the try, so the row is restored after TStopped and after any other
    // exception.
    const xmlzip::TKeepPlace place(report);
    try {
        xmlzip::RefuseEmptyReport(kCsvLabel, report);
        const std::string name = Step(kCsvLabel, [&] {
            const std::string delimiter = CsvDelimiter(control.FieldByName("separator").AsString());
            // A decimal comma is used only when the setting is exactly ",".
            const bool decimalComma = control.FieldByName("decimal").AsString() == ",";

            Tdmdir dir;
            const std::string name = xmlzip::ReserveExportName(dir, folder, ".csv");
            TExportFile file(name);
            std::ostream& out = file.Stream();
            std::string line;
            std::vector<std::string> items;
            auto one = [&](const std::string& text) {
                items.assign(1, text);
                WriteCsvLine(out, line, items, delimiter);
            };
            // The first three heading lines each hold a single item: entity name, title and period
            // line.
            one(control.FieldByName("cienom").AsString());
            one(title);
            one(ExportPeriodLine(period, control.FieldByName("datrapdeb").AsString(),
                                 control.FieldByName("datrapfin").AsString()));
            WriteCsvLine(out, line, titles, delimiter);

            TControlsOff quiet(report);
            for (report.First(); !report.Eof(); report.Next()) {
                items.clear();
                for (int i = firstCol; i <= lastCol; ++i) {
                    const TField& field = report.Fields[i];
                    if (field.DataType() == ftFloat && !field.IsNull()) {
                        std::string amount = FormatFloat(kCsvAmountMask, field.AsFloat());
                        if (decimalComma) std::replace(amount.begin(), amount.end(), '.', ',');
                        items.push_back(std::move(amount));
                    } else {
                        items.push_back(field.AsString());
                    }
                }
                WriteCsvLine(out, line, items, delimiter);
                // Checked after each record, so a failed write stops the export at that record.
                file.Check();
            }
            file.Close();
            // The name is returned only after a successful Close; otherwise the file has been
            // deleted.
            return name;
        });
        wzmCallBrowser(name);
        return true;
    } catch (const TStopped&) {
        return false;
    }
}

// ---------------------------------------------------------------- HTML export

bool TxmlZip::HtmlTitle(std::ostream& out, const std::string& entity, const std::string& title,
                        const std::string& startDate, const std::string& endDate, bool period) {
    // Returns false after Guarded has shown a failure, and htmlReport then stops the export.
    return Guarded(kHtmlTitleLabel, [&] {
        Line(out, "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head>"
                  "<meta content=\"text/html; charset=UTF-8\" http-equiv=\"content-type\">");
        Line(out, "<title>" + XmlEscape(title) + "</title></head><body>");
        Line(out, "<p>" + XmlEscape(entity) + "<br />");
        Line(out, XmlEscape(title) + "<br />");
        // The closing tags stand in this order on every page the program writes.
        Line(out,
             "<b><u>" + XmlEscape(ExportPeriodLine(period, startDate, endDate)) + "</b></u></p>");
        // Leaves the header row open; htmlReport adds the column titles and closes it.
        Line(out, "<table border=\"1\"><tbody><tr bgcolor=\"Aqua\">");
        CheckWritten(out);
    });
}

bool TxmlZip::HtmlBody(std::ostream& out, TDataSet& report, int firstCol, int lastCol) {
    return Guarded(kHtmlBodyLabel, [&] {
        TControlsOff quiet(report);
        // Rows alternate starting plain: the second, fourth and later even rows get the LightBlue
        // background.
        bool odd = false;
        std::string cell;
        for (report.First(); !report.Eof(); report.Next()) {
            Line(out, odd ? "<tr bgcolor=\"LightBlue\">" : "<tr>");
            odd = !odd;
            for (int i = firstCol; i <= lastCol; ++i) {
                const TField& field = report.Fields[i];
                if (field.DataType() == ftFloat) {
                    if (field.IsNull()) {
                        // A null amount gets a non-breaking space, so the cell is not left empty.
                        cell = "<td>&nbsp;</td>";
                    } else {
                        cell = "<td align=\"right\">";
                        cell += FormatFloat(kHtmlAmountMask, field.AsFloat());
                        cell += "</td>";
                    }
                } else {
                    cell = "<td>";
                    cell += XmlEscape(field.AsString());
                    cell += "</td>";
                }
                Line(out, cell);
            }
            Line(out, "</tr>");
            CheckWritten(out);
        }
        Line(out, "</tbody></table>");
        Line(out, "</body></html>");
        CheckWritten(out);
    });
}

bool TxmlZip::htmlReport(const std::string& folder, const std::string& title, TDataSet& control,
                         TDataSet& report, int firstCol, int lastCol, bool period,
                         const std::vector<std::string>& titles) {
    const xmlzip::TKeepPlace place(report);
    try {
        xmlzip::RefuseEmptyReport(kHtmlLabel, report);
        const std::string name = Step(kHtmlLabel, [&] {
            Tdmdir dir;
            const std::string name = xmlzip::ReserveExportName(dir, folder, ".html");
            TExportFile file(name);
            std::ostream& out = file.Stream();
            // The dates are the heading set's strings, the period that ExportControl set.
            const std::string endDate = control.FieldByName("datrapfin").AsString();
            const std::string startDate = control.FieldByName("datrapdeb").AsString();
            const std::string entity = control.FieldByName("cienom").AsString();
            // A page cut short is not opened: its routine has shown why.
            if (!HtmlTitle(out, entity, title, startDate, endDate, period)) throw TStopped{};
            for (int i = firstCol; i <= lastCol; ++i) {
                const std::string caption =
                    "<i>" + XmlEscape(xmlzip::TitleAt(titles, i)) + "</i></th>";
                // Amount columns get right-aligned titles, matching the right-aligned amount cells
                // HtmlBody writes.
                Line(out, report.Fields[i].DataType() == ftFloat ? "<th align=\"right\">" + caption
                                                                 : "<th>" + caption);
            }
            Line(out, "</tr>");
            // Checked before the body, so a failed header write stops the export before any rows
            // are read.
            file.Check();
            if (!HtmlBody(out, report, firstCol, lastCol)) throw TStopped{};
            file.Close();
            return name;
        });
        wzmCallBrowser(name);
        return true;
    } catch (const TStopped&) {
        return false;
    }
}

} // namespace tavrel
