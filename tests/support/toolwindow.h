// A maintenance tool's window shown on a file, with every statement but the
// reads recorded and a hook on each statement just before it runs.
#pragma once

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
            if (!StartsWith(sql, "SELECT")) writes << QString::fromStdString(sql);
            if (beforeStatement) beforeStatement(sql);
        };
        w.Initialize(70, 80, db);
        w.show();
    }
    ~ToolWindow() { db.OnQuery = nullptr; }
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    QPushButton* button() { return w.template findChild<QPushButton*>(buttonName); }
    void click() { QTest::mouseClick(button(), Qt::LeftButton); }
    QStringList memo() {
        return w.template findChild<QPlainTextEdit*>("Memo1")->toPlainText().split('\n');
    }
};

} // namespace tavrel::test
