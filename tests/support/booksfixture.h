// A database file in a temporary folder with the program's schema, made by the
// program's own schema routine as the New command makes it, and one connection.
#pragma once

#include "booksetup.h"
#include "sqlitetable3wz.h"
#include "testutil.h"
#include "uniwzmisc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace tavrel::test {

struct Books {
    SqliteLoaded loaded;
    QTemporaryDir dir;
    std::string file;
    std::unique_ptr<TSQLiteDatabase> db;

    Books() : file(dir.filePath("books").toStdString()) {
        // The schema is made once per run and copied: creating it commits
        // eleven times.
        static QTemporaryDir templateDir;
        static const QString templateFile = [] {
            const QString name = templateDir.filePath("schema");
            {
                TSQLiteDatabase db(name.toStdString());
                CreateSchema(db);
            }
            return name;
        }();
        QFile::copy(templateFile, QString::fromStdString(file));
        db = std::make_unique<TSQLiteDatabase>(file);
    }

    // The paths a report window gets when this file is open: its folder, and
    // the export folder tmpVur7 in it, made.
    TwzmPaths ExportPaths() const {
        TwzmPaths paths;
        paths.DataPath = dir.path().toStdString() + "/";
        paths.TempPath = paths.DataPath + "tmpVur7";
        QDir().mkpath(QString::fromStdString(paths.TempPath));
        return paths;
    }
};

// A second program on the same file, holding a lock until it lets go.
struct OtherConnection {
    TSQLiteDatabase db;
    explicit OtherConnection(const std::string& file, const std::string& begin) : db(file) {
        db.ExecSQL(begin);
        // A deferred transaction takes its read lock only when it first reads.
        if (begin == "BEGIN") QueryRows(db, "SELECT * FROM sqlite_master");
    }
    void letGo() { db.ExecSQL("ROLLBACK"); }
};

} // namespace tavrel::test
