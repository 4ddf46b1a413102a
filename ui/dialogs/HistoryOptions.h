#pragma once

#include <QGroupBox>

class QCheckBox;
class QSpinBox;

namespace oru {

struct TGameOptions;

// The settings of the round history and the game's standings: a box of its own that any settings page
// can hold.
class THistoryOptionsBox : public QGroupBox {
    Q_OBJECT
public:
    explicit THistoryOptionsBox(QWidget* parent);
    void Load(const TGameOptions& options);
    void Save(TGameOptions& options) const;

    QCheckBox* cbKeepHistory;
    QSpinBox* eHistorySize;
    QCheckBox* cbShowStandings;
};

} // namespace oru
