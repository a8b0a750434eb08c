// The communication-module page with the cellular modules offscreen: the panel stack, each kind's settings answer in
// the panel of its kind, the flag byte read by the selected kind, the maker's module firmware version, and the rows
// that follow the communication firmware.

#include "core/common_definitions.h"
#include "modules/base_external_wgt.h"
#include "modules/external_modules_wgt.h"
#include "modules/mobile_operator_info.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QtTest>

namespace tst_module_page_cellular {

namespace {

// Joins the hex head to the text that follows it. The text arrives as a C string and would be cut
// at an embedded NUL, so callers append the closing '\0' to the result.
QByteArray answer(const char *head_hex, const QByteArray &text = QByteArray())
{
    return QByteArray::fromHex(head_hex) + text;
}

// A missing line edit yields a marker with its object name, so a failed comparison names the
// absent widget instead of crashing on a null pointer.
QString field(const BaseExternalWgt *panel, const char *name)
{
    const auto *e = panel->findChild<QLineEdit *>(QLatin1String(name));
    return e ? e->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Gives the item data, not the row, of the current choice; -1 stands for a missing combo box as
// well as for one with nothing selected.
int combo_value(const BaseExternalWgt *panel, const char *name)
{
    const auto *c = panel->findChild<QComboBox *>(QLatin1String(name));
    return c && c->currentIndex() >= 0 ? c->currentData().toInt() : -1;
}

} // namespace

// Each test builds its own page. Answers go in as raw bytes through take_module_answer, with no
// meter behind them, and the results are read back from child widgets found by object name, so
// renaming a widget in the page breaks these lookups.
class tst_ModulePageCellular : public QObject
{
    Q_OBJECT

private slots:
    void stackHoldsEveryPanelByKind()
    {
        ExternalModulesWgt page;
        auto *stack = page.findChild<QStackedWidget *>("stackPanels");
        QCOMPARE(stack->count(), 11);
        QCOMPARE(qobject_cast<BaseExternalWgt *>(stack->widget(2))->type(), MODULE_2G);
        // The loop relies on the kinds from MODULE_2G to MODULE_KESTOR_GVR_2G4G being consecutive
        // integers.
        for (int kind = MODULE_2G; kind <= MODULE_KESTOR_GVR_2G4G; ++kind) {
            BaseExternalWgt *panel = page.find_module_widget_by_module(EXTERNAL_MODULES(kind));
            QVERIFY2(panel, qPrintable(QString::number(kind)));
            auto *kinds = page.findChild<QComboBox *>("cmbModule");
            // The row is found by its data, so the order of the list does not matter. A kind
            // absent from the list gives -1 and clears the selection.
            kinds->setCurrentIndex(kinds->findData(kind));
            QCOMPARE(stack->currentWidget(), panel);
        }
    }

    // Each kind's settings text reaches the panel of its kind.
    void settingsAnswerFillsPanelOfItsKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::newRow("2G_NBFi") << int(MODULE_2G_NBFI) << 7
                                 << QByteArray("\"apn\",\"user\",\"pw\"\n\"10.0.0.1\",5000\n\"nbfi_mode=1\"")
                                 << "10.0.0.1" << "5000";
        QTest::newRow("NB_IoT_NBFi") << int(MODULE_NB_IOT_NBFI) << 7 << QByteArray("5001,\"10.0.0.2\"\nnbfi_mode=0")
                                     << "10.0.0.2" << "5001";
        QTest::newRow("4G/2G client") << int(MODULE_4G2G) << 9
                                      << QByteArray("\"apn\"\n\"pw\",\"user\"\n\"10.0.0.3\",5002\n15\n") << "10.0.0.3"
                                      << "5002";
        // An nbfi_mode line stands between the server line and the 15; it must not disturb the
        // server and port.
        QTest::newRow("4G/2G_NBFi") << int(MODULE_4G2G_NBFI) << 9
                                    << QByteArray("\"apn\"\n\"pw\",\"user\"\n\"10.0.0.4\",5003\nnbfi_mode=0\n15\n")
                                    << "10.0.0.4" << "5003";
        QTest::newRow("2G_NB_IoT") << int(MODULE_2G_NB_IOT) << 7
                                   << QByteArray("\"apn\"\n\"pw\",\"user\"\n\"10.0.0.5\",5004\n15\n") << "10.0.0.5"
                                   << "5004";
        // One comma-separated line without quotes: the server is the fifth value and the port the
        // sixth.
        QTest::newRow("maker's 2G/4G") << int(MODULE_KESTOR_GVR_2G4G) << 7
                                       << QByteArray("7000,apn,user,pw,10.0.0.6,5005,15,0") << "10.0.0.6" << "5005";
    }
    void settingsAnswerFillsPanelOfItsKind()
    {
        QFETCH(int, kind);
        QFETCH(int, minor);
        QFETCH(QByteArray, text);
        QFETCH(QString, server);
        QFETCH(QString, port);
        ExternalModulesWgt page;
        const bool nbfi_2g = kind == MODULE_2G_NBFI || kind == MODULE_NB_IOT_NBFI;
        // The two kinds picked out above are read under 6.7, the others under 7.7 or 7.9 by their
        // row. The casts are needed because braces refuse to narrow an int.
        page.set_version_communication_soft({int16_t(nbfi_2g ? 6 : 7), int16_t(minor)});
        // The kind travels as one raw byte after EF46, followed by the text and a closing NUL.
        QVERIFY(page.take_module_answer(QByteArray::fromHex("EF46") + char(kind) + text + '\0'));
        QCOMPARE(int(page.installed_module()), kind);
        const BaseExternalWgt *panel = page.find_module_widget_by_module(EXTERNAL_MODULES(kind));
        // Nothing touches the kind list here, so the answer alone must have switched the stack.
        QCOMPARE(page.findChild<QStackedWidget *>("stackPanels")->currentWidget(), panel);
        QCOMPARE(field(panel, "edtServer"), server);
        QCOMPARE(field(panel, "edtPort"), port);
        // The page hands out the server through the same getter for every kind in the table, not
        // just the 2G ones.
        QCOMPARE(page.get_2g_settings().server, server);
    }

    // The flag byte is read by the kind that the settings answer selected.
    void flagByteByKind()
    {
        ExternalModulesWgt page;
        page.set_version_communication_soft({7, 7});
        // The settings answer has to come first: its third byte, 07, selects the kind by which the
        // next flag byte is decoded.
        page.take_module_answer(answer("EF4607", "\"a\"\n\"\",\"\"\n\"10.0.0.1\",1\n5\n") + '\0');
        // SIM 2, internal antenna, CHAP, NB-IoT, NB-Fi standard.
        page.take_module_answer(answer("EF4880000055"));
        const BaseExternalWgt *kind7 = page.find_module_widget_by_module(MODULE_2G_NB_IOT);
        QCOMPARE(combo_value(kind7, "cmbSim"), int(SIM_2));
        QCOMPARE(combo_value(kind7, "cmbAuth"), int(AUTH_CHAP));
        // The list data keeps the flag bits in place, unshifted: 0x55 & 0x18 = 0x10, which is 16.
        QCOMPARE(combo_value(kind7, "cmbNetwork"), 16);
        // The exchange mode takes the top three bits: 0x55 & 0xE0 = 0x40, which is 64.
        QCOMPARE(combo_value(kind7, "cmbExchangeMode"), 64);

        // The maker's module: host role in bit 6, network in bits 4 and 5.
        page.take_module_answer(answer("EF460A", "0,a,,,10.0.0.1,1,5,0") + '\0');
        page.take_module_answer(answer("EF4880000060"));
        const BaseExternalWgt *kind10 = page.find_module_widget_by_module(MODULE_KESTOR_GVR_2G4G);
        QCOMPARE(combo_value(kind10, "cmbConnectionType"), int(HOST_CLIENT));
        // 0x60 is bit 6 plus bit 5; the network part is 0x60 & 0x30 = 0x20, which is 32.
        QCOMPARE(combo_value(kind10, "cmbNetwork"), 32);

        // The 4G/2G module: host role in bit 3 from 6.9 on.
        page.set_version_communication_soft({6, 9});
        page.take_module_answer(answer("EF4605", "\"a\"\n\"\",\"\"\n") + '\0');
        page.take_module_answer(answer("EF4880000008"));
        QCOMPARE(combo_value(page.find_module_widget_by_module(MODULE_4G2G), "cmbHostType"), int(HOST_CLIENT));
    }

    void makersModuleFirmwareVersion_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("version") << QByteArray("1.0.3") << "1.0.3";
        // Six bytes of 0x08 in place of a version mean that no module replied, and the field shows
        // a message instead of the bytes.
        QTest::newRow("no module") << QByteArray(6, '\x08') << "Модуль не отвечает или отсутствует.";
    }
    void makersModuleFirmwareVersion()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        ExternalModulesWgt page;
        // No settings answer precedes this one: the B7 head alone takes the reply to the panel of
        // the maker's module.
        QVERIFY(page.take_module_answer(QByteArray(1, '\xB7') + reply + '\0'));
        QCOMPARE(field(page.find_module_widget_by_module(MODULE_KESTOR_GVR_2G4G), "edtModuleFirmware"), shown);
        // The cellular box of the maker's module has no phone line.
        page.take_module_answer(answer("EF460A", "0,a,,,10.0.0.1,1,5,0") + '\0');
        const QList<QLineEdit *> lines = page.mobile_info()->findChildren<QLineEdit *>();
        bool phone_shown = false;
        // The page is never shown, so isVisible() would be false for every line; isVisibleTo()
        // tells whether the line would appear once its box is shown.
        for (const QLineEdit *e : lines)
            phone_shown |= e->text().startsWith(QStringLiteral("Телефон")) && e->isVisibleTo(page.mobile_info());
        QVERIFY(!phone_shown);
    }

    // The network row of the 4G/2G module: from 6.11 within 6.x, not in 7.0 and 7.1, from 7.2 on.
    void networkRowFollowsFirmware_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("shown");
        QTest::newRow("6.10") << 6 << 10 << false;
        // Minor versions compare as whole numbers, so 6.11 comes after 6.10 and 6.9.
        QTest::newRow("6.11") << 6 << 11 << true;
        QTest::newRow("7.0") << 7 << 0 << false;
        QTest::newRow("7.1") << 7 << 1 << false;
        QTest::newRow("7.2") << 7 << 2 << true;
        // Minor 0 is below the 2 of 7.2, yet the row is shown: the major number decides first.
        QTest::newRow("8.0") << 8 << 0 << true;
    }
    void networkRowFollowsFirmware()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, shown);
        ExternalModulesWgt page;
        page.set_version_communication_soft({int16_t(major), int16_t(minor)});
        page.take_module_answer(answer("EF4605", "\"a\"\n\"\",\"\"\n") + '\0');
        const BaseExternalWgt *panel = page.find_module_widget_by_module(MODULE_4G2G);
        // Makes sure the kind was accepted, so that the visibility checked next belongs to the
        // panel in use.
        QCOMPARE(page.findChild<QStackedWidget *>("stackPanels")->currentWidget(), panel);
        QCOMPARE(panel->findChild<QComboBox *>("cmbNetwork")->isVisibleTo(panel), shown);
    }
};

} // namespace tst_module_page_cellular

// The Q_OBJECT class is defined in a source file, not a header, so its moc output is included
// below, after the class.
KESTOR_TEST_MAIN(tst_module_page_cellular::tst_ModulePageCellular)
#include "tst_module_page_cellular.moc"
