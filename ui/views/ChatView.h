#pragma once

#include "profile/UserProfile.h"
#include "ui/views/SkinColours.h"

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableWidget;
class QTextBrowser;

namespace oru {

class IViewHost;
class TChatFind;
class TChatView;
class TOruClient;
class TOruMessage;

// A link found in a chat line: its place in the line and the address it opens.
struct TChatLink {
    qsizetype Start = 0;
    qsizetype Length = 0;
    QString Href;
    bool operator==(const TChatLink&) const = default;
};
// The http, https and mailto links of a line ("www." names open as http); nothing else becomes a link.
std::vector<TChatLink> FindLinks(const QString& line);
// True for the only addresses the log opens: http and https with a host, mailto with an address.
bool IsOpenableLink(const QUrl& url);

// Draws the users list's rows: away colour, the own name's boldness, the winner's background and the
// rank pictures.
class TUserRowDelegate : public QStyledItemDelegate {
public:
    explicit TUserRowDelegate(TChatView& view);
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TChatView& FView;
};

// The lower part of the game window: the chat log, the message line and the users list of the
// current room.
class TChatView : public QWidget {
    Q_OBJECT
public:
    enum TUserColumn { ucName, ucPoints, ucTokens, ucRank, UserColumnCount };
    static constexpr int MaxMessageLength = 2000;

    TChatView(TOruClient& client, const TUserProfile& profile, IViewHost& host, QWidget* parent = nullptr);

    // ---- Chat log ---------------------------------------------------------------------------------
    // Appends one line in the font and colour of its kind, then scrolls to the end.
    void PrintMessage(uint8_t kind, const TOruMessage* message, const std::string& text,
        const std::string& sender, int32_t roomId);
    // Prints the current room's stored lines again, oldest first (an empty log without a room).
    void ReprintMessages();
    // Scrolls the log one line up for a positive wheel step, one line down for a negative one.
    void ScrollLog(int wheelDelta);

    // ---- Message line -------------------------------------------------------------------------------
    // The message line takes the focus; restore puts back the saved selection, else the caret goes
    // to the end.
    void FocusMessageEdit(bool restore);
    void SaveMessageSelection();

    // ---- Users list ---------------------------------------------------------------------------------
    // Rebuilds the rows from the current room, most points first, ties in the room's order.
    void FillUsersList();
    // The users list of a room arrived.
    void UsersList(int32_t roomId);
    // Sets up the popup's items for the selected row, as each opening of the menu does.
    void PrepareUsersPopup();
    struct TUserRowLook {
        QFont Font;
        QColor Text;
        QColor Background; // invalid: the list's own background
    };
    TUserRowLook UserRowLook(int row) const;
    // The rank picture drawn in the row's "Rank" cell; null for none.
    QPixmap RankCellPicture(int row) const;

    void ApplySettings();
    void ApplyColours(const TSkinColours& colours);
    // Puts the window's skinned send button in place of the plain one; the view takes it over.
    void UseSendButton(QAbstractButton* button);

    QTextBrowser* mMessages;
    QWidget* pMessage;
    QLineEdit* eMessage;
    QWidget* pSend;
    QAbstractButton* btSend;
    QSplitter* splUsers;
    QWidget* pUsers;
    QTableWidget* lvUsers;
    QMenu* pmUsers;
    QAction* pmiPrivateMessage;
    QAction* pmiUserInfo;
    QAction* pmiIgnoreUser;
    QAction* pmiBuddyUser;
    QAction* aSendMessage;
    QAction* aPgUp;
    QAction* aPgDown;
    QAction* aCtrlEnd;
    QAction* aCtrlHome;
    // The find bar above the message line (Ctrl+F).
    TChatFind* ChatFind;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void aSendMessageExecute();
    void MessageChanged();
    // background: the line's band (a mention), invalid for none.
    void AppendLine(const QString& line, const QFont& font, const QColor& color, const QColor& background);
    void ScrollToEnd();
    // Once per turn of the event loop after new lines: the oldest lines over the bound go, and the log
    // scrolls to its end when a line asked for it.
    void ScheduleTidy();
    void TidyLog();
    void TrimLog();
    // The selected row's user name when the popup items apply to it.
    bool PopupUser(QString& name) const;
    void pmiPrivateMessageExecute();
    void pmiUserInfoExecute();
    void pmiIgnoreUserExecute();
    void pmiBuddyUserExecute();

    // What the printed log's lines look like: a reprint is needed only when this changes.
    struct TLogLook {
        TProfileFont Font;
        std::vector<TColor> Colours;
        bool MeItalic = false;
        bool IncludeTime = false;
        QColor Base;
        QColor Text;
        // Lines that name the player lie on the mention colour.
        bool Mentions = false;
        TColor MentionColor = 0;
        std::string UserName;
        bool operator==(const TLogLook&) const = default;
    };
    TLogLook LogLook() const;
    void ReprintIfLookChanged();

    TOruClient& FClient;
    const TUserProfile& FProfile;
    IViewHost& FHost;
    std::optional<TLogLook> FPrintedLook;
    int FSavedSelStart = 0;
    int FSavedSelLength = 0;
    bool FTidyQueued = false;
    bool FScrollWanted = false;
};

} // namespace oru
