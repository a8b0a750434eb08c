/*
 * Checks the box of eight labelled lines: that setters put a value behind its fixed label, that a
 * reset brings the bare labels back, and that the calls which hide lines work as expected. A
 * derived class exposes the protected line edits as a list. That list, the numbered setter helper
 * and the expected labels share one order, so index 1 is the IP line in all of them, and a change
 * to one has to be made in the others. Every test builds its own box, so they can run in any
 * order.
 */
#include "modules/mobile_operator_info.h"

#include <QLineEdit>
#include <QtTest>

namespace tst_mobile_operator_info {

// Reaches the protected lines the way a derived box does.
class OpenInfo : public MobileOperatorInfo
{
public:
    QList<QLineEdit *> lines() const
    {
        // Hands out pointers to lines the box still owns, so the list must not be used after the
        // box is gone.
        return {le_connection_status, le_ip, le_iccid, le_phone_number, le_rssi, le_imei, le_current_network,
                le_current_operator};
    }
};

namespace {

// Sets line `line` of the box (0 connection status … 7 operator) through its own setter.
void set_line(MobileOperatorInfo &box, int line, const QString &text)
{
    switch (line) {
    case 0: box.set_connection_status(text); break;
    case 1: box.set_ip(text); break;
    case 2: box.set_iccid(text); break;
    case 3: box.set_phone_number(text); break;
    case 4: box.set_rssi(text); break;
    case 5: box.set_imei(text); break;
    case 6: box.set_current_network(text); break;
    case 7: box.set_current_operator(text); break;
    // QFAIL records the failure but returns only from this helper, so the calling test goes on to
    // its own comparison.
    default: QFAIL("no such line");
    }
}

} // namespace

class tst_MobileOperatorInfo : public QObject
{
    Q_OBJECT

    static QStringList texts(const OpenInfo &box)
    {
        QStringList out;
        for (QLineEdit *line : box.lines())
            out << line->text();
        return out;
    }
    static const QStringList &labels()
    {
        // The blank after each colon is part of the label, and the texts are compared exactly. The
        // list is built once, so the returned reference stays valid.
        static const QStringList l = {"Статус соединения: ", "IP: ", "ICCID: ", "Телефон: ",
                                      "RSSI: ",              "IMEI: ", "Текущая сеть: ", "Оператор: "};
        return l;
    }

private slots:
    void newBoxShowsBareReadOnlyLabels()
    {
        OpenInfo box;
        QCOMPARE(texts(box), labels());
        for (QLineEdit *line : box.lines()) {
            QVERIFY(line->isReadOnly());
            QVERIFY(!line->hasFrame());
        }
    }

    void settersReplaceTheValue_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // The status is the one line that gets a closing full stop, and it gets it even for an
        // empty value. A new or reset box shows the label without it.
        QTest::newRow("status") << 0 << "в работе" << "Статус соединения: в работе.";
        QTest::newRow("empty status") << 0 << "" << "Статус соединения: .";
        QTest::newRow("ip") << 1 << "10.1.2.4" << "IP: 10.1.2.4";
        QTest::newRow("iccid") << 2 << "8970101" << "ICCID: 8970101";
        QTest::newRow("phone") << 3 << "+79000000000" << "Телефон: +79000000000";
        QTest::newRow("empty rssi") << 4 << "" << "RSSI: ";
        QTest::newRow("imei") << 5 << "861234" << "IMEI: 861234";
        QTest::newRow("network") << 6 << "LTE-M" << "Текущая сеть: LTE-M";
        QTest::newRow("operator") << 7 << "MTS" << "Оператор: MTS";
    }
    void settersReplaceTheValue()
    {
        QFETCH(int, line);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        OpenInfo box;
        // The first call leaves something to replace. A setter that appended to the line would
        // pass with a fresh box but fail here.
        set_line(box, line, QStringLiteral("old value"));
        set_line(box, line, value);
        QCOMPARE(box.lines().at(line)->text(), shown);
    }

    void resetBringsBackTheLabels()
    {
        OpenInfo box;
        box.set_connection_status("в работе");
        box.set_ip("10.1.2.3");
        box.set_current_operator("MTS");
        // Hides the other lines before the reset, to show that a reset touches texts only. The
        // last check uses `isHidden` because the box itself is not shown.
        box.show_connection_status_only(true);
        box.reset_all_params();
        QCOMPARE(texts(box), labels());
        QVERIFY(box.lines().at(1)->isHidden());
    }

    void visibilityOperationsActIndependently()
    {
        OpenInfo box;
        // From here on `isVisible` tells the lines apart. In a box not shown it would be false for
        // all of them.
        box.show();
        box.show_connection_status_only(true);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(box.lines().at(i)->isVisible(), i == 0);
        // Brings back the phone line alone: its neighbour, the ICCID line, stays hidden.
        box.set_visible_phone_number(true);
        QVERIFY(box.lines().at(3)->isVisible());
        QVERIFY(!box.lines().at(2)->isVisible());
        box.set_visible_phone_number(false);
        // Leaving status-only mode shows every line, the phone line hidden just before included,
        // so the last call decides.
        box.show_connection_status_only(false);
        for (QLineEdit *line : box.lines())
            QVERIFY(line->isVisible());
    }
};

} // namespace tst_mobile_operator_info

KESTOR_TEST_MAIN(tst_mobile_operator_info::tst_MobileOperatorInfo)
#include "tst_mobile_operator_info.moc"
