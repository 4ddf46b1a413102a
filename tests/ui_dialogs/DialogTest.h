#pragma once

#include "profile/UserProfile.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace oru::test {

// The application object of the test program, created on first use on the offscreen platform.
QApplication& App();

// A fresh program folder and a fresh profile for each test; both go away afterwards.
class TDialogTest {
public:
    TDialogTest();
    ~TDialogTest();
    // The program's folder with a final separator, as the dialogs take it.
    std::string AppFolder() const { return FFolder.string() + "/"; }
    std::filesystem::path Folder() const { return FFolder; }
    TUserProfile& Profile() { return *UserProfile; }

private:
    std::filesystem::path FFolder;
};

// Writes a package with the given entries (a skin package when key is SkinPackageKey).
void WritePackage(const std::filesystem::path& file,
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries, int64_t key = 0);

// Runs action while a watcher answers the first modal window that opens other than except (the
// modal dialog under test, if any). Returns how many windows were answered (0 or 1).
int WhileAnswering(const std::function<void()>& action, const std::function<void(QWidget*)>& answer,
    QWidget* except = nullptr);
// Answers a message box with the given button and records its text.
std::function<void(QWidget*)> Press(QMessageBox::StandardButton button, QString* text = nullptr);

} // namespace oru::test
