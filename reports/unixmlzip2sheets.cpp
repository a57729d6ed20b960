// The two spreadsheet exports: a template's head and four heading rows are
// read stretch by stretch and filled, its data row is split into cells once
// and filled for every record, and the rest is copied. The template is never
// re-read per record and no text grows with the number of records.
#include "unixmlzip2.h"

#include "fileutil.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"
#include "zipfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <string_view>

namespace tavrel {

const std::vector<std::string> kOdsEntries = {
    "mimetype",
    "content.xml",
    "meta.xml",
    "settings.xml",
    "styles.xml",
    "Configurations2/accelerator/current.xml",
    "META-INF/manifest.xml",
    "Thumbnails/thumbnail.png",
};

namespace {

using xmlzip::Step;
using xmlzip::TExportFile;
using xmlzip::TStopped;
using xmlzip::XmlEscape;

const char* const kOdsLabel = "ERROR(TxmlZip.odsReport):";
const char* const kXlsLabel = "ERROR(TxmlZip.reportXls):";
const char* const kUnZipLabel = "ERROR(TxmlZip.UnZipOds):";
const char* const kZipLabel = "ERROR(TxmlZip.ZipOds):";
const char* const kReadLabel = "ERROR(TxmlZip.readStream2Tag):";
const char* const kWriteLabel = "ERROR(TxmlZip.writeString2Stream):";
const char* const kFindLabel = "ERROR(TxmlZip.BytesInFile):";
const char* const kBytePosLabel = "ERROR(TxmlZip.xBytePos):";

const char* const kBadFormat = "Error: Bad Format. This should never happen";

// Placeholders of the data-row templates.
const char* const kDatePlaceholder = "2222-12-31";
const char* const kIntegerPlaceholder = "88888";
const char* const kOdsFloatValue = "99999.99";
const char* const kOdsFloatShown = "99,999.99";

int BytePos(const char* area, const char* pattern, int areaLength, int patternLength) {
    if (patternLength <= 0 || areaLength < patternLength) return -1;
    const size_t p = std::string_view(area, static_cast<size_t>(areaLength))
                         .find(std::string_view(pattern, static_cast<size_t>(patternLength)));
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

// Reads the stretch at `start` into the buffer; its length.
int ReadStretch(std::istream& in, TBuffer& buffer, int64_t start) {
    in.clear();
    in.seekg(start);
    if (!in)
        throw EInOutError(
            StrFmt("Cannot read the template at byte %lld", static_cast<long long>(start)));
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto count = static_cast<int>(in.gcount());
    if (in.bad())
        throw EInOutError(StrFmt("Cannot read the template at byte %lld: %s",
                                 static_cast<long long>(start), std::strerror(errno)));
    in.clear();
    return count;
}

int64_t FindInStretch(std::istream& in, TBuffer& buffer, const std::string& tag, int64_t start) {
    const int count = ReadStretch(in, buffer, start);
    return BytePos(buffer.data(), tag.data(), count, static_cast<int>(tag.size()));
}

std::string ReadThroughTag(std::istream& in, TBuffer& buffer, int64_t& position,
                           const std::string& tag) {
    const int64_t offset = FindInStretch(in, buffer, tag, position);
    if (offset < 0)
        throw EInOutError(StrFmt("The template has no \"%s\" within %zu bytes of byte %lld",
                                 tag.c_str(), buffer.size(), static_cast<long long>(position)));
    const auto length = static_cast<size_t>(offset) + tag.size();
    position += static_cast<int64_t>(length);
    return std::string(buffer.data(), length);
}

void WriteText(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The failed write's reason is still in errno: nothing ran since.
    if (!out)
        throw EInOutError(std::string("Cannot write the export file: ") +
                          std::strerror(errno != 0 ? errno : EIO));
}

// The template read by the exports: failures show the routine's label and
// stop the export.
class TTemplate {
public:
    explicit TTemplate(std::istream& in) : in_(in) {}

    std::string ReadThrough(const std::string& tag) {
        return Step(kReadLabel, [&] { return ReadThroughTag(in_, buffer_, position_, tag); });
    }
    int64_t Find(const std::string& tag, int64_t start) {
        return Step(kFindLabel, [&] { return FindInStretch(in_, buffer_, tag, start); });
    }
    int64_t& Position() { return position_; }
    const TBuffer& Buffer() const { return buffer_; }

    // Everything from the read position to the end, in stretches.
    void CopyRest(std::ostream& out) {
        for (;;) {
            const int count =
                Step(kReadLabel, [&] { return ReadStretch(in_, buffer_, position_); });
            if (count == 0) break;
            position_ += count;
            Step(kWriteLabel, [&] {
                WriteText(out, std::string_view(buffer_.data(), static_cast<size_t>(count)));
            });
        }
    }

private:
    std::istream& in_;
    TBuffer buffer_{};
    int64_t position_ = 0;
};

void Write(std::ostream& out, const std::string& text) {
    Step(kWriteLabel, [&] { WriteText(out, text); });
}

// Text for an OpenDocument paragraph: escaped, and with its blanks, tabs and
// line breaks as elements, since the format folds white space in plain text.
// A single blank between two other characters stays a blank.
std::string OdfText(const std::string& text) {
    // Most texts need nothing: no markup character, no control character, no
    // blank at either end or beside another.
    bool plain = !text.empty() && text.front() != ' ' && text.back() != ' ';
    for (size_t i = 0; i < text.size() && plain; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        plain = c >= 32 && c != '&' && c != '<' && c != '>' && c != '"' &&
                !(c == ' ' && text[i + 1] == ' ');
    }
    if (plain) return text;
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == ' ') {
            size_t j = i;
            while (j < n && text[j] == ' ')
                ++j;
            const size_t run = j - i;
            auto plain = [](char x) { return x != ' ' && x != '\t' && x != '\n' && x != '\r'; };
            if (run == 1 && i > 0 && j < n && plain(text[i - 1]) && plain(text[j]))
                out += ' ';
            else if (run == 1)
                out += "<text:s/>";
            else
                out += "<text:s text:c=\"" + std::to_string(run) + "\"/>";
            i = j;
            continue;
        }
        if (c == '\t') {
            out += "<text:tab/>";
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            out += "<text:line-break/>";
        } else {
            out += XmlEscape(std::string(1, c));
        }
        ++i;
    }
    return out;
}

// The text of `cell` up to and including `marker`, or all of it.
std::string Through(const std::string& cell, const char* marker) {
    const size_t p = cell.find(marker);
    return p == std::string::npos ? cell : cell.substr(0, p + std::strlen(marker));
}

// The text of `cell` from `marker` on, or "".
std::string From(const std::string& cell, const char* marker) {
    const size_t p = cell.find(marker);
    return p == std::string::npos ? std::string() : cell.substr(p);
}

// A data-row template cut into the text before its first cell, one text per
// exported cell, and the rest (later cells and the row's end).
struct TRowTemplate {
    std::string head;
    std::vector<std::string> cells;
    std::string rest;
};

TRowTemplate SplitRow(const std::string& row, const std::string& cellStart,
                      const std::string& cellEnd, int lastCol) {
    TRowTemplate t;
    const size_t first = row.find(cellStart);
    if (first == std::string::npos)
        throw EInOutError("The template's data row has no \"" + cellStart + "\" cell");
    t.head = row.substr(0, first);
    size_t at = first;
    for (int i = 0; i <= lastCol; ++i) {
        const size_t end = row.find(cellEnd, at);
        if (end == std::string::npos)
            throw EInOutError(StrFmt("The template's data row has %d cells; the report exports %d",
                                     i, lastCol + 1));
        t.cells.push_back(row.substr(at, end + cellEnd.size() - at));
        at = end + cellEnd.size();
    }
    t.rest = row.substr(at);
    return t;
}

// Where a value goes in a template cell: `length` bytes at `pos` give way to it.
struct TSlot {
    size_t pos;
    size_t length;
};

std::vector<TSlot> Every(const std::string& cell, std::string_view placeholder) {
    std::vector<TSlot> places;
    for (size_t p = cell.find(placeholder); p != std::string::npos;
         p = cell.find(placeholder, p + placeholder.size()))
        places.push_back({p, placeholder.size()});
    return places;
}

std::vector<TSlot> First(const std::string& cell, std::string_view placeholder) {
    const size_t p = cell.find(placeholder);
    if (p == std::string::npos) return {};
    return {{p, placeholder.size()}};
}

// What ReplaceInTags replaces.
std::vector<TSlot> Between(const std::string& cell, std::string_view open, std::string_view close) {
    const size_t o = cell.find(open);
    if (o == std::string::npos) return {};
    const size_t inner = o + open.size();
    const size_t c = cell.find(close, inner);
    if (c == std::string::npos) return {};
    return {{inner, c - inner}};
}

// The places of a field type's value in a cell; false for a type the
// templates have no placeholder for.
bool OdsSlots(const std::string& cell, TFieldType type, std::vector<TSlot>& places) {
    switch (type) {
    case ftDate:
        places = Every(cell, kDatePlaceholder);
        return true;
    case ftInteger:
        places = Every(cell, kIntegerPlaceholder);
        return true;
    case ftFloat: {
        // The value, then the shown text: a number holds no comma, so the
        // first shown text after the one replacement is the template's first.
        places = First(cell, kOdsFloatValue);
        const std::vector<TSlot> shown = First(cell, kOdsFloatShown);
        places.insert(places.end(), shown.begin(), shown.end());
        return true;
    }
    case ftString:
    case ftMemo:
        places = Between(cell, "<text:p>", "</text:p>");
        return true;
    }
    return false;
}

bool XlsSlots(const std::string& cell, TFieldType type, std::vector<TSlot>& places) {
    switch (type) {
    case ftDate:
        places = First(cell, kDatePlaceholder);
        return true;
    case ftInteger:
    case ftFloat:
        places = Between(cell, "\"Number\">", "</Data>");
        return true;
    case ftString:
    case ftMemo:
        places = Between(cell, "ss:Type=\"String\">", "</Data>");
        return true;
    }
    return false;
}

// What the two formats do differently with one cell.
struct TCellRules {
    const char* cellOpen;  // up to here an emptied cell keeps the template's text
    const char* emptyBody; // what an emptied cell gets after it
    const char* cellClose; // from here on it keeps the template's text again
    bool (*places)(const std::string& cell, TFieldType type, std::vector<TSlot>& places);
    std::string (*text)(const std::string&); // how a text value is written
};

const TCellRules kOdsCells = {"<table:table-cell",
                              " office:value-type=\"string\"><text:p></text:p>",
                              "</table:table-cell>", OdsSlots, OdfText};
const TCellRules kXlsCells = {"<Cell", "><Data ss:Type=\"String\">", "</Data></Cell>", XlsSlots,
                              XmlEscape};

// A template cell cut where its value goes, once per column: every record
// then only joins the pieces and its value.
struct TCellPlan {
    std::vector<std::string> pieces; // the value goes between each two
    std::string empty;               // the cell for an empty value
    bool text = false;               // the value is written as text
    bool badFormat = false;
};

TCellPlan PlanCell(const std::string& cell, TFieldType type, const TCellRules& rules) {
    TCellPlan plan;
    // The template cell's own attributes go with its value.
    plan.empty = Through(cell, rules.cellOpen) + rules.emptyBody + From(cell, rules.cellClose);
    plan.text = type == ftString || type == ftMemo;
    std::vector<TSlot> places;
    plan.badFormat = !rules.places(cell, type, places);
    std::sort(places.begin(), places.end(), [](TSlot a, TSlot b) { return a.pos < b.pos; });
    size_t done = 0;
    for (const TSlot& slot : places) {
        if (slot.pos < done) continue;
        plan.pieces.push_back(cell.substr(done, slot.pos - done));
        done = slot.pos + slot.length;
    }
    plan.pieces.push_back(cell.substr(done));
    return plan;
}

// One output row per record, each written once filled.
void WriteDataRows(std::ostream& out, const TRowTemplate& t, const TCellRules& rules,
                   TDataSet& report, int lastCol) {
    std::vector<TCellPlan> plans;
    for (int i = 0; i <= lastCol; ++i)
        plans.push_back(
            PlanCell(t.cells[static_cast<size_t>(i)], report.Fields[i].DataType(), rules));
    TControlsOff quiet(report);
    std::string row, value;
    for (report.First(); !report.Eof(); report.Next()) {
        row = t.head;
        for (int i = 0; i <= lastCol; ++i) {
            const TCellPlan& plan = plans[static_cast<size_t>(i)];
            value = report.Fields[i].AsString();
            if (value.empty()) {
                row += plan.empty;
                continue;
            }
            if (plan.badFormat) ShowMessage(kBadFormat);
            if (plan.text) value = rules.text(value);
            for (size_t k = 0; k < plan.pieces.size(); ++k) {
                if (k > 0) row += value;
                row += plan.pieces[k];
            }
        }
        row += t.rest;
        Write(out, row);
    }
}

// Rows 1 to 4 and the data-row template: shared by both formats but for the
// row marker, where the period line goes and how texts are written.
struct TSheetRules {
    const char* label; // the export's own failures
    const char* rowStart;
    const char* rowEnd;
    const char* periodOpen;
    const char* periodClose;
    std::string (*text)(const std::string&);
    const TCellRules* cells;
    const char* cellStart;
    const char* cellEnd;
};

const TSheetRules kOdsSheet = {kOdsLabel,  "<table:table-row",  "/table:table-row>",
                               "<text:p>", "</text:p>",         OdfText,
                               &kOdsCells, "<table:table-cell", "/table:table-cell>"};
const TSheetRules kXlsSheet = {kXlsLabel, "<Row",    "/Row>",    "ss:Type=\"String\">",
                               "</Data>", XmlEscape, &kXlsCells, "<Cell",
                               "/Cell>"};

void FillSheet(TTemplate& tpl, std::ostream& out, const TSheetRules& rules,
               const std::string& entity, const std::string& title, const std::string& periodLine,
               TDataSet& report, int lastCol, const std::vector<std::string>& titles) {
    // Head: everything before the first row.
    const std::string rowStart = rules.rowStart;
    const std::string head = tpl.ReadThrough(rowStart);
    tpl.Position() -= static_cast<int64_t>(rowStart.size());
    Write(out, head.substr(0, head.size() - rowStart.size()));

    Write(out, wzmReplace(tpl.ReadThrough(rules.rowEnd), "%s", rules.text(entity)));
    Write(out, wzmReplace(tpl.ReadThrough(rules.rowEnd), "%s", rules.text(title)));
    Write(out, TxmlZip::ReplaceInTags(tpl.ReadThrough(rules.rowEnd), rules.periodOpen,
                                      rules.periodClose, rules.text(periodLine)));
    Write(out,
          xmlzip::FillColumnTitles(tpl.ReadThrough(rules.rowEnd), titles, lastCol, rules.text));

    const std::string dataRow = tpl.ReadThrough(rules.rowEnd);
    const TRowTemplate t = Step(
        rules.label, [&] { return SplitRow(dataRow, rules.cellStart, rules.cellEnd, lastCol); });
    WriteDataRows(out, t, *rules.cells, report, lastCol);

    tpl.CopyRest(out);
}

std::string TemplateFolder(Tdmdir& dir) {
    return dir.GetExeDir() + "tavrelgab/";
}

} // namespace

// ---------------------------------------------------------------- stream routines

int TxmlZip::xBytePos(const char* area, const char* pattern, int areaLength, int patternLength) {
    int result = -1;
    Guarded(kBytePosLabel, [&] { result = BytePos(area, pattern, areaLength, patternLength); });
    return result;
}

int64_t TxmlZip::BytesInFile(std::istream& in, TBuffer& buffer, const std::string& tag,
                             int64_t start) {
    int64_t result = -1;
    Guarded(kFindLabel, [&] { result = FindInStretch(in, buffer, tag, start); });
    return result;
}

std::string TxmlZip::readStream2Tag(std::istream& in, TBuffer& buffer, int64_t& position,
                                    const std::string& tag) {
    std::string result;
    Guarded(kReadLabel, [&] { result = ReadThroughTag(in, buffer, position, tag); });
    return result;
}

void TxmlZip::writeString2Stream(std::ostream& out, TBuffer&, const std::string& text) {
    Guarded(kWriteLabel, [&] { WriteText(out, text); });
}

std::string TxmlZip::ReplaceInTags(const std::string& text, const std::string& openTag,
                                   const std::string& closeTag, const std::string& newText) {
    const size_t open = text.find(openTag);
    if (open == std::string::npos) return text;
    const size_t inner = open + openTag.size();
    const size_t close = text.find(closeTag, inner);
    if (close == std::string::npos) return text;
    std::string out;
    out.reserve(inner + newText.size() + text.size() - close);
    out.append(text, 0, inner);
    out += newText;
    out.append(text, close, std::string::npos);
    return out;
}

bool TxmlZip::UnZipOds(const std::string& archive, const std::string& folder) {
    return Guarded(kUnZipLabel, [&] { ZipExtractAll(archive, folder); });
}

bool TxmlZip::ZipOds(const std::string& archive, const std::string& folder) {
    return Guarded(kZipLabel, [&] {
        const std::string base = IncludeTrailingPathDelimiter(folder);
        std::vector<TZipEntry> entries;
        for (const std::string& name : kOdsEntries)
            entries.push_back(
                {name, base + name, name == "mimetype" ? TZipMethod::Stored : TZipMethod::Best});
        ZipWriteEntries(archive, entries);
    });
}

// ---------------------------------------------------------------- the exports

bool TxmlZip::odsReport(Tdmdir& dir, const std::string& folder, const std::string& templateName,
                        const std::string& title, TDataSet& control, TDataSet& report, bool period,
                        int lastCol, const std::vector<std::string>& titles) {
    const xmlzip::TKeepPlace place(report);
    const std::string work = folder + "/tmp/";
    // The work folder goes on every way out, a failed export's included.
    struct TWorkFolder {
        Tdmdir& dir;
        std::string path;
        ~TWorkFolder() { Remove(); }
        void Remove() {
            if (PathExists(path)) dir.delDir(path);
        }
    } workFolder{dir, work};
    try {
        xmlzip::RefuseEmptyReport(kOdsLabel, report);
        const std::string templateFile = TemplateFolder(dir) + templateName;
        // The work folder lies in the export folder, which may have gone.
        xmlzip::MakeExportFolder(folder);
        // What an earlier export could not remove is not filled again.
        Step(kOdsLabel, [&] {
            workFolder.Remove();
            if (PathExists(work))
                throw EInOutError(StrFmt("Cannot remove the work folder \"%s\"", work.c_str()));
        });
        if (!UnZipOds(templateFile, work)) throw TStopped{};
        Step(kOdsLabel, [&] {
            const std::string content = work + "content.xml";
            const std::string source = work + "content2.xml";
            if (std::rename(content.c_str(), source.c_str()) != 0)
                throw EInOutError(StrFmt("Cannot rename \"%s\" to \"%s\": %s", content.c_str(),
                                         source.c_str(), std::strerror(errno)));
            std::ifstream in(source, std::ios::binary);
            if (!in)
                throw EInOutError(
                    StrFmt("Cannot open file \"%s\": %s", source.c_str(), std::strerror(errno)));
            TExportFile out(content);
            TTemplate tpl(in);
            FillSheet(tpl, out.Stream(), kOdsSheet, control.FieldByName("cienom").AsString(), title,
                      ExportPeriodLine(period, control.FieldByName("datrapdeb").AsString(),
                                       control.FieldByName("datrapfin").AsString()),
                      report, lastCol, titles);
            out.Close();
        });
        const std::string archive = xmlzip::ReserveExportName(dir, folder, ".ods");
        if (!ZipOds(archive, work)) throw TStopped{};
        workFolder.Remove();
        wzmCallBrowser(archive);
        return true;
    } catch (const TStopped&) {
        return false;
    }
}

bool TxmlZip::xlsReport(Tdmdir& dir, const std::string& folder, const std::string& templateName,
                        const std::string& title, TDataSet& control, TDataSet& report, bool period,
                        int lastCol, const std::vector<std::string>& titles) {
    const xmlzip::TKeepPlace place(report);
    try {
        xmlzip::RefuseEmptyReport(kXlsLabel, report);
        const std::string name = Step(kXlsLabel, [&] {
            // The template is opened before a name is reserved: without it
            // the export leaves nothing behind.
            const std::string templateFile = TemplateFolder(dir) + templateName;
            std::ifstream in(templateFile, std::ios::binary);
            if (!in)
                throw EInOutError(StrFmt("Cannot open file \"%s\": %s", templateFile.c_str(),
                                         std::strerror(errno)));
            const std::string name = xmlzip::ReserveExportName(dir, folder, ".xls");
            TExportFile file(name);
            std::ostream& out = file.Stream();
            TTemplate tpl(in);

            // The row count: the template's one digit gives way to the real count.
            const std::string count = "ExpandedRowCount=\"";
            const int64_t at = tpl.Find(count, 0);
            if (at < 0)
                throw EInOutError(StrFmt("The template \"%s\" has no %s within its first %zu bytes",
                                         templateFile.c_str(), count.c_str(), tpl.Buffer().size()));
            Write(out, std::string(tpl.Buffer().data(), static_cast<size_t>(at) + count.size()));
            Write(out, std::to_string(static_cast<long long>(report.RecordCount()) + 4));
            tpl.Position() = at + static_cast<int64_t>(count.size()) + 1;

            FillSheet(tpl, out, kXlsSheet, control.FieldByName("cienom").AsString(), title,
                      ExportPeriodLine(period, control.FieldByName("datrapdeb").AsString(),
                                       control.FieldByName("datrapfin").AsString()),
                      report, lastCol, titles);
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
