#pragma once

#include <QObject>
#include <QUrl>

#include <vector>

namespace oru::test {

// Stands in for the system's handler of an address scheme (QDesktopServices::setUrlHandler with the
// slot "Open") and records what it was asked to open.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Opened;
public slots:
    void Open(const QUrl& url) { Opened.push_back(url); }
};

} // namespace oru::test
