#pragma once

#include <QTextCursor>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace oru {

struct TSkinColours;

// The find bar of the chat log: Ctrl+F opens it above the message line, every match of the typed text
// (any letter case) is highlighted in the log, Enter or F3 goes to the next match and Shift+F3 to the
// previous one (both wrap around), Esc closes it (wherever the keyboard is in the window). While it shows a
// match the chat view leaves the log where it is. While it is closed it is hidden and out of the focus
// chain, and the log shows no highlight.
class TChatFind : public QWidget {
    Q_OBJECT
public:
    // The shortcuts live on host (the chat view), so they work from anywhere in the window.
    TChatFind(QTextBrowser& log, QWidget& host, QWidget* parent);

    void Open();
    void Close();
    bool IsOpen() const { return isVisible(); }
    void FindNext();
    void FindPrevious();
    void ApplyColours(const TSkinColours& colours);

    // The matches in the log in document order, and the one the log shows (-1 for none).
    const std::vector<QTextCursor>& Matches() const { return FMatches; }
    int Current() const { return FCurrent; }
    // The colours of a match and of the current match; each text reads on its background.
    struct TMatchLook {
        QColor Background;
        QColor Text;
    };
    TMatchLook MatchLook(bool current) const;

    // Runs when Esc or the close button closed the bar (the chat view gives the focus back).
    std::function<void()> OnClosed;

    QLineEdit* eFind;
    QLabel* lFindCount;
    QToolButton* btFindPrevious;
    QToolButton* btFindNext;
    QToolButton* btFindClose;
    QAction* aFind;
    QAction* aFindNext;
    QAction* aFindPrevious;
    QAction* aFindClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Finds every match again; the current one stays where it was, or, on a new text, is the first
    // one from the top of the visible part of the log.
    void Search(bool newText);
    void Show(int index, bool scroll);
    void Paint();
    void ShowCount();

    QTextBrowser& FLog;
    std::vector<QTextCursor> FMatches;
    int FCurrent = -1;
    // New lines while the bar is open are searched once the burst is in.
    QTimer FRefresh;
};

} // namespace oru
