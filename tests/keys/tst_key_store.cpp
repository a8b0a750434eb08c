// Device-key documents, key files and the key lookup, with documents signed by the test's own RSA pair.

#include "server/lic_helper.h"
#include "server/lic_worker.h"
#include "server/sqlite_helper.h"
#include "support/key_documents/key_documents.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace tst_key_store {

// Checks how a signed key document is verified, decrypted and searched, and how the SQLite files
// holding such documents are listed and read. Documents are built by one of two key holders: docs,
// whose public key is installed for verification, and stranger, whose signatures must fail. Tests
// give a document straight to lic_helper, or write it to a file in the shared temporary directory
// and go through sqlite_helper or LIC_Worker. initTestCase has to run first, since the other tests
// use both key holders and rely on the installed key.
class tst_key_store : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void v3_document_yieldsKeyUnderHexId();
    void changedDocument_isRejected_data();
    void changedDocument_isRejected();
    void trailerWithWhiteSpace_verifiesAndSignIsCleaned();
    void versions_data();
    void versions();
    void v3_idTexts_data();
    void v3_idTexts();
    void withoutDataKey_isEmptyAndRejectedByWorker();
    void dataKeyTooShort_isRejected_data();
    void dataKeyTooShort_isRejected();
    void noVerificationKey_rejectsEverything();
    void exception_carriesItsTextAsStdException();

    void keyFile_listsAndFetches();
    void keyFile_missingOrForeign_isNeitherCreatedNorChanged();
    void getKey_largeNumberLooksForHexId();
    void getKey_topLevelModemIdLimitsToFirstDevice();
    void getKey_rejectedDocumentThrowsButIsListed();

private:
    // Signs the documents that are meant to pass; its public key is the one installed in
    // initTestCase.
    std::unique_ptr<KeyDocuments> docs;
    // Builds documents the same way but signs with a different key, so a refusal of its document
    // comes from the signature and not from the content.
    std::unique_ptr<KeyDocuments> stranger;
    // Shared by the key-file tests and removed with the test object, so each test uses file names
    // of its own.
    QTemporaryDir dir;
};

void tst_key_store::initTestCase()
{
    docs = std::make_unique<KeyDocuments>();
    stranger = std::make_unique<KeyDocuments>();
    // From here on a lic_helper built without a key argument, and LIC_Worker, verify against the
    // key of docs. The key stays installed for the whole run; a test that installed another one
    // would make the later tests fail.
    docs->install_verification_key();
    QVERIFY(dir.isValid());
}

void tst_key_store::v3_document_yieldsKeyUnderHexId()
{
    // 18 bytes on purpose: all 36 hex digits must come back, neither cut to 16 bytes nor followed
    // by padding.
    const QByteArray raw = QByteArray::fromHex("00112233445566778899aabbccddeeff0102");
    const QVariantMap map = lic_helper(docs->v3_document({{123, raw}})).read_lic();
    const QVariantList devices = map.value("devices").toList();
    QCOMPARE(devices.size(), 1);
    const QVariantMap ids = devices.at(0).toMap().value("modem_id").toMap();
    // Version 3 writes ids in decimal and the reader turns them into lower-case hex: 123 becomes
    // 7b.
    QCOMPARE(ids.keys(), QStringList{"7b"});
    QCOMPARE(ids.value("7b").toString(), QString::fromLatin1(raw.toHex()));
    QCOMPARE(devices.at(0).toMap().value("type").toString(), QString("display")); // other members kept
    QVERIFY(!map.value("sign").toString().isEmpty());
}

void tst_key_store::changedDocument_isRejected_data()
{
    QTest::addColumn<int>("where"); // 0: one body byte, 1: one signature digit, 2: trailer removed, 3: other key
    QTest::newRow("body byte") << 0;
    QTest::newRow("signature digit") << 1;
    QTest::newRow("no trailer") << 2;
    QTest::newRow("signed by another key") << 3;
}

void tst_key_store::changedDocument_isRejected()
{
    QFETCH(int, where);
    QByteArray doc = where == 3 ? stranger->v3_document({{5, "k"}}) : docs->v3_document({{5, "k"}});
    // The signature follows the JSON as hex text, which holds no brace, so the last brace marks
    // the end of the signed body. Each edit below is placed relative to it or to the start, and
    // swaps in a character that surely differs from the old one.
    const int brace = doc.lastIndexOf('}');
    if (where == 0)
        doc[10] = doc[10] == 'a' ? 'b' : 'a';
    else if (where == 1)
        doc[brace + 5] = doc[brace + 5] == '0' ? '1' : '0';
    else if (where == 2)
        doc.truncate(brace + 1);
    // All four cases must end in the same exception with the same text; the caller isn't told
    // which part was wrong.
    try {
        lic_helper(doc).read_lic();
        QFAIL("document accepted");
    } catch (const lic_read_error &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("licence read err"));
    }
}

void tst_key_store::trailerWithWhiteSpace_verifiesAndSignIsCleaned()
{
    const QByteArray plain = docs->v3_document({{7, "\x01\x02"}});
    const int brace = plain.lastIndexOf('}');
    const QByteArray hex = plain.mid(brace + 1).trimmed();
    // White space goes before, inside and after the signature digits. Verification has to skip it
    // all, while "sign" is returned trimmed and with the inner run of three spaces reduced to one.
    QByteArray spaced = plain.left(brace + 1) + "\r\n  " + hex.left(20) + "   " + hex.mid(20) + " \n";
    const QVariantMap map = lic_helper(spaced).read_lic();
    QCOMPARE(map.value("sign").toString(), QString::fromLatin1(hex.left(20) + " " + hex.mid(20)));
    QCOMPARE(map.value("devices").toList().at(0).toMap().value("modem_id").toMap().value("7").toString(),
             QString("0102"));
}

void tst_key_store::versions_data()
{
    QTest::addColumn<QJsonValue>("version");
    QTest::addColumn<bool>("decrypted");
    // Only 2 and 3 lead to decryption. With any other version in this table, or none, the document
    // is still accepted, but the key text comes back as it was encrypted.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("1") << QJsonValue(1) << false;
    QTest::newRow("0") << QJsonValue(0) << false;
    QTest::newRow("4") << QJsonValue(4) << false;
    QTest::newRow("2") << QJsonValue(2) << true;
    QTest::newRow("\"3\" as text") << QJsonValue("3") << true;
}

void tst_key_store::versions()
{
    QFETCH(QJsonValue, version);
    QFETCH(bool, decrypted);
    // Ids in hex already (versions 1 and 2), so that the id is the same text whatever the version.
    const QString cipher = docs->encrypted_key("\xAB\xCD");
    QJsonObject body = docs->v3_body({});
    body.insert("devices", QJsonArray{QJsonObject{{"modem_id", QJsonObject{{"1f", cipher}}}}});
    if (version.isUndefined())
        body.remove("version");
    else
        body.insert("version", version);
    const QVariantMap map = lic_helper(docs->signed_document(body)).read_lic();
    // Takes the single entry whatever its id is, because the id text changes in the version 3
    // case.
    const QString value = map.value("devices").toList().at(0).toMap().value("modem_id").toMap().begin()->toString();
    if (!decrypted)
        QCOMPARE(value, cipher);
    else if (version.isString()) // version 3 reads the id "1f" as a decimal number: none, so 0
        QCOMPARE(map.value("devices").toList().at(0).toMap().value("modem_id").toMap().value("0").toString(),
                 QString("abcd"));
    else
        QCOMPARE(value, QString("abcd"));
}

void tst_key_store::v3_idTexts_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("expected"); // id text that survives, with the key of the id later in text order
    QTest::newRow("123") << QStringList{"123"} << "7b";
    QTest::newRow("00123") << QStringList{"00123"} << "7b";
    QTest::newRow("not a number") << QStringList{"abc"} << "0";
    // Both texts mean 123 and so collide under 7b. QJsonObject keeps its keys sorted, "00123"
    // before "123", so the key of "123" is the one left.
    QTest::newRow("two texts, one id: the later wins") << QStringList{"00123", "123"} << "7b";
}

void tst_key_store::v3_idTexts()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, expected);
    QJsonObject map_ids;
    // The key of each id is one byte holding its position plus one, which shows whose key
    // survived. The ids of a row must be listed in text order, as the check below expects the last
    // one to win: with two ids it wants "02".
    for (int i = 0; i < ids.size(); ++i)
        map_ids.insert(ids.at(i), docs->encrypted_key(QByteArray(1, char(i + 1))));
    QJsonObject body = docs->v3_body({});
    // The ids sit at the top level here, not in a device, so this also shows that the top-level
    // map is converted and decrypted like the ones in devices.
    body.insert("modem_id", map_ids);
    body.insert("devices", QJsonArray{QJsonObject{{"name", "no ids"}}});
    const QVariantMap map = lic_helper(docs->signed_document(body)).read_lic();
    const QVariantMap top = map.value("modem_id").toMap();
    QCOMPARE(top.keys(), QStringList{expected});
    QCOMPARE(top.value(expected).toString(), QString::number(ids.size(), 16).rightJustified(2, '0'));
    // A device without "modem_id" comes back with an empty one.
    const QVariantMap device = map.value("devices").toList().at(0).toMap();
    QVERIFY(device.contains("modem_id"));
    QVERIFY(device.value("modem_id").toMap().isEmpty());
}

void tst_key_store::withoutDataKey_isEmptyAndRejectedByWorker()
{
    QJsonObject body = docs->v3_body({{9, "k"}});
    body.insert("version", 2);
    // Removed before signing, so the signature holds and only the missing data_key decides the
    // outcome. lic_helper answers with an empty map instead of throwing; LIC_Worker turns that
    // into lic_read_error.
    body.remove("data_key");
    const QByteArray doc = docs->signed_document(body);
    QVERIFY(lic_helper(doc).read_lic().isEmpty());
    QVERIFY_EXCEPTION_THROWN(LIC_Worker().get_data_from_byte_array(doc), lic_read_error);
}

void tst_key_store::dataKeyTooShort_isRejected_data()
{
    QTest::addColumn<QByteArray>("block");
    // The unwrapped block is a 40-byte key field followed by the IV in base64. The rows stop
    // inside the key field, right after it, and with an IV that decodes to only 8 bytes.
    QTest::newRow("31 key bytes") << QByteArray(31, 'k');
    QTest::newRow("key field, no IV") << QByteArray(40, 'k');
    QTest::newRow("IV of 8 bytes") << QByteArray(40, 'k') + QByteArray(8, 'i').toBase64();
}

void tst_key_store::dataKeyTooShort_isRejected()
{
    QFETCH(QByteArray, block);
    QJsonObject body = docs->v3_body({{9, "k"}});
    // The block is put in before signing, so the rejection comes from its length and not from the
    // signature.
    body.insert("data_key", docs->wrap_block(block));
    QVERIFY_EXCEPTION_THROWN(lic_helper(docs->signed_document(body)).read_lic(), lic_read_error);
}

void tst_key_store::noVerificationKey_rejectsEverything()
{
    const QByteArray doc = docs->v3_document({{1, "k"}});
    // An empty key given explicitly must not fall back to the installed one, which would accept
    // this document.
    QVERIFY_EXCEPTION_THROWN(lic_helper(doc, QByteArray()).read_lic(), lic_read_error);
    QVERIFY_EXCEPTION_THROWN(lic_helper(doc, "-----BEGIN PUBLIC KEY-----\nnot a key\n").read_lic(), lic_read_error);
    // The same document passes with the right key, which proves that the two refusals above were
    // due to the key alone.
    QCOMPARE(lic_helper(doc, docs->public_pem()).read_lic().value("version").toInt(), 3);
}

void tst_key_store::exception_carriesItsTextAsStdException()
{
    try {
        lic_read_error().raise();
    } catch (const std::exception &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("licence read err"));
    }
    // clone() hands over a heap object that the caller owns. Raising it through the QException
    // base must still throw lic_read_error; Qt relies on this pair of overrides to carry an
    // exception from one thread to another.
    std::unique_ptr<QException> copy(lic_read_error().clone());
    QVERIFY_EXCEPTION_THROWN(copy->raise(), lic_read_error);
}

void tst_key_store::keyFile_listsAndFetches()
{
    const QString path = dir.filePath("list.db");
    // 3000000000 is above 2147483647, so an id squeezed into a signed 32-bit number would come
    // back as -1294967296.
    QVERIFY(KeyDocuments::write_key_file(path, {{17, "doc17"}, {3000000000u, "big"}}));
    // The list already holds "17", which is also in the file: listing adds to what is there
    // without repeating an id.
    QStringList ids{"17"};
    QVERIFY(sqlite_helper(path).get_lic_list(ids));
    QCOMPARE(ids, (QStringList{"17", "3000000000"}));

    QMap<QString, QByteArray> documents;
    QVERIFY(sqlite_helper(path).get_lic({"3000000000"}, documents));
    QCOMPARE(documents.value("3000000000"), QByteArray("big"));
    QCOMPARE(documents.size(), 1);
    documents.clear();
    // Ids that match no row give success and no documents. The last two would select or destroy
    // rows if they were pasted into the SQL as they are.
    QVERIFY(sqlite_helper(path).get_lic({"99", "17 OR 1=1", "x'); DROP TABLE lics;--"}, documents));
    QVERIFY(documents.isEmpty());
    // An empty id list means every document. Getting both rows also shows that the table outlived
    // the call before.
    QVERIFY(sqlite_helper(path).get_lic({}, documents));
    QCOMPARE(documents.size(), 2);

    // A document stored as TEXT comes back byte for byte; a zero-length value as an empty array.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // Written through SQLite directly to control the stored type: the first value is TEXT, the
    // second a zero-length blob.
    QCOMPARE(sqlite3_exec(db, "INSERT INTO lics VALUES (5, 'as text'), (6, x'')", nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    documents.clear();
    QVERIFY(sqlite_helper(path).get_lic({"5", "6"}, documents));
    QCOMPARE(documents.value("5"), QByteArray("as text"));
    // SQLite gives a null pointer for a zero-length blob, so the entry has to be present and
    // empty, not left out as if the row didn't exist.
    QVERIFY(documents.contains("6"));
    QVERIFY(documents.value("6").isEmpty());
}

void tst_key_store::keyFile_missingOrForeign_isNeitherCreatedNorChanged()
{
    const QString missing = dir.filePath("missing.db");
    QStringList ids{"1"};
    // SQLite creates a missing file when opened with its default flags, so the reader must open
    // without creating. On failure the caller's list stays as it was.
    QVERIFY(!sqlite_helper(missing).get_lic_list(ids));
    QCOMPARE(ids, QStringList{"1"});
    QVERIFY(!QFile::exists(missing));

    const QString foreign = dir.filePath("empty.db");
    {
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::WriteOnly)); // zero-length: an empty database without the table
    }
    QMap<QString, QByteArray> documents{{"1", "kept"}};
    // Opening succeeds here, as SQLite takes a zero-length file for an empty database; the failure
    // comes from the absent table. The map must keep its old entry and the file must stay at 0
    // bytes.
    QVERIFY(!sqlite_helper(foreign).get_lic({}, documents));
    QCOMPARE(documents.value("1"), QByteArray("kept"));
    QCOMPARE(QFileInfo(foreign).size(), 0);

    const QString text = dir.filePath("text.db");
    {
        // The inner scope closes the file, so the text is on disk before it is read back.
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a database at all, just some text that is long enough to be a header");
    }
    const QByteArray before = [&] {
        QFile f(text);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // An unreadable file gives an empty list, not an exception.
    QVERIFY(LIC_Worker().get_meter_numbers_list(QFile(text)).isEmpty());
    QFile after(text);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void tst_key_store::getKey_largeNumberLooksForHexId()
{
    // The document lists the key under the hex id; a decimal-id look-up must turn 3000000000 into b2d05e00.
    QJsonObject body = docs->v3_body({});
    // Under version 3 the id b2d05e00 would be read as a decimal number and end up as 0.
    body.insert("version", 2); // ids stay as written
    body.insert("devices",
                QJsonArray{QJsonObject{{"modem_id", QJsonObject{{"b2d05e00", docs->encrypted_key("\x42")}}}}});
    const QString path = dir.filePath("big.db");
    QVERIFY(KeyDocuments::write_key_file(path, {{3000000000u, docs->signed_document(body)}}));
    QCOMPARE(LIC_Worker().get_key("3000000000", QFile(path)), QString("42"));
    // A number without a row gives an empty string; only a document that is found but rejected
    // throws.
    QCOMPARE(LIC_Worker().get_key("3000000001", QFile(path)), QString());
    QCOMPARE(LIC_Worker().get_meter_numbers_list(QFile(path)), QStringList{"3000000000"});
}

void tst_key_store::getKey_topLevelModemIdLimitsToFirstDevice()
{
    QJsonObject body = docs->v3_body({});
    const QJsonArray devices{QJsonObject{{"kind", "no ids"}},
                             QJsonObject{{"modem_id", QJsonObject{{"10", docs->encrypted_key("\x02")}}}},
                             QJsonObject{{"modem_id", QJsonObject{{"10", docs->encrypted_key("\x03")}}}}};
    body.insert("devices", devices);
    const QString path = dir.filePath("devices.db");
    QVERIFY(KeyDocuments::write_key_file(path, {{10, docs->signed_document(body)}}));
    // The id 10 becomes "a" both in the version 3 document and in the look-up. The first device
    // has no ids, so the search moves on to the second and stops there, never reaching 03.
    QCOMPARE(LIC_Worker().get_key("10", QFile(path)), QString("02")); // the first device that holds the id

    // A top-level "modem_id" changes the search even though it holds the id itself: its key 01
    // isn't returned, and the devices after the first are no longer looked at.
    body.insert("modem_id", QJsonObject{{"10", docs->encrypted_key("\x01")}});
    QVERIFY(KeyDocuments::write_key_file(path, {{10, docs->signed_document(body)}}));
    QCOMPARE(LIC_Worker().get_key("10", QFile(path)), QString()); // only the first device, which has none

    // With the top-level map still in place there is now no first device to look into, which must
    // give an empty key and not fail.
    body.insert("devices", QJsonArray{});
    QVERIFY(KeyDocuments::write_key_file(path, {{10, docs->signed_document(body)}}));
    QCOMPARE(LIC_Worker().get_key("10", QFile(path)), QString());
}

void tst_key_store::getKey_rejectedDocumentThrowsButIsListed()
{
    const QString path = dir.filePath("stranger.db");
    QVERIFY(KeyDocuments::write_key_file(path, {{77, stranger->v3_document({{77, "k"}})}}));
    // Fetching a key verifies the document, while listing only reads the row ids. A meter can
    // therefore appear in the list although asking for its key throws.
    QVERIFY_EXCEPTION_THROWN(LIC_Worker().get_key("77", QFile(path)), lic_read_error);
    QCOMPARE(LIC_Worker().get_meter_numbers_list(QFile(path)), QStringList{"77"});
}

} // namespace tst_key_store

// The class has Q_OBJECT inside a .cpp file, so its moc output is included below, after the full
// declaration.
KESTOR_TEST_GUILESS_MAIN(tst_key_store::tst_key_store)
#include "tst_key_store.moc"
