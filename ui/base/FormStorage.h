#pragma once

#include <QString>

#include <optional>

class QRect;
class QWidget;

namespace oru {

// The windows' placement and a few named properties in the per-user settings store, under one path
// per window ("FormMain/Left", "FormMain/pUsers.Width").
class TFormStorage {
public:
    explicit TFormStorage(QString path);

    // Left and Top of the window's frame, Width and Height of its client area, and whether it was
    // maximised; a maximised window stores its normal placement. RestorePlacement reads them the same
    // way, so a window comes back exactly where it was.
    void SavePlacement(const QWidget* window) const;
    // For a window that keeps its own normal placement (frame corner and client size).
    void SavePlacement(const QRect& normal, bool maximised) const;
    // Puts the window back where it was; false when nothing is stored. A stored placement that no
    // screen shows any more is not used.
    bool RestorePlacement(QWidget* window) const;

    void WriteInteger(const QString& name, int value) const;
    std::optional<int> ReadInteger(const QString& name) const;
    void WriteText(const QString& name, const QString& value) const;
    std::optional<QString> ReadText(const QString& name) const;

private:
    QString FPath;
};

} // namespace oru
