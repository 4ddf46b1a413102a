/*
 * Finds and remembers the folder for per-user files. The user's choice goes through the user
 * settings store as it is given, while the computed folders pass through StoreFolderPath.
 */
#include "platform/StoreFolder.h"

#include "platform/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace oru {

namespace {
const char StoreFolderKey[] = "config/StoreFolder";

std::string NativePath(const QString& folder)
{
    return QFile::encodeName(folder).toStdString();
}

// Permission bits say little (root writes anywhere, read-only mounts refuse everyone): try it.
bool CanCreateFileIn(const QString& folder)
{
    // Opening replaces the X's with a unique part, and the file is removed when probe is
    // destroyed, so the test leaves nothing behind.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".oru-write-test-XXXXXX")));
    return probe.open();
}
} // namespace

std::string StoreFolderPath(std::string folder)
{
    // "/opt/oru" becomes "/opt/oru/"; a folder that already ends in a slash is unchanged.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::optional<std::string> ReadStoreFolderSetting()
{
    return ReadUserSetting(StoreFolderKey);
}

void WriteStoreFolderSetting(const std::string& folder)
{
    WriteUserSetting(StoreFolderKey, folder);
}

std::string ExecutableFolder()
{
    return StoreFolderPath(NativePath(QCoreApplication::applicationDirPath()));
}

std::string FirstStoreFolder(const std::string& exeFolder)
{
    const std::string own = StoreFolderPath(exeFolder);
    if (CanCreateFileIn(QFile::decodeName(QByteArray::fromStdString(own))))
        return own;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // With no usable data folder the executable's folder is the last resort, although the probe
    // just failed there.
    if (data.isEmpty() || !QDir().mkpath(data))
        return own;
    return StoreFolderPath(NativePath(data));
}

} // namespace oru
