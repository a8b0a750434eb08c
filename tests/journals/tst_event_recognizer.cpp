// Event texts: samples checked byte for byte against the texts the meters' documentation gives, the version
// dependent texts, the fallback, the network-quality bits and the dispatch by journal kind.

#include "journals/event_recognizer.h"

#include "journals/journal_test_data.h"

#include <QtTest>

namespace tst_event_recognizer {

namespace {

// Checks EventRecognizer by giving it a journal kind and an event code and comparing the text it
// leaves in a row cell, or the list it returns for network quality. Most cases are table rows that
// pass through one small helper; the rest call the recognizer directly to see what it must not
// touch. Log messages are collected in this list, which is emptied before every test run, so a
// test can demand both that a message appears and that none does.
QStringList g_log;

// Takes the place of Qt's message output, so messages are stored here instead of being printed;
// type and context are dropped and only the text can be checked.
void capture(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_log.append(msg);
}

// Starts from an empty row, so a recognizer that writes nothing yields an empty string rather than
// a stale text. Column 4 is just the cell asked for and read back; the two numbers must stay
// equal.
QString text_of(Logs kind, int code, Version_Communication_Soft v = Version_Communication_Soft())
{
    JournalRow row;
    EventRecognizer::recognize_event(kind, row, code, 4, v);
    return row.value(4).toString();
}

} // namespace

// QtTest runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without it.
class TestEventRecognizer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Debug output of this category has to be on, since a disabled category never reaches the
        // message handler and the log checks would then find nothing.
        QLoggingCategory::setFilterRules(QStringLiteral("kestor.journals.debug=true"));
        qInstallMessageHandler(capture);
    }

    // QtTest calls this before each test function and again before each data row, so g_log holds
    // only the messages of the current run.
    void init() { g_log.clear(); }

    // Dashes of three kinds, Latin letters inside Cyrillic words and trailing blanks, byte for byte.
    void texts_byte_exact_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        // Expected texts are kept as hex because the differences are hard to see in an editor: an
        // em dash is e28094, an en dash e28093, a hyphen 2d, and a trailing blank a final 20.
        // Adjacent literals are joined, so a line may break in the middle of a byte.
        QTest::addColumn<QByteArray>("utf8_hex");
        QTest::newRow("current 15, em dash")
            << int(LOGS_I) << 15
            << QByteArray("d097d0b0d0bcd18bd0bad0b0d0bdd0b8d0b520d182d180d0b0d0bdd181d184d0bed180d0bcd0b0d182d0bed180d0b020d182d0bed0b"
                          "ad0b020e2809420d0bdd0b0d187d0b0d0bbd0be");
        QTest::newRow("current 17, en dash")
            << int(LOGS_I) << 17
            << QByteArray("d09fd180d0b5d0b2d18bd188d0b5d0bdd0b8d0b520d182d0bed0bad0b020d0bbd18ed0b1d0bed0b920d184d0b0d0b7d18b20e2809"
                          "320d0bdd0b0d187d0b0d0bbd0be");
        // The last byte, 42, is the Latin B; the Cyrillic letter that looks the same would be
        // d092.
        QTest::newRow("current 9, Latin B")
            << int(LOGS_I) << 9
            << QByteArray("d09ed0b1d180d18bd0b220d182d180d0b0d0bdd181d184d0bed180d0bcd0b0d182d0bed180d0b020d182d0bed0bad0b020d184d0b"
                          "0d0b7d18b2042");
        QTest::newRow("current 31, trailing blank")
            << int(LOGS_I) << 31
            << QByteArray("d09dd0b0d0bbd0b8d187d0b8d0b520d182d0bed0bad0b020d0bfd180d0b820d0bed182d181d183d182d181d182d0b2d0b8d0b820d0b"
                          "dd0b0d0bfd180d18fd0b6d0b5d0bdd0b8d18f2028d0bed0b1d180d18bd0b220d0bdd0b5d0b9d182d180d0b0d0bbd0b82920");
        QTest::newRow("programming 15, trailing blank")
            << int(LOGS_PROG) << 15
            << QByteArray("d098d0b7d0bcd0b5d0bdd0b5d0bdd0b8d0b520d0b4d0b0d0bdd0bdd18bd18520d182d0bed187d0bad0b820d183d187d0b5d182d0b"
                          "020");
        QTest::newRow("self-diagnostics 7, hyphen")
            << int(LOGS_DIAGNOS) << 7
            << QByteArray("d091d0bbd0bed0ba20d0bfd0b8d182d0b0d0bdd0b8d18f202d20d0bed188d0b8d0b1d0bad0b0");
    }

    void texts_byte_exact()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QByteArray, utf8_hex);
        // toHex() writes lower-case digits, so the expected strings must be lower case too.
        QCOMPARE(text_of(Logs(kind), code).toUtf8().toHex(), utf8_hex);
    }

    void texts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("voltage 1") << int(LOGS_U) << 1 << QString("Фаза А - пропадание напряжения");
        QTest::newRow("voltage 28") << int(LOGS_U) << 28 << QString("Восстановление напряжения (есть любая фаза)");
        QTest::newRow("relay 32") << int(LOGS_RELE) << 32
                                  << QString("Выключение локальное при вскрытии клеммной колодки или корпуса");
        // Codes 59 and 60 deliberately expect one and the same text, as do 75 and 255 below; a
        // code is therefore not recoverable from its text.
        QTest::newRow("programming 59") << int(LOGS_PROG) << 59
                                        << QString("Изменение уровня безопасности для низкой секретности");
        QTest::newRow("programming 60") << int(LOGS_PROG) << 60
                                        << QString("Изменение уровня безопасности для низкой секретности");
        QTest::newRow("programming 75") << int(LOGS_PROG) << 75 << QString("Начало изменения времени");
        QTest::newRow("programming 255") << int(LOGS_PROG) << 255 << QString("Начало изменения времени");
        QTest::newRow("programming 158") << int(LOGS_PROG) << 158 << QString("Изменение настроек инициативного выхода №3");
        QTest::newRow("external 131") << int(LOGS_EXT) << 131
                                      << QString("Срабатывание электронной пломбы крышки клеммников окончание (закрытие)");
        QTest::newRow("external 134") << int(LOGS_EXT) << 134 << QString("Воздействие ВЧ поля - начало");
        QTest::newRow("external 135") << int(LOGS_EXT) << 135 << QString("Воздействие ВЧ поля - окончание");
        QTest::newRow("communication 2") << int(LOGS_COM) << 2 << QString("Установлено соединение (интерфейс)");
        QTest::newRow("access 3") << int(LOGS_ACCESS) << 3
                                  << QString("Блокировка по превышению количества неправильных паролей");
        QTest::newRow("self-diagnostics 22") << int(LOGS_DIAGNOS) << 22 << QString("Реле нагрузки - ошибка");
        QTest::newRow("tangent 2") << int(LOGS_TG_POW) << 2 << QString("Превышение установленного порога - окончание");
        QTest::newRow("blocker 0") << int(LOGS_BLOCKING_RELAY) << 0 << QString("Блокировка отключена");
        QTest::newRow("blocker 1") << int(LOGS_BLOCKING_RELAY) << 1 << QString("Блокировка введена");
        // From here on the codes have no text of their own and expect the fallback with the number
        // in it. The number keeps its sign, so -1 is shown as -1, and a gap between known codes,
        // such as 69 in the programming journal, falls back just like a code past the end.
        QTest::newRow("voltage 29") << int(LOGS_U) << 29 << QString("Неизвестное событие. Код: 29");
        QTest::newRow("negative code") << int(LOGS_U) << -1 << QString("Неизвестное событие. Код: -1");
        QTest::newRow("code 0") << int(LOGS_I) << 0 << QString("Неизвестное событие. Код: 0");
        QTest::newRow("programming 69") << int(LOGS_PROG) << 69 << QString("Неизвестное событие. Код: 69");
        QTest::newRow("external 5") << int(LOGS_EXT) << 5 << QString("Неизвестное событие. Код: 5");
        QTest::newRow("blocker 7") << int(LOGS_BLOCKING_RELAY) << 7 << QString("Неизвестное событие. Код: 7");
    }

    void texts()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(text_of(Logs(kind), code), text);
    }

    void fallback_is_logged()
    {
        // The returned text is ignored here; the call is made for the message it logs.
        text_of(LOGS_U, 29);
        // The two blanks before 29 are part of the match.
        QVERIFY(g_log.join('\n').contains("Unknown event access:  29"));
    }

    void version_dependent_texts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<Version_Communication_Soft>("version");
        QTest::addColumn<QString>("text");
        const QString r_old("Включение локальное по времени");
        const QString r_new("Выключение локальное при вскрытии клеммной крышки или корпуса");
        // These rows pin the switch at version 7.6. 8.0 must give the new text although its minor
        // number is below 6, so major is compared before minor, and 0.0, standing for an unknown
        // version, gets the old text.
        QTest::newRow("relay 18, 7.5") << int(LOGS_RELE) << 18 << ver(7, 5) << r_old;
        QTest::newRow("relay 18, 7.6") << int(LOGS_RELE) << 18 << ver(7, 6) << r_new;
        QTest::newRow("relay 18, 8.0") << int(LOGS_RELE) << 18 << ver(8, 0) << r_new;
        QTest::newRow("relay 18, unknown") << int(LOGS_RELE) << 18 << ver(0, 0) << r_old;
        // Code 11 is written with an em dash and code 12 with a hyphen, in both versions; making
        // them alike would break the comparison.
        QTest::newRow("diagnostics 11, 7.5") << int(LOGS_DIAGNOS) << 11 << ver(7, 5) << QString("Блок памяти — ошибка");
        QTest::newRow("diagnostics 11, 7.6") << int(LOGS_DIAGNOS) << 11 << ver(7, 6)
                                             << QString("Блок памяти данных — ошибка");
        QTest::newRow("diagnostics 12, 7.5") << int(LOGS_DIAGNOS) << 12 << ver(7, 5) << QString("Блок памяти - норма");
        QTest::newRow("diagnostics 12, 7.6") << int(LOGS_DIAGNOS) << 12 << ver(7, 6)
                                             << QString("Блок памяти данных - норма");
    }

    void version_dependent_texts()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(Version_Communication_Soft, version);
        QFETCH(QString, text);
        QCOMPARE(text_of(Logs(kind), code, version), text);
        // The record form gives the same.
        JournalRow row;
        QMap<QString, QVariant> record{{"event", code}};
        // The record form writes its text to the row and returns an invalid QVariant. Column 2 is
        // used instead of 4 to show that the column argument is followed.
        QVERIFY(!EventRecognizer::recognize_event(Logs(kind), row, record, 2, version).isValid());
        QCOMPARE(row.value(2).toString(), text);
    }

    void quality_masks()
    {
        // 0x0009 has bits 0 and 3 set, so two texts are expected, and QCOMPARE on the lists fixes
        // their order as well.
        const QStringList two = EventRecognizer::parse_events({{"event", 0x0009}});
        QCOMPARE(two, QStringList({"Снижение напряжения более, чем на 10%", "Повышение напряжения более, чем на 10%"}));
        // 0x0100 is bit 8 alone, which has no text of its own and is reported by its number.
        QCOMPARE(EventRecognizer::parse_events({{"event", 0x0100}}), QStringList({"Неизвестный код. Бит 8=1"}));
        // 0x10002 has bit 16 set besides bit 1; the result is a single status text showing 02, not
        // one text per bit.
        QCOMPARE(EventRecognizer::parse_events({{"event", 0x10002}}),
                 QStringList({"Неизвестное событие. Код статуса: 0х02"}));
        QVERIFY(EventRecognizer::parse_events({{"event", 0}}).isEmpty());
        QVERIFY(EventRecognizer::parse_events({}).isEmpty());
        QCOMPARE(EventRecognizer::recognize_event_quality(9, true), QString("Неизвестный код. Бит 9=1"));
        // A clear bit gives an empty string even when its number is unknown, unlike the set bit 9
        // above.
        QCOMPARE(EventRecognizer::recognize_event_quality(0, false), QString());
        // The record form of kind 10 gives the list and leaves the row alone.
        JournalRow row{{4, "kept"}};
        const QVariant list = EventRecognizer::recognize_event(LOGS_QUALITY, row, {{"event", 0x0009}}, 4, {});
        QCOMPARE(list.toStringList().size(), 2);
        QCOMPARE(row.value(4).toString(), QString("kept"));
    }

    void dispatch_by_kind()
    {
        // The integer form must leave the row empty for these kinds; the kind's number is printed
        // on failure because the loop has no data row to name it.
        for (Logs kind : {LOGS_QUALITY, LOGS_TIME_CORRECTION, LOGS_QUALITY_FOR_PERIOD, LOGS_ALL_TOGETHER}) {
            JournalRow row;
            EventRecognizer::recognize_event(kind, row, 1, 4, {});
            QVERIFY2(row.isEmpty(), qPrintable(QString::number(kind)));
        }
        JournalRow row;
        QVERIFY(!EventRecognizer::recognize_event(LOGS_QUALITY_FOR_PERIOD, row, {{"event", 1}}, 4, {}).isValid());
        QVERIFY(row.isEmpty());
        // This must stay ahead of the time-correction record below, which does log. It covers the
        // loop as well: none of the calls so far may have left a message.
        QVERIFY(g_log.isEmpty());
        QVERIFY(!EventRecognizer::recognize_event(LOGS_TIME_CORRECTION, row, {{"event", 1}}, 4, {}).isValid());
        QVERIFY(row.isEmpty());
        // The log was empty before the call above, so this message comes from it; the 11 in it
        // ties the test to the numeric value of LOGS_TIME_CORRECTION.
        QVERIFY(g_log.join('\n').contains("Unknown recognizing Log type: 11"));
        // A record without "event" reads as code 0.
        EventRecognizer::recognize_event(LOGS_COM, row, QMap<QString, QVariant>(), 4, {});
        QCOMPARE(row.value(4).toString(), QString("Неизвестное событие. Код: 0"));
    }

    void only_the_given_cell_changes()
    {
        // Cells on both sides of the target are filled beforehand, and the final size of 3 shows
        // that the old text is replaced without any cell being added or removed.
        JournalRow row{{0, 1}, {4, "old"}, {5, "other"}};
        EventRecognizer::recognize_event_com(row, 1, 4);
        QCOMPARE(row.value(4).toString(), QString("Разорвано соединение (интерфейс)"));
        QCOMPARE(row.value(5).toString(), QString("other"));
        QCOMPARE(row.value(0).toInt(), 1);
        QCOMPARE(row.size(), 3);
    }
};

} // namespace tst_event_recognizer

// The class with Q_OBJECT lives in a source file, so its moc output has to be included after the
// class definition.
KESTOR_TEST_MAIN(tst_event_recognizer::TestEventRecognizer)
#include "tst_event_recognizer.moc"
