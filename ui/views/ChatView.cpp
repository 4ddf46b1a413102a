/*
 * Shows the chat log, the message line and the users list of the current room, and turns what the
 * user types or picks from the menu into client calls. Messages go through PrintMessage, which
 * picks text and colours, to AppendLine, which adds them to the log; trimming and scrolling are
 * put off to one TidyLog per turn of the event loop. A change of look clears the log and prints it
 * again from the room's stored messages. The users table is matched to the room by the user ids
 * kept in its name cells, which the delegate and the popup menu read as well.
 */
#include "ui/views/ChatView.h"

#include "engine/OruClientRoom.h"

#include "engine/OruClient.h"
#include "profile/UserProfile.h"
#include "protocol/Codes.h"
#include "ui/base/Text.h"
#include "ui/views/ChatFind.h"
#include "ui/views/Mentions.h"
#include "ui/views/ViewHost.h"

#include <QAction>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace oru {

namespace {
// The name cell carries two hidden values: the user id under Qt::UserRole and the rank index under
// this role.
constexpr int RankRole = Qt::UserRole + 1;

struct TLinkPrefix {
    QLatin1StringView Text;
    const char* Scheme; // prepended to the found text to make the address
};
constexpr TLinkPrefix LinkPrefixes[]
    = { { QLatin1StringView("https://"), "" }, { QLatin1StringView("http://"), "" },
          { QLatin1StringView("mailto:"), "" }, { QLatin1StringView("www."), "http://" } };

bool EndsLink(QChar c)
{
    return c.isSpace() || c == '<' || c == '>' || c == '"' || c.unicode() < 32;
}

QString ShownSender(const std::string& sender)
{
    return sender == "server" ? QStringLiteral("ORU server") : ToQ(sender);
}

struct TUserColumnDesign {
    const char* Caption;
    int Width;
};
// The order has to match the cells array in FillUsersList, which fills the columns by the same
// index.
constexpr TUserColumnDesign UserColumns[TChatView::UserColumnCount]
    = { { "User name", 100 }, { "Points", 50 }, { "Tokens", 56 }, { "Rank", 50 } };
} // namespace

// Decides which addresses may leave the program; it is asked when a link is marked in a line and
// again when one is clicked. Web addresses need a host and mail addresses an "@"; any other
// scheme, such as file, is refused.
bool IsOpenableLink(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https")
        return !url.host().isEmpty();
    if (scheme == "mailto")
        return url.path().contains('@');
    return false;
}

// Walks the line once and returns the links in ascending order without overlap, which AppendLine
// relies on when it cuts the line into pieces. Start and Length refer to the line as written,
// while Href also has the added scheme.
std::vector<TChatLink> FindLinks(const QString& line)
{
    std::vector<TChatLink> links;
    qsizetype i = 0;
    while (i < line.size()) {
        const TLinkPrefix* found = nullptr;
        if (i == 0 || !line[i - 1].isLetterOrNumber()) {
            for (const TLinkPrefix& prefix : LinkPrefixes) {
                if (QStringView(line).mid(i).startsWith(prefix.Text, Qt::CaseInsensitive)) {
                    found = &prefix;
                    break;
                }
            }
        }
        if (!found) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < line.size() && !EndsLink(line[end]))
            ++end;
        // Punctuation that closes a sentence is not part of the address.
        while (end > i && QStringLiteral(".,;:!?)]}'").contains(line[end - 1]))
            --end;
        const QString text = line.mid(i, end - i);
        const QUrl url(QString::fromLatin1(found->Scheme) + text, QUrl::StrictMode);
        if (end - i > found->Text.size() && IsOpenableLink(url)) {
            links.push_back({ i, end - i, url.toString() });
            i = end;
        } else {
            // Stepping over the refused prefix moves the scan forward, and a link that starts
            // right behind it can still be found.
            i += found->Text.size();
        }
    }
    return links;
}

// ---- TUserRowDelegate -------------------------------------------------------------------------------

TUserRowDelegate::TUserRowDelegate(TChatView& view)
    : QStyledItemDelegate(&view)
    , FView(view)
{
}

void TUserRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& palette = FView.lvUsers->palette();
    painter->save();
    // The rank column shows a picture instead of text and keeps the plain list background, even in
    // a selected, away or winner row.
    if (index.column() == TChatView::ucRank) {
        painter->fillRect(option.rect, palette.color(QPalette::Base));
        const QPixmap picture = FView.RankCellPicture(index.row());
        if (!picture.isNull()) {
            // A picture larger than the cell is squeezed into it, each side on its own: 60 by 16
            // in a cell of 50 by 20 is drawn as 50 by 16. A smaller one keeps its size and is
            // centred.
            const QSize size = picture.size().boundedTo(option.rect.size());
            QRect target(QPoint(0, 0), size);
            target.moveCenter(option.rect.center());
            painter->drawPixmap(target, picture);
        }
        painter->restore();
        return;
    }
    const TChatView::TUserRowLook look = FView.UserRowLook(index.row());
    const bool selected = option.state & QStyle::State_Selected;
    QColor background = look.Background.isValid() ? look.Background : palette.color(QPalette::Base);
    QColor text = look.Text;
    // Selection overrides the row's own colours, so this comes after the look is read and before
    // the text is checked against its background.
    if (selected) {
        background = palette.color(QPalette::Highlight);
        text = palette.color(QPalette::HighlightedText);
    }
    // Away and winner rows have colours of their own; the text keeps a shade that reads on its row.
    text = ReadableOn(text, background);
    painter->fillRect(option.rect, background);
    painter->setFont(look.Font);
    painter->setPen(text);
    const Qt::Alignment alignment = index.column() == TChatView::ucName ? Qt::AlignLeft | Qt::AlignVCenter
                                                                        : Qt::AlignRight | Qt::AlignVCenter;
    const QRect area = option.rect.adjusted(3, 0, -3, 0);
    painter->drawText(area, static_cast<int>(alignment),
        QFontMetrics(look.Font).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
    painter->restore();
}

// ---- TChatView --------------------------------------------------------------------------------------

TChatView::TChatView(TOruClient& client, const TUserProfile& profile, IViewHost& host, QWidget* parent)
    : QWidget(parent)
    , FClient(client)
    , FProfile(profile)
    , FHost(host)
{
    setObjectName("pChat");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splUsers = new QSplitter(Qt::Horizontal, this);
    splUsers->setObjectName("splUsers");
    splUsers->setHandleWidth(8);
    splUsers->setChildrenCollapsible(false);
    layout->addWidget(splUsers);

    auto* left = new QWidget(splUsers);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    mMessages = new QTextBrowser(left);
    mMessages->setAccessibleName(QStringLiteral("Chat"));
    mMessages->setObjectName("mMessages");
    mMessages->setFrameShape(QFrame::NoFrame);
    // The browser must not follow links itself, since that would replace the log with the target.
    // Clicks arrive at anchorClicked instead.
    mMessages->setOpenLinks(false);
    mMessages->setOpenExternalLinks(false);
    mMessages->setUndoRedoEnabled(false);
    // The log keeps its newest lines, as many as a room's message store holds (TidyLog).
    mMessages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mMessages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mMessages->setFocusPolicy(Qt::ClickFocus);
    // The log takes the focus on a click so that text can be selected; the filter hands the
    // keyboard back to the message line when the mouse button is released.
    mMessages->viewport()->installEventFilter(this);
    connect(mMessages, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (IsOpenableLink(url))
            QDesktopServices::openUrl(url);
    });
    leftLayout->addWidget(mMessages, 1);
    // The view itself is the host of the find shortcuts, while the bar sits in the left column
    // between the log and the message line.
    ChatFind = new TChatFind(*mMessages, *this, left);
    ChatFind->OnClosed = [this] {
        FocusMessageEdit(true);
        // Back to the newest lines, which the log held still while a match was shown.
        ScrollToEnd();
    };
    leftLayout->addWidget(ChatFind);

    pMessage = new QWidget(left);
    pMessage->setObjectName("pMessage");
    pMessage->setFixedHeight(28);
    pMessage->setAutoFillBackground(true);
    auto* messageLayout = new QHBoxLayout(pMessage);
    // The send button takes the panel's whole height; the line sits in its middle.
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->setSpacing(3);
    eMessage = new QLineEdit(pMessage);
    eMessage->setAccessibleName(QStringLiteral("Message"));
    eMessage->setObjectName("eMessage");
    eMessage->setFrame(false);
    eMessage->setFixedHeight(22);
    eMessage->installEventFilter(this);
    connect(eMessage, &QLineEdit::textChanged, this, &TChatView::MessageChanged);
    messageLayout->addWidget(eMessage, 1, Qt::AlignVCenter);
    pSend = new QWidget(pMessage);
    pSend->setObjectName("pSend");
    pSend->setFixedWidth(73);
    auto* sendLayout = new QHBoxLayout(pSend);
    sendLayout->setContentsMargins(0, 0, 0, 0);
    auto* plainSend = new QPushButton("Send", pSend);
    plainSend->setFixedSize(70, 22);
    btSend = plainSend;
    btSend->setObjectName("btSend");
    btSend->setEnabled(false);
    sendLayout->addWidget(btSend);
    messageLayout->addWidget(pSend);
    leftLayout->addWidget(pMessage);

    pUsers = new QWidget(splUsers);
    pUsers->setObjectName("pUsers");
    pUsers->setMinimumWidth(64);
    auto* usersLayout = new QVBoxLayout(pUsers);
    usersLayout->setContentsMargins(0, 0, 0, 0);
    lvUsers = new QTableWidget(0, UserColumnCount, pUsers);
    lvUsers->setAccessibleName(QStringLiteral("Users"));
    lvUsers->setObjectName("lvUsers");
    lvUsers->setFrameShape(QFrame::NoFrame);
    lvUsers->setShowGrid(true);
    lvUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    lvUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvUsers->verticalHeader()->hide();
    lvUsers->horizontalHeader()->setSectionsClickable(false);
    lvUsers->horizontalHeader()->setHighlightSections(false);
    lvUsers->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < UserColumnCount; ++c) {
        lvUsers->setHorizontalHeaderItem(c, new QTableWidgetItem(UserColumns[c].Caption));
        lvUsers->setColumnWidth(c, UserColumns[c].Width);
    }
    lvUsers->setItemDelegate(new TUserRowDelegate(*this));
    lvUsers->setContextMenuPolicy(Qt::CustomContextMenu);
    usersLayout->addWidget(lvUsers);
    // The order of these two calls fixes the splitter indexes used below: 0 is the log side, which
    // takes extra width, and 1 is the users list, which keeps its own.
    splUsers->addWidget(left);
    splUsers->addWidget(pUsers);
    splUsers->setStretchFactor(0, 1);
    splUsers->setStretchFactor(1, 0);
    splUsers->setSizes({ 576, 260 });

    pmUsers = new QMenu(this);
    pmUsers->setObjectName("pmUsers");
    pmiPrivateMessage = pmUsers->addAction("Private message");
    QFont bold = pmiPrivateMessage->font();
    bold.setBold(true);
    pmiPrivateMessage->setFont(bold);
    pmiUserInfo = pmUsers->addAction("User info");
    pmiIgnoreUser = pmUsers->addAction("Ignore user");
    pmiBuddyUser = pmUsers->addAction("Add to buddys");
    // The data of these two items tells which command they send: 0 switches ignoring or buddy on,
    // 1 switches it off. PrepareUsersPopup sets it along with the caption.
    pmiIgnoreUser->setData(0);
    pmiBuddyUser->setData(0);
    connect(pmiPrivateMessage, &QAction::triggered, this, &TChatView::pmiPrivateMessageExecute);
    connect(pmiUserInfo, &QAction::triggered, this, &TChatView::pmiUserInfoExecute);
    connect(pmiIgnoreUser, &QAction::triggered, this, &TChatView::pmiIgnoreUserExecute);
    connect(pmiBuddyUser, &QAction::triggered, this, &TChatView::pmiBuddyUserExecute);
    connect(lvUsers, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PrepareUsersPopup();
        pmUsers->popup(lvUsers->viewport()->mapToGlobal(pos));
    });
    // A double click does what the bold menu item does. The menu is prepared first because the
    // item's enabled state may still belong to the row of the last popup.
    connect(lvUsers, &QTableWidget::cellDoubleClicked, this, [this] {
        PrepareUsersPopup();
        if (pmiPrivateMessage->isEnabled())
            pmiPrivateMessage->trigger();
    });

    // The button and the Enter key both trigger this action, so sending has one path, and a button
    // put in by UseSendButton needs no more than a connection to it.
    aSendMessage = new QAction("Send", this);
    aSendMessage->setObjectName("aSendMessage");
    connect(aSendMessage, &QAction::triggered, this, &TChatView::aSendMessageExecute);
    connect(btSend, &QAbstractButton::clicked, aSendMessage, &QAction::trigger);
    auto scrollAction = [this](const char* name, QKeySequence key, QAbstractSlider::SliderAction step) {
        auto* action = new QAction(this);
        action->setObjectName(name);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this,
            [this, step] { mMessages->verticalScrollBar()->triggerAction(step); });
        return action;
    };
    aPgUp = scrollAction("aPgUp", QKeySequence(Qt::Key_PageUp), QAbstractSlider::SliderPageStepSub);
    aPgDown = scrollAction("aPgDown", QKeySequence(Qt::Key_PageDown), QAbstractSlider::SliderPageStepAdd);
    aCtrlEnd
        = scrollAction("aCtrlEnd", QKeySequence(Qt::CTRL | Qt::Key_End), QAbstractSlider::SliderToMaximum);
    aCtrlHome
        = scrollAction("aCtrlHome", QKeySequence(Qt::CTRL | Qt::Key_Home), QAbstractSlider::SliderToMinimum);

    // Both calls need the widgets and the find bar created above. ApplyColours brings the printed
    // look up to date, so ApplySettings finds it unchanged and does not print the log a second
    // time.
    ApplyColours(TSkinColours::Designed());
    ApplySettings();
}

void TChatView::ApplyColours(const TSkinColours& colours)
{
    // The log gets its palette before the find bar and the reprint check below, as both read their
    // colours from it.
    for (QWidget* widget : std::initializer_list<QWidget*> { mMessages, eMessage, lvUsers })
        SetContentColours(widget, colours.Content, colours.Text);
    QPalette panel = pMessage->palette();
    panel.setColor(QPalette::Window, colours.Panel);
    pMessage->setPalette(panel);
    splUsers->setPalette(panel);
    ChatFind->ApplyColours(colours);
    // Each line's colour was chosen to read on the log's background: choose again on a new one.
    ReprintIfLookChanged();
}

// Replaces the send button. The view takes ownership through pSend; the button must not be null
// nor the one in use, which is deleted first. Deleting the old one also takes it out of the layout
// and drops its connection.
void TChatView::UseSendButton(QAbstractButton* button)
{
    delete btSend;
    btSend = button;
    btSend->setParent(pSend);
    // A skinned button shows its glyphs whole.
    btSend->setFixedSize(btSend->sizeHint());
    pSend->layout()->addWidget(btSend);
    // The new button takes over the state that the text in the message line calls for, since
    // MessageChanged does not run until the next edit.
    btSend->setEnabled(!eMessage->text().trimmed().isEmpty());
    // setParent leaves a widget hidden, so it has to be shown explicitly.
    btSend->show();
    connect(btSend, &QAbstractButton::clicked, aSendMessage, &QAction::trigger);
}

void TChatView::ApplySettings()
{
    lvUsers->setFont(ToQFont(FProfile.UsersListFont));
    // Rows are the font's height plus 4 pixels: a font 15 pixels high gives rows of 19.
    lvUsers->verticalHeader()->setDefaultSectionSize(QFontMetrics(lvUsers->font()).height() + 4);
    lvUsers->viewport()->update();
    pSend->setVisible(FProfile.ShowSendButton);
    // Reprinting costs time in proportion to the log: only fonts, colours, the time before names and
    // the mention band change what the lines look like.
    ReprintIfLookChanged();
}

// Collects what the printed lines depend on, for comparison with FPrintedLook. A new setting that
// PrintMessage or AppendLine reads belongs here too, or lines already in the log keep their old
// look when it changes. The user name is included because it decides which lines are mentions.
TChatView::TLogLook TChatView::LogLook() const
{
    const QPalette palette = mMessages->palette();
    return { FProfile.ChatFont,
        { FProfile.MeColor, FProfile.PrivateToColor, FProfile.PrivateFromColor, FProfile.ErrorsColor,
            FProfile.ServerColor, FProfile.JoinLeaveColor },
        FProfile.MeItalic, FProfile.IncludeTimeBeforeName, palette.color(QPalette::Base),
        palette.color(QPalette::Text), FProfile.Together.Mentions, FProfile.Together.MentionColor,
        FClient.UserName() };
}

void TChatView::ReprintIfLookChanged()
{
    if (FPrintedLook != LogLook())
        ReprintMessages();
}

// ---- Chat log -----------------------------------------------------------------------------------------

void TChatView::AppendLine(
    const QString& line, const QFont& font, const QColor& color, const QColor& background)
{
    QTextCursor cursor(mMessages->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    // The band is a block format, so it fills the full width of the line and not just the space
    // behind the letters. A new block gets this format explicitly and so does not inherit the band
    // of the line above.
    QTextBlockFormat block;
    if (background.isValid())
        block.setBackground(background);
    // An empty document already has one block, which the first line uses; inserting another would
    // leave a blank line at the top.
    if (!mMessages->document()->isEmpty())
        cursor.insertBlock(block, format);
    else
        cursor.setBlockFormat(block);
    // The end of the part already written. With a link at 4 of length 10, characters 0 to 3 go in
    // plain, 4 to 13 as the link, and the rest from 14 after the loop.
    qsizetype done = 0;
    for (const TChatLink& link : FindLinks(line)) {
        cursor.insertText(line.mid(done, link.Start - done), format);
        // A copy of the line's format, so a link keeps the line's font and colour and differs by
        // its underline and target.
        QTextCharFormat linkFormat = format;
        linkFormat.setAnchor(true);
        linkFormat.setAnchorHref(link.Href);
        linkFormat.setFontUnderline(true);
        cursor.insertText(line.mid(link.Start, link.Length), linkFormat);
        done = link.Start + link.Length;
    }
    cursor.insertText(line.mid(done), format);
    // The lines of one turn of the event loop are trimmed together; a log far over its bound (a
    // reprint, a flood within one turn) is trimmed at once.
    const int lines = mMessages->document()->blockCount();
    // With a bound of N, up to N lines need nothing, N + 1 to 2N wait for the queued TidyLog, and
    // more than 2N are cut right here.
    if (lines > 2 * static_cast<int>(TOruClientRoom::MaxMessages))
        TrimLog();
    else if (lines > static_cast<int>(TOruClientRoom::MaxMessages))
        ScheduleTidy();
}

// Only notes the wish; TidyLog does the scrolling once for all the lines of this turn.
void TChatView::ScrollToEnd()
{
    FScrollWanted = true;
    ScheduleTidy();
}

// Keeps at most one TidyLog in the event queue, however many lines ask for it. The queued call
// belongs to this object and is dropped if the view is destroyed first.
void TChatView::ScheduleTidy()
{
    if (FTidyQueued)
        return;
    FTidyQueued = true;
    QMetaObject::invokeMethod(this, &TChatView::TidyLog, Qt::QueuedConnection);
}

void TChatView::TidyLog()
{
    // Cleared first, so that a request made from here on queues a new call.
    FTidyQueued = false;
    // Trimming comes before scrolling because it shortens the document and with it the scroll
    // bar's maximum.
    TrimLog();
    if (FScrollWanted) {
        FScrollWanted = false;
        mMessages->verticalScrollBar()->setValue(mMessages->verticalScrollBar()->maximum());
    }
}

void TChatView::TrimLog()
{
    // The oldest lines go in one edit: a line at a time costs a layout pass of the whole log each, which
    // a burst of lines cannot afford.
    QTextDocument* document = mMessages->document();
    const int surplus = document->blockCount() - static_cast<int>(TOruClientRoom::MaxMessages);
    if (surplus <= 0)
        return;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    // Selects from the start of the document to the start of the first line that stays. With 3
    // lines too many this covers the first three blocks and their line breaks.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, surplus);
    cursor.removeSelectedText();
}

// Turns one message into a coloured line of the log. message may be null for a text without a
// stored message; the line is then built from text and sender. Kinds not handled in the switch
// print nothing.
void TChatView::PrintMessage(uint8_t kind, const TOruMessage* message, const std::string& text,
    const std::string& sender, int32_t roomId)
{
    QFont font = ToQFont(FProfile.ChatFont);
    const QColor logText = mMessages->palette().color(QPalette::Text);
    auto colour = [&](TColor value) { return ToQColor(value, logText); };
    QColor color = colour(FProfile.ChatFont.Color);
    // A stored message is worded by the client; the fallback serves calls without one.
    auto formatted
        = [&](const QString& fallback) { return message ? ToQ(FClient.DisplayText(*message)) : fallback; };
    const QString bracketed = QStringLiteral("[%1] %2").arg(ShownSender(sender), ToQ(text));
    QString line;
    switch (kind) {
    case mkPublic:
    case mkAction:
        // Public and action lines belong to a room and are dropped unless it is the current one.
        // The other kinds are printed whatever roomId says.
        if (roomId != FClient.CurrentRoomId())
            return;
        line = formatted(ToQ(text));
        if (kind == mkAction) {
            color = colour(FProfile.MeColor);
            if (FProfile.MeItalic)
                font.setItalic(true);
        }
        break;
    case mkPrivate:
        line = formatted(QStringLiteral("*MSG* <%1> %2").arg(ShownSender(sender), ToQ(text)));
        // The sender "self" marks a private message the user sent, which gets its own colour.
        color = colour(sender == "self" ? FProfile.PrivateToColor : FProfile.PrivateFromColor);
        break;
    case mkError:
        line = formatted(bracketed);
        color = colour(FProfile.ErrorsColor);
        // An error is also handed to the host, besides its line in the log.
        FHost.ShowProfileError(ToQ(text));
        break;
    case mkInfo:
        line = ToQ(text);
        color = colour(FProfile.ServerColor);
        if (line.startsWith('/'))
            font.setBold(true);
        break;
    case mkNotice:
    case mkPrivateNotice:
    case mkBroadcast:
        line = formatted(bracketed);
        // Joins and leaves have no kind of their own here, so they are told from other notices by
        // the marker in the text.
        color = colour(line.contains("*** Joins:") || line.contains("*** Leave:") ? FProfile.JoinLeaveColor
                                                                                  : FProfile.ServerColor);
        break;
    default:
        return;
    }
    // A line that names the player lies on the mention colour, its text in a shade that reads there.
    QColor band;
    // The test looks at the bare text, not the finished line, so a name that appears in the added
    // sender part is not in the text it sees. Without a mention band stays invalid, which
    // AppendLine takes as no background.
    if (FProfile.Together.Mentions && IsMention(kind, sender, text, FClient.UserName()))
        band = ToQColor(FProfile.Together.MentionColor);
    AppendLine(line, font,
        ReadableOn(color, band.isValid() ? band : mMessages->palette().color(QPalette::Base)), band);
    // While the find bar shows a match the log stays on it; new lines are counted by the bar.
    if (!ChatFind->IsOpen() || ChatFind->Current() < 0)
        ScrollToEnd();
}

// Rebuilds the log from the current room's stored messages; lines that are not stored there are
// gone afterwards.
void TChatView::ReprintMessages()
{
    // Recorded even when there is no room to print, so the next comparison is made against the
    // look in force now.
    FPrintedLook = LogLook();
    mMessages->clear();
    const TOruClientRoom* room = FClient.CurrentRoom();
    if (!room)
        return;
    for (int i = 0; i < room->MessageCount(); ++i) {
        const TOruMessage& message = room->Messages(i);
        PrintMessage(message.Kind(), &message, message.Text(), message.Sender(), room->RoomId());
    }
}

// Moves the log by one single step per call in the direction of the wheel, whatever the size of
// the delta; 0 does nothing.
void TChatView::ScrollLog(int wheelDelta)
{
    if (wheelDelta > 0)
        mMessages->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (wheelDelta < 0)
        mMessages->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

// ---- Message line -------------------------------------------------------------------------------------

void TChatView::FocusMessageEdit(bool restore)
{
    eMessage->setFocus();
    // With restore the cursor or selection returns to where SaveMessageSelection last saw it.
    // Without it the cursor goes to the end, which suits callers that have just filled the line.
    if (restore) {
        if (FSavedSelLength > 0)
            eMessage->setSelection(FSavedSelStart, FSavedSelLength);
        else
            eMessage->setCursorPosition(FSavedSelStart);
    } else {
        eMessage->end(false);
    }
}

// Stores the selection, or the bare cursor position with length 0, which is how FocusMessageEdit
// tells the two apart. It runs on each change of the text and before each key press takes effect.
void TChatView::SaveMessageSelection()
{
    if (eMessage->hasSelectedText()) {
        FSavedSelStart = eMessage->selectionStart();
        FSavedSelLength = eMessage->selectionLength();
    } else {
        FSavedSelStart = eMessage->cursorPosition();
        FSavedSelLength = 0;
    }
}

void TChatView::MessageChanged()
{
    btSend->setEnabled(!eMessage->text().trimmed().isEmpty());
    // setText fires textChanged again, so this method runs once more inside the call. That ends
    // there, because the cut text is no longer than the limit.
    if (eMessage->text().size() > MaxMessageLength)
        eMessage->setText(eMessage->text().left(MaxMessageLength));
    SaveMessageSelection();
}

void TChatView::aSendMessageExecute()
{
    const QString text = eMessage->text();
    // The Enter key triggers the action even while the button is disabled, so blank text has to be
    // stopped here too.
    if (text.trimmed().isEmpty())
        return;
    // The text goes out as typed, spaces included; the trimmed form serves just for the blank
    // test. A line starting with a command takes this same way.
    FClient.ParseInput(FromQ(text), FClient.CurrentRoomId());
    FClient.AddHistory(FromQ(text));
    eMessage->clear();
    FocusMessageEdit(true);
    eMessage->update();
    btSend->setEnabled(false);
}

// ---- Users list ---------------------------------------------------------------------------------------

void TChatView::FillUsersList()
{
    const TOruClientRoom* room = FClient.CurrentRoom();
    if (!room) {
        lvUsers->setRowCount(0);
        return;
    }
    std::vector<int> order(static_cast<size_t>(room->UserCount()));
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes by points, highest first; equal points keep the room's order. Points of 5, 9
    // and 5 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
        [room](int a, int b) { return room->Users(a).Points > room->Users(b).Points; });
    // The table is brought to the list row by row: an arrival, a departure or a change touches the
    // rows it concerns (and a selection stays with its user), where a rebuild would make every item again.
    std::unordered_set<int32_t> listed;
    for (const int index : order)
        listed.insert(room->Users(index).UserId);
    const auto rowUser = [this](int row) {
        const QTableWidgetItem* item = lvUsers->item(row, ucName);
        return item ? item->data(Qt::UserRole).toInt() : -1;
    };
    // The selected user is remembered by id before rows are touched, since row numbers change
    // below.
    const QModelIndexList selected = lvUsers->selectionModel()->selectedRows();
    const int selectedUser = selected.size() == 1 ? rowUser(selected.front().row()) : -1;
    // Departed users go first. Going from the bottom up, a removal does not shift the rows still
    // to be looked at.
    for (int row = lvUsers->rowCount() - 1; row >= 0; --row) {
        if (!listed.contains(rowUser(row)))
            lvUsers->removeRow(row);
    }
    // At the start of each pass the rows above this one already match the sorted list, so a user
    // who is not in place can only be further down or new.
    for (int row = 0; row < static_cast<int>(order.size()); ++row) {
        const TRoomUser& user = room->Users(order[static_cast<size_t>(row)]);
        if (row >= lvUsers->rowCount() || rowUser(row) != user.UserId) {
            int found = -1;
            for (int later = row + 1; later < lvUsers->rowCount() && found < 0; ++later) {
                if (rowUser(later) == user.UserId)
                    found = later;
            }
            // The new row pushes the old one down by one, hence found + 1 below. A user moving
            // from row 4 to row 1 is at row 5 after the insert; the cells are taken from there and
            // row 5 is removed.
            lvUsers->insertRow(row);
            for (int c = 0; c < UserColumnCount; ++c) {
                // takeItem releases the cell from the table, which lets setItem place it in the
                // new row; an item still owned by the table could not be set again. A new user
                // gets fresh cells.
                QTableWidgetItem* item = found >= 0 ? lvUsers->takeItem(found + 1, c) : nullptr;
                if (!item) {
                    item = new QTableWidgetItem;
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                }
                lvUsers->setItem(row, c, item);
            }
            if (found >= 0)
                lvUsers->removeRow(found + 1);
        }
        const QString cells[UserColumnCount] = { ToQ(user.UserName), QString::number(user.Points),
            QString::number(user.Tokens), ToQ(user.RankAbbrev) };
        for (int c = 0; c < UserColumnCount; ++c) {
            QTableWidgetItem* item = lvUsers->item(row, c);
            // Writing only real differences spares the table a change signal and a repaint for
            // cells that stay the same.
            if (item->text() != cells[c])
                item->setText(cells[c]);
        }
        QTableWidgetItem* name = lvUsers->item(row, ucName);
        // A new cell has no data and reads as 0, so the validity test is needed for an id of 0 to
        // be stored; the same holds for a rank index of 0 below.
        if (name->data(Qt::UserRole).toInt() != user.UserId || !name->data(Qt::UserRole).isValid())
            name->setData(Qt::UserRole, user.UserId);
        if (name->data(RankRole).toInt() != user.RankIndex || !name->data(RankRole).isValid())
            name->setData(RankRole, user.RankIndex);
    }
    lvUsers->setRowCount(static_cast<int>(order.size()));
    // A moved row is a new row: the selection follows its user there.
    if (selectedUser >= 0 && listed.contains(selectedUser)) {
        for (int row = 0; row < lvUsers->rowCount(); ++row) {
            if (rowUser(row) == selectedUser) {
                // A row that kept its place is still selected and is left alone.
                if (!lvUsers->selectionModel()->isRowSelected(row))
                    lvUsers->selectRow(row);
                break;
            }
        }
    }
    // A status (away) shows in the row's colour, not in its text.
    lvUsers->viewport()->update();
}

// News about a room other than the current one is ignored, as the table shows just the current
// room.
void TChatView::UsersList(int32_t roomId)
{
    if (roomId == FClient.CurrentRoomId())
        FillUsersList();
}

// Gives the look of a row before selection is applied. An invalid Background means that the row
// has no colour of its own, and a row without a name cell gets the plain look.
TChatView::TUserRowLook TChatView::UserRowLook(int row) const
{
    const QColor listText = lvUsers->palette().color(QPalette::Text);
    TUserRowLook look { ToQFont(FProfile.UsersListFont), ToQColor(FProfile.UsersListFont.Color, listText),
        QColor() };
    const QTableWidgetItem* item = lvUsers->item(row, ucName);
    if (!item)
        return look;
    const TOruClientRoom* room = FClient.CurrentRoom();
    TRoomUser user;
    // Status is read only after FindUser has found the user; status 1 is shown as away.
    if (room && room->FindUser(item->data(Qt::UserRole).toInt(), user) && user.Status == 1)
        look.Text = ToQColor(FProfile.AwayColor, listText);
    const std::string name = FromQ(item->text());
    // The weight is flipped, not set, so the user's own row stands out in a list font that is
    // already bold too.
    if (name == FClient.UserName())
        look.Font.setBold(!look.Font.bold());
    // Winners are marked only while the round is in its ending phase.
    if (room && room->Phase() == gpEnding && room->IsRoundWinner(name))
        look.Background = WinnerHighlight(FProfile);
    return look;
}

// Returns an empty pixmap for a missing cell or a negative rank index, and the delegate then
// leaves the cell blank.
QPixmap TChatView::RankCellPicture(int row) const
{
    const QTableWidgetItem* item = lvUsers->item(row, ucName);
    const int index = item ? item->data(RankRole).toInt() : -1;
    return index >= 0 ? FHost.RankPicture(index) : QPixmap();
}

// Finds the user the menu commands act on, from the selection at the moment of the call. It
// returns false and leaves name untouched when nothing is selected or the row has no user id or id
// 0.
bool TChatView::PopupUser(QString& name) const
{
    const auto rows = lvUsers->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    const QTableWidgetItem* item = lvUsers->item(rows.first().row(), ucName);
    if (!item || item->data(Qt::UserRole).toInt() == 0)
        return false;
    name = item->text();
    return true;
}

void TChatView::PrepareUsersPopup()
{
    QString name;
    const bool usable = PopupUser(name);
    for (QAction* item : { pmiPrivateMessage, pmiUserInfo, pmiIgnoreUser, pmiBuddyUser })
        item->setEnabled(usable);
    // Captions and data go back to neutral first, so a menu opened without a usable row does not
    // name the user of the last popup.
    pmiIgnoreUser->setText("Ignore user");
    pmiIgnoreUser->setData(0);
    pmiBuddyUser->setText("Add to buddys");
    pmiBuddyUser->setData(0);
    if (!usable)
        return;
    // The client is asked with the plain name; the doubled ampersands are for the captions alone.
    // "A&B" is shown through "A&&B".
    const std::string wireName = FromQ(name);
    // A menu reads "&" as the mark of a shortcut letter; a name shows its own ampersands.
    const QString shown = QString(name).replace('&', "&&");
    if (FClient.IsIgnored(wireName)) {
        pmiIgnoreUser->setText("Ignore off user '" + shown + "'");
        pmiIgnoreUser->setData(1);
    } else {
        pmiIgnoreUser->setText("Ignore user '" + shown + "'");
    }
    if (FClient.IsBuddy(wireName)) {
        pmiBuddyUser->setText(QStringLiteral("Remove buddy '%1'").arg(shown));
        pmiBuddyUser->setData(1);
    } else {
        pmiBuddyUser->setText(QStringLiteral("Add '%1' to buddys").arg(shown));
    }
}

void TChatView::pmiPrivateMessageExecute()
{
    QString name;
    if (!PopupUser(name))
        return;
    // Puts the command before whatever is already typed: "hello" with user abc becomes "/msg abc
    // hello". Nothing is sent yet, and MessageChanged cuts the result if it is too long.
    eMessage->setText(QStringLiteral("/%1 %2").arg("msg " + name, eMessage->text().trimmed()));
    FocusMessageEdit(false);
}

void TChatView::pmiUserInfoExecute()
{
    QString name;
    if (!PopupUser(name))
        return;
    FClient.RequestUserInfo(FromQ(name));
    FocusMessageEdit(false);
}

// Sends the command as if it had been typed. The item's data picks between the two forms, so
// PrepareUsersPopup has to have run for the selected user.
void TChatView::pmiIgnoreUserExecute()
{
    QString name;
    if (!PopupUser(name))
        return;
    const char* command = pmiIgnoreUser->data().toInt() == 0 ? "/ignore " : "/ignoreoff ";
    FClient.ParseInput(command + FromQ(name.trimmed()), FClient.CurrentRoomId());
    FocusMessageEdit(false);
}

void TChatView::pmiBuddyUserExecute()
{
    QString name;
    if (!PopupUser(name))
        return;
    // As with ignoring, data 0 adds the buddy and 1 removes it.
    const char* command = pmiBuddyUser->data().toInt() == 0 ? "/buddy " : "/buddyoff ";
    FClient.ParseInput(command + FromQ(name.trimmed()), FClient.CurrentRoomId());
    FocusMessageEdit(false);
}

bool TChatView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == eMessage) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Saved before the key acts, so a cursor or selection moved by mouse since the last
            // key is recorded as well.
            SaveMessageSelection();
            switch (key->key()) {
            case Qt::Key_Up: {
                const std::string previous = FClient.HistoryPrev();
                // At the end of the history nothing comes back and the typed line stays. Key_Down
                // has no such test, so an empty answer clears the line.
                if (!previous.empty()) {
                    eMessage->setText(ToQ(previous));
                    eMessage->end(false);
                }
                return true;
            }
            case Qt::Key_Down:
                eMessage->setText(ToQ(FClient.HistoryNext()));
                eMessage->end(false);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                aSendMessage->trigger();
                return true;
            case Qt::Key_Home:
            case Qt::Key_End:
                // The line edit would use Ctrl+Home and Ctrl+End for its own cursor, so they are
                // passed to the log's scroll actions here. Plain Home and End still move within
                // the line.
                if (key->modifiers() & Qt::ControlModifier) {
                    (key->key() == Qt::Key_Home ? aCtrlHome : aCtrlEnd)->trigger();
                    return true;
                }
                break;
            default:
                break;
            }
        } else if (event->type() == QEvent::FocusOut) {
            FHost.DrawFocusFrame(eMessage);
        }
    } else if (watched == mMessages->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // The event is not consumed: the browser still gets the release, which it needs to finish
        // a selection or a click on a link.
        FocusMessageEdit(true);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace oru
