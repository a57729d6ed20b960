// The zip seam: archives written entry by entry in order, deflated or stored,
// read back by libzip directly and by the seam's own unpacking; unpacking
// refuses names that leave its folder; failures name what failed and leave
// no archive behind.
#include "zipfile.h"

#include "sysutils.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace tavrel;

namespace {

std::string S(const QString& s) {
    return s.toStdString();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What libzip itself finds in an archive, entry by entry.
struct Stored {
    QString name;
    bool deflated;
    quint64 size;
    quint64 compressed;
};

QList<Stored> Entries(const QString& archive) {
    QList<Stored> out;
    int error = 0;
    zip_t* za = zip_open(archive.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        out.push_back(
            {QString::fromUtf8(st.name), st.comp_method == ZIP_CM_DEFLATE, st.size, st.comp_size});
    }
    zip_discard(za);
    return out;
}

// An archive made by libzip directly, with names the seam's writer never makes.
void RawArchive(const QString& archive, const QStringList& names) {
    int error = 0;
    zip_t* za = zip_open(archive.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(za);
    static const char data[] = "payload";
    for (const QString& name : names) {
        zip_source_t* src = zip_source_buffer(za, data, sizeof data - 1, 0);
        QVERIFY(zip_file_add(za, name.toUtf8().constData(), src, 0) >= 0);
    }
    QCOMPARE(zip_close(za), 0);
}

QString Failure(const std::function<void()>& body) {
    try {
        body();
    } catch (const EInOutError& e) {
        return QString::fromStdString(e.Message());
    }
    return QString();
}

} // namespace

class TestZipfile : public QObject {
    Q_OBJECT
private slots:
    // Order kept, each entry deflated only when that makes it smaller, and
    // every byte back after unpacking into a fresh folder.
    void writeInOrderAndReadBack() {
        QTemporaryDir dir;
        const QString src = dir.filePath("src/");
        QByteArray noise(4096, '\0');
        for (char& c : noise)
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        const QByteArray text = QByteArray("<row>amount 1234.50</row>\n").repeated(2000);
        WriteBytes(src + "mimetype", "application/vnd.oasis.opendocument.spreadsheet");
        WriteBytes(src + "content.xml", text);
        WriteBytes(src + "Thumbnails/noise.png", noise);
        WriteBytes(src + "Configurations2/accelerator/current.xml", "");
        WriteBytes(src + "tiny.txt", "ab");

        const QString archive = dir.filePath("out.zip");
        ZipWriteEntries(S(archive), {{"mimetype", S(src + "mimetype"), TZipMethod::Stored},
                                     {"content.xml", S(src + "content.xml")},
                                     {"Thumbnails/noise.png", S(src + "Thumbnails/noise.png")},
                                     {"Configurations2/accelerator/current.xml",
                                      S(src + "Configurations2/accelerator/current.xml")},
                                     {"tiny.txt", S(src + "tiny.txt")}});

        const QList<Stored> entries = Entries(archive);
        QStringList names;
        for (const Stored& e : entries)
            names << e.name;
        QCOMPARE(names, QStringList({"mimetype", "content.xml", "Thumbnails/noise.png",
                                     "Configurations2/accelerator/current.xml", "tiny.txt"}));
        QVERIFY(!entries[0].deflated); // asked for: stored
        QVERIFY(entries[1].deflated);  // text shrinks a lot
        QVERIFY(entries[1].compressed < entries[1].size / 10);
        QVERIFY(!entries[2].deflated); // noise does not shrink
        QVERIFY(!entries[3].deflated); // nothing to shrink
        QVERIFY(!entries[4].deflated); // two bytes only grow
        for (const Stored& e : entries)
            if (!e.deflated) QCOMPARE(e.compressed, e.size);

        // A stored first entry without extra fields: its name at byte 30 and
        // its bytes at 38, where type detection by content looks.
        const QByteArray head = ReadBytes(archive).left(100);
        QCOMPARE(head.mid(30, 8), QByteArray("mimetype"));
        QCOMPARE(head.mid(38, 46), QByteArray("application/vnd.oasis.opendocument.spreadsheet"));

        const QString out = dir.filePath("unpacked");
        ZipExtractAll(S(archive), S(out));
        for (const QString& name : names)
            QCOMPARE(ReadBytes(out + "/" + name), ReadBytes(src + name));
    }

    // Writing again replaces the archive; nothing of the old one stays.
    void replacesAnExistingArchive() {
        QTemporaryDir dir;
        WriteBytes(dir.filePath("a"), "first");
        WriteBytes(dir.filePath("b"), "second");
        const std::string archive = S(dir.filePath("x.zip"));
        ZipWriteEntries(archive, {{"a", S(dir.filePath("a"))}, {"b", S(dir.filePath("b"))}});
        ZipWriteEntries(archive, {{"b", S(dir.filePath("b"))}});
        const QList<Stored> entries = Entries(QString::fromStdString(archive));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].name, QString("b"));
    }

    void extractMakesFoldersAndDirectoryEntries() {
        QTemporaryDir dir;
        const QString archive = dir.filePath("d.zip");
        RawArchive(archive, {"top.txt", "a/b/c/deep.txt", "empty/"});
        // Only the last level of the target folder is made.
        const QString out = dir.filePath("out");
        ZipExtractAll(S(archive), S(out));
        QCOMPARE(ReadBytes(out + "/a/b/c/deep.txt"), QByteArray("payload"));
        QCOMPARE(ReadBytes(out + "/top.txt"), QByteArray("payload"));
        QVERIFY(QFileInfo(out + "/empty").isDir());
        QVERIFY(
            !Failure([&] { ZipExtractAll(S(archive), S(dir.filePath("no/such/out"))); }).isEmpty());
    }

    void extractRefusesNamesOutsideTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../escaped.txt";
        QTest::newRow("parent further in") << "a/../../escaped.txt";
        QTest::newRow("absolute") << "/tmp/escaped.txt";
        QTest::newRow("only a parent") << "..";
    }
    void extractRefusesNamesOutsideTheFolder() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString archive = dir.filePath("evil.zip");
        RawArchive(archive, {name});
        const QString message = Failure([&] { ZipExtractAll(S(archive), S(dir.filePath("out"))); });
        QVERIFY2(message.contains(name) && message.contains("outside"), qPrintable(message));
        QVERIFY(!QFile::exists(dir.filePath("escaped.txt")));
        if (name.startsWith('/')) QVERIFY(!QFile::exists(name));
    }

    // A link standing where an entry goes is not written through.
    void extractDoesNotFollowALink() {
        QTemporaryDir dir;
        const QString archive = dir.filePath("l.zip");
        RawArchive(archive, {"target.txt"});
        WriteBytes(dir.filePath("outside.txt"), "keep");
        QDir().mkpath(dir.filePath("out"));
        QVERIFY(QFile::link(dir.filePath("outside.txt"), dir.filePath("out/target.txt")));
        QVERIFY(!Failure([&] { ZipExtractAll(S(archive), S(dir.filePath("out"))); }).isEmpty());
        QCOMPARE(ReadBytes(dir.filePath("outside.txt")), QByteArray("keep"));
    }

    void unreadableArchives_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a zip")
            << QByteArray("this is plain text, not an archive\n").repeated(20);
        QTest::newRow("cut short") << QByteArray("cut");
    }
    void unreadableArchives() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString archive = dir.filePath("broken.zip");
        if (QByteArray(QTest::currentDataTag()) == "cut short") {
            WriteBytes(dir.filePath("x"), QByteArray("some text ").repeated(500));
            ZipWriteEntries(S(archive), {{"x", S(dir.filePath("x"))}});
            const QByteArray whole = ReadBytes(archive);
            WriteBytes(archive, whole.left(whole.size() - 30)); // the central directory cut
        } else if (!bytes.isEmpty()) {
            WriteBytes(archive, bytes);
        }
        const QString message = Failure([&] { ZipExtractAll(S(archive), S(dir.filePath("out"))); });
        QVERIFY2(message.startsWith("Cannot open zip archive \"" + archive + "\": "),
                 qPrintable(message));
    }

    // A missing part or an unwritable place leaves no archive under the name.
    void writeFailuresLeaveNoArchive() {
        QTemporaryDir dir;
        WriteBytes(dir.filePath("a"), "data");
        const QString archive = dir.filePath("x.zip");
        WriteBytes(archive, "an older file of that name");
        QString message = Failure([&] {
            ZipWriteEntries(S(archive),
                            {{"a", S(dir.filePath("a"))}, {"b", S(dir.filePath("nope"))}});
        });
        QVERIFY2(message.contains(dir.filePath("nope")), qPrintable(message));
        QVERIFY(!QFile::exists(archive));

        message = Failure([&] {
            ZipWriteEntries(S(dir.filePath("no/such/folder/x.zip")), {{"a", S(dir.filePath("a"))}});
        });
        QVERIFY2(message.contains("no/such/folder/x.zip"), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestZipfile)
#include "tst_zipfile.moc"
