// A maintenance tool's window shown on a file, with every statement but the
// reads recorded and a hook on each statement just before it runs.
#pragma once

#include "sqlite3wz.h"
#include "sqlitetable3wz.h"
#include "sysutils.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <functional>
#include <string>

namespace tavrel::test {

template <class TWindow> struct ToolWindow {
    TWindow w{nullptr};
    QStringList writes;
    std::function<void(const std::string&)> beforeStatement;
    TSQLiteDatabase& db;
    QString buttonName;

    ToolWindow(TSQLiteDatabase& database, const char* button) : db(database), buttonName(button) {
        db.OnQuery = [this](TSQLiteDatabase&, const std::string& sql) {
            // A pragma without a value only reads a setting.
            const bool read = StartsWith(sql, "SELECT") ||
                              (StartsWith(sql, "PRAGMA") && sql.find('=') == std::string::npos);
            if (!read) writes << QString::fromStdString(sql);
            if (beforeStatement) beforeStatement(sql);
        };
        w.Initialize(70, 80, db);
        w.show();
    }
    ~ToolWindow() { db.OnQuery = nullptr; }
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    // The connection's settings of temporary storage and page cache, as
    // "temp_store cache_size" (temp_store: 0 default, 1 file, 2 memory), read
    // past the hook: they may be asked from inside it.
    QString settings() {
        QStringList values;
        for (const char* sql : {"PRAGMA temp_store;", "PRAGMA cache_size;"}) {
            sqlite3_stmt* stmt = nullptr;
            QString value = "<unread>";
            if (sqlite3_prepare(db.Handle(), sql, -1, &stmt, nullptr) == SQLITE_OK && stmt &&
                sqlite3_step(stmt) == SQLITE_ROW)
                value = QString::number(sqlite3_column_int64(stmt, 0));
            if (stmt) sqlite3_finalize(stmt);
            values << value;
        }
        return values.join(' ');
    }

    QPushButton* button() { return w.template findChild<QPushButton*>(buttonName); }
    void click() { QTest::mouseClick(button(), Qt::LeftButton); }
    QStringList memo() {
        return w.template findChild<QPlainTextEdit*>("Memo1")->toPlainText().split('\n');
    }
};

} // namespace tavrel::test
