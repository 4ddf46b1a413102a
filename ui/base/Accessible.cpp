/*
 * Derives the name a screen reader speaks from a label's caption, without its key marks.
 */
#include "ui/base/Accessible.h"

#include <QLabel>
#include <QWidget>

namespace oru {

QString WithoutMnemonic(const QString& caption)
{
    QString name;
    name.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            // A doubled mark stands for one literal character: "R&&D" gives "R&D", and the extra
            // increment skips the second mark.
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                name += caption[++i];
            continue;
        }
        name += caption[i];
    }
    return name;
}

void NameBy(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    QString name = WithoutMnemonic(label->text()).trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    control->setAccessibleName(name);
}

} // namespace oru
