/*
 * Builds a small fixed-size window with a caption over a percentage bar, and passes progress
 * values straight to and from that bar.
 */
#include "server/license_analyse_progress_bar.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

LicenseAnalyseProgressBar::LicenseAnalyseProgressBar(QWidget *parent)
    : QWidget(parent, Qt::ToolTip), bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("LicenseAnalyseProgressBar"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(200, 90);
    bar->setRange(0, 100);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Анализ лицензий..."), this));
    layout->addWidget(bar);
}

int LicenseAnalyseProgressBar::get_progress() const
{
    return bar->value();
}

// QProgressBar ignores values outside 0 to 100, so the bar then keeps its previous value.
void LicenseAnalyseProgressBar::set_progress(int value)
{
    bar->setValue(value);
}
