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

std::string WithSeparator(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QFile::encodeName(folder).toStdString();
}

// Permission bits say little (root writes anywhere, read-only mounts refuse everyone): try it.
bool CanCreateFileIn(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".oru-write-test-XXXXXX")));
    return probe.open();
}
} // namespace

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
    return WithSeparator(QCoreApplication::applicationDirPath());
}

std::string FirstStoreFolder(const std::string& exeFolder)
{
    const QString folder = QFile::decodeName(QByteArray::fromStdString(exeFolder));
    if (CanCreateFileIn(folder))
        return exeFolder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return exeFolder;
    return WithSeparator(data);
}

} // namespace oru
