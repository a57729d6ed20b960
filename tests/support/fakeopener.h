// A stand-in for the desktop's opener: an xdg-open that appends its
// arguments to a record, one a line. PATH holds only its folder while it
// lives: /usr/bin/open, which comes first in the opener search, is on Debian
// an alternative for the real xdg-open. The program starts each opener
// detached: the openers of several exports run side by side and reach the
// record in any order, so a test that makes several before it looks takes
// them with WaitForAll and checks each file by its name.
#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace tavrel::test {

class FakeOpener {
public:
    FakeOpener() : saved_(qgetenv("PATH")) {
        record_ = dir_.filePath("opened");
        const QString script = dir_.filePath("xdg-open");
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(script));
        f.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record_ + "'\n").toUtf8());
        f.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", dir_.path().toLocal8Bit());
    }
    ~FakeOpener() { qputenv("PATH", saved_); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // The files opened so far, in the order their openers wrote them.
    QStringList Opened() const {
        QFile f(record_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QString text = QString::fromUtf8(f.readAll());
        // Complete lines only: the shell creates the record before it writes
        // to it, and a test may look in between.
        const qsizetype end = text.lastIndexOf('\n');
        if (end < 0) return {};
        text.truncate(end);
        return text.split('\n');
    }
    // Waits for `count` files to reach the opener. Their order is the order
    // of the exports only when each was waited for before the next was made.
    QStringList WaitFor(int count) const {
        (void)QTest::qWaitFor([&] { return Opened().size() >= count; }, 10000);
        return Opened();
    }
    // Waits for `count` files to reach the opener, then gives an opener
    // started beyond them (a file opened twice) the moment NothingOpened
    // gives; every file opened, sorted, whatever order the openers finished
    // in: compare with the names expected, Sorted.
    QStringList WaitForAll(int count) const {
        (void)QTest::qWaitFor([&] { return Opened().size() >= count; }, 10000);
        (void)QTest::qWaitFor([&] { return Opened().size() > count; }, 300);
        return Sorted(Opened());
    }
    static QStringList Sorted(QStringList files) {
        files.sort();
        return files;
    }
    // Gives a started opener time to write, then tells whether one ran.
    bool NothingOpened() const {
        QTest::qWait(300);
        return Opened().isEmpty();
    }

private:
    QTemporaryDir dir_;
    QString record_;
    QByteArray saved_;
};

} // namespace tavrel::test
