/*
 * Checks the AES class on its own first, with published test vectors, wrong argument sizes and the
 * three paddings, and then the text coder whose stored form is AES cipher text. The padding tests
 * run a full encode and decode in each mode and also feed hand-made endings straight to
 * removePadding. The coder tests share one piece of state, the QSettings store: it has to hold no
 * phrases until coder_phrases_from_settings writes some, so it is cleared at the start and again
 * after that test.
 */
#include "core/qaesencryption.h"
#include "core/userloginparamscoder.h"

#include <QSettings>
#include <QtTest>

namespace tst_qaesencryption {

namespace {
const QByteArray sp_key128 = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray sp_key256 = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray sp_iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
// Four whole blocks of 16 bytes, 64 in all. More than one block is needed to see whether a mode
// carries the right value from one block to the next.
const QByteArray sp_plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"
                                                "ae2d8a571e03ac9c9eb76fac45af8e51"
                                                "30c81c46a35ce411e5fbc1191a0a52ef"
                                                "f69f2445df4f9b17ad2b417be66c3710");
} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase before the others,
// and calls a slot ending in _data to fill the table for the slot of the same name without that
// ending. A new slot that writes settings must leave them clear for the slots after it.
class TestAes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void known_vectors_data();
    void known_vectors();
    void argument_checks();
    void padding_lengths_data();
    void padding_lengths();
    void padding_removal_data();
    void padding_removal();
    void partial_block_cipher_rejected();

    void coder_round_trip_data();
    void coder_round_trip();
    void coder_sizes_and_stability();
    void coder_reads_unpadded_whole_blocks();
    void coder_phrases_from_settings();
};

void TestAes::initTestCase()
{
    // These names decide which store a default QSettings opens, so they must be set before the
    // clear below. In the other order the clear would act on a different store and leave this
    // one's phrases in place.
    QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_qaesencryption"));
    QSettings().clear();
}

void TestAes::known_vectors_data()
{
    // Level and mode travel through the table as int and are cast back to the enums in
    // known_vectors. QFETCH takes each column by name and type, so both must match there.
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");

    // FIPS-197 appendix C, one block.
    const QByteArray fips_plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // ECB chains nothing and uses no initialization vector, so these rows pass an empty one. A
    // chained mode refuses that, as argument_checks shows for CBC.
    QTest::newRow("fips C.1 aes-128") << int(QAESEncryption::AES_128) << int(QAESEncryption::ECB)
                                      << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f") << QByteArray()
                                      << fips_plain << QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("fips C.2 aes-192") << int(QAESEncryption::AES_192) << int(QAESEncryption::ECB)
                                      << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617")
                                      << QByteArray() << fips_plain
                                      << QByteArray::fromHex("dda97ca4864cdfe06eaf70a0ec0d7191");
    QTest::newRow("fips C.3 aes-256") << int(QAESEncryption::AES_256) << int(QAESEncryption::ECB)
                                      << QByteArray::fromHex(
                                             "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                                      << QByteArray() << fips_plain
                                      << QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089");

    // SP 800-38A appendix F, four blocks.
    QTest::newRow("sp F.1.1 ecb-128") << int(QAESEncryption::AES_128) << int(QAESEncryption::ECB) << sp_key128
                                      << QByteArray() << sp_plain
                                      << QByteArray::fromHex("3ad77bb40d7a3660a89ecaf32466ef97"
                                                             "f5d3d58503b9699de785895a96fdbaaf"
                                                             "43b1cd7f598ece23881b00e3ed030688"
                                                             "7b0c785e27e8ad3f8223207104725dd4");
    // Same key and plain text as the ECB row above, yet the first block already differs, because
    // CBC mixes the initialization vector into it before enciphering.
    QTest::newRow("sp F.2.1 cbc-128") << int(QAESEncryption::AES_128) << int(QAESEncryption::CBC) << sp_key128 << sp_iv
                                      << sp_plain
                                      << QByteArray::fromHex("7649abac8119b246cee98e9b12e9197d"
                                                             "5086cb9b507219ee95db113a917678b2"
                                                             "73bed6b8e3c1743b7116e69e22229516"
                                                             "3ff1caa1681fac09120eca307586e1a7");
    QTest::newRow("sp F.2.5 cbc-256") << int(QAESEncryption::AES_256) << int(QAESEncryption::CBC) << sp_key256 << sp_iv
                                      << sp_plain
                                      << QByteArray::fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                                                             "9cfc4e967edb808d679f777bc6702c7d"
                                                             "39f23369a9d9bacfa530e26304231461"
                                                             "b2eb05e2c39be9fcda6c19078c6a9d1b");
    QTest::newRow("sp F.3.13 cfb128-128")
        << int(QAESEncryption::AES_128) << int(QAESEncryption::CFB) << sp_key128 << sp_iv << sp_plain
        << QByteArray::fromHex("3b3fd92eb72dad20333449f8e83cfb4a"
                               "c8a64537a0b3a93fcde3cdad9f1ce58b"
                               "26751f67a3cbb140b1808cf187a4f4df"
                               "c04b05357c5d1c0eeac4c66f9ff7f2e6");
    // The first block equals that of the CFB row, 3b3fd92e and so on, since both modes combine the
    // plain text with the enciphered initialization vector. They part at the second block: CFB
    // feeds back the cipher text, OFB the key stream. A mix-up of the two would show only from
    // there on.
    QTest::newRow("sp F.4.1 ofb-128") << int(QAESEncryption::AES_128) << int(QAESEncryption::OFB) << sp_key128 << sp_iv
                                      << sp_plain
                                      << QByteArray::fromHex("3b3fd92eb72dad20333449f8e83cfb4a"
                                                             "7789508d16918f03f53c52dac54ed825"
                                                             "9740051e9c5fecf64344f7a82260edcc"
                                                             "304c6528f659c77866a510d9c1d6ae5e");
}

void TestAes::known_vectors()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    // Zero padding adds nothing to whole blocks, so the output is the bare cipher text.
    QAESEncryption aes(static_cast<QAESEncryption::Aes>(level), static_cast<QAESEncryption::Mode>(mode),
                       QAESEncryption::ZERO);
    // Compared as hex so that a failure prints readable bytes. Each direction is checked against
    // the published value, not against the other, so an error made alike in encode and decode
    // cannot cancel out.
    QCOMPARE(aes.encode(plain, key, iv).toHex(), cipher.toHex());
    QCOMPARE(aes.decode(cipher, key, iv).toHex(), plain.toHex());
}

void TestAes::argument_checks()
{
    QAESEncryption cbc256(QAESEncryption::AES_256, QAESEncryption::CBC);
    // AES-256 needs exactly 32 key bytes: 31 here and 33 on the next line are both refused with an
    // empty result. The other arguments are valid in each case, the 16-byte cipher text included,
    // so only the key size can be the cause.
    QVERIFY(cbc256.encode("text", QByteArray(31, 'k'), sp_iv).isEmpty());
    QVERIFY(cbc256.decode(QByteArray(16, 'c'), QByteArray(33, 'k'), sp_iv).isEmpty());
    // CBC needs a vector of exactly one block. One byte short is refused, and so is none at all on
    // the next line.
    QVERIFY(cbc256.encode("text", sp_key256, QByteArray(15, 'i')).isEmpty());
    QVERIFY(cbc256.encode("text", sp_key256, QByteArray()).isEmpty());
    QAESEncryption ecb256(QAESEncryption::AES_256, QAESEncryption::ECB);
    // ECB accepts the missing vector, and the 4 bytes of text are padded up to one block of 16.
    QCOMPARE(ecb256.encode("text", sp_key256, QByteArray()).size(), 16);
    // An unknown key size acts as AES-128.
    QAESEncryption odd(static_cast<QAESEncryption::Aes>(7), QAESEncryption::ECB);
    QCOMPARE(odd.key_length(), 16);
}

void TestAes::padding_lengths_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("plain_length");
    QTest::addColumn<int>("cipher_length");
    QTest::newRow("zero 15") << int(QAESEncryption::ZERO) << 15 << 16;
    QTest::newRow("zero 16") << int(QAESEncryption::ZERO) << 16 << 16;
    QTest::newRow("pkcs7 15") << int(QAESEncryption::PKCS7) << 15 << 16;
    // PKCS7 records the padding length in the padding itself, so at least one byte is added even
    // to a whole block: 16 becomes 17 or more and rounds up to 32. Zero padding has no such need
    // and leaves 16 as it is.
    QTest::newRow("pkcs7 16") << int(QAESEncryption::PKCS7) << 16 << 32;
    QTest::newRow("iso 15") << int(QAESEncryption::ISO) << 15 << 16;
    // ISO padding starts with a marker byte of 80 hex, which needs room too: 16 and 1 make 17,
    // which takes two blocks.
    QTest::newRow("iso 16 gets a padding block") << int(QAESEncryption::ISO) << 16 << 32;
    QTest::newRow("iso 17") << int(QAESEncryption::ISO) << 17 << 32;
}

void TestAes::padding_lengths()
{
    QFETCH(int, padding);
    QFETCH(int, plain_length);
    QFETCH(int, cipher_length);
    // Counts through the enum values, so the modes from ECB to OFB must stay consecutive. The
    // expected length is the same for each of them, which means that CFB and OFB pad to whole
    // blocks as well.
    for (int mode = QAESEncryption::ECB; mode <= QAESEncryption::OFB; ++mode) {
        QAESEncryption aes(QAESEncryption::AES_128, static_cast<QAESEncryption::Mode>(mode),
                           static_cast<QAESEncryption::Padding>(padding));
        // The filler must not end in a zero byte: zero padding cannot tell such a byte from its
        // own, and the comparison after removal would fail.
        const QByteArray plain(plain_length, 'p');
        const QByteArray cipher = aes.encode(plain, sp_key128, sp_iv);
        QCOMPARE(cipher.size(), cipher_length);
        QCOMPARE(aes.removePadding(aes.decode(cipher, sp_key128, sp_iv)), plain);
    }
}

void TestAes::padding_removal_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("zero strips") << int(QAESEncryption::ZERO) << QByteArray::fromHex("41420000") << QByteArray("AB");
    QTest::newRow("zero only zeros") << int(QAESEncryption::ZERO) << QByteArray(4, '\0') << QByteArray();
    // The last byte, 02, is the count of bytes to drop, so 4 bytes become 2.
    QTest::newRow("pkcs7 drops") << int(QAESEncryption::PKCS7) << QByteArray::fromHex("41420202") << QByteArray("AB");
    QTest::newRow("pkcs7 last 0 unchanged")
        << int(QAESEncryption::PKCS7) << QByteArray::fromHex("414200") << QByteArray::fromHex("414200");
    // A count of 5 exceeds the 3 bytes there are, so the input comes back whole instead of being
    // cut past its start.
    QTest::newRow("pkcs7 too large unchanged")
        << int(QAESEncryption::PKCS7) << QByteArray::fromHex("414205") << QByteArray::fromHex("414205");
    // F0 is -16 when read as a signed char and 240 as an unsigned one. Neither is a possible count
    // for 3 bytes, so nothing is dropped.
    QTest::newRow("pkcs7 negative unchanged")
        << int(QAESEncryption::PKCS7) << QByteArray::fromHex("4142F0") << QByteArray::fromHex("4142F0");
    // Removal goes back over the zeros to the byte 80 and drops that too. In the next row the
    // zeros lead back to 43, which is no marker, so the zero stays as part of the data.
    QTest::newRow("iso drops") << int(QAESEncryption::ISO) << QByteArray::fromHex("41428000") << QByteArray("AB");
    QTest::newRow("iso other last byte") << int(QAESEncryption::ISO) << QByteArray::fromHex("41424300")
                                         << QByteArray::fromHex("41424300");
    // With no marker anywhere the zeros are kept, whereas zero padding strips the same kind of
    // input down to nothing.
    QTest::newRow("iso all zero") << int(QAESEncryption::ISO) << QByteArray(3, '\0') << QByteArray(3, '\0');
    QTest::newRow("empty") << int(QAESEncryption::ISO) << QByteArray() << QByteArray();
}

void TestAes::padding_removal()
{
    QFETCH(int, padding);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QAESEncryption aes(QAESEncryption::AES_128, QAESEncryption::ECB, static_cast<QAESEncryption::Padding>(padding));
    QCOMPARE(aes.removePadding(input), output);
}

void TestAes::partial_block_cipher_rejected()
{
    QAESEncryption aes(QAESEncryption::AES_256, QAESEncryption::CBC);
    // 17 bytes are one block and one byte over. CBC deciphers whole blocks only, so the result is
    // empty, not the first block alone.
    QVERIFY(aes.decode(QByteArray(17, 'c'), sp_key256, sp_iv).isEmpty());
    UserLoginParamsCoder coder;
    // The coder turns the same kind of failure into an empty string, so its caller cannot tell a
    // damaged value from an empty one by the result.
    QCOMPARE(coder.decode(QByteArray(5, 'c')), QString());
}

void TestAes::coder_round_trip_data()
{
    QTest::addColumn<QString>("text");
    // The lengths 15, 16 and 17 lie on both sides of a block boundary, where padding goes from one
    // byte to a whole block and back.
    QTest::newRow("ascii 15") << QStringLiteral("fifteen-letters");
    QTest::newRow("ascii 16") << QStringLiteral("sixteen-letters!");
    QTest::newRow("ascii 17") << QStringLiteral("seventeen-letters");
    // Eight letters of two UTF-8 bytes each fill one block exactly, and the last byte, 80, has the
    // value of the ISO marker. A removal that took it for padding would cut the last letter in
    // half.
    QTest::newRow("cyrillic 16 bytes ending in D1 80") << QStringLiteral("пппппппр");
    QTest::newRow("cyrillic") << QStringLiteral("пароль");
    QTest::newRow("32 bytes") << QString(32, QLatin1Char('x'));
}

void TestAes::coder_round_trip()
{
    QFETCH(QString, text);
    UserLoginParamsCoder coder;
    QCOMPARE(coder.decode(coder.encode(text)), text);
}

void TestAes::coder_sizes_and_stability()
{
    UserLoginParamsCoder coder;
    QCOMPARE(coder.encode(QString(15, QLatin1Char('a'))).size(), 16);
    QCOMPARE(coder.encode(QString(17, QLatin1Char('a'))).size(), 32);
    // The same text gives the same bytes on each call, so cipher texts can be compared directly,
    // as the tests below do.
    QCOMPARE(coder.encode(QStringLiteral("secret")), coder.encode(QStringLiteral("secret")));
    QVERIFY(coder.encode(QStringLiteral("secret")) != QByteArray("secret"));
    // An empty text is stored as nothing at all, without even a padding block.
    QCOMPARE(coder.encode(QString()), QByteArray());
    QCOMPARE(coder.decode(QByteArray()), QString());
    QString with_nul = QStringLiteral("abc");
    with_nul.append(QChar(0));
    with_nul.append(QStringLiteral("def"));
    // The decoded text ends at the first NUL: of the seven characters only the three before it
    // come back.
    QCOMPARE(coder.decode(coder.encode(with_nul)), QStringLiteral("abc"));
    // Another pair of phrases cannot read it back.
    UserLoginParamsCoder other(QStringLiteral("other-key-words"), QStringLiteral("other-XY-words"));
    // A wrong key need not give an empty result, it may give other characters, so the check is
    // only that the text differs.
    QVERIFY(other.decode(coder.encode(QStringLiteral("secret"))) != QStringLiteral("secret"));
}

void TestAes::coder_reads_unpadded_whole_blocks()
{
    // Cipher texts of 16-byte texts stored without a padding block are still read.
    const QByteArray key =
        QCryptographicHash::hash(UserLoginParamsCoder::default_key_phrase().toLocal8Bit(), QCryptographicHash::Sha256);
    // SHA-256 gives the 32 bytes an AES-256 key needs and MD5 the 16 of the vector. Both steps
    // have to match the coder's own derivation from the phrases, or decode_legacy could not read
    // the value made here.
    const QByteArray iv =
        QCryptographicHash::hash(UserLoginParamsCoder::default_iv_phrase().toLocal8Bit(), QCryptographicHash::Md5);
    // Zero padding adds nothing to the 16-byte text, which gives the single bare block this test
    // needs. The other two paddings would add a second one.
    QAESEncryption bare(QAESEncryption::AES_256, QAESEncryption::CBC, QAESEncryption::ZERO);
    const QByteArray stored = bare.encode("sixteen-letters!", key, iv);
    QCOMPARE(stored.size(), 16);
    QCOMPARE(UserLoginParamsCoder().decode_legacy(stored), QStringLiteral("sixteen-letters!"));
}

void TestAes::coder_phrases_from_settings()
{
    // The configured phrases (or the built-in ones) read the values written before the user's key existed.
    QCOMPARE(UserLoginParamsCoder::default_key_phrase().size(), 15);
    QCOMPARE(UserLoginParamsCoder::default_iv_phrase().size(), 14);
    const UserLoginParamsCoder built_in(UserLoginParamsCoder::default_key_phrase(),
                                        UserLoginParamsCoder::default_iv_phrase());
    // No phrases are configured at this point, so decode_legacy has to fall back on the built-in
    // ones.
    QCOMPARE(UserLoginParamsCoder().decode_legacy(built_in.encode(QStringLiteral("secret"))), QStringLiteral("secret"));
    {
        // The inner block ends this object, and with it the open group, before the coders below
        // are made.
        QSettings settings;
        settings.beginGroup(QLatin1String(UserLoginParamsCoder::settings_group()));
        settings.setValue(QLatin1String(UserLoginParamsCoder::key_phrase_key()), QStringLiteral("site-key-phrase"));
        settings.setValue(QLatin1String(UserLoginParamsCoder::iv_phrase_key()), QStringLiteral("site-IV-phrase"));
    }
    // Given the phrases directly, this coder makes the value without reading the settings, so the
    // next check shows that decode_legacy found them there by itself.
    const QByteArray configured =
        UserLoginParamsCoder(QStringLiteral("site-key-phrase"), QStringLiteral("site-IV-phrase"))
            .encode(QStringLiteral("secret"));
    QCOMPARE(UserLoginParamsCoder().decode_legacy(configured), QStringLiteral("secret"));
    // New values are enciphered under neither of them.
    const QByteArray current = UserLoginParamsCoder().encode(QStringLiteral("secret"));
    QVERIFY(current != configured);
    QVERIFY(current != built_in.encode(QStringLiteral("secret")));
    // Removes the configured phrases, so that they do not stay in the store after the test.
    QSettings().clear();
}

} // namespace tst_qaesencryption

// TestAes has Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class, for the program to link and its slots to be found.
KESTOR_TEST_GUILESS_MAIN(tst_qaesencryption::TestAes)
#include "tst_qaesencryption.moc"
