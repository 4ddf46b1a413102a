/*
 * Reads and writes single text values through a QSettings object opened anew for each call.
 */
#include "platform/UserSettings.h"

#include <QSettings>

#include <stdexcept>

namespace oru {

std::optional<std::string> ReadUserSetting(const std::string& key)
{
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Oru"));
    const QVariant value = store.value(QString::fromStdString(key));
    // Invalid means the key is absent; a stored empty text is valid and comes back as an empty
    // string.
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toStdString();
}

void WriteUserSetting(const std::string& key, const std::string& value)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Oru"));
    store.setValue(QString::fromStdString(key), QString::fromStdString(value));
    // setValue may only change memory; sync writes it out, so the status is checked after it.
    store.sync();
    if (store.status() != QSettings::NoError || !store.isWritable())
        throw std::runtime_error(
            "Unable to write the user setting " + key + " to " + store.fileName().toStdString());
}

} // namespace oru
