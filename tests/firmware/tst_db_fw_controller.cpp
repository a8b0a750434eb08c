/*
 * Checks how the update database is searched for a meter's version and which image files are saved
 * for it. The tests put a database into the update folder, hand the controller a version, call
 * check_for_new_fw() and compare the result, the file names it keeps and the folder's content.
 * Result 0 comes with an old and a new image, 1 with a new image alone, 2 with neither. The update
 * folder is shared by the tests, so init() empties it before each of them.
 */
#include "core/common_definitions.h"
#include "dlms/uspd_helper.h"
#include "firmware/db_fw_controller.h"
#include "firmware_db.h"
#include "support/file_size_limit.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace tst_db_fw_controller {

namespace {

struct Row
{
    QByteArray old_version;
    QByteArray new_version;
};

QByteArray image_of(const QByteArray &version, char tag)
{
    return QByteArray(64, tag) + version;
}

bool make_db(const QList<Row> &rows)
{
    QList<FirmwareDbRow> out;
    for (const Row &r : rows)
        out.append({r.old_version, r.new_version, image_of(r.old_version, 'o'), image_of(r.new_version, 'n')});
    return write_firmware_db(out);
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString images_folder()
{
    return USPD_Helper::get_path_for_updates() + firmware_folder;
}

} // namespace

} // namespace tst_db_fw_controller
// Lets QList<Row> serve as a test data column. The macro has to stand outside the namespaces,
// which is why the namespace is closed above and opened again below.
Q_DECLARE_METATYPE(QList<tst_db_fw_controller::Row>)
namespace tst_db_fw_controller {

class TestDbFwController : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this before each data row too, so files saved for one row cannot satisfy the
    // next.
    void init()
    {
        QDir(USPD_Helper::get_path_for_updates()).removeRecursively();
        QVERIFY(QDir().mkpath(USPD_Helper::get_path_for_updates()));
    }

    void choice_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QByteArray>("meter");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("old_file");
        QTest::addColumn<QString>("new_file");
        const QList<Row> two{{"7.3.0.5", "7.4.0.1"}, {"7.3.0.12", "7.4.0.1"}};
        QTest::newRow("exact old version") << two << QByteArray("7.3.0.12") << 0 << "kx73012_old.bin"
                                           << "kx7401_new.bin";
        QTest::newRow("meter as new as the row") << two << QByteArray("7.4.0.3") << 2 << ""
                                                 << "";
        // With two rows and no exact match nothing is picked, while a single row, as further down,
        // can still give its new image.
        QTest::newRow("no row chosen among two")
            << QList<Row>{{"7.3.0.5", "7.4.0.1"}, {"7.3.0.7", "7.4.0.1"}} << QByteArray("7.3.0.12") << 2 << ""
            << "";
        QTest::newRow("same major and minor as the new one")
            << QList<Row>{{"7.3.0.5", "7.3.9.9"}} << QByteArray("7.3.0.12") << 2 << ""
            << "";
        // A single row of another old build: no patch of an image the meter does not run, a whole image instead.
        QTest::newRow("single row of another build")
            << QList<Row>{{"7.3.0.5", "7.4.0.1"}} << QByteArray("7.3.0.12") << 1 << ""
            << "kx7401_new.bin";
        QTest::newRow("old version not four numbers")
            << QList<Row>{{"7.3.0", "7.4.0.1"}} << QByteArray("7.3.0.12") << 1 << ""
            << "kx7401_new.bin";
        QTest::newRow("meter older than the old version")
            << QList<Row>{{"7.3.0.9", "7.4.0.1"}} << QByteArray("7.3.0.5") << 2 << ""
            << "";
        QTest::newRow("no version read yet") << QList<Row>{{"7.3.0.5", "7.4.0.1"}} << QByteArray() << 2 << ""
                                             << "";
        // Only digits build a file name.
        QTest::newRow("new version with a path in it")
            << QList<Row>{{"7.3.0.12", "7.4./../x.1"}} << QByteArray("7.3.0.12") << 2 << ""
            << "";
    }
    void choice()
    {
        QFETCH(QList<Row>, rows);
        QFETCH(QByteArray, meter);
        QFETCH(int, result);
        QFETCH(QString, old_file);
        QFETCH(QString, new_file);
        QVERIFY(make_db(rows));
        DB_FW_Controller c;
        c.set_version_communication_soft_raw(meter);
        QCOMPARE(c.check_for_new_fw(), result);
        const QString dir = QDir(images_folder()).absolutePath() + QDir::separator();
        QCOMPARE(c.get_saved_file_name_old(), old_file.isEmpty() ? QString() : dir + old_file);
        QCOMPARE(c.get_saved_file_name_new(), new_file.isEmpty() ? QString() : dir + new_file);
        if (!old_file.isEmpty())
            QCOMPARE(read_file(dir + old_file), image_of(meter, 'o'));
        // The data has no column for the new version, so the content is checked by its 64 tag
        // letters; the file name compared above carries the version.
        if (!new_file.isEmpty())
            QVERIFY(read_file(dir + new_file).startsWith(QByteArray(64, 'n')));
        QStringList expected;
        if (!new_file.isEmpty())
            expected << new_file;
        if (!old_file.isEmpty())
            expected << old_file;
        // entryList() returns the names sorted, and kx73012_old.bin comes before kx7401_new.bin
        // although it was appended last.
        expected.sort();
        QCOMPARE(QDir(images_folder()).entryList(QDir::Files, QDir::Name), expected);
        QVERIFY(!QSqlDatabase::contains(DB_FW_Controller::connection_name));
    }

    void missing_database_creates_nothing()
    {
        DB_FW_Controller c;
        c.set_version_communication_soft_raw("7.3.0.12");
        QCOMPARE(c.check_for_new_fw(), 2);
        // SQLite by default creates a missing file when it opens it, so a plain open would leave
        // an empty database here.
        QVERIFY(!QFile::exists(USPD_Helper::get_path_for_updates() + FNAME_DB_FW));
        QVERIFY(!QDir(images_folder()).exists());
        QCOMPARE(c.get_fw_count(), 0u);
    }

    void database_is_not_changed_and_paths_are_cleared()
    {
        QVERIFY(make_db({{"7.3.0.12", "7.4.0.1"}}));
        const QString path = USPD_Helper::get_path_for_updates() + FNAME_DB_FW;
        const QByteArray before = read_file(path);
        DB_FW_Controller c;
        QCOMPARE(c.get_fw_count(), 1u);
        c.set_version_communication_soft_raw("7.3.0.12");
        QCOMPARE(c.check_for_new_fw(), 0);
        QVERIFY(!c.get_saved_file_name_old().isEmpty());
        c.set_version_communication_soft_raw("7.5.0.1");
        QCOMPARE(c.check_for_new_fw(), 2);
        QVERIFY(c.get_saved_file_name_old().isEmpty());
        QVERIFY(c.get_saved_file_name_new().isEmpty());
        QCOMPARE(read_file(path), before);
    }

    // A full disk while the image is written: the image saved earlier stays as it was and no file name is given.
    void full_disk_keeps_the_old_image()
    {
        QVERIFY(make_db({{"7.3.0.5", "7.4.0.1"}}));
        QVERIFY(QDir().mkpath(images_folder()));
        const QString path = QDir(images_folder()).absoluteFilePath("kx7401_new.bin");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old image") == 9);
        old.close();
        DB_FW_Controller c;
        c.set_version_communication_soft_raw("7.3.0.12");
        {
            // The 71-byte image does not fit into 32 bytes. The database is written before the
            // limit is set, and the block destroys the limit object before the checks.
            FileSizeLimit full(32);
            if (!full.active())
                QSKIP("the file size limit cannot be set here");
            c.check_for_new_fw();
        }
        QVERIFY(c.get_saved_file_name_new().isEmpty());
        QCOMPARE(read_file(path), QByteArray("old image"));
        // QDir::Hidden makes a leftover file with a dot name show up too.
        QCOMPARE(QDir(images_folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"kx7401_new.bin"});
    }

    void damaged_database_gives_two()
    {
        QFile f(USPD_Helper::get_path_for_updates() + FNAME_DB_FW);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a database");
        f.close();
        DB_FW_Controller c;
        c.set_version_communication_soft_raw("7.3.0.12");
        QCOMPARE(c.check_for_new_fw(), 2);
    }
};

} // namespace tst_db_fw_controller

KESTOR_TEST_GUILESS_MAIN(tst_db_fw_controller::TestDbFwController)
#include "tst_db_fw_controller.moc"
