/*
 * Gives each dialog test its own folder and profile, and the means to drive dialogs that block. A
 * modal dialog does not return until it is closed, so a timer started before the action finds the
 * window from within its event loop and hands it to a callback.
 */
#include "tests/ui_dialogs/DialogTest.h"

#include "media/ZPackage.h"
#include "tests/platform/TempHome.h"

#include <QAbstractButton>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>

namespace oru::test {

namespace {
const auto& GHome = TempHome();
int GFolderNumber = 0;
} // namespace

QApplication& App()
{
    // Static, because the application refers to these for as long as it lives.
    static int argc = 1;
    static char name[] = "ui_dialogs_tests";
    static char* argv[] = { name, nullptr };
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

TDialogTest::TDialogTest()
{
    App();
    // The process number keeps parallel runs apart and the counter keeps tests apart: the first
    // test of process 4711 gets "app-4711-1".
    FFolder = std::filesystem::path(GHome.Path())
        / ("app-" + std::to_string(getpid()) + "-" + std::to_string(++GFolderNumber));
    std::filesystem::create_directories(FFolder);
    UserProfile = std::make_unique<TUserProfile>();
    UserProfile->StoreFolder = AppFolder();
}

TDialogTest::~TDialogTest()
{
    UserProfile.reset();
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
}

void WritePackage(const std::filesystem::path& file,
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries, int64_t key)
{
    std::filesystem::create_directories(file.parent_path());
    TZPackageWriter writer;
    for (const auto& [name, bytes] : entries)
        writer.Add(name, bytes);
    // A key of 0 writes the package with the key flag off.
    writer.Save(file.string(), key != 0, key);
}

int WhileAnswering(
    const std::function<void()>& action, const std::function<void(QWidget*)>& answer, QWidget* except)
{
    int answered = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == except || answered > 0)
            return;
        // Counted before the callback runs: the callback may process events itself, and the next
        // tick must not answer a second time.
        ++answered;
        answer(modal);
    });
    watcher.start(5);
    action();
    return answered;
}

std::function<void(QWidget*)> Press(QMessageBox::StandardButton button, QString* text)
{
    return [button, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            // Any other kind of modal window is closed, so that the waiting action can return; the
            // text is then left as it was.
            modal->close();
            return;
        }
        if (text)
            *text = box->text();
        box->button(button)->click();
    };
}

} // namespace oru::test
