/*
 * Keeps window placements and single values as text in the user settings store. Integers pass
 * through the text methods, which put the window's path before each name. A missing value comes
 * back as nullopt, which lets RestorePlacement tell "never stored" from zero. Saving and restoring
 * must agree on frame corner and client size, or a window would drift with each run.
 */
#include "ui/base/FormStorage.h"

#include "platform/UserSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace oru {

TFormStorage::TFormStorage(QString path)
    : FPath(std::move(path))
{
}

void TFormStorage::WriteText(const QString& name, const QString& value) const
{
    // Each value is caught on its own, so one failed write does not stop the rest of a placement
    // from being tried.
    try {
        WriteUserSetting((FPath + QLatin1Char('/') + name).toStdString(), value.toStdString());
    } catch (const std::exception&) {
        // A settings store that cannot be written loses the placement, nothing more.
    }
}

std::optional<QString> TFormStorage::ReadText(const QString& name) const
{
    const auto value = ReadUserSetting((FPath + QLatin1Char('/') + name).toStdString());
    if (!value)
        return std::nullopt;
    return QString::fromStdString(*value);
}

void TFormStorage::WriteInteger(const QString& name, int value) const
{
    WriteText(name, QString::number(value));
}

std::optional<int> TFormStorage::ReadInteger(const QString& name) const
{
    const auto text = ReadText(name);
    if (!text)
        return std::nullopt;
    // Text that is not a whole number, or does not fit an int, counts as missing instead of
    // becoming 0.
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void TFormStorage::SavePlacement(const QWidget* window) const
{
    if (!window->isMaximized() && !window->isFullScreen()) {
        SavePlacement(QRect(window->pos(), window->size()), false);
        return;
    }
    // Qt keeps the normal placement as the client area; its frame's corner lies above and left of it
    // by the frame's width.
    const QRect normal = window->normalGeometry();
    // With the client area at (108, 130) and the frame at (100, 100) this is (8, 30), so a normal
    // client corner of (208, 230) is stored as (200, 200).
    const QPoint frame = window->geometry().topLeft() - window->pos();
    SavePlacement(QRect(normal.topLeft() - frame, normal.size()), window->isMaximized());
}

void TFormStorage::SavePlacement(const QRect& normal, bool maximised) const
{
    WriteInteger(QStringLiteral("Left"), normal.x());
    WriteInteger(QStringLiteral("Top"), normal.y());
    WriteInteger(QStringLiteral("Width"), normal.width());
    WriteInteger(QStringLiteral("Height"), normal.height());
    WriteInteger(QStringLiteral("Maximized"), maximised ? 1 : 0);
}

bool TFormStorage::RestorePlacement(QWidget* window) const
{
    const auto left = ReadInteger(QStringLiteral("Left"));
    const auto top = ReadInteger(QStringLiteral("Top"));
    if (!left || !top)
        return false;
    const QPoint corner(*left, *top);
    bool visible = false;
    // The tested point lies 8 pixels inside the corner, so a window slightly past the edge still
    // counts: on a screen starting at (0, 0), a corner of (-8, -8) passes and (-9, 0) does not.
    for (const QScreen* screen : QGuiApplication::screens())
        visible = visible || screen->availableGeometry().contains(corner + QPoint(8, 8));
    if (!visible)
        return false;
    window->move(corner);
    const auto width = ReadInteger(QStringLiteral("Width"));
    const auto height = ReadInteger(QStringLiteral("Height"));
    // A missing or non-positive size keeps the current one, while the position still applies. The
    // size is set before maximising so that it becomes the normal size to return to.
    if (width && height && *width > 0 && *height > 0)
        window->resize(*width, *height);
    // A window of fixed size is never maximised.
    if (ReadInteger(QStringLiteral("Maximized")).value_or(0) == 1
        && window->minimumSize() != window->maximumSize())
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return true;
}

} // namespace oru
