/*
 * Plays a scripted session through the real views and saves pictures of it. The fixture stacks the
 * lobby and game views above the chat in one window and serves the cat picture from a local
 * server. Each step delivers a server record to the client first and then calls the view method
 * that draws it, so the order inside a step matters. Downloads and animations are stepped by hand
 * instead of being left to timers. State carries over from one picture to the next, so moving or
 * removing a step changes the later ones.
 */
#include "tests/ui_views/ViewsFixture.h"

#include "ui/views/CaptionsGrid.h"
#include "ui/views/ChatFind.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"
#include "ui/views/LobbyView.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <thread>

// Pictures of the views in the states of a game, for the README. Run on purpose:
//   ui_views_tests --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
// They are written to $ORU_SCREENSHOTS_DIR (default docs/screenshots of the source tree).

namespace oru::test {
namespace {

class Screenshots : public ViewsTest {
protected:
    Screenshots()
    {
        // Pushed in order, so Ranks[i] holds rank_i.png. A file that cannot be loaded gives a null
        // pixmap without failing here.
        for (int i = 0; i < 6; ++i)
            Host.Ranks.push_back(QPixmap(QStringLiteral(ORU_SOURCE_DIR "/assets/ui/rank_%1.png").arg(i)));
        Host.OnFocusMessageEdit = [this](bool restore) { Chat.FocusMessageEdit(restore); };
        Client.OnMessage
            = [this](uint8_t kind, TOruMessage* message, const std::string& text, const std::string& sender,
                  int32_t room) { Chat.PrintMessage(kind, message, text, sender, room); };
        auto* layout = new QVBoxLayout(&Window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        Upper->addWidget(&Lobby);
        Upper->addWidget(&Game);
        // The upper part is fixed and the chat takes the rest: of 520 pixels, 300 and the gap of
        // 10 leave 210 for the chat.
        Upper->setFixedHeight(300);
        layout->addWidget(Upper);
        layout->addWidget(&Chat, 1);
        QPalette palette = Window.palette();
        palette.setColor(QPalette::Window, QColor(0xEE, 0xED, 0xED));
        Window.setPalette(palette);
        Window.setAutoFillBackground(true);
        Window.resize(844, 520);
        Window.show();

        QFile picture(ORU_SOURCE_DIR "/assets/pictures/04_cat_fishbowl.jpg");
        EXPECT_TRUE(picture.open(QIODevice::ReadOnly));
        const QByteArray bytes = picture.readAll();
        // The length is passed explicitly because JPEG data contains zero bytes, at which a plain
        // C string would end. The picture is registered before the server starts.
        Pictures.Serve(
            "/cat.jpg", std::string(bytes.constData(), static_cast<size_t>(bytes.size())), "image/jpeg");
        Pictures.Start();
        Folder = qEnvironmentVariable("ORU_SCREENSHOTS_DIR", ORU_SOURCE_DIR "/docs/screenshots");
        // QPixmap::save does not create folders, so a missing one would make each Save fail.
        QDir().mkpath(Folder);
    }

    void Save(QWidget& widget, const char* name)
    {
        // Lets pending layout and events run first, so that the grab shows the state just set. A
        // failed save is reported but does not stop the remaining pictures.
        QApplication::processEvents();
        EXPECT_TRUE(widget.grab().save(Folder + "/" + name));
    }
    void Say(
        uint8_t kind, const std::string& sender, const std::string& text, const std::string& recipient = {})
    {
        TChatPayload line;
        line.Sender = sender;
        line.Recipient = recipient;
        line.Text = text;
        DeliverRecord(scChat, line, RoomId(), 20, kind);
    }
    // Delivers the state to the client before telling the game view to draw it. The picture
    // address is sent with each phase, and finalText is left empty except in the final round.
    void Phase(uint8_t phase, int timeLeftMs, const std::string& finalText = {})
    {
        TRoomState state;
        state.Phase = phase;
        state.TimeLeft = timeLeftMs;
        state.PictureUrl = Pictures.Url("/cat.jpg");
        state.FinalRoundText = finalText;
        state.RoundIndex = 2;
        DeliverState(state);
        Game.RoomState(RoomId());
        Chat.lvUsers->viewport()->update();
    }
    void ShowPicture()
    {
        // Polls the download for at most 500 waits of 5 ms, about 2.5 seconds, so a stalled
        // download cannot hang the run. The fade is then stepped to its end, or the picture would
        // be saved half faded.
        for (int i = 0; i < 500 && Game.PictureDownloading(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Game.PictureDownloadStep();
        }
        while (Game.FadeLeft() != 0)
            Game.FadeStep();
    }

    TPictureServer Pictures;
    QString Folder;
    // Must stay above the views. The layouts make them children of Window, and members are
    // destroyed in reverse order, so the views go first and detach themselves. If Window went
    // first, it would delete children that are members and not on the heap.
    QWidget Window;
    // Allocated with Window as its parent, which deletes it.
    QStackedWidget* Upper = new QStackedWidget(&Window);
    TLobbyView Lobby { Client, Host };
    TGameView Game { Client, Profile, Sounds, Host };
    TChatView Chat { Client, Profile, Host };
};

// The DISABLED_ prefix is GoogleTest's own mark for a test that is skipped unless asked for.
TEST_F(Screenshots, DISABLED_LobbyGamePhasesAndChat)
{
    DeliverRooms({ Room(1, "Caption Clash", 7, 12, gpPicture, 0, 1),
        Room(2, "Night Owls", 3, 12, gpVoting, 1, 0), Room(3, "Pun Palace", 12, 12, gpEnding, 0, 0),
        Room(4, "Quiet Corner", 0, 12, gpIdle, 0, 1), Room(5, "Members Lounge", 5, 8, gpPrepare, 1, 1),
        Room(6, "Rookie Room", 3, 20, gpCaptions, 0, 1) });
    Join(0);
    Lobby.FillRoomsList();
    // Rows are sorted fullest first: Pun Palace has 12 users and Caption Clash 7, so row 1 is
    // Caption Clash, the room entered later.
    Lobby.lvRooms->selectRow(1);
    const std::vector<TRoomUser> lobbyUsers { User(21, "Marigold", 120, 64, 3),
        User(22, "quillfeather", 40, 22, 1), User(OwnId, OwnName, 12, 3, 0),
        User(23, "Bramble", 95, 510, 3, 1), User(24, "guest_314", 0, 0, -1) };
    DeliverUsers(lobbyUsers);
    Chat.FillUsersList();
    Say(mkNotice, "server", "Joins: Marigold");
    Say(mkPublic, "Marigold", "Evening all! Anyone up for a game in Caption Clash?");
    Say(mkPublic, "quillfeather", "Rules and tips: https://example.org/wimblo/tips");
    Say(mkAction, "Bramble", "waves from the kitchen");
    Say(mkPrivate, "Marigold", "Save me a seat ;)", OwnName);
    Client.AddNotice("/join RoomName", "parser");
    Client.AddNotice("Join to room RoomName.", "parser");
    Save(Window, "lobby.png");

    // Swaps the upper half from the lobby to the game; the chat below is the same object
    // throughout.
    Upper->setCurrentWidget(&Game);
    EnterRoom({ Room(1, "Caption Clash", 7, 12, gpPicture, 0, 1) });
    Game.ResetView();
    Chat.ReprintMessages();
    const std::vector<TRoomUser> roomUsers { User(21, "Marigold", 14, 64, 3),
        User(22, "quillfeather", 9, 22, 1), User(OwnId, OwnName, 11, 3, 0), User(23, "Bramble", 4, 510, 3, 1),
        User(25, "Pip", 6, 1, 0) };
    DeliverUsers(roomUsers);
    Chat.FillUsersList();
    Say(mkNotice, "server", "Joins: Tester");
    Say(mkPublic, "Marigold", "Welcome! New round starting.");

    Phase(gpPrepare, 5000);
    ShowPicture();
    Save(Window, "game_prepare.png");

    Phase(gpPicture, 42000);
    ShowPicture();
    Game.eCaption->setPlainText("When the goldfish finally learns about the cat flap");
    Say(mkPublic, "Pip", "this one is tough");
    Save(Window, "game_caption.png");

    Phase(gpPicture, 31000, "Write it as a newspaper headline");
    // Moves the round info animation forward by 15 steps, so the picture does not depend on how
    // much time has passed.
    for (int i = 0; i < 15; ++i)
        Game.AnimateRoundInfo();
    Game.eCaption->setPlainText("LOCAL CAT DECLARES BOWL A SWIMMING POOL");
    Save(Window, "game_final_round.png");

    const std::vector<std::pair<std::string, std::string>> captions { { "Marigold",
                                                                          "Sushi, but make it interactive." },
        { "quillfeather", "He said he'd only look. He lied." },
        { "Pip", "Day 3 of pretending to be a very large and very fluffy goldfish: no one suspects a thing" },
        { OwnName, "When the goldfish finally learns about the cat flap" } };
    Phase(gpVoting, 20000);
    // The captions are delivered after the voting phase has begun and before VotingCaptions fills
    // the grid that is clicked next.
    DeliverCaptions(scVotingCaptions, captions);
    Game.VotingCaptions();
    QTableWidget* grid = Game.CaptionsGrid().sgCaptions;
    // Row 1 is quillfeather's caption, and the click goes to the viewport because visualRect gives
    // its coordinates.
    QTest::mouseClick(
        grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    // The acceptance is delivered by hand, followed by the call that tells the view about it.
    Deliver(scVoteAccepted, {}, RoomId(), OwnId, 1);
    Game.VoteResult(true);
    const QRect hover
        = Game.CaptionsGrid().sgCaptions->visualRect(Game.CaptionsGrid().sgCaptions->model()->index(0, 0));
    // Moves the pointer over row 0, a different row from the vote, so the picture has both a
    // hovered and a chosen caption. The event is sent directly, so the real mouse is not involved.
    QMouseEvent move(QEvent::MouseMove, QPointF(hover.center()), QPointF(hover.center()), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Game.CaptionsGrid().sgCaptions->viewport(), &move);
    Save(Window, "game_voting.png");

    Phase(gpCaptions, 8000);
    // The numbers pair with the captions by position: 1 for Marigold, 3 for quillfeather, 0 for
    // Pip and 1 for the player. The highest, 3, agrees with the winner delivered next.
    DeliverCaptions(scResultCaptions, captions, { 1, 3, 0, 1 });
    Game.ResultCaptions();
    Save(Window, "game_results.png");

    // The name and caption repeat the quillfeather entry above, and must be changed together with
    // it for the pictures to tell one story.
    TRoundWinner winner;
    winner.WinnerName = "quillfeather";
    winner.GameWon = 1;
    winner.RankUp = 1;
    winner.WinnerVoted = 1;
    winner.GameWinnerName = "quillfeather";
    winner.Caption = "He said he'd only look. He lied.";
    Phase(gpEnding, 6000);
    DeliverRecord(scRoundWinner, winner, RoomId());
    Game.RoundWinner();
    Chat.lvUsers->viewport()->update();
    Save(Window, "game_winner.png");

    Say(mkPublic, "Marigold", "Congrats quillfeather! Photo of the cat: https://example.org/cat");
    Say(mkAction, "Pip", "applauds");
    // A private line the player sent has "self" as its sender and the other person as recipient;
    // the next line shows the opposite direction.
    Say(mkPrivate, "self", "Good one!", "quillfeather");
    Say(mkPrivate, "Bramble", "brb, kettle's on", OwnName);
    Say(mkNotice, "server", "Leave: Bramble");
    Client.ParseInput("/frobnicate", RoomId());
    Chat.eMessage->setText("/msg Marigold see you next round");
    // The chat is saved alone, taller than its place in the window. This comes last because it
    // overrides the size the layout gave it.
    Chat.resize(844, 300);
    Save(Chat, "chat.png");
}

// A line that names the player, on the mention colour, and the find bar looking for a word.
TEST_F(Screenshots, DISABLED_MentionAndFindBar)
{
    EnterRoom({ Room(4, "Caption Corner", 4, 12, gpIdle) });
    DeliverUsers({ User(OwnId, OwnName, 12, 4, 1), User(21, "Marigold", 120, 60, 3), User(24, "Pip", 6, 3) });
    Chat.FillUsersList();
    // Of these four lines the second and fourth name the player, in different case, while the
    // first and third do not, so the picture has both kinds side by side.
    Say(mkPublic, "Marigold", "Anyone seen the cat picture round?");
    Say(mkPublic, "Pip", "tester, your last caption had me in tears");
    Say(mkAction, "Marigold", "agrees with Pip");
    Say(mkPublic, "Marigold", "Next round, Tester: make it a headline!");
    Chat.resize(844, 260);
    Save(Chat, "chat-mention.png");
    Chat.ChatFind->Open();
    // "round" occurs in the first and the last line, so the search has more than one hit. The bar
    // is opened before the keys are sent to its field.
    QTest::keyClicks(Chat.ChatFind->eFind, QStringLiteral("round"));
    Save(Chat, "chat-find.png");
}

} // namespace
} // namespace oru::test
