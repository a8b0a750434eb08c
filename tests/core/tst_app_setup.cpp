// Start-up steps of the application object: debug output off unless QT_LOGGING_RULES asks for it (this test also
// runs with QT_LOGGING_RULES=kestor.connection.debug=true), and Qt's own texts in Russian.

#include "core/app_setup.h"
#include "core/core_log.h"

#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_app_setup {

namespace {
// Qt applies filter rules by category name, so these probes, declared here under the program's
// names, show what the installed rules do to such categories.
Q_LOGGING_CATEGORY(lcConnectionProbe, "kestor.connection")
Q_LOGGING_CATEGORY(lcDlmsProbe, "kestor.dlms")
} // namespace

class TestAppSetup : public QObject
{
    Q_OBJECT
private slots:
    void debugOutputFollowsTheRules()
    {
        install_log_rules();
        // The expectation comes from the environment, so one test serves both runs: false when the
        // variable is unset, true when it holds kestor.connection.debug=true.
        const bool asked = qEnvironmentVariable("QT_LOGGING_RULES").contains(QLatin1String("kestor.connection.debug"));
        QCOMPARE(lcConnectionProbe().isDebugEnabled(), asked);
        // These two stay silent in both runs: asking for one category's debug output must not
        // switch on the others.
        QVERIFY(!lcCore().isDebugEnabled());
        QVERIFY(!lcDlmsProbe().isDebugEnabled());
        for (const QLoggingCategory *category : {&lcCore(), &lcConnectionProbe(), &lcDlmsProbe()}) {
            QVERIFY(category->isWarningEnabled());
            QVERIFY(category->isCriticalEnabled());
        }
    }

    void qtTextsInRussian()
    {
        const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
        // Checked first, so that a machine without the package fails with its name rather than
        // with a bare failure of install_qt_translation.
        if (!QFile::exists(folder + QStringLiteral("/qtbase_ru.qm")))
            QFAIL("qtbase_ru.qm is missing: install the Debian package qttranslations5-l10n");
        QVERIFY(install_qt_translation(QCoreApplication::instance()));
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
        // The ampersand only marks the keyboard shortcut, so it is dropped before the words are
        // compared.
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("&Имя файла:"));
    }

    void missingTranslationIsOnlyLogged()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        // This must stand before the call that warns. QtTest also fails the test if the announced
        // message never comes, so the line proves that the warning is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qtbase_ru")));
        QVERIFY(!install_qt_translation(QCoreApplication::instance(), empty.path()));
    }
};

} // namespace tst_app_setup

KESTOR_TEST_MAIN(tst_app_setup::TestAppSetup)
#include "tst_app_setup.moc"
