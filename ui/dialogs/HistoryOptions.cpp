/*
 * Moves three settings between TGameOptions and the controls of one group box: the constructor
 * builds the controls, Load fills them and Save writes them back. Nothing reaches the options
 * until Save is called.
 */
#include "ui/dialogs/HistoryOptions.h"

#include "profile/GameOptions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

namespace oru {

THistoryOptionsBox::THistoryOptionsBox(QWidget* parent)
    : QGroupBox(" Game history ", parent)
{
    setObjectName("gbHistory");
    cbKeepHistory = new QCheckBox("Keep a round history", this);
    cbKeepHistory->setObjectName("cbKeepHistory");
    auto* sizeLabel = new QLabel("Rounds kept:", this);
    eHistorySize = new QSpinBox(this);
    eHistorySize->setObjectName("eHistorySize");
    eHistorySize->setRange(1, TGameOptions::MaxHistorySize);
    eHistorySize->setAccessibleName("Rounds kept");
    sizeLabel->setBuddy(eHistorySize);
    cbShowStandings = new QCheckBox("Show the game's standings at its end", this);
    cbShowStandings->setObjectName("cbShowStandings");
    auto* grid = new QGridLayout(this);
    grid->addWidget(cbKeepHistory, 0, 0, 1, 3);
    grid->addWidget(sizeLabel, 1, 0);
    grid->addWidget(eHistorySize, 1, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(cbShowStandings, 2, 0, 1, 3);
    connect(cbKeepHistory, &QCheckBox::toggled, eHistorySize, &QWidget::setEnabled);
}

void THistoryOptionsBox::Load(const TGameOptions& options)
{
    cbKeepHistory->setChecked(options.KeepRoundHistory);
    eHistorySize->setValue(options.RoundHistorySize);
    // The toggled signal fires only when the check changes. Loading "off" into a box that is
    // already unchecked sends nothing, so the size field's state is set here directly.
    eHistorySize->setEnabled(options.KeepRoundHistory);
    cbShowStandings->setChecked(options.ShowStandings);
}

void THistoryOptionsBox::Save(TGameOptions& options) const
{
    options.KeepRoundHistory = cbKeepHistory->isChecked();
    // The size is read even while its field is disabled, so switching the history off and on again
    // keeps the number.
    options.RoundHistorySize = eHistorySize->value();
    options.ShowStandings = cbShowStandings->isChecked();
}

} // namespace oru
