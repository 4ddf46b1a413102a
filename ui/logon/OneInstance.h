#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace oru {

class TSingleInstance;

// The guard's own errors; they carry only their message.
class EOneInstance : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keeps a second copy of the client from running beside the first. Owned by the logon window.
class TOneInstance : public QObject {
    Q_OBJECT
public:
    // Throws EOneInstance when the owner already holds a guard.
    explicit TOneInstance(QObject* owner);
    // Releases the lock when this instance holds it; otherwise brings the prior instance to the front.
    ~TOneInstance() override;

    bool Terminate = true;
    std::function<void()> ApplicationExists;
    bool InformUser = false;
    bool RaisePriorInstance = false;

    // The single-instance check; the owner calls it once, right after setting the properties.
    void Loaded();

    bool OwnsMutex() const { return FOwnsMutex; }
    // True when the check found another instance and this one is to end.
    bool QuitRequested() const { return FQuitRequested; }

    static const char* const AnotherInstanceText;
    static const char* const AnotherInstanceWarning;

private:
    void ReportError(const QString& what, const QString& message);
    static void BringToFront();

    bool FOwnsMutex = false;
    bool FQuitRequested = false;
    std::unique_ptr<TSingleInstance> FGuard;
    QString FSavedTitle;
};

// The application's title, which the error displays use as their caption. The windows' own titles stay
// as they are set.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
// The application's error display: a message box titled with the application title, a stop icon and OK.
void ShowApplicationError(const QString& text);

} // namespace oru
