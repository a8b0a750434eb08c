// The identity reader's value rows, row by row against the reader's answer table: the request, the signal it
// emits and the text of a sample value.

#include "reading/value_rows.h"
#include "support/pages/identity_rig.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_identity_values {

using S = ScriptedDlmsClient;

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
        QTest::newRow("5 voltage ratio") << int(coeff_transform_u) << QVariant(100.7)
                                         << "signal_coeff_transform_voltage_recieved"
                                         << "101";
        // 13: value as double, 'g', 6.
        QTest::newRow("13 active power") << int(active_power) << QVariant(1234.5678) << "signal_active_power_recieved"
                                         << "1234.57";
        // 14: value as float, divided by 1000, 'g', 6.
        QTest::newRow("14 current") << int(amperage) << QVariant(5123) << "signal_amperage_recieved"
                                    << "5.123";
        QTest::newRow("14 current, single precision")
            << int(amperage) << QVariant(16777217.0) << "signal_amperage_recieved"
            << "16777.2";
        // 15 to 21: value as double, divided by 1000, 'g', 6.
        QTest::newRow("15 total energy") << int(active_total_power) << QVariant(123456)
                                         << "signal_active_total_energy_recieved"
                                         << "123.456";
        QTest::newRow("16 T1") << int(active_energy_T1) << QVariant(1000) << "signal_active_energy_T1_recieved"
                               << "1";
        QTest::newRow("17 T2") << int(active_energy_T2) << QVariant(2500) << "signal_active_energy_T2_recieved"
                               << "2.5";
        QTest::newRow("18 T3") << int(active_energy_T3) << QVariant(1234567890.0) << "signal_active_energy_T3_recieved"
                               << "1.23457e+06";
        QTest::newRow("19 T4") << int(active_energy_T4) << QVariant(7) << "signal_active_energy_T4_recieved"
                               << "0.007";
        QTest::newRow("20 reactive import")
            << int(reactive_energy_import) << QVariant(42000) << "signal_reactive_energy_import_recieved"
            << "42";
        QTest::newRow("21 reactive export")
            << int(reactive_energy_export) << QVariant(-3000) << "signal_reactive_energy_export_recieved"
            << "-3";
    }
    void rows()
    {
        QFETCH(int, id);
        QFETCH(QVariant, value);
        QFETCH(QString, signal);
        QFETCH(QString, text);
        IdentityRig rig;
        rig.start_meter("KRX");
        rig.dlms.script(Info_Requesting_Data(id), S::value(value));
        const int index = rig.reader.metaObject()->indexOfSignal((signal + QStringLiteral("(QString)")).toLatin1());
        QVERIFY2(index >= 0, qPrintable(signal));
        QSignalSpy spy(&rig.reader, ("2" + signal + "(QString)").toLatin1().constData());
        QVERIFY(spy.isValid());
        QVERIFY(run_to_end(rig));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), text);
    }

    void value_text_formats_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << QVariant(1.5) << 1.0 << int(ValueFormat::Number) << "1.5";
        QTest::newRow("number, scaled") << QVariant(1500) << 1000.0 << int(ValueFormat::Number) << "1.5";
        QTest::newRow("six digits") << QVariant(1234567) << 1.0 << int(ValueFormat::Number) << "1.23457e+06";
        QTest::newRow("single") << QVariant(16777217.0) << 1.0 << int(ValueFormat::Single) << "1.67772e+07";
        QTest::newRow("integer ignores the scale") << QVariant(12) << 1000.0 << int(ValueFormat::Integer) << "12";
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << 1.0 << int(ValueFormat::Number) << "0";
    }
    void value_text_formats()
    {
        QFETCH(QVariant, value);
        QFETCH(double, scale);
        QFETCH(int, format);
        QFETCH(QString, text);
        QCOMPARE(value_text(value, scale, ValueFormat(format)), text);
    }
};

} // namespace tst_identity_values

KESTOR_TEST_MAIN(tst_identity_values::TestIdentityValues)
#include "tst_identity_values.moc"
