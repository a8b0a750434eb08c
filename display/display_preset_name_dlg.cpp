/*
 * Shows a small modal window with one line edit and hands its text to the caller, who must judge
 * it, since OK accepts an empty name too.
 */
#include "display_preset_name_dlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

DisplayPresetNameDlg::DisplayPresetNameDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowModality(Qt::ApplicationModal);
    resize(250, 72);
    setMinimumSize(250, 72);
    // Equal minimum and maximum sizes stop the window from being resized.
    setMaximumSize(250, 72);
    setWindowTitle(tr("Имя пресета"));
    auto *layout = new QVBoxLayout(this);
    lePresetName = new QLineEdit(this);
    lePresetName->setObjectName(QStringLiteral("lePresetName"));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setCenterButtons(true);
    layout->addWidget(lePresetName);
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString DisplayPresetNameDlg::get_preset_name() const
{
    return lePresetName->text();
}

// Clearing on show rather than on close keeps the text readable by get_preset_name after the
// dialog has been accepted.
void DisplayPresetNameDlg::showEvent(QShowEvent *event)
{
    lePresetName->setFocus();
    lePresetName->clear();
    QDialog::showEvent(event);
}
