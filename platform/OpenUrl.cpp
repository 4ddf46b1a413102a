/*
 * Hands an address to the desktop's handler, refusing one without a scheme: "example.com" parses
 * as a bare path.
 */
#include "platform/OpenUrl.h"

#include <QDesktopServices>
#include <QUrl>

namespace oru {

bool OpenUrl(const std::string& url)
{
    const QUrl address(QString::fromStdString(url), QUrl::TolerantMode);
    if (!address.isValid() || address.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(address);
}

} // namespace oru
