/*
 * Lets the first running copy hold a guard and makes a later copy warn its user and, if so
 * configured, quit. Loaded() acquires the guard and records the outcome in FOwnsMutex, which the
 * destructor reads to choose between releasing the guard and raising the earlier copy's window.
 * Constructing the object only checks for duplicates, so nothing is guarded until Loaded() runs.
 */
#include "ui/logon/OneInstance.h"

#include "platform/SingleInstance.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace oru {

const char* const TOneInstance::AnotherInstanceText
    = "Another instance of this application appears to be running. You must \r\nclose any previous instances "
      "before continuing. ";
const char* const TOneInstance::AnotherInstanceWarning
    = "Another instance of this application appears to be running!";

namespace {
// Not Qt's application display name: on X11 Qt appends that to every window's title.
QString& Title()
{
    // Created on first use, and empty until SetApplicationTitle is called.
    static QString title;
    return title;
}
} // namespace

QString ApplicationTitle()
{
    return Title();
}

void SetApplicationTitle(const QString& title)
{
    Title() = title;
}

void ShowApplicationError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok);
    box.exec();
}

// The base starts without a parent so that the search through the owner's children cannot find
// this very object. It joins the owner only once no other instance is found there; a duplicate
// throws.
TOneInstance::TOneInstance(QObject* owner)
    : QObject(nullptr)
{
    if (owner) {
        for (const QObject* child : owner->children())
            if (qobject_cast<const TOneInstance*>(child))
                throw EOneInstance(
                    "OneInstance component duplicated in " + owner->objectName().toStdString());
        setParent(owner);
    }
}

TOneInstance::~TOneInstance()
{
    if (FOwnsMutex) {
        FGuard.reset();
        return;
    }
    // An empty saved title, as when Loaded() never ran, also means that no earlier copy is raised.
    if (!RaisePriorInstance || FSavedTitle.isEmpty() || !FGuard)
        return;
    SetApplicationTitle(QString());
    FGuard->RaisePriorInstance();
}

void TOneInstance::ReportError(const QString& what, const QString& message)
{
    ShowApplicationError(
        what + QStringLiteral(" An Exception was raised ") + QStringLiteral("with the message : ") + message);
}

// Runs in the first copy, as the callback given to Listen. An active modal dialog comes first
// because it blocks input to the other windows; otherwise the first visible window with a title is
// taken, and without one nothing happens.
void TOneInstance::BringToFront()
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isWindow() && !top->windowTitle().isEmpty()) {
                window = top;
                break;
            }
    }
    if (!window)
        return;
    // Raising alone does not restore a minimized window.
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void TOneInstance::Loaded()
{
    FSavedTitle = ApplicationTitle();
    FGuard = std::make_unique<TSingleInstance>(TSingleInstance::ExecutableFileName());
    const auto result = FGuard->Acquire();
    if (result == TSingleInstance::TResult::First) {
        FOwnsMutex = true;
        // A failure to listen is only reported: this copy still owns the guard and keeps running.
        if (!FGuard->Listen(&TOneInstance::BringToFront))
            ReportError(
                QStringLiteral("Unable to create Mutex!"), QString::fromStdString(FGuard->ErrorText()));
        return;
    }
    // An error does not return here. After the report it follows the same path as a second copy,
    // so with Terminate set the client quits.
    if (result == TSingleInstance::TResult::Error)
        ReportError(QStringLiteral("Unable to verify that Mutex already exists!"),
            QString::fromStdString(FGuard->ErrorText()));
    FOwnsMutex = false;
    if (ApplicationExists)
        ApplicationExists();
    if (Terminate) {
        if (InformUser)
            ShowApplicationError(QString::fromLatin1(AnotherInstanceText));
        // quit() has no effect before the event loop runs, so the flag records the decision for
        // the startup code to test.
        FQuitRequested = true;
        QCoreApplication::quit();
    } else if (InformUser) {
        QMessageBox::warning(nullptr, ApplicationTitle(), QString::fromLatin1(AnotherInstanceWarning));
    }
}

} // namespace oru
