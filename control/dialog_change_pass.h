#pragma once
// The two forms that ask for a new meter password twice and for the current high password as confirmation. The
// current high password given to a form lives only as long as the form and is overwritten when it ends.

#include <QByteArray>
#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class ChangePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    ~ChangePasswordDialog() override;

signals:
    void signal_write_data_new_password(QByteArray new_password);

protected:
    struct Texts
    {
        QString title;
        QSize size;
        QString new_label, repeat_label, confirm_label;
        const char *new_name, *repeat_name, *confirm_name;
        bool box_font;
    };
    ChangePasswordDialog(QByteArray current_high_password, const Texts &texts, QWidget *parent);

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void filter_for_r_n(const QString &text);

private:
    QByteArray current_high_password;
    QLineEdit *new_password = nullptr;
    QLineEdit *repeat_password = nullptr;
    QLineEdit *confirm_password = nullptr;
    QLabel *label_errors = nullptr;
};

// Form for a new low-level meter password.
class Dialog_change_low_pass : public ChangePasswordDialog
{
    Q_OBJECT
public:
    explicit Dialog_change_low_pass(QByteArray current_high_password, QWidget *parent = nullptr);
};

// Form for a new high-level meter password.
class Dialog_change_high_pass : public ChangePasswordDialog
{
    Q_OBJECT
public:
    explicit Dialog_change_high_pass(QByteArray current_high_password, QWidget *parent = nullptr);
};
