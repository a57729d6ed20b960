// The report exporter: writes the report a window shows to a new "vur7" file
// in the temporary folder, as CSV, HTML, an OpenDocument spreadsheet or an XML
// spreadsheet (2003), and opens it with the desktop's opener. The two
// spreadsheet formats fill the report's template from tavrelgab/ beside the
// executable (unixmlzip2sheets.cpp). Every document is written row by row and
// never held whole in memory. Every operation shows its own failures; a
// failed export opens nothing and leaves no half-written file behind. A
// report without a row is refused alike by all four formats.
#pragma once

#include "dataset.h"
#include "dialogs.h"
#include "dmdirectory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace tavrel {

// Work area of the stream routines: one stretch of a template (32,768 bytes)
// and a spare byte. Nothing in it lives on from one call to the next.
using TBuffer = std::array<char, 32769>;

class TxmlZip {
public:
    TxmlZip() = delete;

    // Each export returns true once the file is written and handed to the
    // opener, false after showing why it stopped.
    // Exports the columns firstCol..lastCol of every record of `report`. The
    // control record set gives cienom, datrapdeb, datrapfin, separator and
    // decimal; `period` chooses "For the period from ... to ..." over "As at ...".
    static bool csvReport(const std::string& folder, const std::string& title, TDataSet& control,
                          TDataSet& report, int firstCol, int lastCol, bool period,
                          const std::vector<std::string>& titles);
    static bool htmlReport(const std::string& folder, const std::string& title, TDataSet& control,
                           TDataSet& report, int firstCol, int lastCol, bool period,
                           const std::vector<std::string>& titles);
    // The page's lines up to the title row's opening tag, and the data rows
    // with the closing lines. False after their failure message.
    static bool HtmlTitle(std::ostream& out, const std::string& entity, const std::string& title,
                          const std::string& startDate, const std::string& endDate, bool period);
    static bool HtmlBody(std::ostream& out, TDataSet& report, int firstCol, int lastCol);

    // Fill the report's template `templateName`, from the template folder, with columns
    // 0..lastCol of every record.
    static bool odsReport(Tdmdir& dir, const std::string& folder, const std::string& templateName,
                          const std::string& title, TDataSet& control, TDataSet& report,
                          bool period, int lastCol, const std::vector<std::string>& titles);
    static bool xlsReport(Tdmdir& dir, const std::string& folder, const std::string& templateName,
                          const std::string& title, TDataSet& control, TDataSet& report,
                          bool period, int lastCol, const std::vector<std::string>& titles);

    // The text from `position` up to and including the first `tag` found in
    // the stretch read there; `position` moves past it. "" after the failure
    // message when the tag is not in that stretch.
    static std::string readStream2Tag(std::istream& in, TBuffer& buffer, int64_t& position,
                                      const std::string& tag);
    // Writes the text's bytes, all of them.
    static void writeString2Stream(std::ostream& out, TBuffer& buffer, const std::string& text);
    // Offset from `start` of the first `tag` in the stretch read there, or -1.
    static int64_t BytesInFile(std::istream& in, TBuffer& buffer, const std::string& tag,
                               int64_t start);
    // Offset of the first occurrence of the pattern in the area, or -1.
    static int xBytePos(const char* area, const char* pattern, int areaLength, int patternLength);
    // The text up to and including the first `openTag`, then `newText`, then
    // the text from the first `closeTag` after it; unchanged when a tag is missing.
    static std::string ReplaceInTags(const std::string& text, const std::string& openTag,
                                     const std::string& closeTag, const std::string& newText);
    // Unpacks every entry of the archive into the folder. False after the failure message.
    static bool UnZipOds(const std::string& archive, const std::string& folder);
    // Packs the eight parts of an OpenDocument spreadsheet found in the folder.
    // False after the failure message.
    static bool ZipOds(const std::string& archive, const std::string& folder);
};

// The period line of every export's heading.
std::string ExportPeriodLine(bool period, const std::string& startDate, const std::string& endDate);

// The parts of an OpenDocument archive in the order they are written: the
// package's media type comes first and stored, so that the file is recognised
// by its content.
extern const std::vector<std::string> kOdsEntries;

namespace xmlzip {

// What the exporter's modules share; not for other callers.

// A failure that was already shown: the export stops without another message.
struct TStopped {};

// Keeps the report's controls still while an export walks it, and puts the
// current row back where the user left it.
class TKeepPlace {
public:
    explicit TKeepPlace(TDataSet& report);
    ~TKeepPlace();
    TKeepPlace(const TKeepPlace&) = delete;
    TKeepPlace& operator=(const TKeepPlace&) = delete;

private:
    TDataSet& report_;
    int row_;
};

// Runs `body`; a failure is shown under `label` and stops the export.
template <class F> decltype(auto) Step(const char* label, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        ShowFailure(label, e);
        throw TStopped{};
    }
}

// Every export begins here: a report without a row (never generated, or its
// build failed) is refused with "Please, generate the report" before anything
// is reserved or written, and the export stops. A failure to read the report
// is shown under `label`.
void RefuseEmptyReport(const char* label, TDataSet& report);

// Makes the export folder again when it has gone since the books were opened
// (another copy of the program, on books of the same folder, removed it as it
// quit): one level, without a word. A folder that cannot be made is said by the
// step that needs it, as before.
void MakeExportFolder(const std::string& folder);

// Reserves "vur7" n ".tmp" in the folder (made again first when it has gone)
// and gives the export's name, the same with the extension; stops the export
// when createTmpFile could not (it has shown why).
std::string ReserveExportName(Tdmdir& dir, const std::string& folder, const std::string& extension);

// & < > " as character entities; characters XML cannot carry (controls other
// than tab, line feed and carriage return) are left out.
std::string XmlEscape(const std::string& text);
// The title of column i, or "" beyond the list.
const std::string& TitleAt(const std::vector<std::string>& titles, int i);
// Replaces "%s" followed by the decimal digits of i, for i = 0..lastCol, by
// encode(title i). The places are found in the row as it came, so a title
// holding such a text is never replaced in turn.
std::string FillColumnTitles(const std::string& row, const std::vector<std::string>& titles,
                             int lastCol, std::string (*encode)(const std::string&));

// An export file written through a large buffer: the stream reaches the
// file a megabyte at a time.
class TExportFile {
public:
    // Creates or truncates the file; raises EInOutError when it cannot.
    explicit TExportFile(const std::string& name);
    // A file neither closed nor discarded is discarded: a failed export
    // leaves nothing half-written.
    ~TExportFile();
    TExportFile(const TExportFile&) = delete;
    TExportFile& operator=(const TExportFile&) = delete;

    std::ostream& Stream() { return out_; }
    // Raises EInOutError when a write has failed so far.
    void Check();
    // Writes what is buffered and closes; raises EInOutError on failure.
    void Close();
    // Closes and deletes the file.
    void Discard();

private:
    class TBuf : public std::streambuf {
    public:
        explicit TBuf(int fd);
        int Error() const { return error_; }
        bool Flush();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override { return Flush() ? 0 : -1; }

    private:
        bool WriteAll(const char* data, size_t size);
        int fd_;
        int error_ = 0;
        std::unique_ptr<char[]> buffer_;
    };

    std::string name_;
    int fd_;
    TBuf buf_;
    std::ostream out_;
};

} // namespace xmlzip

} // namespace tavrel
