#pragma once

// Small application-modal progress window of the key-folder scan.

#include <QWidget>

class QProgressBar;

class LicenseAnalyseProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit LicenseAnalyseProgressBar(QWidget *parent = nullptr);

    int get_progress() const;
    void set_progress(int value);

private:
    QProgressBar *bar;
};
