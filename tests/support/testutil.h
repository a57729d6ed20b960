// Shared test helpers: loading the real SQLite library through the program's
// own binding, and reading a database back with plain queries.
#pragma once

#include "sqlitetable3wz.h"

#include <QObject>

#include <string>
#include <vector>

namespace tavrel::test {

// Path of the SQLite library copy beside the built executable.
std::string SqliteLibraryPath();

// Holds one counted load of the library for its lifetime. Connections opened
// meanwhile wait only kTestBusyTimeoutMs for a lock: the locks tests hold on
// purpose are never let go, and a test that lets one go sets its own wait.
constexpr int kTestBusyTimeoutMs = 100;
class SqliteLoaded {
public:
    SqliteLoaded();
    ~SqliteLoaded();
};

// Every row of a query, each column read as text, joined by "|".
std::vector<std::string> QueryRows(TSQLiteDatabase& db, const std::string& sql);
std::vector<std::string> QueryRows(const std::string& fileName, const std::string& sql);
// The first column of the first row as text, or "" when there is no row.
std::string QueryValue(TSQLiteDatabase& db, const std::string& sql);

// The child of `window` with that object name and type, as a test reaches a
// window's controls; a name the window lacks stops the test run.
template <class T> T* Child(const QObject& window, const char* name) {
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    if (!child) qFatal("%s has no %s", qPrintable(window.objectName()), name);
    return child;
}

} // namespace tavrel::test
