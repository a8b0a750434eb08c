#pragma once
// Asks for the name of a new display preset; every showing starts with an empty name.

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;

class DisplayPresetNameDlg : public QDialog
{
    Q_OBJECT
public:
    explicit DisplayPresetNameDlg(QWidget *parent = nullptr);
    QString get_preset_name() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *lePresetName = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
