// LibreOffice Calc as the reader of the spreadsheet exports: files converted
// to CSV headless, with a profile of its own, and that CSV split back.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace tavrel::test {

// soffice's path, or "" when LibreOffice is not installed.
inline QString SofficePath() {
    return QStandardPaths::findExecutable("soffice");
}

class LibreOffice {
public:
    explicit LibreOffice(QString soffice) : soffice_(std::move(soffice)) {}

    // Converts the files to CSV (UTF-8, ",", '"') in `outDir`, in one call;
    // `inFilter` names the import filter when the files need one. LibreOffice
    // exits normally even when it could not load a file: callers look for
    // each output. Its output is added to `log`. False when it did not finish.
    bool ConvertToCsv(const QStringList& files, const QString& outDir, const QString& inFilter,
                      QString* log) {
        QStringList args = {"-env:UserInstallation=" +
                                QUrl::fromLocalFile(profile_.path()).toString(),
                            "--headless", "--norestore", "--nologo"};
        if (!inFilter.isEmpty()) args << "--infilter=" + inFilter;
        args << "--convert-to"
             << "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"
             << "--outdir" << outDir;
        args << files;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(soffice_, args);
        const bool finished = p.waitForFinished(300000);
        if (log) *log += QString::fromUtf8(p.readAll());
        return finished;
    }

private:
    QString soffice_;
    QTemporaryDir profile_;
};

// A CSV file as LibreOffice writes it: "," between fields, fields in double
// quotes when needed, quotes doubled.
inline QList<QStringList> ParseCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"')
            quoted = true;
        else if (c == ',')
            row << field, field.clear();
        else if (c == '\n')
            row << field, field.clear(), rows << row, row.clear();
        else if (c != '\r')
            field += c;
    }
    if (!field.isEmpty() || !row.isEmpty()) row << field, rows << row;
    return rows;
}

} // namespace tavrel::test
