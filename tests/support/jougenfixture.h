// New books as the program leaves them after its set-up (control row, the 21
// IFRS accounts, the counter row), on a real file in a temporary folder, with
// every statement the program runs on its connection recorded.
#pragma once

#include "booksetup.h"
#include "sqlitetable3wz.h"
#include "testutil.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace tavrel::test {

struct IfrsBooks {
    SqliteLoaded loaded;
    QTemporaryDir dir;
    std::string file;
    QStringList writes; // every statement run on db but the SELECTs, in order
    std::unique_ptr<TSQLiteDatabase> db; // after `writes`: closing it may still run a statement

    IfrsBooks() : file(dir.filePath("books").toStdString()) {
        // The schema comes from the program's own routine, made once.
        static QTemporaryDir templateDir;
        static const QString templateFile = [] {
            const QString name = templateDir.filePath("ifrs");
            {
                TSQLiteDatabase db(name.toStdString());
                CreateSchema(db);
            }
            TSQLiteDatabase db(name.toStdString());
            db.ExecSQL("INSERT INTO control (id, cienom, jgnum, ifrs, idbnr) VALUES (1, 'Entity name', 100, 'I', 9);");
            static const char* const chart[] = {
                "10200:Machinery", "10201:Cumulated depreciation, Machinery", "20200:Prepaid Insurance",
                "20400:Inventory", "20600:Debitors", "20800:Cash", "30200:Capital-Shares, Voting",
                "30400:Capital-Shares, Non Voting", "30600:Accumulated Profits", "39000:Dividends",
                "40200:Machinery Loan", "50200:Machinery Loan, Current Portion", "50400: Government Debt",
                "50600:Creditors", "50800:Bank Loan", "60200:Sales", "70200:Cost of sales", "70500:Publicity",
                "70600:Salaries", "78000:Taxes and Permits", "79000:Tax Provisions"};
            db.BeginTransaction();
            for (const char* row : chart) {
                const std::string s(row);
                const size_t colon = s.find(':');
                db.ExecSQL("INSERT INTO comptegl (code, nom) VALUES ('" + s.substr(0, colon) + "', '" +
                           s.substr(colon + 1) + "');");
            }
            db.ExecSQL("INSERT INTO gl_sequence (idgl) VALUES (21);");
            db.ExecSQL("UPDATE gl_sequence SET idetafin=21 WHERE id=1;");
            db.Commit();
            return name;
        }();
        QFile::copy(templateFile, QString::fromStdString(file));
        db = std::make_unique<TSQLiteDatabase>(file);
        db->OnQuery = [this](TSQLiteDatabase&, const std::string& sql) {
            if (!StartsWith(sql, "SELECT")) writes << QString::fromStdString(sql);
        };
    }

    QStringList rows(const std::string& sql) {
        QStringList out;
        for (const std::string& r : QueryRows(*db, sql)) out << QString::fromStdString(r);
        return out;
    }
    QString value(const std::string& sql) { return QString::fromStdString(QueryValue(*db, sql)); }
};

// A second program on the same file holding a lock: "BEGIN EXCLUSIVE" keeps
// every other connection out, "BEGIN IMMEDIATE" lets it read but not write,
// "BEGIN" with a read lets it write but not commit.
struct OtherProgram {
    TSQLiteDatabase db;
    OtherProgram(const std::string& file, const std::string& begin) : db(file) {
        db.ExecSQL(begin);
        if (begin == "BEGIN") QueryRows(db, "SELECT * FROM control");
    }
    ~OtherProgram() {
        if (locked) db.ExecSQL("ROLLBACK");
    }
    void letGo() {
        db.ExecSQL("ROLLBACK");
        locked = false;
    }
    bool locked = true;
};

} // namespace tavrel::test
