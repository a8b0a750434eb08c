#include "firmware/zip_controller.h"
#include "support/file_size_limit.h"
#include "support/zip_writer.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

Q_DECLARE_METATYPE(ZipEntry)

namespace tst_zip_controller {

namespace {
using Entry = ZipEntry;

// Rewrites the uncompressed size that the local header and the central directory declare for every entry.
bool rewrite_declared_sizes(const QString &path, quint32 size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    const auto put = [&bytes, size](int at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    int patched = 0;
    for (int at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4), ++patched)
        put(at + 22);
    for (int at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4), ++patched)
        put(at + 24);
    f.seek(0);
    return patched >= 2 && f.write(bytes) == bytes.size();
}
} // namespace



class TestZipController : public QObject
{
    Q_OBJECT
private slots:
    void prefix_selects_first_matching_entry()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString archive = dir.filePath("updates.dat");
        QVERIFY(write_zip(archive, {{"readme.txt", "r"},
                                    {"KX1999_1_2.bin", "upper"},
                                    {"kx1234_1_2.bin", "first"},
                                    {"kx1235_1_2.bin", "second"}}));
        // An older file of the same name is replaced.
        QVERIFY(QDir(dir.path()).mkdir("updates"));
        QFile old(dir.filePath("updates/kx1234_1_2.bin"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stale stale stale");
        old.close();

        int error = 0;
        QString name;
        QVERIFY(
            ZipController::extract_archive_by_begin_file_name(QDir(dir.path()), "kx1", QFile(archive), error, name));
        QCOMPARE(error, 0);
        QCOMPARE(name, QStringLiteral("kx1234_1_2.bin"));
        QFile out(dir.filePath("updates/kx1234_1_2.bin"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), QByteArray("first"));
        QVERIFY(!QFile::exists(dir.filePath("updates/kx1235_1_2.bin")));
        QVERIFY(!QFile::exists(dir.filePath("updates/KX1999_1_2.bin")));

        QVERIFY(
            !ZipController::extract_archive_by_begin_file_name(QDir(dir.path()), "kx9", QFile(archive), error, name));
        QCOMPARE(error, 0);

        QVERIFY(ZipController::extract_archive(QDir(dir.path()), "readme.txt", QFile(archive), error));
        QVERIFY(QFile::exists(dir.filePath("updates/readme.txt")));
        QCOMPARE(ZipController::get_files_in_archive(QFile(archive)).size(), 4);
    }

    void preconditions_leave_everything_untouched()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("a.2bin");
        QVERIFY(write_zip(archive, {{"kx1_a.bin", "x"}}));
        int error = 7;
        QString name;
        QVERIFY(!ZipController::extract_archive_by_begin_file_name(QDir(dir.path()), "", QFile(archive), error, name));
        QVERIFY(!ZipController::extract_all_from_archive(QDir(dir.filePath("missing")), QFile(archive), error));
        QVERIFY(!ZipController::extract_all_from_archive(QDir(dir.path()), QFile(dir.filePath("none.2bin")), error));
        QVERIFY(!ZipController::extract_archive(QDir(dir.path()), "", QFile(archive), error));
        QCOMPARE(error, 7);
        QVERIFY(!QDir(dir.filePath("a")).exists());
    }

    void names_outside_the_folder_are_passed_over_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("parent") << QByteArray("../x");
        QTest::newRow("nested parent") << QByteArray("sub/../../x");
        QTest::newRow("absolute") << QByteArray("@/x");
        QTest::newRow("drive") << QByteArray("C:x");
        QTest::newRow("backslash") << QByteArray("..\\x");
    }
    void names_outside_the_folder_are_passed_over()
    {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        // An absolute name points at the test's own folder.
        name.replace("@", QFile::encodeName(dir.path()));
        QVERIFY(QDir(dir.path()).mkdir("inner"));
        const QDir folder(dir.filePath("inner"));
        const QString archive = folder.filePath("evil.2bin");
        QVERIFY(write_zip(archive, {{name, "bad"}, {"good.bin", "good"}}));
        int error = 0;
        QVERIFY(ZipController::extract_all_from_archive(folder, QFile(archive), error));
        QCOMPARE(error, 0);
        QVERIFY(!QFile::exists(dir.filePath("x")));
        QVERIFY(!QFile::exists(dir.filePath("inner/x")));
        QCOMPARE(QDir(folder.filePath("evil")).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"good.bin"});
    }

    void ibm866_and_utf8_names()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("names.zip");
        QTextCodec *ibm866 = QTextCodec::codecForName("IBM866");
        QVERIFY(ibm866);
        const QString cyrillic = QStringLiteral("прошивка.bin");
        const QString utf8 = QStringLiteral("счётчик.bin");
        QVERIFY(write_zip(archive, {{ibm866->fromUnicode(cyrillic), "866"}, {utf8.toUtf8(), "utf", true}}));
        int error = 0;
        QVERIFY(ZipController::extract_all_from_archive(QDir(dir.path()), QFile(archive), error));
        QCOMPARE(error, 0);
        QVERIFY(QFile::exists(dir.filePath("names/" + cyrillic)));
        QVERIFY(QFile::exists(dir.filePath("names/" + utf8)));
        QString name;
        QVERIFY(
            ZipController::extract_archive_by_begin_file_name(QDir(dir.path()), "прош", QFile(archive), error, name));
        QCOMPARE(name, cyrillic);
    }

    void not_a_zip_gives_minus_1000()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("updates.dat");
        QFile f(archive);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no zip archive at all");
        f.close();
        int error = 0;
        QString name;
        QVERIFY(
            !ZipController::extract_archive_by_begin_file_name(QDir(dir.path()), "kx", QFile(archive), error, name));
        QCOMPARE(error, ZipController::ERROR_OPEN);
        QCOMPARE(error, -1000);
        error = 0;
        QVERIFY(!ZipController::extract_all_from_archive(QDir(dir.path()), QFile(archive), error));
        QCOMPARE(error, -1000);
        error = 0;
        QVERIFY(!ZipController::extract_archive(QDir(dir.path()), "a", QFile(archive), error));
        QCOMPARE(error, -1000);
        QVERIFY(ZipController::get_files_in_archive(QFile(archive)).isEmpty());
    }

    void damaged_entry_gives_crc_error()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("bad.zip");
        const QByteArray payload(400, 'A');
        QVERIFY(write_zip(archive, {{"a.bin", payload}}));
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // Flip a byte of the stored data (after the 30-byte local header and the 5-byte name).
        const int at = 30 + 5 + 1;
        bytes[at] = char(bytes.at(at) ^ 0x01);
        f.seek(0);
        f.write(bytes);
        f.close();
        int error = 0;
        QVERIFY(!ZipController::extract_all_from_archive(QDir(dir.path()), QFile(archive), error));
        QVERIFY2(error == ZipController::ERROR_CRC || error == ZipController::ERROR_BAD_ENTRY,
                 qPrintable(QString::number(error)));
    }

    void empty_archive_creates_folder_only()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("empty.zip");
        // The smallest zip: an end-of-central-directory record alone.
        QFile f(archive);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("504B0506") + QByteArray(18, '\0'));
        f.close();
        int error = 0;
        QVERIFY(!ZipController::extract_all_from_archive(QDir(dir.path()), QFile(archive), error));
        QCOMPARE(error, 0);
        QVERIFY(QDir(dir.filePath("empty")).exists());
    }

    void unwritable_entry_has_its_own_error()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("w.zip");
        QVERIFY(write_zip(archive, {{"a.bin", "data"}}));
        // A folder where the output file should go.
        QVERIFY(QDir(dir.path()).mkpath("w/a.bin"));
        int error = 0;
        QVERIFY(!ZipController::extract_all_from_archive(QDir(dir.path()), QFile(archive), error));
        QCOMPARE(error, ZipController::ERROR_WRITE);
    }

    // A full disk while an entry is unpacked: the file unpacked earlier stays as it was, and the write error is given.
    void full_disk_keeps_the_old_file()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("w.zip");
        QVERIFY(write_zip(archive, {{"a.bin", QByteArray(4000, 'n')}}));
        QVERIFY(QDir(dir.path()).mkpath("w"));
        QFile old(dir.filePath("w/a.bin"));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old image") == 9);
        old.close();
        int error = 0;
        bool extracted = true;
        {
            FileSizeLimit full(1024);
            if (!full.active())
                QSKIP("the file size limit cannot be set here");
            extracted = ZipController::extract_all_from_archive(QDir(dir.path()), QFile(archive), error);
        }
        QVERIFY(!extracted);
        QCOMPARE(error, ZipController::ERROR_WRITE);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old image"));
        QCOMPARE(QDir(dir.filePath("w")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.bin"});
    }

    void archive_with_dots_unpacks_into_its_base_name()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("a.b.2bin");
        QVERIFY(write_zip(archive, {{"kx7305_old.bin", "o"}, {"kx7401_new.bin", "n"}}));
        int error = 0;
        QVERIFY(ZipController::extract_all_from_archive(QDir(dir.path()), QFile(archive), error));
        QCOMPARE(QDir(dir.filePath("a.b")).entryList(QDir::Files, QDir::Name),
                 (QStringList{"kx7305_old.bin", "kx7401_new.bin"}));
    }

    // Archives that unpack to far more than firmware takes: refused with their own error, within bounded memory.
    void oversized_archives_are_refused_data()
    {
        QTest::addColumn<int>("walk"); // 0: all entries, 1: by name prefix, 2: by exact name
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<int>("lie"); // when > 0, the sizes the archive declares are rewritten to this
        const QByteArray bomb(24 * 1024 * 1024, '\0'); // packs to some kilobytes
        const QByteArray image(600 * 1024, 'f');
        QTest::newRow("one entry over the entry limit") << 0 << QList<ZipEntry>{{"kx1234_1_2.bin", bomb}} << 0;
        QTest::newRow("one entry over the entry limit, by prefix")
            << 1 << QList<ZipEntry>{{"readme.txt", "r"}, {"kx1234_1_2.bin", bomb}} << 0;
        QTest::newRow("one entry over the entry limit, by name")
            << 2 << QList<ZipEntry>{{"kx1234_1_2.bin", bomb}} << 0;
        QTest::newRow("entries together over the total limit")
            << 0 << QList<ZipEntry>{{"a.bin", image}, {"b.bin", image}, {"c.bin", image}, {"d.bin", image}} << 0;
        QTest::newRow("entry that declares less than it holds")
            << 0 << QList<ZipEntry>{{"kx1234_1_2.bin", bomb}} << 1000;
    }
    void oversized_archives_are_refused()
    {
        QFETCH(int, walk);
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(int, lie);
        ZipController::set_limits(1024 * 1024, 2 * 1024 * 1024);
        QTemporaryDir dir;
        const QString archive = dir.filePath("updates.dat");
        QVERIFY(write_zip(archive, entries));
        if (lie > 0)
            QVERIFY(rewrite_declared_sizes(archive, quint32(lie)));
        int error = 0;
        QString name;
        bool extracted = false;
        if (walk == 0)
            extracted = ZipController::extract_all_from_archive(QDir(dir.path()), QFile(archive), error);
        else if (walk == 1)
            extracted = ZipController::extract_archive_by_begin_file_name(QDir(dir.path()), "kx", QFile(archive),
                                                                          error, name);
        else
            extracted = ZipController::extract_archive(QDir(dir.path()), "kx1234_1_2.bin", QFile(archive), error);
        ZipController::set_limits(ZipController::default_entry_limit, ZipController::default_total_limit);
        QVERIFY(!extracted);
        if (lie > 0) // the library may notice the lie itself; either way nothing past the limit is kept
            QVERIFY2(error == ZipController::ERROR_TOO_LARGE || error == ZipController::ERROR_CRC ||
                         error == ZipController::ERROR_BAD_ENTRY,
                     qPrintable(QString::number(error)));
        else
            QCOMPARE(error, ZipController::ERROR_TOO_LARGE);
        QVERIFY(!QFile::exists(dir.filePath("updates/kx1234_1_2.bin")));
        qint64 written = 0;
        for (const QFileInfo &f : QDir(dir.filePath("updates")).entryInfoList(QDir::Files | QDir::Hidden))
            written += f.size();
        QVERIFY(written <= 2 * 1024 * 1024);
    }

    void archive_within_the_limits_is_extracted()
    {
        ZipController::set_limits(1024 * 1024, 2 * 1024 * 1024);
        QTemporaryDir dir;
        const QString archive = dir.filePath("updates.dat");
        const QByteArray image(900 * 1024, 'f');
        QVERIFY(write_zip(archive, {{"a.bin", image}, {"b.bin", image}}));
        int error = 0;
        const bool extracted = ZipController::extract_all_from_archive(QDir(dir.path()), QFile(archive), error);
        ZipController::set_limits(ZipController::default_entry_limit, ZipController::default_total_limit);
        QVERIFY(extracted);
        QCOMPARE(error, 0);
        QCOMPARE(QFileInfo(dir.filePath("updates/b.bin")).size(), qint64(image.size()));
    }
};

} // namespace tst_zip_controller

KESTOR_TEST_GUILESS_MAIN(tst_zip_controller::TestZipController)
#include "tst_zip_controller.moc"
