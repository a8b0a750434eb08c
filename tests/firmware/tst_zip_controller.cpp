#include "firmware/zip_controller.h"
#include "support/zip_writer.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {
using Entry = ZipEntry;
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
};

QTEST_GUILESS_MAIN(TestZipController)
#include "tst_zip_controller.moc"
