#pragma once

#include "tests/support/ModalAnswer.h"

#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace oru::test {

// The user's side of a run: a fresh home folder for this program (HOME and the XDG folders), the store
// folder remembered in the user settings as a chosen one, and the address list of the given server.
// Create it before the client runs.
class TClientHome {
public:
    explicit TClientHome(const std::string& addressListUrl);
    // The store folder, with a final separator; oru.ini lives here.
    const std::string& StoreFolder() const { return FStoreFolder; }
    std::string OruIni() const;
    void WriteOruIni(const std::string& text) const;

private:
    std::string FStoreFolder;
};

// Runs the client as the wimblo program does (RunClient: its start-up, message loop and shutdown) in
// this process; script runs inside the message loop once it has started and drives the windows. A
// script that ends without the client ending (a failed step) closes the client. Returns the exit status.
int RunClientWith(std::function<void()> script);

// Runs the message loop until the condition holds; false after timeoutMs.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15000);
// Runs the message loop for a while.
void Pause(int ms);

// The user's hands: real mouse and key events sent to the widgets. Each fails the test when the
// widget cannot take them (hidden or disabled) and says which one.
bool Click(QWidget* widget, QPoint at = QPoint(-1, -1));
bool DoubleClick(QWidget* widget, QPoint at);
// Replaces the text of a line edit, an editable combo box or a text editor by typing.
bool TypeInto(QWidget* widget, const QString& text);
bool Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Saves a picture of the window in front (a modal dialog, else the visible top-level window) as
// <build>/e2e-screenshots/<test>/<NN>-<name>.png.
void Shot(const std::string& name);
std::filesystem::path ShotsFolder();

// ---- Steps of a session through the windows ------------------------------------------------------

// The wizard on its login page after a successful discovery.
bool WizardOnStep1();
// From the wizard's result page to the game window's lobby: the server's staff message keeps the
// wizard on its last page until Next.
void IntoGameWindow();
// From the wizard's login page into the lobby as a guest with the given name.
void EnterAsGuest(const QString& name);
// In the lobby until it lists the named room with the given number of bots in it.
void WaitForRoomWithBots(const QString& room, int bots);
// From the lobby into the named room, chosen with a click on its row and Next, once it lists the given
// number of bots; botNames, when given, receives their names.
void JoinBotRoom(const QString& room, int bots, QStringList* botNames = nullptr);

// The row whose cell in the column shows the text; -1 when none does.
int RowOf(QTableWidget* table, int column, const QString& text);
// The first row whose cell in the column shows another text (someone else's caption); -1 when none does.
int RowNotOf(QTableWidget* table, int column, const QString& text);
QPoint CellCentre(QTableWidget* table, int row, int column);

// The caption page up with at least minMs of the phase left and its memo ready for typing.
bool CaptionPageOpen(int minMs);

// The chat log of the game window as the user reads it.
QString ChatText();
// Types a line into the chat's message line and sends it with Enter.
void Say(const QString& line);

} // namespace oru::test
