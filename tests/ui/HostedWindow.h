#pragma once

#include "tests/ui/UiFixture.h"

#include "tests/server/InProcessServer.h"
#include "tests/support/ModalAnswer.h"

#include "engine/OruClient.h"
#include "protocol/Codes.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"
#include "ui/views/ChatView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <iostream>
#include <memory>

namespace oru::test {

// The whole client against the reference server: the wizard logs "Ann" on as a guest and the game
// window takes over; "Ben" is a second engine the test drives directly.
class HostedWindow : public TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        FServer = std::make_unique<TInProcessServer>("oru-hosted-");

        ServeList(FServer->Port(), "1.5");
        FormLogon = new TFormLogon();
        FormLogon->show();
        ASSERT_TRUE(WaitFor([] { return LogonWindowActive && FormLogon->ServerFound(); }));
        FormLogon->cbUserName->setEditText(QStringLiteral("Ann"));
        FormLogon->aGuestLogin->trigger();
        ASSERT_TRUE(OruClient->LoggedOn()) << FormLogon->lStep2ErrorInfo->text().toStdString();
        // The server's staff message stops the wizard on its last page; Next opens the game window.
        if (!FormMain)
            FormLogon->btNextCancel->click();
        ASSERT_NE(FormMain, nullptr);
    }
    void TearDown() override
    {
        FBenTimer.stop();
        FBen.Stop();
        FBen.Disconnect();
        TUiTest::TearDown();
        if (HasFailure())
            FServer->PrintLog(std::cerr);
        FServer.reset();
    }
    void LogOnBen()
    {
        FBen.SetServerHost("127.0.0.1");
        FBen.SetServerPort(FServer->Port());
        FBen.Connect();
        FBen.Start();
        FBen.OnWork = [this](int, int64_t) {
            FBen.tmMainTimer();
            QCoreApplication::processEvents();
        };
        FBen.Logon("Ben", "", akGuest);
        FBen.OnWork = nullptr;
        ASSERT_TRUE(FBen.LoggedOn());
        QObject::connect(&FBenTimer, &QTimer::timeout, [this] { FBen.tmMainTimer(); });
        FBenTimer.start(10);
    }
    static QString ChatText() { return FormMain->ChatView->mMessages->toPlainText(); }

    std::unique_ptr<TInProcessServer> FServer;
    TOruClient FBen;
    QTimer FBenTimer;
};

} // namespace oru::test
