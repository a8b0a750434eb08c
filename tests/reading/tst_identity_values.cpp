// The identity reader's value rows, row by row against the reader's answer table: the request, the signal it
// emits and the text of a sample value.

#include "reading/value_rows.h"
#include "support/pages/identity_rig.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_identity_values {

using S = ScriptedDlmsClient;

// Runs two table-driven checks, each fed by its _data function. rows() builds a fresh IdentityRig
// per row, scripts one raw value as the meter's answer, walks the reader to the end and expects
// the named signal once with the expected text. value_text_formats() calls value_text directly,
// with no meter or reader, to pin the number formatting at its limits. Rows share no state, so a
// new case is one more newRow with its values in column order.
class TestIdentityValues : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("text");
        // 4, 5: value as int, decimal text.
        QTest::newRow("4 current ratio") << int(coeff_transform_i) << QVariant(40)
                                         << "signal_coeff_transform_current_recieved"
                                         << "40";
        // A double is rounded to the nearest int, not cut off: 100.7 gives 101, where truncation
        // would give 100.
        QTest::newRow("5 voltage ratio") << int(coeff_transform_u) << QVariant(100.7)
                                         << "signal_coeff_transform_voltage_recieved"
                                         << "101";
        // 13: power in whole watts, every digit.
        QTest::newRow("13 active power") << int(active_power) << QVariant(1234567) << "signal_active_power_recieved"
                                         << "1234567";
        QTest::newRow("13 active power, negative")
            << int(active_power) << QVariant(-1523) << "signal_active_power_recieved"
            << "-1523";
        // 14: current in thousandths of an ampere, three decimals; no single precision on the way.
        QTest::newRow("14 current") << int(amperage) << QVariant(5123) << "signal_amperage_recieved"
                                    << "5.123";
        // 16777217 is 2^24 + 1, the first whole number a float can't hold. A float on the way
        // would make it 16777216 and the text 16777.216.
        QTest::newRow("14 current, beyond single precision")
            << int(amperage) << QVariant(16777217) << "signal_amperage_recieved"
            << "16777.217";
        // 15 to 21: energies in thousandths of a kWh (kvarh), three decimals, never rounded or in exponent form.
        QTest::newRow("15 total energy") << int(active_total_power) << QVariant(123456789u)
                                         << "signal_active_total_energy_recieved"
                                         << "123456.789";
        QTest::newRow("16 T1") << int(active_energy_T1) << QVariant(1000) << "signal_active_energy_T1_recieved"
                               << "1.000";
        // 9999999999 is above the 32-bit limit of 4294967295, so this row fails if the energy is
        // narrowed to 32 bits on its way to the text.
        QTest::newRow("17 T2") << int(active_energy_T2) << QVariant(qulonglong(9999999999ULL))
                               << "signal_active_energy_T2_recieved"
                               << "9999999.999";
        // The value arrives as a double, yet it is still taken in thousandths: 1234567890.0 / 1000
        // with three decimals kept gives 1234567.890, not 1234567.89.
        QTest::newRow("18 T3, scaled by the client")
            << int(active_energy_T3) << QVariant(1234567890.0) << "signal_active_energy_T3_recieved"
            << "1234567.890";
        QTest::newRow("19 T4") << int(active_energy_T4) << QVariant(1) << "signal_active_energy_T4_recieved"
                               << "0.001";
        QTest::newRow("20 reactive import")
            << int(reactive_energy_import) << QVariant(42000) << "signal_reactive_energy_import_recieved"
            << "42.000";
        QTest::newRow("21 reactive export")
            << int(reactive_energy_export) << QVariant(-3000) << "signal_reactive_energy_export_recieved"
            << "-3.000";
    }
    void rows()
    {
        QFETCH(int, id);
        QFETCH(QVariant, value);
        QFETCH(QString, signal);
        QFETCH(QString, text);
        IdentityRig rig;
        rig.start_meter("KRX");
        // Scripted before run_to_end starts the requests, so the value is in place when the reader
        // asks for this id.
        rig.dlms.script(Info_Requesting_Data(id), S::value(value));
        // Signal names are plain strings in the table, which the compiler can't check. The lookup
        // makes a misspelled or renamed signal fail here with its name.
        const int index = rig.reader.metaObject()->indexOfSignal((signal + QStringLiteral("(QString)")).toLatin1());
        QVERIFY2(index >= 0, qPrintable(signal));
        // String-based connections expect the form the SIGNAL() macro builds, the signature with a
        // leading "2". indexOfSignal above takes the same signature without it.
        QSignalSpy spy(&rig.reader, ("2" + signal + "(QString)").toLatin1().constData());
        QVERIFY(spy.isValid());
        QVERIFY(run_to_end(rig));
        // Exactly one emission: a value announced twice fails as well as one never announced. It
        // also guards the at(0) below.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), text);
    }

    void value_text_formats_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        // The format travels through the table as an int and is cast back to ValueFormat in
        // value_text_formats(), so the enum needs no metatype.
        const int reading = int(ValueFormat::Reading);
        QTest::newRow("thousandths") << QVariant(12345678) << 3 << reading << "12345.678";
        QTest::newRow("trailing zeros kept") << QVariant(1500) << 3 << reading << "1.500";
        QTest::newRow("below one") << QVariant(1) << 3 << reading << "0.001";
        QTest::newRow("zero") << QVariant(0u) << 3 << reading << "0.000";
        QTest::newRow("negative") << QVariant(-12345678) << 3 << reading << "-12345.678";
        QTest::newRow("negative below one") << QVariant(-5) << 3 << reading << "-0.005";
        // 2^64 - 1 fits neither a signed 64-bit integer nor a double without loss; a double would
        // round it up to ...616. The last three digits must stay 615.
        QTest::newRow("64-bit") << QVariant(qulonglong(18446744073709551615ULL)) << 3 << reading
                                << "18446744073709551.615";
        // Written as -9223372036854775807 - 1 because the positive 9223372036854775808 doesn't fit
        // a signed 64-bit literal. The same limit means the formatter can't get the magnitude by
        // plain negation of this value.
        QTest::newRow("most negative") << QVariant(qlonglong(-9223372036854775807LL - 1)) << 0 << reading
                                       << "-9223372036854775808";
        QTest::newRow("whole units") << QVariant(1234567) << 0 << reading << "1234567";
        // A value the DLMS client scaled by its register's 10^scaler keeps the scaler's decimals.
        QTest::newRow("scaler -2") << QVariant(12345.67) << 3 << reading << "12.34567";
        // For a double, the decimals argument moves the point but doesn't limit the digits: with 0
        // the value stays 12345.67, with 3 it becomes 12.34567.
        QTest::newRow("scaler -2, whole units") << QVariant(12345.67) << 0 << reading << "12345.67";
        QTest::newRow("scaler +1") << QVariant(123450.0) << 3 << reading << "123.450";
        QTest::newRow("scaler +1, whole units") << QVariant(123450.0) << 0 << reading << "123450";
        // 1e21 is beyond any 64-bit integer, so a double can't be formatted by way of one. Divided
        // by 1000 it is 1e18, written out with its three decimals.
        QTest::newRow("large double, no exponent") << QVariant(1e21) << 3 << reading << "1000000000000000000.000";
        QTest::newRow("small double, no exponent") << QVariant(-1e-7) << 0 << reading << "-0.0000001";
        QTest::newRow("double zero") << QVariant(0.0) << 3 << reading << "0.000";
        // Integer turns the shift off: 12 with 3 decimals stays "12", where Reading would give
        // "0.012".
        QTest::newRow("integer ignores the decimals") << QVariant(12) << 3 << int(ValueFormat::Integer) << "12";
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << 0 << reading << "0";
    }
    void value_text_formats()
    {
        QFETCH(QVariant, value);
        QFETCH(int, decimals);
        QFETCH(int, format);
        QFETCH(QString, text);
        QCOMPARE(value_text(value, decimals, ValueFormat(format)), text);
    }
};

} // namespace tst_identity_values

KESTOR_TEST_MAIN(tst_identity_values::TestIdentityValues)
#include "tst_identity_values.moc"
