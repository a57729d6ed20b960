// What the report window tests share: the four export buttons pressed like a
// user, each export file read back into its heading, column titles and rows
// whatever its format, those rows written as reportrows.h writes a report's
// rows, and a window's layout checked against a table of places.
#pragma once

#include "dataset.h"
#include "datasource.h"
#include "fakeopener.h"
#include "frmcalendar.h"
#include "grids.h"
#include "reportrows.h"
#include "sysutils.h"
#include "testutil.h"
#include "zipfile.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <string>

namespace tavrel::test {

// The rows of the record set a window's data source shows, its first `fields`
// fields written as reportrows.h writes them; "<nothing bound>" before any.
inline QStringList BoundRows(const QObject& window, const char* source, int fields) {
    TDataSet* shown = Child<TDataSource>(window, source)->DataSet();
    return shown ? Rows(*shown, fields) : QStringList{"<nothing bound>"};
}

// The first row holding `part`, or -1.
inline int RowContaining(const QStringList& rows, const QString& part) {
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].contains(part)) return i;
    return -1;
}

// The export buttons in the order the tests press them, and the extension of
// the file each one writes.
inline const char* const kExportButtons[] = {"btbtnLibreO", "btbtnExcel", "btbtnHtml", "btbtnCsv"};
inline const QStringList kExportExtensions = {".ods", ".xls", ".html", ".csv"};

// The files the four export buttons write into `folder`, pressed in that
// order from the export number `first` on: each export reserves its number as
// it is made, so the names follow the presses whatever order the openers
// finish in. Take the opened files with FakeOpener::WaitForAll and read each
// by its name.
inline QStringList ExportFileNames(const QString& folder, int first = 1) {
    QStringList names;
    for (int i = 0; i < kExportExtensions.size(); ++i)
        names << folder + "/vur7" + QString::number(first + i) + kExportExtensions[i];
    return names;
}

// Works the date picker like a user: `months` presses of ">" (of "<" when
// negative), a click on day `day` of the month then shown (none for 0), then
// the close box.
struct PickDay {
    int months;
    int day;
    void operator()(QDialog* w) const {
        auto* picker = qobject_cast<TFormCalendar*>(w);
        QVERIFY(picker);
        for (int i = 0; i < std::abs(months); ++i)
            Child<QPushButton>(*picker, months > 0 ? "btnNextMonth" : "btnPrevMonth")->click();
        auto* grid = Child<TStringGrid>(*picker, "strGrdCalendar");
        for (int row = 1; day > 0 && row <= 6; ++row)
            for (int col = 1; col <= 7; ++col)
                if (grid->Cells(col, row) == std::to_string(day))
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      grid->visualRect(grid->model()->index(row, col)).center());
        w->close();
    }
};

// One export file read back: the entity, title and period lines, the column
// titles and the data rows, each cell as the file holds it.
struct TExported {
    QStringList heading;
    QStringList titles;
    QList<QStringList> rows;
};

inline QString ReadFileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

// One CSV line split at the delimiter, quotes taken off and doubled quotes undone.
inline QStringList SplitCsv(const QString& line, QChar delimiter) {
    QStringList items;
    QString item;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                item += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                item += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == delimiter) {
            items << item;
            item.clear();
        } else {
            item += c;
        }
    }
    items << item;
    return items;
}

inline TExported ReadCsv(const QString& file) {
    QStringList lines = ReadFileText(file).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    TExported out;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList items = SplitCsv(lines[i], ',');
        if (i < 3)
            out.heading << items.value(0);
        else if (i == 3)
            out.titles = items;
        else
            out.rows << items;
    }
    return out;
}

// A cell's or line's text: tags dropped, entities undone.
inline QString HtmlText(QString text) {
    static const QRegularExpression tag("<[^>]*>");
    text.remove(tag);
    text.replace("&nbsp;", "");
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
    return text.replace("&amp;", "&");
}

inline TExported ReadHtml(const QString& file) {
    TExported out;
    const QString text = ReadFileText(file);
    static const QRegularExpression heading("<p>(.*)<br />\\n(.*)<br />\\n<b><u>(.*)</b></u></p>");
    const QRegularExpressionMatch m = heading.match(text);
    for (int i = 1; i <= 3; ++i)
        out.heading << HtmlText(m.captured(i));
    static const QRegularExpression row("<tr[^>]*>(.*?)</tr>",
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell("<t[dh][^>]*>(.*?)</t[dh]>",
                                         QRegularExpression::DotMatchesEverythingOption);
    bool first = true;
    for (auto r = row.globalMatch(text); r.hasNext();) {
        QStringList cells;
        const QString inner = r.next().captured(1);
        for (auto c = cell.globalMatch(inner); c.hasNext();)
            cells << HtmlText(c.next().captured(1));
        if (first)
            out.titles = cells;
        else
            out.rows << cells;
        first = false;
    }
    return out;
}

// The text of an OpenDocument paragraph, the reader on its start: runs of
// blanks, tabs and line breaks are elements there.
inline QString OdfParagraph(QXmlStreamReader& r) {
    QString text;
    for (int depth = 1; depth > 0 && !r.atEnd();) {
        r.readNext();
        if (r.isCharacters()) {
            text += r.text();
        } else if (r.isStartElement()) {
            ++depth;
            if (r.name() == QLatin1String("s"))
                text += QString(std::max(1, r.attributes().value("text:c").toInt()), ' ');
            else if (r.name() == QLatin1String("tab"))
                text += '\t';
            else if (r.name() == QLatin1String("line-break"))
                text += '\n';
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    return text;
}

// The rows of the first table of an OpenDocument content.xml or of an XML
// spreadsheet: a cell gives its number or date value when it has one, else
// its text.
inline QList<QStringList> ReadSheetRows(const QString& xml, bool ods) {
    QList<QStringList> rows;
    QXmlStreamReader r(xml);
    const QString rowTag = ods ? "table-row" : "Row";
    const QString cellTag = ods ? "table-cell" : "Cell";
    QStringList cells;
    QString value;
    bool inCell = false;
    int repeat = 1;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == rowTag) {
                cells.clear();
            } else if (r.name() == cellTag) {
                inCell = true;
                value.clear();
                const auto a = r.attributes();
                repeat =
                    std::min(64, std::max(1, a.value("table:number-columns-repeated").toInt()));
                if (a.hasAttribute("office:value")) value = a.value("office:value").toString();
                if (a.hasAttribute("office:date-value"))
                    value = a.value("office:date-value").toString();
            } else if (inCell &&
                       (r.name() == QLatin1String("p") || r.name() == QLatin1String("Data"))) {
                const bool typed = ods && !value.isEmpty();
                const QString text = ods ? OdfParagraph(r) : r.readElementText();
                if (!typed) value += text;
            }
        } else if (r.isEndElement()) {
            if (r.name() == cellTag) {
                for (int i = 0; i < repeat; ++i)
                    cells << value;
                inCell = false;
            } else if (r.name() == rowTag) {
                rows << cells;
            } else if (ods && r.name() == QLatin1String("table")) {
                break;
            } else if (!ods && r.name() == QLatin1String("Table")) {
                break;
            }
        }
    }
    return rows;
}

inline TExported FromSheetRows(const QList<QStringList>& rows) {
    TExported out;
    for (int i = 0; i < rows.size(); ++i) {
        if (i < 3)
            out.heading << rows[i].value(0);
        else if (i == 3)
            out.titles = rows[i];
        else
            out.rows << rows[i];
    }
    return out;
}

// Any of the four export files, by its extension.
inline TExported ReadExport(const QString& file) {
    if (file.endsWith(".csv")) return ReadCsv(file);
    if (file.endsWith(".html")) return ReadHtml(file);
    if (file.endsWith(".xls")) return FromSheetRows(ReadSheetRows(ReadFileText(file), false));
    QTemporaryDir unpacked;
    ZipExtractAll(file.toStdString(), unpacked.path().toStdString());
    return FromSheetRows(ReadSheetRows(ReadFileText(unpacked.filePath("content.xml")), true));
}

// A cell read back as the report record set's field type would write it:
// amounts with two decimals whatever grouping the format used, numbers whole,
// dates as yyyy-mm-dd.
inline QString Normalized(const QString& cell, TFieldType type) {
    QString text = cell.trimmed();
    if (text.isEmpty()) return text;
    switch (type) {
    case ftFloat:
        text.remove(' ').remove(',');
        return QString::fromStdString(FloatToFixed(text.toDouble(), 2));
    case ftInteger:
        return QString::number(qRound64(text.toDouble()));
    case ftDate:
        return text.left(10);
    default:
        return cell;
    }
}

// The exported rows as reportrows.h writes a report's rows, "|v0|v1|...|",
// each cell read as the report's field type: compare with Rows(report, n).
inline QStringList ExportedLines(const TExported& exported, const TDataSet& report) {
    QStringList lines;
    for (const QStringList& row : exported.rows) {
        QString line = "|";
        for (int i = 0; i < row.size(); ++i)
            line += Normalized(row[i],
                               i < report.Fields.Count() ? report.Fields[i].DataType() : ftString) +
                    "|";
        lines << line;
    }
    return lines;
}

// Presses the four export buttons; the test's modal driver closes the CSV
// options dialog.
inline void PressExportButtons(QWidget& window) {
    for (const char* button : kExportButtons)
        Child<QAbstractButton>(window, button)->click();
}

// A control's place and caption in a window's layout; a null caption is not checked.
struct TPlace {
    const char* name;
    QRect rect;
    const char* caption;
};

inline void CheckPlaces(const QWidget& window, std::initializer_list<TPlace> places) {
    for (const TPlace& p : places) {
        QWidget* w = Child<QWidget>(window, p.name);
        QVERIFY2(w->geometry() == p.rect, p.name);
        if (!p.caption) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) QCOMPARE(label->text(), QString(p.caption));
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            QCOMPARE(button->text(), QString(p.caption));
            if (!*p.caption) QVERIFY2(!button->icon().isNull(), p.name); // a date button's picture
        }
    }
}

} // namespace tavrel::test
