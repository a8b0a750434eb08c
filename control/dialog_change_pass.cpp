/*
 * Builds and runs a password change dialog with three hidden inputs: the new password, its repeat,
 * and the current high-level password as confirmation. The two derived classes differ just in the
 * texts, sizes and object names they pass to the shared base. Line breaks are stripped from the
 * inputs as the text changes; OK checks the three fields and, if they pass, emits the new password
 * as bytes and closes the dialog. Storing or sending the password is left to the receiver of that
 * signal.
 */
#include "control/dialog_change_pass.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

namespace {

// Counts characters, not bytes: a password with non-Latin letters can be longer than 16 bytes
// after toLocal8Bit(). The limit text in the constructor repeats the number and has to change with
// it.
constexpr int max_characters = 16;

QLabel *label_10pt(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setPointSize(10);
    label->setFont(font);
    return label;
}

QLineEdit *password_edit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(max_characters);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

// The texts are used during construction and not kept, so callers may pass a temporary. The
// current password is kept until the destructor, for the check on OK.
ChangePasswordDialog::ChangePasswordDialog(QByteArray current, const Texts &texts, QWidget *parent)
    : QDialog(parent), current_high_password(std::move(current))
{
    setWindowTitle(texts.title);
    resize(texts.size);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);

    new_password = password_edit(texts.new_name, this);
    repeat_password = password_edit(texts.repeat_name, this);
    confirm_password = password_edit(texts.confirm_name, this);
    grid->addWidget(label_10pt(texts.new_label, "label_2", this), 0, 0);
    grid->addWidget(new_password, 0, 1);
    grid->addWidget(label_10pt(texts.repeat_label, "label_3", this), 1, 0);
    grid->addWidget(repeat_password, 1, 1);
    grid->addWidget(label_10pt(texts.confirm_label, "label_4", this), 2, 0);
    grid->addWidget(confirm_password, 2, 1);
    auto *limit = new QLabel(tr("Максимальная длина - 16 символов."), this);
    limit->setObjectName(QStringLiteral("label_5"));
    grid->addWidget(limit, 3, 0);
    label_errors = new QLabel(this);
    label_errors->setObjectName(QStringLiteral("label_errors"));
    label_errors->setAlignment(Qt::AlignHCenter);
    grid->addWidget(label_errors, 4, 0, 1, 2);

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // This name is what ties the box to on_buttonBox_accepted() and on_buttonBox_rejected(); under
    // another name the buttons would do nothing.
    box->setObjectName(QStringLiteral("buttonBox"));
    if (texts.box_font) {
        QFont font = box->font();
        font.setPointSize(10);
        box->setFont(font);
    }
    layout->addWidget(box);
    setTabOrder(new_password, repeat_password);
    setTabOrder(repeat_password, confirm_password);

    for (QLineEdit *edit : {new_password, repeat_password, confirm_password})
        connect(edit, &QLineEdit::textChanged, this, &ChangePasswordDialog::filter_for_r_n);
    // Finds children by object name, so it has to run after the button box has been created and
    // named.
    QMetaObject::connectSlotsByName(this);
}

ChangePasswordDialog::~ChangePasswordDialog()
{
    // Overwrites the held password with zero bytes before the member goes. fill() detaches first,
    // so a caller still sharing the array keeps its own password intact.
    current_high_password.fill('\0');
}

// One slot serves all three inputs and finds the changed one through sender(), so it has an effect
// just when called by a signal.
void ChangePasswordDialog::filter_for_r_n(const QString &text)
{
    if (text.isEmpty())
        return;
    QString cleaned = text;
    cleaned.remove(QLatin1Char('\n'));
    cleaned.remove(QLatin1Char('\r'));
    // Equal sizes mean nothing was removed. This also ends the recursion: "ab\r\n" shrinks from 4
    // to 2 characters, setText() emits textChanged again, and the second pass stops here.
    if (cleaned.size() == text.size())
        return;
    if (auto *edit = qobject_cast<QLineEdit *>(sender()))
        edit->setText(cleaned);
}

// Checks in order that the two new entries agree, that they are not empty, and that the
// confirmation matches. Two empty fields agree, so the second check is needed to refuse them. Any
// failure leaves the dialog open and emits nothing.
void ChangePasswordDialog::on_buttonBox_accepted()
{
    label_errors->clear();
    const QString entered = new_password->text();
    QString error;
    if (repeat_password->text() != entered)
        error = tr("Ошибка! Введены разные значения в поля ввода нового пароля!");
    else if (entered.isEmpty())
        error = tr("Ошибка! Пароль не должен быть пустым!");
    else if (confirm_password->text().toLocal8Bit() != current_high_password)
        error = tr("Ошибка! Введен неверный пароль Высокого уровня безопасности!");
    if (!error.isEmpty()) {
        label_errors->setStyleSheet(QStringLiteral("QLabel {color : red}"));
        label_errors->setText(tr("Ошибка! Проверьте правильность введенного пароля для подтверждения."));
        return;
    }
    // Emitted before accept(), so a directly connected receiver runs while the dialog is still
    // open.
    emit signal_write_data_new_password(entered.toLocal8Bit());
    accept();
}

void ChangePasswordDialog::on_buttonBox_rejected()
{
    reject();
}

// The array passed in is the high-level password even though the low-level one is being changed,
// since the high level confirms both changes. The final false leaves the buttons in their default
// font.
Dialog_change_low_pass::Dialog_change_low_pass(QByteArray current_high_password, QWidget *parent)
    : ChangePasswordDialog(std::move(current_high_password),
                           Texts{tr("Смена пароля низкого уровня безопасности"), QSize(750, 190),
                                 tr("Введите новый пароль Низкого уровня безопасности:"),
                                 tr("Введите новый пароль Низкого уровня безопасности ещё раз:"),
                                 tr("Для подтверждения введите пароль Высокого уровня безопасности:"),
                                 "lineEdit_new_low_passwd", "lineEdit_new_low_passwd_repeat",
                                 "lineEdit_hi_passwd_confirm", false},
                           parent)
{
}

// Here the confirming password is the one being replaced. The final true gives the buttons the
// 10-point font of the labels.
Dialog_change_high_pass::Dialog_change_high_pass(QByteArray current_high_password, QWidget *parent)
    : ChangePasswordDialog(std::move(current_high_password),
                           Texts{tr("Смена пароля высокого уровня безопасности"), QSize(800, 192),
                                 tr("Введите новый пароль Высокого уровня безопасности:"),
                                 tr("Введите новый пароль Высокого уровня безопасности ещё раз:"),
                                 tr("Для подтверждения введите текущий пароль Высокого уровня безопасности:"),
                                 "lineEdit_new_hi_passwd", "lineEdit__new_hi_passwd_repeat",
                                 "lineEdit_current_hi_passwd_confirm", true},
                           parent)
{
}
