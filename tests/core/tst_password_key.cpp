// The per-user key of the stored-password cipher: made at first use in a file only the user can read, the same key
// at every later start, passwords stored under it unreadable with the settings file alone, and passwords stored
// before it existed still read and enciphered under it when saved again.

#include "connection/service_access_codes.h"
#include "core/settingswgt.h"
#include "core/userloginparamscoder.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace tst_password_key {

namespace {

mode_t file_mode(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The cipher the program used before the per-user key, with its built-in phrases.
UserLoginParamsCoder former()
{
    return UserLoginParamsCoder(UserLoginParamsCoder::default_key_phrase(), UserLoginParamsCoder::default_iv_phrase());
}

} // namespace

class TestPasswordKey : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir app_dir;

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
        QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor"));
        QVERIFY(app_dir.isValid());
        const QString dir = app_dir.path();
        SettingsWgt::set_application_dir_provider([dir] { return dir; });
    }
    void init()
    {
        QSettings().clear();
        QFile::remove(UserLoginParamsCoder::key_file_path());
    }

    void keyFileMadeOnceOwnerOnly()
    {
        const QString path = UserLoginParamsCoder::key_file_path();
        QVERIFY(!QFileInfo::exists(path));
        const UserLoginParamsCoder first;
        QVERIFY(first.has_user_key());
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(file_mode(path), mode_t(0600));
        // In the configuration folder, beside the settings, not inside them.
        QCOMPARE(QFileInfo(path).absolutePath(),
                 QFileInfo(QSettings().fileName()).absolutePath() + QStringLiteral("/Didazadurare Kestor"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll().trimmed();
        QCOMPARE(content.size(), 96); // 48 random bytes as hex

        const UserLoginParamsCoder again;
        const QByteArray cipher = first.encode(QStringLiteral("пароль"));
        QCOMPARE(again.encode(QStringLiteral("пароль")), cipher);
        QCOMPARE(again.decode(cipher), QStringLiteral("пароль"));
        QVERIFY(former().decode(cipher) != QStringLiteral("пароль"));

        // Another user's key (another file) cannot read it.
        QFile::remove(path);
        QVERIFY(UserLoginParamsCoder().decode(cipher) != QStringLiteral("пароль"));
    }

    void looseKeyFileIsTightened()
    {
        const UserLoginParamsCoder made;
        const QString path = UserLoginParamsCoder::key_file_path();
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        const UserLoginParamsCoder again;
        QVERIFY(again.has_user_key());
        QCOMPARE(file_mode(path), mode_t(0600));
    }

    // Passwords stored before the key existed are read, and enciphered under the key when the settings are saved.
    void formerValuesStillReadAndReenciphered()
    {
        const QByteArray old_meter = former().encode(QStringLiteral("12345678"));
        const QByteArray old_login = former().encode(QStringLiteral("engineer"));
        const QByteArray old_password = former().encode(QStringLiteral("s3cret"));
        {
            QSettings s;
            s.setValue(QStringLiteral("settings_connection_params_to_meter/SavePasswordsForMeter"), true);
            s.setValue(QStringLiteral("settings_connection_params_to_meter/Password"), old_meter);
            s.setValue(QStringLiteral("settings_auth/IsAutoLogin"), true);
            s.setValue(QStringLiteral("settings_auth/login"), old_login);
            s.setValue(QStringLiteral("settings_auth/password"), old_password);
        }
        {
            SettingsWgt w;
            QCOMPARE(w.get_conection_meter_params().Password, QStringLiteral("12345678"));
            QCOMPARE(w.get_auth_login(), QStringLiteral("engineer"));
            QCOMPARE(w.get_auth_password(), QStringLiteral("s3cret"));
            w.show_widget();
            w.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        }
        QSettings s;
        const QByteArray new_meter =
            s.value(QStringLiteral("settings_connection_params_to_meter/Password")).toByteArray();
        QVERIFY(!new_meter.isEmpty());
        QVERIFY(new_meter != old_meter);
        QVERIFY(former().decode(new_meter) != QStringLiteral("12345678"));
        QVERIFY(s.value(QStringLiteral("settings_auth/login")).toByteArray() != old_login);
        // Read back at the next start.
        SettingsWgt next;
        QCOMPARE(next.get_conection_meter_params().Password, QStringLiteral("12345678"));
        QCOMPARE(next.get_auth_login(), QStringLiteral("engineer"));
        QCOMPARE(next.get_auth_password(), QStringLiteral("s3cret"));
    }

    // A value removed and written again follows the key it is written with; the service access codes too.
    void serviceCodesUnderTheKey()
    {
        save_service_access_codes({"alpha1", "beta22", "gamma333", "delta4444"});
        QSettings s;
        const QByteArray stored = s.value(QStringLiteral("service_access_codes/code1")).toByteArray();
        QVERIFY(former().decode(stored) != QStringLiteral("alpha1"));
        QCOMPARE(load_service_access_codes(), (ServiceAccessCodes{"alpha1", "beta22", "gamma333", "delta4444"}));
        // Codes written by an earlier version of the program are still read.
        s.setValue(QStringLiteral("service_access_codes/code1"), former().encode(QStringLiteral("old1")));
        s.setValue(
            QStringLiteral("coder/user_key_values"),
            QStringList{"service_access_codes/code2", "service_access_codes/code3", "service_access_codes/code4"});
        QCOMPARE(load_service_access_codes().at(0), QStringLiteral("old1"));
    }
};

} // namespace tst_password_key

KESTOR_TEST_MAIN(tst_password_key::TestPasswordKey)
#include "tst_password_key.moc"
