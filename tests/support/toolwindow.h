// A maintenance tool's window shown on a file, with every statement but the
// reads recorded and a hook on each statement just before it runs.
#pragma once

#include "jougenfixture.h"
#include "scripteddialogs.h"
#include "sqlite3wz.h"
#include "sqlitetable3wz.h"
#include "sysutils.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>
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

    // Runs the tool and gives the connection's settings before, during and
    // after its VACUUM, as "before|during|after". With `refused`, another
    // program reads `file` from the moment the VACUUM starts, which refuses it.
    QString SettingsAroundVacuum(const std::string& file, bool refused) {
        std::optional<OtherProgram> other;
        const QString before = settings();
        QString during = "<no VACUUM>";
        beforeStatement = [&](const std::string& sql) {
            if (sql != "VACUUM") return;
            during = settings();
            if (refused) other.emplace(file, "BEGIN");
        };
        click();
        beforeStatement = nullptr;
        return before + "|" + during + "|" + settings();
    }
};

// The failures shown, each as "label class locked", or "label class other:
// message" for a failure that is not the lock.
inline QStringList LockFailures(const ScriptedDialogs& dialogs) {
    QStringList out;
    for (const std::string& m : dialogs.messages()) {
        const QStringList parts = QString::fromStdString(m).split("\r\n");
        out << parts.value(0) + " " + parts.value(1) +
                   (parts.value(2).contains("database is locked") ? " locked" : " other: " + parts.value(2));
    }
    return out;
}

} // namespace tavrel::test
