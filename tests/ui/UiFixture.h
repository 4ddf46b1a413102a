#pragma once

#include "tests/engine/HttpPeers.h"
#include "ui/logon/Startup.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace oru::test {

// Every interface test runs with a fresh profile and engine, an address-list server and the offscreen
// platform; no test touches the real user's settings.
class TUiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves an address list naming the given game-server port and client version.
    void ServeList(int gamePort, const char* clientVersion);
    // Runs the event loop until the condition holds or about five seconds have passed.
    static bool WaitFor(const std::function<bool()>& condition);

    std::unique_ptr<THttpTestServer> FHttp;
    std::unique_ptr<TEngineTimer> FEngineTimer;
};

// Keeps the warnings Qt prints while it lives (as "Ambiguous shortcut overload: Alt+P"), and still
// prints them.
class TWarningLog {
public:
    TWarningLog();
    ~TWarningLog();
    TWarningLog(const TWarningLog&) = delete;
    TWarningLog& operator=(const TWarningLog&) = delete;
    QStringList Containing(const QString& part) const;

private:
    QtMessageHandler FPrevious;
};

// Answers every message box that opens while it lives with its default button and keeps their texts.
class TBoxAnswerer {
public:
    TBoxAnswerer();
    ~TBoxAnswerer();
    const QStringList& Texts() const { return *FTexts; }

private:
    std::shared_ptr<QStringList> FTexts;
    class QTimer* FTimer;
};

} // namespace oru::test
