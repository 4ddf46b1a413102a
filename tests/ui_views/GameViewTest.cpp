/*
 * Checks the game view without a game server: the fixture delivers states and records to the
 * engine, the test calls the matching view handler, and then widgets, host and sounds are
 * inspected. Delivery has to come first, because the handlers get at most a room id and take the
 * rest from the engine. Ticks, fades and label animation are stepped by hand, so their sequences
 * can be checked exactly. Picture downloads are the exception: they come from a small local server
 * and are polled in real time. Parameterised suites cover the pages, texts, winner announcements,
 * label fitting and download outcomes.
 */
#include "tests/ui_views/ViewsFixture.h"

#include "ui/views/CaptionsGrid.h"
#include "ui/views/GameView.h"

#include <QAction>
#include <QBuffer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextCursor>

#include <thread>

namespace oru::test {
namespace {

class GameViewTest : public ViewsTest {
protected:
    // The view is shown because some tests ask isVisible, which is false for children of a hidden
    // window. The room is entered before ResetView, so each test starts on the reset page with a
    // current room.
    GameViewTest()
    {
        View.resize(700, 380);
        View.show();
        EnterRoom({ Room(4, "Game", 3, 10) });
        View.ResetView();
    }

    // Copies PictureUrl at the time of the call, so a test has to set it before the Phase call
    // that should start the download. Tests that need more fields change the returned state and
    // pass it to Phase.
    TRoomState State(uint8_t phase, int timeLeftMs = 30000)
    {
        TRoomState state;
        state.Phase = phase;
        state.TimeLeft = timeLeftMs;
        state.PictureUrl = PictureUrl;
        return state;
    }
    // The engine must hold the new state before the view is told, since RoomState receives just
    // the room id.
    void Phase(const TRoomState& state)
    {
        DeliverState(state);
        View.RoomState(RoomId());
    }
    void Phase(uint8_t phase, int timeLeftMs = 30000) { Phase(State(phase, timeLeftMs)); }
    void PressEnter()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(View.eCaption, &press);
    }
    // Edits through the text cursor, as typing or pasting would, so that the caret position
    // afterwards can be checked. setPlainText would replace the whole text and lose the caret.
    void Insert(int position, const QString& text)
    {
        QTextCursor cursor = View.eCaption->textCursor();
        cursor.setPosition(position);
        View.eCaption->setTextCursor(cursor);
        View.eCaption->insertPlainText(text);
    }
    // Counts how often a sound was started, which Playing cannot tell. An unknown sound, or one
    // without a voice on the output, counts as 0.
    int Plays(const std::string& name) const
    {
        const TSound* sound = Sounds.FindSound(name);
        const TNullAudioOutput::TVoice* voice = sound ? Output.Stream(sound->Stream()) : nullptr;
        return voice ? voice->Plays : 0;
    }

    // Serves a 40 x 20 picture and a document that is no picture.
    void StartPictureServer()
    {
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(QColor(200, 100, 50));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
        // string would end.
        Pictures.Serve(
            "/round.png", std::string(png.constData(), static_cast<size_t>(png.size())), "image/png");
        Pictures.Serve("/round.txt", "not a picture", "text/plain");
        Pictures.Start();
    }
    // Runs heartbeat picture steps until the download has been taken.
    void FinishDownload()
    {
        // Gives up after 500 rounds of 5 ms, about 2.5 seconds, so a stuck download fails the
        // assertion below instead of hanging the test.
        for (int i = 0; i < 500 && View.PictureDownloading(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            View.PictureDownloadStep();
        }
        ASSERT_FALSE(View.PictureDownloading());
    }

    std::string PictureUrl;
    TPictureServer Pictures;
    // Declared after Pictures so that the view is destroyed before the server it downloads from.
    TGameView View { Client, Profile, Sounds, Host };
};

// Page is the object name of the widget expected on top of the stack.
struct PageCase {
    const char* Name;
    uint8_t Phase;
    const char* Page;
    QString Title; // empty: the captions title stays hidden
};
// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.Name;
}

class GamePages : public GameViewTest, public ::testing::WithParamInterface<PageCase> { };

TEST_P(GamePages, EachPhaseShowsItsPage)
{
    Phase(GetParam().Phase, 12900);
    EXPECT_EQ(View.pcCaptions->currentWidget()->objectName(), GetParam().Page);
    EXPECT_EQ(Host.CaptionsTitleVisible, !GetParam().Title.isEmpty());
    if (!GetParam().Title.isEmpty()) {
        EXPECT_EQ(Host.CaptionsTitle, GetParam().Title);
    }
    // 12900 ms is shown as 12: the started second is dropped, not rounded up to 13.
    EXPECT_EQ(Host.TimeLeft, 12);
    EXPECT_TRUE(Host.TimeLeftVisible);
    EXPECT_GE(Host.UsersListRepaints, 1);
    // Votes can be cast just in the voting phase, so the grid must be disabled in the later
    // phases.
    if (GetParam().Phase >= gpVoting) {
        EXPECT_EQ(View.CaptionsGrid().sgCaptions->isEnabled(), GetParam().Phase == gpVoting);
    }
}

// Voting and votes received share one page; the title and the enabled state of the grid tell them
// apart.
INSTANTIATE_TEST_SUITE_P(Game, GamePages,
    ::testing::Values(PageCase { "idle", gpIdle, "tsIdle", "" },
        PageCase { "preparing", gpPrepare, "tsPrepare", "" },
        PageCase { "caption entry", gpPicture, "tsEnterCaption", "" },
        PageCase { "voting", gpVoting, "tsCaptions", "Choose your best caption!" },
        PageCase { "votes received", gpCaptions, "tsCaptions", "Votes received" },
        PageCase { "winner", gpEnding, "tsWinner", "" }));

TEST_F(GameViewTest, TheLobbyPageHidesTheCaptionsTitle)
{
    // In the voting phase the title would otherwise be visible, so the hidden title can only come
    // from the lobby flag.
    Host.Lobby = true;
    Phase(gpVoting);
    EXPECT_FALSE(Host.CaptionsTitleVisible);
}

TEST_F(GameViewTest, StatesOfAnotherRoomChangeNothing)
{
    // The engine does hold a voting state here, but the view is told of a different room id. It
    // must compare that id with the current room, or the page would change and the time would
    // become 30.
    DeliverState(State(gpVoting));
    View.RoomState(RoomId() + 1);
    EXPECT_EQ(View.pcCaptions->currentWidget(), View.tsIdle);
    EXPECT_EQ(Host.TimeLeft, -1);
}

struct PrepareCase {
    const char* Name;
    bool NewGame;
    std::string FinalText;
    uint8_t RoundIndex;
    QString Text;
};
void PrintTo(const PrepareCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PrepareTexts : public GameViewTest, public ::testing::WithParamInterface<PrepareCase> { };

// The texts have an order of precedence: a new game wins over a final round, and a final round
// over the plain round number. RoundIndex counts from zero, so index 4 reads "round 5".
TEST_P(PrepareTexts, TellWhatComesNext)
{
    TRoomState state = State(gpPrepare);
    state.NewGame = GetParam().NewGame;
    state.FinalRoundText = GetParam().FinalText;
    state.RoundIndex = GetParam().RoundIndex;
    Phase(state);
    EXPECT_EQ(View.lPrepare->text(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Game, PrepareTexts,
    ::testing::Values(PrepareCase { "new game", true, "Rhyme it", 3, "Preparing for a new game" },
        PrepareCase { "final round", false, "Rhyme it", 3, "Preparing for a final round" },
        PrepareCase { "first round", false, "", 0, "Preparing for a new round 1" },
        PrepareCase { "fifth round", false, "", 4, "Preparing for a new round 5" }));

// A second state of the same phase starts the entry afresh, so text typed in between is dropped
// and the character count is cleared with it.
TEST_F(GameViewTest, RepeatedCaptionPhaseEmptiesTheMemo)
{
    Phase(gpPicture);
    View.eCaption->setPlainText("half a capt");
    Phase(gpPicture);
    EXPECT_EQ(View.eCaption->toPlainText(), "");
    EXPECT_TRUE(View.eCaption->isEnabled());
    EXPECT_EQ(View.lCaptionResult->text(), "");
}

TEST_F(GameViewTest, CaptionAlreadySentLocksTheEntry)
{
    TRoomState state = State(gpPicture);
    state.RoundFlag = 1;
    state.CaptionSent = 1;
    Phase(state);
    EXPECT_EQ(View.eCaption->toPlainText(), "The caption has been already sent...");
    EXPECT_FALSE(View.eCaption->isEnabled());
    EXPECT_TRUE(View.btSendCaption->isHidden());
    // The notice is put into the memo itself, where a text change normally shows a character
    // count. The label must stay empty, so the notice is not counted as a caption.
    EXPECT_EQ(View.lCaptionResult->text(), "");
}

// 299 characters plus the two inserted make 301, one over the limit. The cut takes the last "a"
// and not the new text, and the caret stays behind the insertion at 5 + 2 = 7.
TEST_F(GameViewTest, OverlongCaptionIsCutKeepingTheCaret)
{
    Phase(gpPicture);
    View.eCaption->setPlainText(QString(299, 'a'));
    Insert(5, "XY");
    EXPECT_EQ(View.eCaption->toPlainText().size(), 300);
    EXPECT_TRUE(View.eCaption->toPlainText().startsWith("aaaaaXY"));
    EXPECT_EQ(View.eCaption->textCursor().position(), 7);
    EXPECT_EQ(View.lCaptionResult->text(), "chars: 300/300");
}

// The breaks and the tab are removed without putting spaces in their place: 3 + 3 + 5 letters
// leave 11 characters, and the caret ends up behind the last one.
TEST_F(GameViewTest, PastedLineBreaksAndTabsAreRemoved)
{
    Phase(gpPicture);
    Insert(0, "one\ntwo\tthree\r\n");
    EXPECT_EQ(View.eCaption->toPlainText(), "onetwothree");
    EXPECT_EQ(View.eCaption->textCursor().position(), 11);
    EXPECT_EQ(View.lCaptionResult->text(), "chars: 11/300");
}

// The Return key must be swallowed even when there is nothing to send, otherwise the memo would
// gain a line break.
TEST_F(GameViewTest, EnterInABlankMemoSendsAndInsertsNothing)
{
    Phase(gpPicture);
    View.eCaption->setPlainText("   ");
    PressEnter();
    EXPECT_EQ(View.eCaption->toPlainText(), "   ");
    EXPECT_TRUE(SentBeforeBarrier(csCaption).empty());
}

TEST_F(GameViewTest, CaptionIsSentAcceptedRetractedAndTypedAgain)
{
    Phase(gpPicture);
    View.eCaption->setPlainText("  A cat in a hat  ");
    // Lets fake time pass between the text and the send; the record is then expected to carry a
    // rate above zero.
    FakeClock.Advance(4200);
    PressEnter();
    EXPECT_FALSE(View.eCaption->isEnabled());
    EXPECT_TRUE(View.btSendCaption->isHidden());
    EXPECT_EQ(View.lCaptionResult->text(), "Sending caption to server...");
    EXPECT_TRUE(Host.LastRestore);
    const auto sent = SentFrames(csCaption);
    ASSERT_EQ(sent.size(), 1u);
    const auto record = ReadRecord<TCaptionRecord>(sent[0]);
    ASSERT_TRUE(record);
    // Blanks around the caption are trimmed before sending, while those between the words stay.
    EXPECT_EQ(record->Text, "A cat in a hat");
    EXPECT_GT(record->Rate, 0.0f);

    // Plays the part of the server's answer. One button serves both actions: it is hidden while a
    // request is pending, which prevents a second press, and comes back with the text of the next
    // possible action.
    View.CaptionAccepted();
    EXPECT_EQ(View.lCaptionResult->text(), "Your caption was accepted");
    EXPECT_EQ(View.btSendCaption->text(), "Retract caption");
    EXPECT_EQ(View.btSendCaption->toolTip(), "Retract current caption");
    EXPECT_TRUE(View.btSendCaption->isEnabled());
    View.btSendCaption->click();
    EXPECT_EQ(View.lCaptionResult->text(), "Retracting caption...");
    EXPECT_TRUE(View.btSendCaption->isHidden());
    EXPECT_EQ(SentFrames(csRetractCaption).size(), 1u);

    View.CaptionRetracted();
    EXPECT_EQ(View.lCaptionResult->text(), "Your caption was retracted");
    EXPECT_EQ(View.btSendCaption->text(), "Send caption");
    EXPECT_TRUE(View.eCaption->isEnabled());
    EXPECT_FALSE(View.btSendCaption->isHidden());
}

// With no accepted caption the action must do nothing, even when triggered directly and not
// through the button. The label still shows the count of the six typed letters, so no retraction
// was begun.
TEST_F(GameViewTest, RetractOnlyAfterAnAcceptedCaption)
{
    Phase(gpPicture);
    View.eCaption->setPlainText("typing");
    View.aRetractCaption->trigger();
    EXPECT_EQ(View.lCaptionResult->text(), "chars: 6/300");
    EXPECT_TRUE(SentBeforeBarrier(csRetractCaption).empty());
}

// Each tick takes one second off, so 7000 ms gives 6 and then 5, where the clock starts to sound.
// Sending the caption ends the sound although time is left.
TEST_F(GameViewTest, ClockSoundsInTheLastFiveSecondsOfCaptionEntry)
{
    Phase(gpPicture, 7000);
    View.TimeLeftTick();
    EXPECT_EQ(Host.TimeLeft, 6);
    EXPECT_FALSE(Playing("clock3.mp3"));
    View.TimeLeftTick();
    EXPECT_EQ(Host.TimeLeft, 5);
    EXPECT_TRUE(Playing("clock3.mp3"));
    AdvanceSoundClock(1000); // the clip ended; the next tick starts it again
    EXPECT_FALSE(Playing("clock3.mp3"));
    View.TimeLeftTick();
    EXPECT_TRUE(Playing("clock3.mp3"));
    View.eCaption->setPlainText("done");
    PressEnter();
    // The sound clock has not moved since the clip was restarted, so the clip cannot have ended by
    // itself: the view has to stop it.
    View.TimeLeftTick();
    EXPECT_FALSE(Playing("clock3.mp3"));
    EXPECT_TRUE(Host.TimeLeftEnabled);
}

// Two ticks from 1500 ms go past the end. The time must stop at 0 and not turn negative, and the
// running clip is cut off.
TEST_F(GameViewTest, ClockStopsAtZeroAndThePanelHides)
{
    Phase(gpPicture, 1500);
    View.TimeLeftTick();
    EXPECT_TRUE(Playing("clock3.mp3"));
    View.TimeLeftTick();
    EXPECT_EQ(Host.TimeLeft, 0);
    EXPECT_FALSE(Host.TimeLeftVisible);
    EXPECT_FALSE(Playing("clock3.mp3"));
}

TEST_F(GameViewTest, FinalRoundLabelTypesBlinksStopsAndHides)
{
    TRoomState state = State(gpPrepare);
    state.FinalRoundText = "Make it rhyme";
    Phase(state);
    EXPECT_FALSE(View.lRoundInfo->isHidden());
    EXPECT_EQ(View.RoundInfoAnimation(), TGameView::raTyping);
    EXPECT_EQ(Plays("final_round.mp3"), 1);
    View.AnimateRoundInfo();
    View.AnimateRoundInfo();
    EXPECT_EQ(View.lRoundInfo->text(), "  ");
    // The label "   Final round:" has 15 characters, three of them leading blanks, and gains one
    // per step. Two steps gave two blanks; 13 more complete it and switch to blinking, whose first
    // step blanks the text.
    for (int i = 0; i < 13; ++i)
        View.AnimateRoundInfo();
    EXPECT_EQ(View.lRoundInfo->text(), "   Final round:");
    EXPECT_EQ(View.RoundInfoAnimation(), TGameView::raBlinking);
    View.AnimateRoundInfo();
    EXPECT_EQ(View.lRoundInfo->text(), "");

    // The same final round goes on in the next phase, so neither the typing nor the sound may
    // start again.
    state.Phase = gpPicture;
    Phase(state);
    EXPECT_EQ(View.RoundInfoAnimation(), TGameView::raBlinking);
    EXPECT_EQ(Plays("final_round.mp3"), 1);
    EXPECT_EQ(View.lInstruction->text(), "Make it rhyme");
    EXPECT_FALSE(View.lInstruction->isHidden());

    state.Phase = gpVoting;
    Phase(state);
    EXPECT_EQ(View.RoundInfoAnimation(), TGameView::raNone);
    EXPECT_FALSE(View.lRoundInfo->isHidden());
    // The last blink step had left the text empty, so stopping the animation must also write the
    // full text back.
    EXPECT_EQ(View.lRoundInfo->text(), "   Final round:");

    // This builds a fresh state without a final round text, unlike the edited one used above, so
    // both labels go away.
    Phase(gpPrepare);
    EXPECT_TRUE(View.lRoundInfo->isHidden());
    EXPECT_TRUE(View.lInstruction->isHidden());
}

struct WinnerCase {
    const char* Name;
    bool GameWon;
    bool RankUp;
    bool Voted;
    QString WonUser;
    QString GameWinInfo;
    std::vector<std::string> Sounds; // in the order they play
};
void PrintTo(const WinnerCase& c, std::ostream* os)
{
    *os << c.Name;
}

class WinnerPage : public GameViewTest, public ::testing::WithParamInterface<WinnerCase> { };

TEST_P(WinnerPage, TextsAndQueuedAnnouncements)
{
    Phase(gpEnding);
    TRoundWinner winner;
    winner.WinnerName = "ann";
    winner.GameWinnerName = "bob";
    winner.GameWon = GetParam().GameWon;
    winner.RankUp = GetParam().RankUp;
    winner.WinnerVoted = GetParam().Voted;
    winner.Caption = "The winning caption";
    DeliverRecord(scRoundWinner, winner, RoomId());
    // Takes no arguments and reads the winner from the engine, so the record has to be delivered
    // first.
    View.RoundWinner();
    EXPECT_EQ(View.lWonUser->text(), GetParam().WonUser);
    EXPECT_EQ(View.lGameWinInfo->text(), GetParam().GameWinInfo);
    EXPECT_EQ(View.lWonCaption->text(), "The winning caption");
    // Checked before the sound clock moves, so the clip now playing is still counted in the queue.
    EXPECT_EQ(Sounds.QueueLength(), GetParam().Sounds.size());
    for (const std::string& name : GetParam().Sounds) {
        EXPECT_TRUE(Playing(name)) << name;
        // Moves past the end of the current clip, so the next name in the list must be the one
        // playing.
        AdvanceSoundClock(2500);
    }
}

// A won game announces either the token or the rank, followed by clap3.mp3 or gasp.mp3. When the
// round winner never voted, boo2.mp3 takes the place of that second sound, or plays alone if no
// game was won. An ordinary round queues nothing.
INSTANTIATE_TEST_SUITE_P(Game, WinnerPage,
    ::testing::Values(WinnerCase { "ordinary round", false, false, true, "ann wins the round!", "", {} },
        WinnerCase { "token", true, false, true, "bob is the game winner, who receives a Token!", "",
            { "WeHaveATokenWinner.mp3", "clap3.mp3" } },
        WinnerCase { "rank up", true, true, true, "bob is the game winner, who moves up the ranks!", "",
            { "LookWhoMovesUpTheRanks.mp3", "gasp.mp3" } },
        WinnerCase { "rank up, never voted", true, true, false,
            "bob is the game winner, who moves up the ranks!",
            "ann gets the votes but not the points. They never voted!",
            { "LookWhoMovesUpTheRanks.mp3", "boo2.mp3" } },
        WinnerCase { "never voted", false, false, false, "ann wins the round!",
            "ann gets the votes but not the points. They never voted!", { "boo2.mp3" } }));

TEST_F(GameViewTest, PreparingClearsTheWinnerAndTheGrid)
{
    TRoundWinner winner;
    winner.WinnerName = "ann";
    winner.WinnerVoted = 1;
    DeliverRecord(scRoundWinner, winner, RoomId());
    View.RoundWinner();
    Phase(gpPrepare);
    EXPECT_EQ(View.lWonUser->text(), "");
    // An emptied grid keeps one row without captions, so a count of 1 means empty here.
    EXPECT_EQ(View.CaptionsGrid().sgCaptions->rowCount(), 1);
}

// Follows two rounds through one grid to show that a list is dropped when the phase or round
// changes, but kept when the same state is repeated.
TEST_F(GameViewTest, ANewRoundShowsOnlyItsOwnCaptions)
{
    QTableWidget* grid = View.CaptionsGrid().sgCaptions;
    auto round = [&](int32_t id, uint8_t phase) {
        TRoomState state = State(phase);
        state.RoundId = id;
        Phase(state);
    };
    // Collects the caption cells that exist. The blank row of an empty grid has no item and adds
    // nothing, so an empty result means that no caption is shown.
    auto shown = [&] {
        std::vector<std::string> texts;
        for (int row = 0; row < grid->rowCount(); ++row)
            if (const QTableWidgetItem* item = grid->item(row, View.CaptionsGrid().CaptionCol()))
                texts.push_back(item->text().toStdString());
        return texts;
    };
    using TTexts = std::vector<std::string>;
    round(11, gpVoting);
    DeliverCaptions(scVotingCaptions, { { "ann", "old one" }, { "bob", "old two" } });
    View.VotingCaptions();
    EXPECT_EQ(shown(), (TTexts { "old one", "old two" }));
    round(11, gpCaptions);
    // The results come after the state: until then the grid does not show the votes of the voting list.
    EXPECT_EQ(shown(), TTexts {});
    DeliverCaptions(scResultCaptions, { { "ann", "old one" }, { "bob", "old two" } }, { 1, 0 });
    View.ResultCaptions();
    EXPECT_EQ(shown(), (TTexts { "old one", "old two" }));
    // The winner phase empties the grid too, although the engine has just received results for
    // this round.
    round(11, gpEnding);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(shown(), TTexts {});

    // The next round's vote starts empty, although the room still holds the last round's captions.
    round(12, gpPrepare);
    round(12, gpPicture);
    round(12, gpVoting);
    EXPECT_EQ(View.pcCaptions->currentWidget(), &View.CaptionsGrid());
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(shown(), TTexts {});
    DeliverCaptions(scVotingCaptions, { { "cid", "new one" } });
    View.VotingCaptions();
    EXPECT_EQ(shown(), TTexts { "new one" });
    // A repeated state of the same phase keeps them.
    round(12, gpVoting);
    EXPECT_EQ(shown(), TTexts { "new one" });
}

// The phase state and the winner record arrive separately, so the page can open before the winner
// is known. Until then a placeholder stands in the winner line and the caption stays hidden.
TEST_F(GameViewTest, JoiningInTheWinnerPhaseSaysTheRoundIsEndingUntilTheWinnerComes)
{
    Phase(gpEnding);
    EXPECT_EQ(View.pcCaptions->currentWidget(), View.tsWinner);
    EXPECT_EQ(View.lWonUser->text(), QStringLiteral("Round ending..."));
    EXPECT_TRUE(View.lWonCaption->isHidden());

    TRoundWinner winner;
    winner.WinnerName = "ann";
    winner.WinnerVoted = 1;
    winner.Caption = "A cat naps";
    DeliverRecord(scRoundWinner, winner, RoomId());
    View.RoundWinner();
    EXPECT_EQ(View.lWonUser->text(), QStringLiteral("ann wins the round!"));
    // isVisible also requires the page and the window to be shown, while isHidden reports just the
    // label's own flag.
    EXPECT_TRUE(View.lWonCaption->isVisible());
    EXPECT_EQ(View.lWonCaption->text(), QStringLiteral("A cat naps"));
    // A repeated winner state keeps the winner.
    Phase(gpEnding);
    EXPECT_EQ(View.lWonUser->text(), QStringLiteral("ann wins the round!"));
    EXPECT_TRUE(View.lWonCaption->isVisible());

    Phase(gpPrepare);
    EXPECT_EQ(View.pcCaptions->currentWidget(), View.tsPrepare);
}

// The label width is given as a share of measured text widths, so the cases hold whatever metrics
// the installed fonts have.
struct FitCase {
    const char* Name;
    double WidthOfNarrow; // label width as a share of the text's width in "Arial Narrow"
    double WidthOfArial; // plus a share of its width in "Arial"
    QString Family;
    bool Ellipsis;
};
void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.Name;
}

class FitLabel : public ::testing::TestWithParam<FitCase> { };

TEST_P(FitLabel, NarrowsThenEllipsises)
{
    // The application must exist before a widget is created or a font is measured. This suite does
    // not use the view fixture, which would have seen to it.
    App();
    TFitLabel label;
    QFont font("Arial");
    font.setPixelSize(21);
    label.setFont(font);
    label.setText("Bartholomew is the game winner, who moves up the ranks!");
    QFont narrow = font;
    narrow.setFamily("Arial Narrow");
    const int arialWidth = QFontMetrics(font).horizontalAdvance(label.text());
    const int narrowWidth = QFontMetrics(narrow).horizontalAdvance(label.text());
    // If the narrow font were no narrower, for instance because both names resolve to the same
    // font, the middle case could not tell the two apart.
    ASSERT_LT(narrowWidth, arialWidth);
    label.resize(
        static_cast<int>(GetParam().WidthOfNarrow * narrowWidth + GetParam().WidthOfArial * arialWidth), 33);
    TGameView::FitLabelFont(&label);
    EXPECT_EQ(label.font().family(), GetParam().Family);
    EXPECT_EQ(label.Ellipsis(), GetParam().Ellipsis);
}

// With widths of 500 in Arial and 400 in the narrow font, the labels would be 550, 450 and 240
// wide. The first holds Arial, the second just the narrow font, and the third neither, so it needs
// the ellipsis as well.
INSTANTIATE_TEST_SUITE_P(Game, FitLabel,
    ::testing::Values(FitCase { "fits", 0, 1.1, "Arial", false },
        FitCase { "needs narrow", 0.5, 0.5, "Arial Narrow", false },
        FitCase { "too long even narrow", 0.6, 0, "Arial Narrow", true }));

TEST_F(GameViewTest, PictureLoadsAndFadesIn)
{
    StartPictureServer();
    PictureUrl = Pictures.Url("/round.png");
    Phase(gpPrepare);
    EXPECT_EQ(View.lPictureInfo->text(), "Loading...");
    EXPECT_TRUE(View.imPicture->isHidden());
    FinishDownload();
    EXPECT_TRUE(View.lPictureInfo->isHidden());
    EXPECT_FALSE(View.imPicture->isHidden());
    EXPECT_EQ(View.imPicture->Picture().size(), QSize(40, 20));
    EXPECT_EQ(Host.UpperAreaHeight, (274 - 16) / 2 + 20);

    std::vector<int> levels;
    int soundStep = -1;
    // Each step adds 8 to the level. The thirteenth would reach 104 and is held at 100, which also
    // ends the fade. soundStep keeps the first step at which the sound is heard, the sixth, at
    // level 48.
    for (int step = 1; View.FadeLeft() != 0; ++step) {
        View.FadeStep();
        levels.push_back(View.imPicture->Level());
        if (soundStep < 0 && Playing("chfx1.mp3"))
            soundStep = step;
    }
    EXPECT_EQ(levels, (std::vector<int> { 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 100 }));
    EXPECT_EQ(soundStep, 6);

    Phase(gpIdle); // the fade-out at idle plays no sound
    // Ends the clip from the fade-in; it could still be playing otherwise, and the last check
    // would blame the fade-out for it.
    AdvanceSoundClock(1000);
    levels.clear();
    while (View.FadeLeft() != 0) {
        View.FadeStep();
        levels.push_back(View.imPicture->Level());
    }
    EXPECT_EQ(levels.front(), 92);
    EXPECT_EQ(levels.back(), 0);
    EXPECT_FALSE(Playing("chfx1.mp3"));
}

TEST_F(GameViewTest, WithReducedMotionThePictureAppearsAndGoesInOneStep)
{
    Profile.ReduceMotion = true;
    StartPictureServer();
    PictureUrl = Pictures.Url("/round.png");
    Phase(gpPrepare);
    FinishDownload();
    ASSERT_FALSE(View.imPicture->isHidden());
    // A single step covers the whole fade, which takes thirteen steps without reduced motion, and
    // it must also start the sound that otherwise comes at the sixth.
    View.FadeStep();
    EXPECT_EQ(View.imPicture->Level(), 100);
    EXPECT_EQ(View.FadeLeft(), 0);
    EXPECT_TRUE(Playing("chfx1.mp3")) << "the picture's sound still comes, at once";

    Phase(gpIdle);
    AdvanceSoundClock(1000);
    View.FadeStep();
    EXPECT_EQ(View.imPicture->Level(), 0);
    EXPECT_EQ(View.FadeLeft(), 0);
}

// At level 60 the missing 40 percent of 255 is 102, taken off each channel and held at 0: 200
// becomes 98, while 100 and 50 become 0. Level 0 takes off 255, so any colour turns black.
// ResetEffects brings the colours back, so the stored picture must not be altered by the levels.
TEST_F(GameViewTest, BrightnessLevelLowersEveryChannel)
{
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(QColor(200, 100, 50));
    View.imPicture->SetPicture(picture);
    View.imPicture->resize(4, 2);
    View.imPicture->SetLevel(60); // lower by 102
    EXPECT_EQ(View.imPicture->Rendered().pixelColor(0, 0), QColor(98, 0, 0));
    View.imPicture->SetLevel(0);
    EXPECT_EQ(View.imPicture->Rendered().pixelColor(1, 1), QColor(0, 0, 0));
    View.imPicture->ResetEffects();
    EXPECT_EQ(View.imPicture->Rendered().pixelColor(1, 1), QColor(200, 100, 50));
}

struct DownloadCase {
    const char* Name;
    const char* Path;
    bool Locked;
    QString Info; // empty: the picture shows
    bool HeightSet;
};
void PrintTo(const DownloadCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PictureDownloads : public GameViewTest, public ::testing::WithParamInterface<DownloadCase> { };

TEST_P(PictureDownloads, EndInAPictureOrARetryText)
{
    StartPictureServer();
    Host.HeightLocked = GetParam().Locked;
    PictureUrl = Pictures.Url(GetParam().Path);
    Phase(gpPicture);
    FinishDownload();
    EXPECT_EQ(View.lPictureInfo->isHidden(), GetParam().Info.isEmpty());
    if (!GetParam().Info.isEmpty()) {
        EXPECT_EQ(View.lPictureInfo->text(), GetParam().Info);
    }
    // A height below zero means that the host was never given one.
    EXPECT_EQ(Host.UpperAreaHeight >= 0, GetParam().HeightSet);
}

// A locked height keeps the host's area as it is while the picture still shows. A document that
// downloads but is no picture gives no error text and sets no height; just the failed download
// offers a retry.
INSTANTIATE_TEST_SUITE_P(Game, PictureDownloads,
    ::testing::Values(DownloadCase { "picture", "/round.png", false, "", true },
        DownloadCase { "paperclip down", "/round.png", true, "", false },
        DownloadCase { "not convertible: empty picture, no error", "/round.txt", false, "", false },
        DownloadCase {
            "missing", "/none.png", false, "Didn't download image,\nclick here to retry image", false }));

// No download step runs between the two phases, so the picture is taken when the view is already
// idle. Idle fades out a picture that is showing, but one that arrives late must still start a
// full fade-in, with all 500 left.
TEST_F(GameViewTest, PictureArrivingAtIdleStillFadesIn)
{
    StartPictureServer();
    PictureUrl = Pictures.Url("/round.png");
    Phase(gpPicture);
    Phase(gpIdle);
    FinishDownload();
    EXPECT_TRUE(View.FadeIn());
    EXPECT_EQ(View.FadeLeft(), 500);
}

// The fixture has already reset the view once, so this also shows that a second reset ends in the
// same state.
TEST_F(GameViewTest, ResetShowsTheNotLoadedText)
{
    View.ResetView();
    EXPECT_EQ(View.pcCaptions->currentWidget(), View.tsIdle);
    EXPECT_EQ(View.lPictureInfo->text(), "image not loaded\nclick here to reload");
    EXPECT_TRUE(View.imPicture->isHidden());
    EXPECT_EQ(View.imPicture->Level(), 0);
}

} // namespace
} // namespace oru::test
