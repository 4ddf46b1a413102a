#pragma once

#include "profile/UserProfile.h"

#include <memory>

class QTimer;

namespace oru {

class TOruClient;
class TFormLogon;
class TFormMain;

// The engine of the run; empty until start-up step 3 and again after shutdown.
extern std::unique_ptr<TOruClient> OruClient;
// The logon window, the application's main window; the game window while it exists.
extern TFormLogon* FormLogon;
extern TFormMain* FormMain;
// Set while the logon wizard is the active part of the interface.
extern bool LogonWindowActive;

// The questions of the profile store, answered with the platform's dialogs.
class TProfileQuestions final : public IProfileQuestions {
public:
    bool Confirm(const std::string& text) override;
    std::optional<std::string> ChooseFolder(const std::string& current) override;
    void ShowError(const std::string& text) override;
};

// Drives the engine's 61 ms timer on the interface thread while the engine has it enabled; it ticks
// during the engine's blocking waits too, because those process pending events.
class TEngineTimer {
public:
    TEngineTimer();
    ~TEngineTimer();
    TEngineTimer(const TEngineTimer&) = delete;
    TEngineTimer& operator=(const TEngineTimer&) = delete;

private:
    std::unique_ptr<QTimer> FTimer;
};

// Registers the built-in look's pictures; RunClient does it, tests call it themselves.
void InitUiResources();

// The whole run of the client: the singletons in order, the logon window, the message loop and the
// shutdown in order. Returns the process's exit status.
int RunClient(int argc, char** argv);

} // namespace oru
