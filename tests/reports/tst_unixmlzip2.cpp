// The report exporter, read back: CSV lines split, the HTML page line by line,
// the OpenDocument archive unpacked and its content parsed, the XML
// spreadsheet parsed; the reserved names; a folder that has gone made again;
// bad input (an unwritable folder, a missing or damaged template, a full disk)
// with its one message and nothing opened; and every format loaded by
// LibreOffice Calc, when it is installed.
#include "unixmlzip2.h"

#include "fakeopener.h"
#include "rapcontrol.h"
#include "libreoffice.h"
#include "scripteddialogs.h"
#include "unibufdataset.h"
#include "zipfile.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <zip.h>

#include <sstream>

using namespace tavrel;
using test::ParseCsv;
using tavrel::test::FakeOpener;
using tavrel::test::ScriptedDialogs;

namespace {

// Converts to a std::string through Qt's UTF-8 conversion, so that non-ASCII names such as "Ölçü"
// reach the exporter's string fields intact.
std::string S(const QString& s) {
    return s.toStdString();
}
// Converts back through UTF-8, for comparing the exporter's std::string results with Qt values.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QByteArray ReadBytes(const QString& path) {
    // A file that cannot be opened reads as the marker "<missing>" rather than as empty bytes. A
    // missing output then fails a comparison visibly, instead of matching an expected empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    // Makes the parent folder first, so damaged templates and leftover files can be written into
    // subfolders that do not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // On failure, QVERIFY and QCOMPARE record the failure and return from this helper only. The
    // calling test goes on and usually fails on the missing file later.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The lines of a text file, each without its LF.
QStringList Lines(const QString& path) {
    // Bytes are decoded as UTF-8, so a non-ASCII cell compares as one QString character per
    // letter.
    QString text = QString::fromUtf8(ReadBytes(path));
    // Dropping one trailing LF keeps a file that ends in a newline from giving an empty last line.
    // For example, "a\nb\n" gives {"a", "b"}. A CR is not removed, so csvLines can also check that
    // no CR is written.
    if (text.endsWith('\n')) text.chop(1);
    return text.split('\n');
}

// Entries of a folder, sorted; folders end with "/".
QStringList Listing(const QString& folder) {
    QStringList out;
    // QDir::System also lists device files and broken symbolic links, so nothing an export leaves
    // behind escapes the listing.
    for (const QFileInfo& fi :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        out << fi.fileName() + (fi.isDir() && !fi.isSymLink() ? "/" : "");
    // Sorting makes the comparison independent of the order the file system returns entries in.
    out.sort();
    return out;
}

// ---------------------------------------------------------------- record sets

std::unique_ptr<Txbufdataset> Control(const QString& entity, const QString& start,
                                      const QString& end, const QString& separator = ",",
                                      const QString& decimal = ".") {
    // Builds the one-record control set that every export reads. It holds the entity name for the
    // first line, the two period dates and the CSV separator and decimal settings. The record is
    // posted, so the exporter sees it as saved data.
    auto c = CreateRapControl(false);
    c->Append();
    c->FieldByName("id").SetAsInteger(1);
    c->FieldByName("cienom").SetAsString(S(entity));
    c->FieldByName("datrapdeb").SetAsString(S(start));
    c->FieldByName("datrapfin").SetAsString(S(end));
    c->FieldByName("separator").SetAsString(S(separator));
    c->FieldByName("decimal").SetAsString(S(decimal));
    c->Post();
    return c;
}

// A column's title as exported and its field type. The type decides whether the exporter formats
// the value as a date, an integer, an amount or text.
struct Column {
    const char* title;
    TFieldType type;
};

// The exported columns of the four reports, as their windows define them.
const std::vector<Column> kJournal = {
    {"Date", ftDate},   {"Ty", ftString},   {"No", ftInteger},  {"Name/Explanation", ftString},
    {"Code", ftString}, {"Debit", ftFloat}, {"Credit", ftFloat}};
const std::vector<Column> kLedger = {
    {"Date", ftDate},   {"Ty", ftString},    {"No", ftInteger},    {"Name/Explanation", ftString},
    {"Debit", ftFloat}, {"Credit", ftFloat}, {"Balance", ftFloat}, {"DrCr", ftString}};
const std::vector<Column> kTrialBalance = {
    {"Code", ftString}, {"Name", ftString}, {"Debit", ftFloat}, {"Credit", ftFloat}};
const std::vector<Column> kStatements = {{"Name", ftString}, {"Amount", ftFloat}};

// The titles in column order. Export passes their count less one as the last exported column
// index.
std::vector<std::string> Titles(const std::vector<Column>& columns) {
    std::vector<std::string> out;
    for (const Column& c : columns)
        out.push_back(c.title);
    return out;
}

// A report with the given columns and one more, hidden one after them (as
// the windows' record sets have), which no export may show.
std::unique_ptr<Txbufdataset> Report(const std::vector<Column>& columns,
                                     const QList<QStringList>& rows = {}) {
    // The fields are named "f0", "f1" and so on, so only the titles passed to the exporter give
    // the exported headers. Each field is given size 80.
    auto ds = std::make_unique<Txbufdataset>();
    for (size_t i = 0; i < columns.size(); ++i)
        ds->FieldDefs.Add("f" + std::to_string(i), columns[i].type, 80);
    // Added after the visible columns. An export of columns 0 to titles.size()-1 therefore never
    // reaches it.
    ds->FieldDefs.Add("hidden", ftFloat);
    ds->CreateDataset();
    ds->Open();
    // With no rows, the data set stays open but empty. This is the "report not generated" case
    // that emptyReportIsRefused checks.
    for (const QStringList& row : rows) {
        ds->Append();
        for (int i = 0; i < row.size(); ++i)
            if (!row[i].isEmpty()) ds->Fields[i].SetAsString(S(row[i]));
        // A distinctive value that would show up in any output reading one column too far.
        ds->FieldByName("hidden").SetAsFloat(-987.65);
        ds->Post();
    }
    return ds;
}

// The four export formats. Data-driven tests pass them as int and cast them back.
enum Format { Csv, Html, Ods, Xls };

// One export as the report windows make it: columns 0 to the last title.
// The export's answer: true once the file is written and handed to the opener.
bool Export(Format format, const QString& folder, const std::string& templateBase,
            const std::string& title, TDataSet& control, TDataSet& report, bool period,
            const std::vector<std::string>& titles) {
    // A fresh Tdmdir for each export. Only the ODS and XLS routines take it.
    Tdmdir dir;
    // For example, the seven journal titles give last = 6, so columns 0 to 6 are exported and the
    // hidden eighth field is not.
    const int last = static_cast<int>(titles.size()) - 1;
    switch (format) {
    case Csv:
        // CSV and HTML take no template, so templateBase is ignored for them.
        return TxmlZip::csvReport(S(folder), title, control, report, 0, last, period, titles);
    case Html:
        return TxmlZip::htmlReport(S(folder), title, control, report, 0, last, period, titles);
    case Ods:
        // The template name is the base plus ".zip" for ODS, and the base plus ".xml" for the XML
        // spreadsheet. "jougengab" thus reaches "jougengab.zip" or "jougengab.xml" in the template
        // folder.
        return TxmlZip::odsReport(dir, S(folder), templateBase + ".zip", title, control, report,
                                  period, last, titles);
    case Xls:
        return TxmlZip::xlsReport(dir, S(folder), templateBase + ".xml", title, control, report,
                                  period, last, titles);
    }
    return false;
}

QString TemplateFolder() {
    // The templates sit in the "tavrelgab/" folder under the executable's folder.
    return Q(Tdmdir().GetExeDir()) + "tavrelgab/";
}

// A template name that reaches a file of the test's own from the template folder.
std::string TemplateNameFor(const QString& path) {
    // A path relative to the template folder, for example "../../tmp/xyz/t.zip". Handed over as a
    // template name, it makes the exporter load a damaged or extended copy made by the test.
    return S(QDir(TemplateFolder()).relativeFilePath(path));
}

// ---------------------------------------------------------------- reading back

// The names of an archive's entries in order, and whether each is deflated.
QList<QPair<QString, bool>> ZipEntries(const QString& archive) {
    QList<QPair<QString, bool>> out;
    int error = 0;
    // Opened read-only. If the archive cannot be opened, the empty list makes any following name
    // comparison fail.
    zip_t* za = zip_open(archive.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!za) return out;
    // Entries are read in their stored order. That order matters because the media type must come
    // first.
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        // Any method other than ZIP_CM_STORE counts as compressed. The pair is (name, compressed).
        out.push_back({QString::fromUtf8(st.name), st.comp_method != ZIP_CM_STORE});
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(za);
    return out;
}

QStringList Names(const QList<QPair<QString, bool>>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.first;
    return out;
}

// The expected part names, taken from the exporter's own kOdsEntries list in its order. Both
// archives and templates are checked against it.
QStringList OdsEntryNames() {
    QStringList out;
    for (const std::string& name : kOdsEntries)
        out << Q(name);
    return out;
}

QByteArray ZipEntry(const QString& archive, const QString& name) {
    QTemporaryDir dir;
    // Unpacks the whole archive into a throwaway folder and reads the one entry. A missing entry
    // reads as "<missing>". The folder is deleted when dir goes out of scope.
    ZipExtractAll(S(archive), S(dir.path()));
    return ReadBytes(dir.filePath(name));
}

// One cell of a parsed sheet: its attributes and its text as shown.
struct Cell {
    // table:style-name in ODS, ss:StyleID in the XML spreadsheet. It is empty when the exporter
    // dropped the template's style.
    QString style;
    QString type;  // office:value-type, or the Data element's ss:Type
    QString value; // office:value or office:date-value
    // The cell's text as a reader would show it. ParseOds rebuilds blanks, tabs and line breaks
    // from their elements.
    QString text;
};
using Sheet = QList<QList<Cell>>;

// The rows of content.xml: paragraph text with its blank, tab and line-break elements.
Sheet ParseOds(const QByteArray& xml, QString* error) {
    Sheet rows;
    QXmlStreamReader r(xml);
    // Points at the cell being read. It is cleared at each cell's end, so text between cells, such
    // as a row's indentation, is never added to a cell.
    Cell* cell = nullptr;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto a = r.attributes();
            // Each row starts a new inner list. Covered or repeated cells are not expanded, so the
            // cells are counted as written.
            if (r.qualifiedName() == u"table:table-row")
                rows.append(QList<Cell>());
            else if (r.qualifiedName() == u"table:table-cell") {
                // The value comes from office:value for numbers and from office:date-value for
                // dates. A string cell has neither, so its value is empty.
                rows.last().append({a.value("table:style-name").toString(),
                                    a.value("office:value-type").toString(),
                                    a.hasAttribute("office:value")
                                        ? a.value("office:value").toString()
                                        : a.value("office:date-value").toString(),
                                    QString()});
                cell = &rows.last().last();
            } else if (cell && r.qualifiedName() == u"text:s") {
                const QString c = a.value("text:c").toString();
                // text:s stands for one blank when text:c is absent, and for c blanks otherwise.
                // For example, text:c="2" adds two blanks.
                cell->text += QString(c.isEmpty() ? 1 : c.toInt(), ' ');
            } else if (cell && r.qualifiedName() == u"text:tab")
                cell->text += '\t';
            else if (cell && r.qualifiedName() == u"text:line-break")
                cell->text += '\n';
        } else if (r.isEndElement() && r.qualifiedName() == u"table:table-cell") {
            cell = nullptr;
        } else if (r.isCharacters() && cell && !r.isWhitespace()) {
            cell->text += r.text();
        } else if (r.isCharacters() && cell && r.isWhitespace() && !r.text().contains('\n')) {
            cell->text += r.text();
        }
    }
    // Empty means the XML parsed cleanly. Callers that pass null ignore parse errors.
    if (error) *error = r.hasError() ? r.errorString() : QString();
    return rows;
}

// The rows of an XML spreadsheet, and its declared row count.
Sheet ParseXls(const QByteArray& xml, QString* expandedRowCount, QString* error) {
    Sheet rows;
    QXmlStreamReader r(xml);
    Cell* cell = nullptr;
    bool inData = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto a = r.attributes();
            // Elements are matched by local name, so the "ss:" prefix of the spreadsheet namespace
            // does not matter here. Attributes are still looked up by their qualified names.
            if (r.name() == u"Table")
                *expandedRowCount = a.value("ss:ExpandedRowCount").toString();
            else if (r.name() == u"Row")
                rows.append(QList<Cell>());
            else if (r.name() == u"Cell") {
                // Only the style is known when the cell opens. The type and text arrive with its
                // Data child.
                rows.last().append(
                    {a.value("ss:StyleID").toString(), QString(), QString(), QString()});
                cell = &rows.last().last();
            } else if (cell && r.name() == u"Data") {
                cell->type = a.value("ss:Type").toString();
                // Text counts only inside Data, so the whitespace between cells and rows is never
                // taken as a cell's text.
                inData = true;
            }
        } else if (r.isEndElement() && r.name() == u"Data") {
            inData = false;
        } else if (r.isCharacters() && inData) {
            cell->text += r.text();
        }
    }
    if (error) *error = r.hasError() ? r.errorString() : QString();
    return rows;
}

// The shown texts of a row, in cell order, for comparing whole rows at once.
QStringList Texts(const QList<Cell>& row) {
    QStringList out;
    for (const Cell& c : row)
        out << c.text;
    return out;
}

} // namespace

class TestUnixmlzip2 : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // Counts the folders handed out, so every case gets its own "tmpVur7-N" folder under tmp_.
    // Export numbers such as vur71 therefore start at 1 in each case.
    int folders_ = 0;

    // A fresh export folder for each case.
    QString NewFolder() {
        // mkpath makes the folder. exportMakesItsFolderAgain and badInputLosesNothing then remove
        // it or put a file in its place.
        const QString f = tmp_.filePath(QString("tmpVur7-%1").arg(++folders_));
        QDir().mkpath(f);
        return f;
    }

private slots:
    // ---------------------------------------------------------------- CSV

    void csvLines_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QStringList>("row");
        // The journal headers are joined with this, so the header line tracks the separator
        // setting.
        QTest::addColumn<QString>("delimiter"); // what the lines are joined with
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("dataLine");

        // The journal's seven columns: date, type, number, explanation, code, debit and an empty
        // credit. The debit 1234.5 is expected back as "1234.50".
        const QStringList line = {"2024-01-31", "2", "17", "Opening", "10200", "1234.5", ""};
        // A one-word entity is written bare on the first line. The empty credit gives the trailing
        // comma.
        QTest::newRow("journal line, nothing quoted") << ","
                                                      << "."
                                                      << "Acme" << line << ","
                                                      << "Acme"
                                                      << "2024-01-31,2,17,Opening,10200,1234.50,";
        QTest::newRow("two-word entity quoted") << ","
                                                << "."
                                                << "Acme Trading" << line << ","
                                                << "\"Acme Trading\""
                                                << "2024-01-31,2,17,Opening,10200,1234.50,";
        // Seven unset fields give six delimiters and nothing else. Empty amounts are not written
        // as 0.00.
        QTest::newRow("blank row: six commas") << ","
                                               << "."
                                               << "Acme" << QStringList(7, QString()) << ","
                                               << "Acme"
                                               << ",,,,,,";
        // With "," as both the decimal and the separator, 1234.5 becomes 1234,50 and is quoted so
        // that it stays one field.
        QTest::newRow("decimal comma quoted by a comma separator")
            << ","
            << ","
            << "Acme" << line << ","
            << "Acme"
            << "2024-01-31,2,17,Opening,10200,\"1234,50\",";
        // With ";" as the separator, the decimal comma needs no quotes.
        QTest::newRow("decimal comma with a semicolon separator")
            << ";"
            << ","
            << "Acme" << line << ";"
            << "Acme"
            << "2024-01-31;2;17;Opening;10200;1234,50;";
        // The setting "Tab" gives a tab delimiter. Values with blanks ("Acme Ltd", "Two words")
        // are still quoted, and -0.5 becomes -0.50.
        QTest::newRow("Tab: blanks still quoted")
            << "Tab"
            << "."
            << "Acme Ltd" << QStringList{"2024-01-31", "2", "17", "Two words", "10200", "", "-0.5"}
            << "\t"
            << "\"Acme Ltd\""
            << "2024-01-31\t2\t17\t\"Two words\"\t10200\t\t-0.50";
        // An empty entity is written as a quoted empty field, not as an empty line.
        QTest::newRow("empty entity: two double quotes")
            << ","
            << "."
            << "" << line << ","
            << "\"\""
            << "2024-01-31,2,17,Opening,10200,1234.50,";
        // Each double quote inside a value is doubled and the whole value quoted, as in "Say
        // ""hi""".
        QTest::newRow("double quotes doubled")
            << ","
            << "."
            << "Say \"hi\"" << QStringList{"", "", "", "5\" pipe", "", "", ""} << ","
            << "\"Say \"\"hi\"\"\""
            << ",,,\"5\"\" pipe\",,,";
        // A comma or a tab inside a value forces quotes. A semicolon does not when the separator
        // is a comma, so x;y stays bare.
        QTest::newRow("delimiter and control characters quoted")
            << ","
            << "."
            << "a,b" << QStringList{"", "", "", "tab\there", "x;y", "", ""} << ","
            << "\"a,b\""
            << ",,,\"tab\there\",x;y,,";
        // Greek, Japanese and Turkish letters go out as UTF-8 without quotes.
        QTest::newRow("letters beyond ASCII are not quoted")
            << ","
            << "."
            << "Ölçü" << QStringList{"", "", "", "Ωμέγα", "東京", "", ""} << ","
            << "Ölçü"
            << ",,,Ωμέγα,東京,,";
        // The integer column keeps 0 as is. Float amounts always get two decimals, so 0 becomes
        // 0.00 and -1234.5 becomes -1234.50.
        QTest::newRow("negative, zero and large amounts")
            << ","
            << "."
            << "Acme" << QStringList{"", "", "0", "", "", "-1234.5", "0"} << ","
            << "Acme"
            << ",,0,,,-1234.50,0.00";
        // Amounts are rounded to two decimals: 1234567.891 gives 1234567.89, and 0.005 gives 0.01.
        QTest::newRow("rounded to two decimals")
            << ","
            << "."
            << "Acme" << QStringList{"", "", "", "", "", "1234567.891", "0.005"} << ","
            << "Acme"
            << ",,,,,1234567.89,0.01";
        // Empty separator and decimal settings give the same line as "," and ".".
        QTest::newRow("empty settings fall back to comma and point")
            << ""
            << ""
            << "Acme" << line << ","
            << "Acme"
            << "2024-01-31,2,17,Opening,10200,1234.50,";
    }
    void csvLines() {
        QFETCH(QString, separator);
        QFETCH(QString, decimal);
        QFETCH(QString, entity);
        QFETCH(QStringList, row);
        QFETCH(QString, delimiter);
        QFETCH(QString, firstLine);
        QFETCH(QString, dataLine);
        // ScriptedDialogs collects the messages the exporter would show. FakeOpener records the
        // files handed to the system opener instead of opening them.
        ScriptedDialogs dialogs;
        FakeOpener opener;
        const QString folder = NewFolder();
        auto control = Control(entity, "2024-01-01", "2024-12-31", separator, decimal);
        auto report = Report(kJournal, {row});
        // The CSV export takes no template, so the base is empty. The period flag selects the "For
        // the period" line.
        Export(Csv, folder, "", "General Journal(GJ)", *control, *report, true, Titles(kJournal));

        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        const QString file = folder + "/vur71.csv";
        // The expected lines in order: entity, quoted title, quoted period, headers, data. The
        // title and period lines are quoted because they hold blanks.
        QCOMPARE(Lines(file), QStringList({firstLine, "\"General Journal(GJ)\"",
                                           "\"For the period from 2024-01-01 to 2024-12-31\"",
                                           QStringList({"Date", "Ty", "No", "Name/Explanation",
                                                        "Code", "Debit", "Credit"})
                                               .join(delimiter),
                                           dataLine}));
        // Lines end in LF only and the file ends with one. A CR anywhere would show that lines
        // were ended the Windows way.
        QVERIFY(ReadBytes(file).endsWith("\n") && !ReadBytes(file).contains('\r'));
        // The written file is handed to the opener exactly once. WaitFor(1) waits for one open,
        // since opening may finish on another thread.
        QCOMPARE(opener.WaitFor(1), QStringList{file});
    }

    // A report without a row (never generated, or its build failed) is
    // refused alike by every format, before anything is reserved or written.
    void emptyReportIsRefused_data() {
        // One row for each format. The format goes in as int because QTest data columns need a
        // registered type.
        QTest::addColumn<int>("format");
        QTest::newRow("csv") << int(Csv);
        QTest::newRow("html") << int(Html);
        QTest::newRow("ods") << int(Ods);
        QTest::newRow("xls") << int(Xls);
    }
    void emptyReportIsRefused() {
        QFETCH(int, format);
        ScriptedDialogs dialogs;
        FakeOpener opener;
        const QString folder = NewFolder();
        auto control = Control("Acme", "2024-01-01", "2024-12-31");
        // The trial balance columns with no rows appended: an open but empty report.
        auto report = Report(kTrialBalance);
        QVERIFY(!Export(Format(format), folder, "balvergab", "Trial Balance(TB)", *control,
                        *report, false, Titles(kTrialBalance)));
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"Please, generate the report"});
        // The refusal comes before a number is reserved, so not even a vurN.tmp file is left.
        QCOMPARE(Listing(folder), QStringList()); // not even a reserved number
        QVERIFY(opener.NothingOpened());
    }

    // ---------------------------------------------------------------- HTML

    void htmlPage_data() {
        // period chooses between the "As at" line, which shows only the end date, and the "For the
        // period" line, which shows both dates.
        QTest::addColumn<bool>("period");
        QTest::addColumn<QString>("periodLine");
        QTest::newRow("at a date") << false << "<b><u>As at 2024-12-31</b></u></p>";
        QTest::newRow("over a period")
            << true << "<b><u>For the period from 2024-01-01 to 2024-12-31</b></u></p>";
    }
    void htmlPage() {
        QFETCH(bool, period);
        QFETCH(QString, periodLine);
        ScriptedDialogs dialogs;
        FakeOpener opener;
        const QString folder = NewFolder();
        // Every HTML special character appears in the entity, so the expected lines show each one
        // escaped: &lt;, &gt;, &amp; and &quot;.
        auto control = Control("Acme <Ltd> & \"Co\"", "2024-01-01", "2024-12-31");
        const std::vector<Column> columns = {
            {"Name", ftString}, {"Amount", ftFloat}, {"No", ftInteger}, {"Date", ftDate}};
        // Row two and row four carry only an amount, and row three has an empty amount. The hidden
        // field's -987.65 must not appear anywhere.
        auto report = Report(columns, {{"Smith & Sons <Ltd>", "0", "1", "2024-01-31"},
                                       {"", "-1234.5", "", ""},
                                       {"Ölçü \"q\"", "", "3", "2024-02-29"},
                                       {"", "1234567.89", "", ""}});
        Export(Html, folder, "", "Balance & more", *control, *report, period, Titles(columns));

        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        const QString file = folder + "/vur71.html";
        // Expected markup, one element per line. Amounts keep two decimals, use a blank as the
        // thousands separator and are padded with leading blanks, so -1234.5 shows as "  -1
        // 234.50". An empty amount is a bare &nbsp; cell. Every second data row carries
        // bgcolor="LightBlue".
        const QStringList expected = {
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head><meta "
            "content=\"text/html; charset=UTF-8\" http-equiv=\"content-type\">",
            "<title>Balance &amp; more</title></head><body>",
            "<p>Acme &lt;Ltd&gt; &amp; &quot;Co&quot;<br />",
            "Balance &amp; more<br />",
            periodLine,
            "<table border=\"1\"><tbody><tr bgcolor=\"Aqua\">",
            "<th><i>Name</i></th>",
            "<th align=\"right\"><i>Amount</i></th>",
            "<th><i>No</i></th>",
            "<th><i>Date</i></th>",
            "</tr>",
            "<tr>",
            "<td>Smith &amp; Sons &lt;Ltd&gt;</td>",
            "<td align=\"right\">   0.00</td>",
            "<td>1</td>",
            "<td>2024-01-31</td>",
            "</tr>",
            "<tr bgcolor=\"LightBlue\">",
            "<td></td>",
            "<td align=\"right\">  -1 234.50</td>",
            "<td></td>",
            "<td></td>",
            "</tr>",
            "<tr>",
            "<td>Ölçü &quot;q&quot;</td>",
            "<td>&nbsp;</td>",
            "<td>3</td>",
            "<td>2024-02-29</td>",
            "</tr>",
            "<tr bgcolor=\"LightBlue\">",
            "<td></td>",
            "<td align=\"right\"> 1 234 567.89</td>",
            "<td></td>",
            "<td></td>",
            "</tr>",
            "</tbody></table>",
            "</body></html>",
        };
        QCOMPARE(Lines(file), expected);
        QCOMPARE(opener.WaitFor(1), QStringList{file});
    }

    // ---------------------------------------------------------------- names

    // Every export takes the next number, whatever its format; a number
    // whose ".tmp" name a folder holds is skipped; the reservations stay.
    void exportsTakeNumbersInTurn() {
        ScriptedDialogs dialogs;
        FakeOpener opener;
        const QString folder = NewFolder();
        // A folder in the way of vur73.tmp makes the reservation of number 3 impossible, so that
        // number is skipped.
        QDir().mkpath(folder + "/vur73.tmp");
        auto control = Control("Acme", "2024-01-01", "2024-12-31");
        auto report =
            Report(kJournal, {{"2024-01-31", "2", "17", "Opening", "10200", "1234.5", ""}});
        const auto titles = Titles(kJournal);
        // Worked through: CSV takes 71, HTML 72, ODS skips 73 and takes 74, XLS 75 and the second
        // ODS 76. The formats share one counter, and each number's .tmp file stays as its
        // reservation.
        for (Format f : {Csv, Html, Ods, Xls, Ods})
            Export(f, folder, "jougengab", "General Journal(GJ)", *control, *report, true, titles);

        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        // The folder vur73.tmp/ survives untouched. The template work folder "tmp" used by the ODS
        // exports is gone.
        QCOMPARE(Listing(folder), QStringList({"vur71.csv", "vur71.tmp", "vur72.html", "vur72.tmp",
                                               "vur73.tmp/", "vur74.ods", "vur74.tmp", "vur75.tmp",
                                               "vur75.xls", "vur76.ods", "vur76.tmp"}));
        // Each opened once, in whatever order the openers finished.
        QCOMPARE(opener.WaitForAll(5),
                 FakeOpener::Sorted({folder + "/vur71.csv", folder + "/vur72.html",
                                     folder + "/vur74.ods", folder + "/vur75.xls",
                                     folder + "/vur76.ods"}));
    }

    // An export whose folder has gone since the books were opened (another
    // copy of the program, on books of the same folder, removed it as it
    // quit) makes it again, reserves its number and opens its file.
    void exportMakesItsFolderAgain_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("csv") << int(Csv) << "csv";
        QTest::newRow("html") << int(Html) << "html";
        QTest::newRow("ods") << int(Ods) << "ods";
        QTest::newRow("xls") << int(Xls) << "xls";
    }
    void exportMakesItsFolderAgain() {
        QFETCH(int, format);
        QFETCH(QString, extension);
        ScriptedDialogs dialogs;
        FakeOpener opener;
        const QString folder = NewFolder();
        // Removes the export folder but leaves its parent, tmp_, in place. The "parent gone" case
        // in badInputLosesNothing covers a missing parent.
        QVERIFY(QDir(folder).removeRecursively());
        auto control = Control("Acme", "2024-01-01", "2024-12-31");
        auto report =
            Report(kJournal, {{"2024-01-31", "2", "17", "Opening", "10200", "1234.5", ""}});
        QVERIFY(Export(Format(format), folder, "jougengab", "General Journal(GJ)", *control,
                       *report, true, Titles(kJournal)));
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        const QString file = folder + "/vur71." + extension;
        // Sorted, so it matches Listing's sorted output. Only the export and its reservation are
        // there.
        QCOMPARE(Listing(folder), FakeOpener::Sorted({"vur71." + extension, "vur71.tmp"}));
        // A non-empty file shows that the export was written after the folder was made again, not
        // just created.
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(opener.WaitFor(1), QStringList{file});
    }

    // ---------------------------------------------------------------- OpenDocument

    void odsDocument() {
        ScriptedDialogs dialogs;
        FakeOpener opener;
        const QString folder = NewFolder();
        // The entity holds XML special characters, so content.xml must escape them and still
        // parse.
        auto control = Control("Smith & Sons <Ltd>", "2024-01-01", "2024-12-31");
        // One full row, one empty row, and a row with leading, doubled and trailing blanks, a tab
        // and Greek letters. This exercises text:s and text:tab in content.xml.
        auto report =
            Report(kJournal,
                   {{"2024-01-31", "1", "17", "He said \"hi\"", "10200", "1234567.89", ""},
                    {"", "", "", "", "", "", ""},
                    {"2024-02-29", "2", "0", "  two  blanks\tand a tab ", "Ωμέγα", "0", "-1500"}});
        Export(Ods, folder, "jougengab", "General Journal(GJ)", *control, *report, true,
               Titles(kJournal));
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        const QString archive = folder + "/vur71.ods";
        QCOMPARE(opener.WaitFor(1), QStringList{archive});
        // The work folder "tmp", where the template was unpacked, is removed once the archive is
        // written.
        QVERIFY(!QFileInfo::exists(folder + "/tmp"));

        // The media type first and stored, where type detection looks; then the others.
        const auto entries = ZipEntries(archive);
        QCOMPARE(Names(entries), OdsEntryNames());
        QCOMPARE(entries[0], qMakePair(QString("mimetype"), false));
        QVERIFY(entries[1].second); // content.xml deflated
        // A local file header in a ZIP archive takes 30 bytes before the file name. So "mimetype"
        // sits at bytes 30 to 37, and its stored 46-byte content follows at 38.
        const QByteArray head = ReadBytes(archive).left(90);
        QCOMPARE(head.mid(30, 8), QByteArray("mimetype"));
        QCOMPARE(head.mid(38, 46), QByteArray("application/vnd.oasis.opendocument.spreadsheet"));

        QString error;
        // content.xml is read back from the finished archive and must parse as XML without error.
        const Sheet rows = ParseOds(ZipEntry(archive, "content.xml"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Four heading rows (entity, title, period, headers) come before the three data rows.
        QCOMPARE(rows.size(), 4 + 3);
        QCOMPARE(Texts(rows[0]), QStringList{"Smith & Sons <Ltd>"});
        QCOMPARE(Texts(rows[1]), QStringList{"General Journal(GJ)"});
        QCOMPARE(Texts(rows[2]), QStringList{"For the period from 2024-01-01 to 2024-12-31"});
        QCOMPARE(Texts(rows[3]),
                 QStringList({"Date", "Ty", "No", "Name/Explanation", "Code", "Debit", "Credit"}));

        // The first data row checks each cell kind: date value and text, integer value, escaped
        // quotes in text, and a float amount with its style.
        const QList<Cell>& first = rows[4];
        QCOMPARE(first.size(), 7);
        QCOMPARE(first[0].type, QString("date"));
        QCOMPARE(first[0].value, QString("2024-01-31"));
        QCOMPARE(first[0].text, QString("2024-01-31"));
        QCOMPARE(first[0].style, QString("ceDate"));
        QCOMPARE(first[2].value, QString("17"));
        QCOMPARE(first[2].text, QString("17"));
        QCOMPARE(first[3].text, QString("He said \"hi\""));
        QCOMPARE(first[5].type, QString("float"));
        QCOMPARE(first[5].value, QString("1234567.89"));
        QCOMPARE(first[5].style, QString("ceAmount"));
        // An empty value: a plain text cell, the template's style gone.
        QCOMPARE(first[6].type, QString("string"));
        QCOMPARE(first[6].style, QString());
        QCOMPARE(first[6].text, QString());
        // The all-empty row: every cell turns into an empty string cell, whatever the template
        // made it.
        for (const Cell& c : rows[5]) {
            QCOMPARE(c.type, QString("string"));
            QCOMPARE(c.text, QString());
        }
        const QList<Cell>& third = rows[6];
        QCOMPARE(third[2].value, QString("0"));
        // ParseOds rebuilds the blanks and the tab from their elements, so this shows the exporter
        // kept the text exactly.
        QCOMPARE(third[3].text, QString("  two  blanks\tand a tab "));
        QCOMPARE(third[4].text, QString("Ωμέγα"));
        // A zero amount is written as the value "0", not left empty.
        QCOMPARE(third[5].value, QString("0"));
        QCOMPARE(third[6].value, QString("-1500"));

        // The other parts are the template's, unchanged.
        const QString templ = TemplateFolder() + "jougengab.zip";
        // Only content.xml is generated. Each other part must match the template byte for byte.
        for (const QString& name : OdsEntryNames())
            if (name != "content.xml") QCOMPARE(ZipEntry(archive, name), ZipEntry(templ, name));
    }

    // Fewer columns than the template's data row: the cells beyond stay as
    // in the template, in every row.
    void odsCellsBeyondTheLastColumn() {
        ScriptedDialogs dialogs;
        FakeOpener opener;
        const QString folder = NewFolder();
        auto control = Control("Acme", "2024-01-01", "2024-12-31");
        auto report = Report(kJournal, {{"2024-01-31", "1", "17", "a", "b", "5", "6"},
                                        {"2024-01-31", "1", "18", "c", "d", "7", "8"}});
        Tdmdir dir;
        // last = 4 exports the columns from Date to Code only. Debit and Credit, columns 5 and 6,
        // are left as the template has them.
        TxmlZip::odsReport(dir, S(folder), "jougengab.zip", "GJ", *control, *report, true, 4,
                           Titles(kJournal));
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        const Sheet rows = ParseOds(ZipEntry(folder + "/vur71.ods", "content.xml"), nullptr);
        // Four heading rows and the two data rows.
        QCOMPARE(rows.size(), 6);
        // The header row keeps the template's placeholders "%s5" and "%s6" in the cells that were
        // not exported.
        QCOMPARE(Texts(rows[3]).mid(4), QStringList({"Code", "%s5", "%s6"}));
        for (int r : {4, 5}) {
            // The template's sample amount stays in the unexported cells of each data row, both
            // its value and its formatted text.
            QCOMPARE(rows[r][5].value, QString("99999.99"));
            QCOMPARE(rows[r][6].text, QString("99,999.99"));
        }
        QCOMPARE(opener.WaitFor(1).size(), 1);
    }

    // A template holding more than the eight parts gives an archive of the
    // eight; a work folder left over from before is not filled again.
    void odsFromATemplateWithMore() {
        ScriptedDialogs dialogs;
        FakeOpener opener;
        const QString folder = NewFolder();
        QTemporaryDir work;
        // Builds a template with one more part, Pictures/extra.png, by unpacking the real one and
        // packing it again with the extra entry.
        ZipExtractAll(S(TemplateFolder() + "jougengab.zip"), S(work.path()));
        WriteBytes(work.filePath("Pictures/extra.png"), "not carried over");
        std::vector<TZipEntry> parts;
        const QStringList names = OdsEntryNames() << "Pictures/extra.png";
        for (const QString& name : names)
            parts.push_back({S(name), S(work.filePath(name))});
        const QString templ = work.filePath("more.zip");
        ZipWriteEntries(S(templ), parts);
        // Leftovers in the export folder's "tmp" work folder: a stale content.xml and a subfolder.
        // The export must not use them or keep them.
        WriteBytes(folder + "/tmp/content.xml", "left over");
        WriteBytes(folder + "/tmp/junk/old.txt", "left over");

        auto control = Control("Acme", "2024-01-01", "2024-12-31");
        auto report = Report(kJournal, {{"2024-01-31", "1", "17", "a", "b", "5", "6"}});
        Tdmdir dir;
        // odsReport is called directly with TemplateNameFor(templ), which still ends in ".zip",
        // because Export would append another. last = 6 exports all seven columns.
        TxmlZip::odsReport(dir, S(folder), TemplateNameFor(templ), "GJ", *control, *report, true, 6,
                           Titles(kJournal));
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        // The archive holds exactly the expected parts, in order. The extra picture is not carried
        // over.
        QCOMPARE(Names(ZipEntries(folder + "/vur71.ods")), OdsEntryNames());
        // Four heading rows plus the one data row. The stale content.xml left in tmp was not used.
        QCOMPARE(ParseOds(ZipEntry(folder + "/vur71.ods", "content.xml"), nullptr).size(), 5);
        // The work folder is removed along with the leftovers that were in it.
        QCOMPARE(Listing(folder), QStringList({"vur71.ods", "vur71.tmp"}));
        QCOMPARE(opener.WaitFor(1).size(), 1);
    }

    // ---------------------------------------------------------------- XML spreadsheet

    void xlsDocument() {
        ScriptedDialogs dialogs;
        FakeOpener opener;
        const QString folder = NewFolder();
        auto control = Control("Smith & Sons <Ltd>", "2024-01-01", "2024-12-31");
        QList<QStringList> rows;
        // 23 rows, more than the template's single data row. Row 1 has an empty explanation and
        // row 2 an empty debit. Dates run from 2024-01-01 to 2024-01-23.
        for (int i = 0; i < 23; ++i)
            rows << QStringList{QString("2024-01-%1").arg(i + 1, 2, 10, QChar('0')),
                                "2",
                                QString::number(i),
                                i == 1 ? "" : "a < b & \"c\"",
                                "10200",
                                i == 2 ? "" : QString::number(i * 1000.5),
                                "-1500"};
        // The hidden field again follows the seven columns.
        auto report = Report(kJournal, rows);
        Export(Xls, folder, "jougengab", "General Journal(GJ)", *control, *report, true,
               Titles(kJournal));
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        const QString file = folder + "/vur71.xls";
        QCOMPARE(opener.WaitFor(1), QStringList{file});

        QString count, error;
        const Sheet sheet = ParseXls(ReadBytes(file), &count, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // ss:ExpandedRowCount must be rewritten to 4 heading rows plus 23 data rows, that is 27,
        // or a reader would reject the table.
        QCOMPARE(count, QString("27"));
        QCOMPARE(sheet.size(), 27);
        QCOMPARE(Texts(sheet[0]), QStringList{"Smith & Sons <Ltd>"});
        QCOMPARE(Texts(sheet[1]), QStringList{"General Journal(GJ)"});
        QCOMPARE(Texts(sheet[2]), QStringList{"For the period from 2024-01-01 to 2024-12-31"});
        QCOMPARE(Texts(sheet[3]),
                 QStringList({"Date", "Ty", "No", "Name/Explanation", "Code", "Debit", "Credit"}));
        // Row i = 0: its date carries a time part, its number 0 is "0", and the escaped text reads
        // back with its "<", "&" and quotes.
        const QList<Cell>& first = sheet[4];
        QCOMPARE(first[0].type, QString("DateTime"));
        QCOMPARE(first[0].text, QString("2024-01-01T00:00:00.000"));
        QCOMPARE(first[0].style, QString("sDate"));
        QCOMPARE(first[2].type, QString("Number"));
        QCOMPARE(first[2].text, QString("0"));
        QCOMPARE(first[3].text, QString("a < b & \"c\""));
        QCOMPARE(first[5].text, QString("0"));
        QCOMPARE(first[6].text, QString("-1500"));
        QCOMPARE(first[6].style, QString("sAmount"));
        // Row i = 1 emptied the explanation: its cell keeps the String type but loses the
        // template's style.
        QCOMPARE(sheet[5][3].type, QString("String")); // emptied: its style gone
        QCOMPARE(sheet[5][3].style, QString());
        QCOMPARE(sheet[5][3].text, QString());
        // Row i = 2 had no debit, so the Number cell of the template becomes a String.
        QCOMPARE(sheet[6][5].type, QString("String"));
        // The last row, i = 22: debit 22 × 1000.5 = 22011, dated 2024-01-23.
        QCOMPARE(sheet[26][5].text, QString("22011"));
        QCOMPARE(sheet[26][0].text, QString("2024-01-23T00:00:00.000"));
    }

    // ---------------------------------------------------------------- bad input

    void badInputLosesNothing_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("trouble");
        // Each case shows exactly one message. It must start with this prefix and contain the
        // detail text.
        QTest::addColumn<QString>("message"); // the one message starts with this
        QTest::addColumn<QString>("detail");  // and holds this
        // What Listing must show in the folder afterwards. An empty list means not even a
        // reservation was made.
        QTest::addColumn<QStringList>("left");

        // The reservation's message, shared by the CSV, HTML and XLS cases that fail before any
        // file is made. Its lines are separated by CR LF.
        const QString reserve = "ERROR(Tdmdir.createTmpFile):\r\nEInOutError\r\nCannot create file";
        // A file takes the folder's place, so creating the reservation inside it fails with the
        // system's "Not a directory" text.
        QTest::newRow("csv, folder is a file")
            << int(Csv) << "folder is a file" << reserve << "Not a directory" << QStringList();
        QTest::newRow("html, folder is a file")
            << int(Html) << "folder is a file" << reserve << "Not a directory" << QStringList();
        QTest::newRow("xls, folder is a file")
            << int(Xls) << "folder is a file" << reserve << "Not a directory" << QStringList();
        // ODS unpacks its template into a work folder first, so it fails there, before any
        // reservation.
        QTest::newRow("ods, folder is a file")
            << int(Ods) << "folder is a file"
            << "ERROR(TxmlZip.UnZipOds):\r\nEInOutError\r\nCannot create folder"
            << "Not a directory" << QStringList();
        // The folder has gone with the folder that held it: it is not made,
        // and the export fails as before.
        QTest::newRow("csv, folder and its parent gone")
            << int(Csv) << "parent gone" << reserve << "No such file or directory"
            << QStringList();
        QTest::newRow("ods, folder and its parent gone")
            << int(Ods) << "parent gone"
            << "ERROR(TxmlZip.UnZipOds):\r\nEInOutError\r\nCannot create folder"
            << "No such file or directory" << QStringList();
        // The base "missing" reaches missing.zip or missing.xml, neither of which exists.
        QTest::newRow("ods, missing template")
            << int(Ods) << "missing template"
            << "ERROR(TxmlZip.UnZipOds):\r\nEInOutError\r\nCannot open zip archive"
            << "missing.zip" << QStringList();
        QTest::newRow("xls, missing template")
            << int(Xls) << "missing template"
            << "ERROR(TxmlZip.reportXls):\r\nEInOutError\r\nCannot open file"
            << "missing.xml" << QStringList();
        // A plain text file named t.zip: the archive cannot be opened at all.
        QTest::newRow("ods, template not an archive")
            << int(Ods) << "not an archive"
            << "ERROR(TxmlZip.UnZipOds):\r\nEInOutError\r\nCannot open zip archive"
            << "Not a zip archive" << QStringList();
        // The archive opens, but reading content.xml fails.
        QTest::newRow("ods, damaged entry")
            << int(Ods) << "damaged entry"
            << "ERROR(TxmlZip.UnZipOds):\r\nEInOutError\r\nCannot read entry"
            << "content.xml" << QStringList();
        // Neither a row start in content.xml nor a row count in the XML template. The same damage
        // serves both formats.
        QTest::newRow("ods, template without rows")
            << int(Ods) << "no rows"
            << "ERROR(TxmlZip.readStream2Tag):\r\nEInOutError\r\nThe template has no"
            << "<table:table-row" << QStringList();
        // content.xml ends before its data row, so the search for the row's closing tag fails.
        QTest::newRow("ods, template without data row")
            << int(Ods) << "no data row"
            << "ERROR(TxmlZip.readStream2Tag):\r\nEInOutError\r\nThe template has no"
            << "/table:table-row>" << QStringList();
        // The XLS template lost its row count after the reservation was made, so vur71.tmp is
        // left.
        QTest::newRow("xls, template without row count")
            << int(Xls) << "no rows"
            << "ERROR(TxmlZip.reportXls):\r\nEInOutError\r\nThe template"
            << "ExpandedRowCount" << QStringList{"vur71.tmp"};
        // The XML template's data row keeps one cell, while the journal exports seven.
        QTest::newRow("xls, data row too short")
            << int(Xls) << "short data row"
            << "ERROR(TxmlZip.reportXls):\r\nEInOutError\r\nThe template's data row has 1 cells"
            << "exports 7" << QStringList{"vur71.tmp"};
        // The output file is a link to a device on which every write fails with "No space left on
        // device".
        QTest::newRow("csv, disk full")
            << int(Csv) << "disk full"
            << "ERROR(TxmlZip.csvReport):\r\nEInOutError\r\nCannot write file"
            << "No space left on device" << QStringList{"vur71.tmp"};
        QTest::newRow("html, disk full")
            << int(Html) << "disk full"
            << "ERROR(TxmlZip.reportHtml):\r\nEInOutError\r\nCannot write file"
            << "No space left on device" << QStringList{"vur71.tmp"};
        QTest::newRow("xls, disk full")
            << int(Xls) << "disk full"
            << "ERROR(TxmlZip.reportXls):\r\nEInOutError\r\nCannot write file"
            << "No space left on device" << QStringList{"vur71.tmp"};
        // A folder already holds the name vur71.ods, so the archive cannot be written.
        QTest::newRow("ods, archive cannot be written")
            << int(Ods) << "archive is a folder"
            << "ERROR(TxmlZip.ZipOds):\r\nEInOutError\r\nCannot"
            << "vur71.ods" << QStringList{"vur71.ods/", "vur71.tmp"};
    }
    void badInputLosesNothing() {
        QFETCH(int, format);
        QFETCH(QString, trouble);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        QFETCH(QStringList, left);
        ScriptedDialogs dialogs;
        FakeOpener opener;
        // Holds the test's damaged templates for the whole case. TemplateNameFor reaches them from
        // the template folder.
        QTemporaryDir own;
        QString folder = NewFolder();
        const Format f = static_cast<Format>(format);
        // The output extension, used to place the failing link under the exact name of the
        // export's file.
        const QString ext = f == Csv ? "csv" : f == Html ? "html" : f == Ods ? "ods" : "xls";
        // The base of the template name. Export appends ".zip" or ".xml". The cases below change
        // it to reach the test's own files.
        std::string templ = "jougengab";

        // A damaged copy of the real template, reached from the template folder.
        auto damaged = [&](const std::function<QByteArray(QByteArray)>& change) {
            // For XLS the template is one XML file, so the change applies to it directly.
            if (f == Xls) {
                WriteBytes(own.filePath("t.xml"),
                           change(ReadBytes(TemplateFolder() + "jougengab.xml")));
            } else {
                // For ODS the real template is unpacked, its content.xml changed, and the expected
                // parts packed again into t.zip.
                ZipExtractAll(S(TemplateFolder() + "jougengab.zip"), S(own.filePath("parts")));
                WriteBytes(own.filePath("parts/content.xml"),
                           change(ReadBytes(own.filePath("parts/content.xml"))));
                std::vector<TZipEntry> parts;
                for (const QString& name : OdsEntryNames())
                    parts.push_back({S(name), S(own.filePath("parts/" + name))});
                ZipWriteEntries(S(own.filePath("t.zip")), parts);
            }
            // The name is given without an extension, so Export's ".zip" or ".xml" finds t.zip or
            // t.xml.
            templ = TemplateNameFor(own.filePath("t"));
        };
        if (trouble == "folder is a file") {
            // A file named "plain" stands in for the export folder, so every attempt to make or
            // use it as a folder fails.
            WriteBytes(folder + "/plain", "a file, not a folder");
            folder += "/plain";
        } else if (trouble == "parent gone") {
            // Removing the case's folder makes the later folder + "/tmpVur7" a folder whose parent
            // is gone.
            QVERIFY(QDir(folder).removeRecursively());
            folder += "/tmpVur7";
        } else if (trouble == "missing template") {
            // Neither missing.zip nor missing.xml exists in the template folder.
            templ = "missing";
        } else if (trouble == "not an archive") {
            WriteBytes(own.filePath("t.zip"), "plain text");
            templ = TemplateNameFor(own.filePath("t"));
        } else if (trouble == "damaged entry") {
            // content.xml's compressed bytes spoiled: the archive opens, the entry does not read.
            QByteArray bytes = ReadBytes(TemplateFolder() + "jougengab.zip");
            // Found from the first "content.xml" in the archive, the entry's local header name.
            // The range from 40 to 299 bytes past its end is flipped, which lands inside the
            // compressed data, so the header still reads.
            const int at = bytes.indexOf("content.xml") + 11;
            for (int i = at + 40; i < at + 300; ++i)
                bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
            WriteBytes(own.filePath("t.zip"), bytes);
            templ = TemplateNameFor(own.filePath("t"));
        } else if (trouble == "no rows") {
            // Both replacements run on either format. Only the one that matches the format's
            // template has an effect.
            damaged([&](QByteArray b) {
                return b.replace("<table:table-row", "<table:tablerow")
                    .replace("ExpandedRowCount", "RowCount");
            });
        } else if (trouble == "no data row") {
            damaged([&](QByteArray b) {
                // Cuts content.xml at the last row start and closes the document by hand, so what
                // is left is still well-formed XML.
                const int last = b.lastIndexOf("<table:table-row");
                return b.left(last) + "</table:table></office:spreadsheet></office:body></"
                                      "office:document-content>";
            });
        } else if (trouble == "short data row") {
            damaged([&](QByteArray b) {
                // Keeps the last Row up to the end of its first Cell, then skips to the row's end,
                // so the data row keeps one cell.
                const int row = b.lastIndexOf("<Row>");
                const int cell = b.indexOf("</Cell>", row) + 7;
                return b.left(cell) + b.mid(b.indexOf("</Row>", row));
            });
        } else if (trouble == "disk full") {
            // The link has the export's own output name, so the reservation succeeds and only the
            // write fails.
            QVERIFY(QFile::link("/dev/full", folder + "/vur71." + ext));
        } else if (trouble == "archive is a folder") {
            // A folder where the archive must go.
            QDir().mkpath(folder + "/vur71.ods");
        }

        auto control = Control("Acme", "2024-01-01", "2024-12-31");
        auto report =
            Report(kJournal, {{"2024-01-31", "2", "17", "Opening", "10200", "1234.5", ""}});
        // Whatever the trouble, the one journal row is exported with the period heading, the same
        // as in the successful tests.
        Export(f, folder, templ, "General Journal(GJ)", *control, *report, true, Titles(kJournal));

        const auto shown = dialogs.messages();
        // Exactly one message, even when several steps fail.
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(Q(shown[0]).startsWith(message) && Q(shown[0]).contains(detail), shown[0].c_str());
        // A file took the folder's place, so there is no folder to list.
        if (trouble != "folder is a file") QCOMPARE(Listing(folder), left);
        // The export did not make the missing parent, and therefore not the folder either.
        if (trouble == "parent gone") QVERIFY(!QFileInfo::exists(QFileInfo(folder).path()));
        QVERIFY(opener.NothingOpened());
    }

    // ---------------------------------------------------------------- stream routines

    void xBytePos_data() {
        QTest::addColumn<QByteArray>("area");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<int>("position");
        // The position is a byte index into the area. The first match wins.
        QTest::newRow("first of two") << QByteArray("ab<Row>cd<Row>") << QByteArray("<Row") << 2;
        QTest::newRow("at the start") << QByteArray("<Row>") << QByteArray("<Row") << 0;
        // A match ending on the area's last byte is still found.
        QTest::newRow("at the very end") << QByteArray("xx/Row>") << QByteArray("/Row>") << 2;
        QTest::newRow("absent") << QByteArray("<Cell>") << QByteArray("<Row") << -1;
        // A pattern longer than the area is never found, and nothing is read beyond the area.
        QTest::newRow("longer than the area") << QByteArray("<Ro") << QByteArray("<Row") << -1;
        // Lengths are passed explicitly, so a zero byte does not end the search. "<Row" is found
        // at index 3.
        QTest::newRow("bytes after a zero") << QByteArray("a\0b<Row", 7) << QByteArray("<Row") << 3;
    }
    void xBytePos() {
        QFETCH(QByteArray, area);
        QFETCH(QByteArray, pattern);
        QFETCH(int, position);
        QCOMPARE(TxmlZip::xBytePos(area.constData(), pattern.constData(), int(area.size()),
                                   int(pattern.size())),
                 position);
    }

    void readingUpToTags() {
        ScriptedDialogs dialogs;
        std::istringstream in("<head><Row>one/Row><Row>two/Row>tail");
        TBuffer buffer{};
        int64_t pos = 0;
        // "<head>" is 6 bytes, so the first "<Row" starts at 6.
        QCOMPARE(TxmlZip::BytesInFile(in, buffer, "<Row", 0), int64_t(6));
        // Searching from 7, the next "<Row" is at byte 19. The result 12 = 19 - 7 counts from the
        // start offset.
        QCOMPARE(TxmlZip::BytesInFile(in, buffer, "<Row", 7), int64_t(12));
        // Returns everything up to and including the tag and advances pos past it. The first 19
        // bytes end with "/Row>".
        QCOMPARE(TxmlZip::readStream2Tag(in, buffer, pos, "/Row>"),
                 std::string("<head><Row>one/Row>"));
        QCOMPARE(pos, int64_t(19));
        // From pos 19, the next 13 bytes end with the second tag, which brings pos to 32.
        QCOMPARE(TxmlZip::readStream2Tag(in, buffer, pos, "/Row>"), std::string("<Row>two/Row>"));
        // Only "tail" is left and has no tag. The result is empty, pos stays at 32 and one error
        // message is shown.
        QCOMPARE(TxmlZip::readStream2Tag(in, buffer, pos, "/Row>"), std::string());
        QCOMPARE(pos, int64_t(32));
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(Q(dialogs.messages()[0])
                    .startsWith("ERROR(TxmlZip.readStream2Tag):\r\nEInOutError\r\n"));

        // A tag beyond the stretch read at once is not found.
        std::istringstream far(std::string(40000, 'x') + "<Row");
        // The tag is 40000 bytes in and is not found from 0, so one read reaches fewer than 40004
        // bytes.
        QCOMPARE(TxmlZip::BytesInFile(far, buffer, "<Row", 0), int64_t(-1));
        // From 10000 it is found 30000 bytes on, so one read reaches at least 30004 bytes.
        QCOMPARE(TxmlZip::BytesInFile(far, buffer, "<Row", 10000), int64_t(30000));
    }

    // A row longer than a stretch is written whole, not cut.
    void writingLongText() {
        std::ostringstream out;
        TBuffer buffer{};
        const std::string text = std::string(50000, 'r') + "end";
        // 50003 characters are passed in one call and must all reach the stream, in order.
        TxmlZip::writeString2Stream(out, buffer, text);
        QCOMPARE(out.str(), text);
    }

    void replaceInTags_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // Only the text between the opening and closing tags changes. The tags and their
        // surroundings stay.
        QTest::newRow("between the tags") << "<c><text:p>old</text:p></c>"
                                          << "<c><text:p>new</text:p></c>";
        QTest::newRow("first pair only") << "<text:p>a</text:p><text:p>b</text:p>"
                                         << "<text:p>new</text:p><text:p>b</text:p>";
        // The closing tag is looked for after the opening one, so a stray closing tag before it is
        // left alone.
        QTest::newRow("closing tag before the opening one is skipped")
            << "</text:p><text:p>a</text:p>"
            << "</text:p><text:p>new</text:p>";
        QTest::newRow("empty between") << "<text:p></text:p>"
                                       << "<text:p>new</text:p>";
        // When either tag is missing, the text comes back unchanged.
        QTest::newRow("no opening tag") << "<c>old</text:p>"
                                        << "<c>old</text:p>";
        QTest::newRow("no closing tag") << "<text:p>old"
                                        << "<text:p>old";
    }
    void replaceInTags() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        // The same tag pair and replacement for every row, so each row differs only in its text.
        QCOMPARE(Q(TxmlZip::ReplaceInTags(S(text), "<text:p>", "</text:p>", "new")), result);
    }

    void zipOdsNeedsTheEightParts() {
        ScriptedDialogs dialogs;
        QTemporaryDir dir;
        // The financial statements template supplies a complete set of parts.
        ZipExtractAll(S(TemplateFolder() + "etafingab.zip"), S(dir.filePath("parts")));
        QVERIFY(TxmlZip::ZipOds(S(dir.filePath("ok.ods")), S(dir.filePath("parts"))));
        QCOMPARE(Names(ZipEntries(dir.filePath("ok.ods"))), OdsEntryNames());
        // With styles.xml gone, ZipOds must refuse, show one message naming that part, and create
        // no archive.
        QVERIFY(QFile::remove(dir.filePath("parts/styles.xml")));
        QVERIFY(!TxmlZip::ZipOds(S(dir.filePath("bad.ods")), S(dir.filePath("parts"))));
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(Q(dialogs.messages()[0]).startsWith("ERROR(TxmlZip.ZipOds):\r\n"));
        QVERIFY(Q(dialogs.messages()[0]).contains("styles.xml"));
        // No partial archive is left behind after the refusal.
        QVERIFY(!QFile::exists(dir.filePath("bad.ods")));
    }

    // ---------------------------------------------------------------- the templates

    // Each report's templates: the eight parts, and a data row whose cells
    // match the report's columns in number and kind.
    void templates_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("odsKinds");
        QTest::addColumn<QStringList>("xlsKinds");
        // Cell kinds in column order. The ODS value types are lower case and the XML spreadsheet's
        // ss:Type names capitalised, for the same columns as kJournal.
        QTest::newRow("general journal")
            << "jougengab"
            << QStringList{"date", "string", "float", "string", "string", "float", "float"}
            << QStringList{"DateTime", "String", "Number", "String", "String", "Number", "Number"};
        QTest::newRow("general ledger")
            << "gralivgab"
            << QStringList{"date", "string", "float", "string", "float", "float", "float", "string"}
            << QStringList{"DateTime", "String", "Number", "String",
                           "Number",   "Number", "Number", "String"};
        QTest::newRow("trial balance")
            << "balvergab" << QStringList{"string", "string", "float", "float"}
            << QStringList{"String", "String", "Number", "Number"};
        QTest::newRow("financial statements")
            << "etafingab" << QStringList{"string", "float"} << QStringList{"String", "Number"};
    }
    void templates() {
        QFETCH(QString, name);
        QFETCH(QStringList, odsKinds);
        QFETCH(QStringList, xlsKinds);
        const QString zip = TemplateFolder() + name + ".zip";
        // Checks the real archive in the template folder, the one every export copies.
        const auto entries = ZipEntries(zip);
        QStringList names = Names(entries), wanted = OdsEntryNames();
        // The parts may be in any order in a template; only the media type must come first and
        // stored.
        names.sort();
        wanted.sort();
        QCOMPARE(names, wanted);
        QCOMPARE(entries[0], qMakePair(QString("mimetype"), false));

        QString error;
        const Sheet ods = ParseOds(ZipEntry(zip, "content.xml"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Four heading rows and one data row, which the exporter repeats for each record.
        QCOMPARE(ods.size(), 5);
        QStringList kinds;
        for (const Cell& c : ods[4])
            kinds << c.type;
        QCOMPARE(kinds, odsKinds);
        // The header row holds the placeholders "%s0", "%s1" and so on, one for each column. These
        // are filled with the titles.
        for (int i = 0; i < odsKinds.size(); ++i)
            QCOMPARE(ods[3][i].text, "%s" + QString::number(i));

        QString count;
        const QByteArray xml = ReadBytes(TemplateFolder() + name + ".xml");
        const Sheet xls = ParseXls(xml, &count, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The template declares 5 rows, matching its four headings and one data row. The exporter
        // replaces this count.
        QCOMPARE(count, QString("5"));
        // The row count attribute must appear within the first 32768 bytes. readingUpToTags shows
        // a single read reaches at least 30004 and fewer than 40004 bytes.
        QVERIFY(xml.indexOf("ExpandedRowCount=\"") < 32768);
        kinds.clear();
        for (const Cell& c : xls[4])
            kinds << c.type;
        QCOMPARE(kinds, xlsKinds);
    }

    // ---------------------------------------------------------------- a real reader

    // Every format of small reports, loaded by LibreOffice Calc and written
    // back as CSV. LibreOffice 7.4 (Debian 12) takes an XML spreadsheet
    // named ".xls" for plain text unless told the filter "MS Excel 2003
    // XML"; a copy named ".xml" is recognised by its content, so the .xls
    // files go in as such copies, in the same call as the .ods files. The
    // CSV and HTML files need their import filters named, one call each.
    void readBackByLibreOffice() {
        // Found on PATH. Without it, the case is skipped rather than failed.
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (soffice.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed: scripts/test.sh installs "
                  "libreoffice-calc-nogui");
        ScriptedDialogs dialogs;
        // LibreOffice's start script needs the real PATH: the fake opener
        // holds it only while the exports run.
        auto opener = std::make_unique<FakeOpener>();
        const QString folder = NewFolder();
        // Escaping, quotes and a Greek letter in the entity, which every format must give back
        // unchanged.
        auto control = Control("Smith & Sons <Ltd> \"Ω\"", "2024-01-01", "2024-12-31");

        // One report: its template base, title, heading kind, columns and rows.
        struct Shape {
            const char* templ;
            const char* title;
            bool period;
            std::vector<Column> columns;
            QList<QStringList> rows;
        };
        // Greek, Japanese and Turkish text used in several reports.
        const QString nonLatin = "Ωμέγα 東京 Ölçü";
        // The journal covers the widest range: full, partial and empty rows, markup characters, a
        // six-digit number, zero and fractional amounts. The other three reports are exported as
        // ODS and XLS only.
        const QList<Shape> shapes = {
            {"jougengab",
             "General Journal(GJ)",
             true,
             kJournal,
             {{"2024-01-31", "1", "1", "Smith & Sons <Ltd>", "10200", "1234567.89", ""},
              {"2024-02-29", "2", "17", "He said \"hi\"", "20100", "", "-1500"},
              {"", "", "", "", "", "", ""},
              {"2024-12-31", "3", "123456", nonLatin + "  two blanks", "a<b", "0", "0.1"},
              {"2024-06-15", "", "0", "x & y > z", "", "-0.5", "1234.5"}}},
            {"gralivgab",
             "General Ledger Report(GL)",
             true,
             kLedger,
             {{"2024-01-31", "2", "5", "Opening <&>", "100", "", "100", "Dr"},
              {"2024-03-01", "2", "6", nonLatin, "", "250.25", "-150.25", "Cr"}}},
            {"balvergab",
             "Trial Balance(TB)",
             false,
             kTrialBalance,
             {{"10200", "Cash \"box\"", "1234567.89", ""}, {"", "Grand Total", "1234567.89", "0"}}},
            {"etafingab",
             "Financial Statements(FS)",
             false,
             kStatements,
             {{"Revenue & other", "-98765.43"}, {nonLatin, "0"}}},
        };

        // Exports, and LibreOffice's input for each with what it must show.
        struct Input {
            // A file given to LibreOffice, with the report and the format whose rules apply when
            // its CSV is compared.
            QString file;
            const Shape* shape;
            Format format;
        };
        // Sheets, CSV and HTML each need their own conversion call, so the inputs are gathered
        // into separate groups.
        QList<Input> sheets, csvs, htmls;
        QStringList exported; // every export's file, as written
        // Copies of the XLS files go here as ".xml", kept apart from the exports.
        QDir().mkpath(folder + "/in");
        // Counts the exports, all made in the same folder. The Nth export is named vur7N.
        int n = 0;
        // The reports must outlive the loop, because Input keeps pointers to shapes and the
        // exports read from them.
        std::vector<std::unique_ptr<Txbufdataset>> reports;
        for (const Shape& shape : shapes) {
            reports.push_back(Report(shape.columns, shape.rows));
            // Only the journal is also exported as CSV and HTML.
            const QList<Format> formats = shape.templ == std::string("jougengab")
                                              ? QList<Format>{Csv, Html, Ods, Xls}
                                              : QList<Format>{Ods, Xls};
            for (Format f : formats) {
                Export(f, folder, shape.templ, shape.title, *control, *reports.back(), shape.period,
                       Titles(shape.columns));
                ++n;
                const QString base = folder + "/vur7" + QString::number(n);
                // The name the opener must have received, matching the numbers given out in turn.
                exported << base + (f == Csv ? ".csv" : f == Html ? ".html" : f == Ods ? ".ods" : ".xls");
                switch (f) {
                case Csv:
                    csvs << Input{base + ".csv", &shape, f};
                    break;
                case Html:
                    htmls << Input{base + ".html", &shape, f};
                    break;
                case Ods:
                    sheets << Input{base + ".ods", &shape, f};
                    break;
                case Xls:
                    // The copy keeps the number N, so its CSV (vur7N.csv) cannot clash with
                    // another input's.
                    QVERIFY(QFile::copy(base + ".xls",
                                        folder + "/in/vur7" + QString::number(n) + ".xml"));
                    sheets << Input{folder + "/in/vur7" + QString::number(n) + ".xml", &shape, f};
                    break;
                }
            }
        }
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        // All n exports have been handed to the opener. The order is ignored because openers may
        // finish in any order.
        QCOMPARE(opener->WaitForAll(n), FakeOpener::Sorted(exported));
        // Ends the fake opener, putting back the real PATH that soffice's start script needs.
        opener.reset();

        test::LibreOffice office(soffice);
        QString log;
        const QString out = folder + "/out";
        // Converts one group of files to CSV in the out folder with one call. The log is kept for
        // failure messages.
        auto convert = [&](const QString& inFilter, const QList<Input>& inputs) {
            QStringList files;
            for (const Input& in : inputs)
                files << in.file;
            QVERIFY(office.ConvertToCsv(files, out, inFilter, &log));
        };
        // An empty filter lets LibreOffice detect the type from the content of ODS files and XML
        // copies.
        convert(QString(), sheets);
        convert("CSV:44,34,76,1", csvs);
        convert("HTML (StarCalc)", htmls);

        // English grouping and a point, matching how the template's amount format is written out.
        const QLocale english(QLocale::English);
        for (const QList<Input>* group : {&sheets, &csvs, &htmls}) {
            for (const Input& in : *group) {
                // The output is named after the input's base name. For example, in/vur74.xml gives
                // out/vur74.csv.
                const QString result = out + "/" + QFileInfo(in.file).completeBaseName() + ".csv";
                // soffice succeeds even when it could not load a file.
                QVERIFY2(QFile::exists(result),
                         qPrintable("LibreOffice could not read " + in.file + "\n" + log));
                // Parsed by the test's CSV reader, which undoes LibreOffice's quoting.
                const QList<QStringList> rows = ParseCsv(QString::fromUtf8(ReadBytes(result)));
                const Shape& shape = *in.shape;
                const QString where = in.file + ": ";
                // HTML folds runs of blanks into one, and an empty amount is a
                // no-break space.
                auto asText = [&](const QString& s) {
                    // HTML collapses runs of blanks and trims them, and an &nbsp; counts as blank.
                    // Comparing simplified text covers both, so the empty amount's no-break space
                    // matches "".
                    return in.format == Html ? s.simplified() : s;
                };
                // The first cell of each heading row is compared, and the entity must read back
                // exactly.
                QCOMPARE(rows.value(0).value(0), Q(control->FieldByName("cienom").AsString()));
                QCOMPARE(rows.value(1).value(0), QString(shape.title));
                QCOMPARE(rows.value(2).value(0),
                         shape.period ? QString("For the period from 2024-01-01 to 2024-12-31")
                                      : QString("As at 2024-12-31"));
                // Only the report's own columns are compared. A reader may show template cells
                // beyond them.
                QCOMPARE(rows.value(3).mid(0, int(shape.columns.size())), [&] {
                    QStringList t;
                    for (const Column& c : shape.columns)
                        t << c.title;
                    return t;
                }());
                // No extra row appears, such as one holding the hidden column's values.
                QCOMPARE(rows.size(), 4 + shape.rows.size());
                for (int r = 0; r < shape.rows.size(); ++r) {
                    const QStringList got = rows[4 + r];
                    for (int c = 0; c < int(shape.columns.size()); ++c) {
                        const QString want = shape.rows[r][c];
                        const QString seen = got.value(c);
                        const QString cell = where + QString("row %1 column %2: '%3' for '%4'")
                                                         .arg(r)
                                                         .arg(c)
                                                         .arg(seen, want);
                        // Text, dates, integers and empty amounts are compared as text.
                        if (shape.columns[c].type != ftFloat || want.isEmpty()) {
                            QVERIFY2(asText(seen) == asText(want), qPrintable(cell));
                        } else if (in.format == Ods || in.format == Xls) {
                            // Shown by the template's amount format: two decimals, grouped.
                            QVERIFY2(seen == english.toString(want.toDouble(), 'f', 2),
                                     qPrintable(cell));
                        } else {
                            // CSV and HTML amounts may come back grouped by blanks or commas.
                            // These are removed and the number compared: " 1 234 567.89" gives
                            // 1234567.89.
                            QString digits = seen;
                            digits.remove(' ').remove(',');
                            bool ok = false;
                            QVERIFY2(qAbs(digits.toDouble(&ok) - want.toDouble()) < 1e-9 && ok,
                                     qPrintable(cell));
                        }
                    }
                }
            }
        }
    }
};

// Runs the cases without a GUI application, since no window is shown.
QTEST_GUILESS_MAIN(TestUnixmlzip2)
#include "tst_unixmlzip2.moc"
