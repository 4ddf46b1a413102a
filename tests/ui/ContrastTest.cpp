// Every text of the game window and the dialogs, in the built-in look and in each shipped skin, keeps
// 4.5:1 contrast against what it is drawn on, measured on the rendered pixels.
#include "tests/ui/UiFixture.h"

#include "base/ApplicationFolder.h"
#include "base/Clock.h"
#include "engine/OruClient.h"
#include "engine/RoundHistory.h"
#include "protocol/Codes.h"
#include "protocol/Records.h"
#include "tests/support/LoopbackServer.h"
#include "ui/base/Look.h"
#include "ui/dialogs/DialogLook.h"
#include "ui/dialogs/FormAbout.h"
#include "ui/dialogs/FormEnterPassword.h"
#include "ui/dialogs/FormHistory.h"
#include "ui/dialogs/FormSettings.h"
#include "ui/dialogs/FormUserInfo.h"
#include "ui/logon/FormLogon.h"
#include "ui/main/FormMain.h"
#include "ui/main/ReconnectBanner.h"
#include "ui/views/CaptionsGrid.h"
#include "ui/views/ChatFind.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"
#include "ui/views/LobbyView.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace oru::test {
namespace {

// Draws the widget through its top window, so whatever the parents paint behind a transparent
// widget is in the picture too. The area is in the widget's own coordinates, and a null one stands
// for the whole widget.
QImage Grab(QWidget* top, QWidget* widget, QRect area = {})
{
    if (area.isNull())
        area = widget->rect();
    return top->grab(QRect(widget->mapTo(top, area.topLeft()), area.size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A text on a solid fill: the most frequent colour of the area is what it is drawn on, the pixel that
// stands out most from it is the text's own colour (the cores of its glyphs).
std::optional<double> AreaContrast(const QImage& image, QRect area)
{
    // Clipping keeps pixel() inside the image. An area wholly outside becomes empty, counts
    // nothing and gives no result.
    area &= image.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    if (counts.empty())
        return std::nullopt;
    const auto background = std::max_element(
        counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    // Starts at 1, the ratio of a colour with itself. An area of one plain colour therefore gives
    // 1:1, which Check reports as a failure. The smoothed edges of glyphs lie between text and
    // background, so they do not raise the maximum.
    double best = 1;
    for (const auto& [rgb, count] : counts)
        best = std::max(best, ContrastRatio(QColor(rgb), QColor(background->first)));
    return best;
}

// A text on anything, pictures included: rendered with and without its text, the pixels that differ
// are the glyphs. The one that stands out most from what is behind it gives the text's colour, which
// is then held against the background behind every glyph pixel; the worst of those counts.
std::optional<double> InkContrast(const QImage& with, const QImage& without)
{
    // The two pictures are compared pixel by pixel, so they must be of the same size.
    if (with.size() != without.size())
        return std::nullopt;
    std::optional<QColor> text;
    double best = 0;
    std::vector<QColor> behind;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QRgb ink = with.pixel(x, y) & 0xFFFFFF;
            const QRgb back = without.pixel(x, y) & 0xFFFFFF;
            if (ink == back)
                continue;
            behind.emplace_back(back);
            const double ratio = ContrastRatio(QColor(ink), QColor(back));
            // The first differing pixel is taken whatever its ratio, since best starts at 0. After
            // that the colour is replaced when a pixel stands out more, which passes over the
            // blended pixels at the glyph edges.
            if (ratio > best) {
                best = ratio;
                text = QColor(ink);
            }
        }
    }
    // No pixel changed when the text was removed, so the text could not be seen at all. Check
    // turns the missing value into a failure.
    if (!text)
        return std::nullopt;
    // 21:1, black on white, is the highest ratio there is, so any measured value can lower it.
    double worst = 21;
    for (const QColor& back : behind)
        worst = std::min(worst, ContrastRatio(*text, back));
    return worst;
}

// Collects the measurements of one look and reports every text below the mark.
class TContrastProbe {
public:
    // A missing ratio counts as a checked text and as a failure, but leaves the worst value alone.
    // Failures are collected instead of asserted, so one run reports all of them. A ratio exactly
    // at the mark passes.
    void Check(const std::string& what, std::optional<double> ratio)
    {
        ++FChecked;
        if (!ratio) {
            FFailures << what << ": text not visible\n";
            return;
        }
        FWorst = std::min(FWorst, *ratio);
        // ORU_CONTRAST_LIST=1 lists every measurement.
        if (qEnvironmentVariableIsSet("ORU_CONTRAST_LIST"))
            std::cout << what << ": " << *ratio << ":1\n";
        if (*ratio < ReadableContrast)
            FFailures << what << ": " << *ratio << ":1\n";
    }

    // Labels, buttons, group titles, tabs and edit lines shown and enabled under top.
    void Widgets(QWidget* top, const std::string& where)
    {
        // findChildren leaves out the widget it is called on, so top is added by hand.
        std::vector<QWidget*> widgets { top };
        for (QWidget* w : top->findChildren<QWidget*>())
            widgets.push_back(w);
        for (QWidget* w : widgets) {
            // Children that are windows of their own are left out, as are hidden, disabled, empty
            // and covered widgets. The caption grid is sometimes disabled and still read, so
            // Window measures it separately in that case.
            if (w->window() != top || !w->isVisible() || !w->isEnabled() || w->width() <= 0
                || w->height() <= 0 || Covered(top, w))
                continue;
            // The kind of widget decides the method. Texts that may lie over a picture are drawn
            // with and without their text through Clearing, while those on a plain fill are
            // measured from one picture with AreaContrast.
            const std::string what = where + " " + Name(w);
            if (auto* label = qobject_cast<QLabel*>(w)) {
                if (!label->text().trimmed().isEmpty())
                    Clearing(top, w, what + " \"" + label->text().left(30).toStdString() + "\"",
                        [label] { label->setText(QString()); });
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                if (!button->text().trimmed().isEmpty())
                    Clearing(top, w, what + " \"" + button->text().toStdString() + "\"",
                        [button] { button->setText(QString()); });
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                // The title sits on the group's own fill.
                if (!group->title().isEmpty()) {
                    // The style works out where the title is from this option, so the text and the
                    // sub-control have to be filled in before the rectangle is asked for.
                    QStyleOptionGroupBox option;
                    option.initFrom(group);
                    option.text = group->title();
                    option.subControls = QStyle::SC_GroupBoxLabel;
                    const QRect title = group->style()->subControlRect(
                        QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
                    Check(what + " title " + group->title().toStdString(),
                        AreaContrast(Grab(top, group), title));
                }
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                // Inside the focus frame, the text on the edit's fill.
                // An empty edit's hint counts as a text as well.
                const bool shown = !edit->text().isEmpty() || !edit->placeholderText().isEmpty();
                // Edits with another echo mode, such as password fields, do not show their text
                // and are skipped. The inset of 3 pixels below keeps the frame's colours out of
                // the count, where they could pass for the text colour.
                if (shown && edit->echoMode() == QLineEdit::Normal)
                    Check(what, AreaContrast(Grab(top, edit), edit->rect().adjusted(3, 3, -3, -3)));
            } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
                // The viewport is measured instead of the whole edit, which leaves its frame and
                // scroll bars out.
                if (!memo->toPlainText().isEmpty())
                    Check(what, AreaContrast(Grab(top, memo->viewport()), memo->viewport()->rect()));
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                // An editable combo box holds a line edit as a child, and that one is found and
                // measured on its own.
                if (!combo->isEditable() && !combo->currentText().isEmpty())
                    Clearing(top, w, what, [combo] { combo->setItemText(combo->currentIndex(), QString()); });
            } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
                // Each tab is measured within its own rectangle, so a tab that reads badly is
                // reported by its own name.
                for (int i = 0; i < tabs->count(); ++i)
                    Clearing(
                        top, w, what + " tab " + tabs->tabText(i).toStdString(),
                        [tabs, i] { tabs->setTabText(i, QString()); }, tabs->tabRect(i));
            } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
                // The users list's rank column shows pictures.
                Cells(top, table, what, table->objectName() == "lvUsers" ? TChatView::ucRank : -1);
            }
        }
    }

    // The cells of a list drawn by its own delegate, each a text on a solid fill.
    void Cells(QWidget* top, QTableWidget* table, const std::string& what, int pictureColumn = -1)
    {
        // One picture serves all the cells, since reading them changes nothing in the table.
        const QImage image = Grab(top, table->viewport());
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                const QTableWidgetItem* item = table->item(r, c);
                // The default picture column of -1 equals no column, so without an argument no
                // column is left out.
                if (c == pictureColumn || !item || item->text().trimmed().isEmpty())
                    continue;
                // The inset keeps grid lines and the borders of neighbouring cells from being
                // taken for text.
                const QRect cell = table->visualItemRect(item).adjusted(2, 2, -2, -2);
                // Cells scrolled partly out of view are skipped, as a cut-off text would be judged
                // by a fragment.
                if (cell.isEmpty() || !table->viewport()->rect().contains(cell))
                    continue;
                std::ostringstream name;
                name << what << " row " << r << " column " << c << " \""
                     << item->text().left(30).toStdString() << "\"";
                Check(name.str(), AreaContrast(image, cell));
            }
        }
        // The heading is a widget beside the viewport, so it needs a picture of its own.
        QHeaderView* header = table->horizontalHeader();
        if (!header->isVisible())
            return;
        const QImage heading = Grab(top, header);
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* item = table->horizontalHeaderItem(c);
            if (!item || item->text().isEmpty() || header->isSectionHidden(c))
                continue;
            // Three pixels come off each side, hence 6 off the width and the height. A section at
            // 100 that is 80 wide is read from 103 over a width of 74.
            const QRect section(
                header->sectionViewportPosition(c) + 3, 3, header->sectionSize(c) - 6, header->height() - 6);
            Check(what + " heading " + item->text().toStdString(), AreaContrast(heading, section));
        }
    }

    // Each line of a log on its background.
    void Lines(QWidget* top, QTextBrowser* log, const std::string& what)
    {
        // Pending layout and scrolling have to be done before the picture is taken, or the
        // rectangles below would not match it.
        QApplication::processEvents();
        const QImage image = Grab(top, log->viewport());
        QAbstractTextDocumentLayout* layout = log->document()->documentLayout();
        // The layout gives positions in the document and the picture shows the viewport, so the
        // scroll offset is subtracted. A block at height 500 with the bar at 480 is found at 20.
        const QPoint scroll(log->horizontalScrollBar()->value(), log->verticalScrollBar()->value());
        for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next()) {
            if (block.text().trimmed().isEmpty())
                continue;
            const QRect line = layout->blockBoundingRect(block).toAlignedRect().translated(-scroll);
            // Only blocks wholly in view are measured. The others are passed over without being
            // counted.
            if (!log->viewport()->rect().contains(line))
                continue;
            Check(what + " \"" + block.text().left(40).toStdString() + "\"", AreaContrast(image, line));
        }
    }

    // Each match of the chat's find bar on its highlight.
    void Matches(QWidget* top, QTextBrowser* log, const TChatFind& find, const std::string& what)
    {
        QApplication::processEvents();
        const QImage image = Grab(top, log->viewport());
        for (size_t i = 0; i < find.Matches().size(); ++i) {
            const QTextCursor& match = find.Matches()[i];
            // Two cursors without a selection, one at each end of the match. cursorRect gives
            // their places in viewport coordinates, so no scroll offset is needed here.
            QTextCursor start(match), end(match);
            start.setPosition(match.selectionStart());
            end.setPosition(match.selectionEnd());
            const QRect area = QRect(log->cursorRect(start).topLeft(), log->cursorRect(end).bottomLeft())
                                   .adjusted(2, 1, -2, -1);
            // A match that wraps can end to the left of where it starts. Its rectangle then has no
            // positive width, and it is skipped along with matches out of view.
            if (area.width() <= 0 || !log->viewport()->rect().contains(area))
                continue;
            // The current match is named apart from the others, because its highlight may have a
            // colour of its own.
            Check(what + (static_cast<int>(i) == find.Current() ? " current match " : " match ")
                    + std::to_string(i) + " \"" + match.selectedText().toStdString() + "\"",
                AreaContrast(image, area));
        }
    }

    int Checked() const { return FChecked; }
    double Worst() const { return FWorst; }
    std::string Failures() const { return FFailures.str(); }

private:
    static std::string Name(QWidget* w)
    {
        // Widgets without an object name are reported by their class.
        const QString name = w->objectName();
        return (name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name).toStdString();
    }
    // Under another widget (the floating captions title over the grid's top, a page behind a page).
    static bool Covered(QWidget* top, QWidget* w)
    {
        // Asks which child lies at the widget's centre. The widget itself, one of its children or
        // one of its parents there means it is not covered, and neither does finding no child.
        // Just that one point is tested, so a widget overlapped at its edge is still measured.
        QWidget* at = top->childAt(w->mapTo(top, w->rect().center()));
        return at && at != w && !w->isAncestorOf(at) && !at->isAncestorOf(w);
    }
    // Takes a picture, empties the text through clear, takes the same area again and puts the text
    // back before measuring. The caller says how to empty the text, while saving and restoring it
    // is done here for each kind of widget.
    template <class TClear>
    void Clearing(QWidget* top, QWidget* w, const std::string& what, TClear clear, QRect area = {})
    {
        const QImage with = Grab(top, w, area);
        // Changing the text would otherwise send change signals, and slots connected to them could
        // alter the window between the two pictures.
        QSignalBlocker blocker(w);
        const QPalette palette = w->palette();
        // Each kind keeps its text in its own place: take a copy to put back.
        QString saved;
        // For a combo box and a tab bar the text belongs to one item, so its index is kept with
        // it. The tab is found from the centre of the area before the text is emptied, because
        // tabs may change width and move afterwards.
        int index = -1;
        if (auto* label = qobject_cast<QLabel*>(w))
            saved = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            saved = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            saved = group->title();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            saved = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            saved = combo->currentText(), index = combo->currentIndex();
        else if (auto* tabs = qobject_cast<QTabBar*>(w); tabs && area.isValid())
            index = tabs->tabAt(area.center()), saved = tabs->tabText(index);
        clear();
        // The same rectangle as before, so both pictures have the size that InkContrast compares.
        const QImage without = Grab(top, w, area);
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(saved);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(saved);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(saved);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(saved);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setItemText(index, saved);
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            tabs->setTabText(index, saved);
        Check(what, InkContrast(with, without));
    }

    // Report uses this count to notice a run that found hardly anything to measure.
    int FChecked = 0;
    double FWorst = 21;
    std::ostringstream FFailures;
};

TEST(ContrastMeasure, FindsTheTextColourOnSolidFillsAndOnPictures)
{
    // Grey #777777 on white is 4.48:1; a black line across a white area is 21:1.
    QImage solid(40, 20, QImage::Format_RGB32);
    solid.fill(Qt::white);
    for (int x = 5; x < 30; ++x)
        solid.setPixel(x, 10, qRgb(0x77, 0x77, 0x77));
    // A paler pixel like those at a glyph's edge. It stands out less from white than #777777 does,
    // so it must not change the result.
    solid.setPixel(4, 10, qRgb(0xBB, 0xBB, 0xBB));
    EXPECT_NEAR(*AreaContrast(solid, solid.rect()), 4.48, 0.01);

    // Behind the text a gradient: the darkest part behind a glyph counts.
    QImage without(40, 20, QImage::Format_RGB32);
    // The grey falls by 3 with each column, from 255 at the left to 138 at column 39.
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
            without.setPixel(x, y, qRgb(255 - x * 3, 255 - x * 3, 255 - x * 3));
    QImage with = without;
    // Black pixels go on the even columns, the last of them 38. The darkest grey behind one is 255
    // - 3 * 38 = 141, the value expected below. Column 39 is darker still, but has no glyph pixel
    // and must not count.
    for (int x = 0; x < 40; x += 2)
        with.setPixel(x, 10, qRgb(0, 0, 0));
    EXPECT_NEAR(*InkContrast(with, without), ContrastRatio(Qt::black, QColor(141, 141, 141)), 0.01);
    // Two equal pictures have no glyph pixels, so there is no ratio to give.
    EXPECT_FALSE(InkContrast(without, without));
}

TEST(ReadableColours, KeepTheColourWhereItReadsAndTakeTheNearestShadeWhereNot)
{
    struct TCase {
        const char* Name;
        QColor Text, Background;
        // Whether the colour already reaches the mark and has to come back unchanged.
        bool Kept;
    };
    // Black on #EEEDED is about 18:1 and stays. Black on #1F2430 is about 1.35:1, so another shade
    // has to be given.
    const TCase cases[] = {
        { "black on the light content", QColor(0, 0, 0), QColor(0xEE, 0xED, 0xED), true },
        { "black on the dark content", QColor(0, 0, 0), QColor(0x1F, 0x24, 0x30), false },
        { "navy away colour on navy", QColor(0, 0, 0x80), QColor(0x1F, 0x24, 0x30), false },
        { "grey notices on the light content", QColor(0x80, 0x80, 0x80), QColor(0xEE, 0xED, 0xED), false },
        { "light text on the white pending row", QColor(0xE6, 0xE9, 0xF0), QColor(0xFF, 0xFF, 0xFF), false },
        { "mid grey on mid grey", QColor(0x77, 0x77, 0x77), QColor(0x80, 0x80, 0x80), false },
    };
    for (const TCase& c : cases) {
        const QColor shown = ReadableOn(c.Text, c.Background);
        EXPECT_GE(ContrastRatio(shown, c.Background), ReadableContrast) << c.Name;
        EXPECT_EQ(shown == c.Text, c.Kept) << c.Name;
        // Disabled text has to look different from the normal text and still reach 2.5:1, a lower
        // mark than that for enabled text.
        const QColor disabled = DisabledText(shown, c.Background);
        EXPECT_NE(disabled, shown) << c.Name;
        EXPECT_GE(ContrastRatio(disabled, c.Background), 2.5) << c.Name;
    }
    // A shade keeps its hue: the grey stays grey, the navy stays blue.
    const QColor navy = ReadableOn(QColor(0, 0, 0x80), QColor(0x1F, 0x24, 0x30));
    // Lightening the navy to plain grey or white would make its blue and red equal, which this
    // rules out.
    EXPECT_GT(navy.blue(), navy.red());
}

// The three looks: the built-in one and the two shipped skins.
class Contrast : public TUiTest, public ::testing::WithParamInterface<const char*> {
protected:
    static constexpr int32_t OwnId = 7;

    void SetUp() override
    {
        TUiTest::SetUp();
        // A new installation's settings (the chat colours of the default file), then the skin.
        UserProfile->Load("oru.ini");
        // These settings bring more texts into the window, so that they are measured as well.
        UserProfile->ShowConnectedTime = true;
        UserProfile->ShowSendButton = true;
        const std::string skin = GetParam();
        // An empty parameter stands for the built-in look, which needs no skin file.
        if (!skin.empty()) {
            const std::filesystem::path skins = std::filesystem::path(UserProfile->StoreFolder) / "skins";
            std::filesystem::create_directories(skins);
            std::filesystem::copy_file(
                std::filesystem::path(ORU_SOURCE_DIR) / "assets/skins" / (skin + ".ini"),
                skins / (skin + ".ini"), std::filesystem::copy_options::overwrite_existing);
            UserProfile->Skin = skin;
            // The skin's name is saved and the profile loaded again, as at a program start,
            // because that is when the skin's colours are taken.
            UserProfile->Save("oru.ini", false);
            UserProfile->Load("oru.ini");
            // Compares with a fresh profile's colour. If they were equal the skin would not have
            // been applied, and the test would measure the built-in look under the skin's name.
            ASSERT_NE(UserProfile->Text2Color, TUserProfile().Text2Color);
        }
        LogOn();
        FormLogon = new TFormLogon();
        FormMain = new TFormMain(FormLogon);
        // The size decides how much is measured, since cells and chat lines out of view are
        // skipped.
        FormMain->resize(1000, 780);
        FormMain->show();
        QApplication::processEvents();
    }

    void LogOn()
    {
        OruClient->SetServerHost("127.0.0.1");
        OruClient->SetServerPort(FServer.Port());
        OruClient->Connect();
        OruClient->Start();
        ASSERT_TRUE(FServer.WaitForClient());
        TLogonReply reply;
        reply.UserId = OwnId;
        reply.UserName = "Tester";
        reply.RankAbbrev = "N";
        reply.RankName = "Newbie";
        bool replied = false;
        // The reply is needed while Logon is still running, so it is sent from this hook. It waits
        // for the client's first frame, sends the reply once and then drives the client's timer by
        // hand.
        OruClient->OnWork = [&](int, int64_t) {
            if (!replied && !FServer.Frames().empty()) {
                FServer.SendFrame(
                    TLoopbackServer::MakeFrame(scLogonReply, WriteRecord(reply), Clock().Now()));
                replied = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            OruClient->tmMainTimer();
        };
        OruClient->Logon("Tester", "secret", akMember);
        // The hook refers to local variables of this method, so it has to be gone before they are.
        OruClient->OnWork = nullptr;
        ASSERT_TRUE(OruClient->LoggedOn());
    }

    template <class T>
    void Deliver(uint8_t code, const T& record, int32_t roomId = 0, int32_t userId = 0, uint8_t param = 0)
    {
        DeliverBytes(code, WriteRecord(record), roomId, userId, param);
    }
    void DeliverBytes(
        uint8_t code, const std::vector<uint8_t>& payload, int32_t roomId, int32_t userId, uint8_t param)
    {
        // The frame goes straight to the client without passing through the connection, so nothing
        // has to be waited for. Processing events then lets the widgets take in the change before
        // they are drawn.
        OruClient->Dispatch(
            MakeFrame(code, { .RoomId = roomId, .UserId = userId, .Param = param }, payload, Clock().Now()));
        QApplication::processEvents();
    }
    // The rank is an index into RankLadder and must lie within it, as it is not checked here.
    static TRoomUser User(int32_t id, const std::string& name, int points, int rank, uint8_t status = 0)
    {
        TRoomUser user;
        user.UserId = id;
        user.UserName = name;
        user.Points = points;
        user.Tokens = points / 2;
        user.RankIndex = rank;
        user.RankAbbrev = RankLadder[static_cast<size_t>(rank)].Abbrev;
        user.AccountKind = akMember;
        user.Status = status;
        return user;
    }
    void Enter(int32_t roomId)
    {
        // Remembered because Say, Phase and Captions address their frames to this room.
        FRoom = roomId;
        Deliver(scUserJoined, User(OwnId, "Tester", 0, 0), roomId, OwnId);
        TUsersList list;
        // Bramble has status 1 and the others 0, so the users list shows both states.
        list.Users = { User(21, "Marigold", 120, 3), User(22, "quillfeather", 40, 1),
            User(OwnId, "Tester", 12, 0), User(23, "Bramble", 95, 3, 1), User(24, "Pip", 6, 0) };
        Deliver(scUsersList, list, roomId);
    }
    void Say(uint8_t kind, const std::string& sender, const std::string& text, const std::string& to = {})
    {
        TChatPayload line;
        line.Sender = sender;
        line.Recipient = to;
        line.Text = text;
        // The frame carries the same user id for every sender. The name that tells the lines apart
        // is in the payload.
        Deliver(scChat, line, FRoom, 20, kind);
    }
    void Phase(uint8_t phase, const std::string& finalText = {})
    {
        TRoomState state;
        state.Phase = phase;
        state.TimeLeft = 20000;
        state.RoundIndex = 1;
        state.FinalRoundText = finalText;
        Deliver(scRoomState, state, FRoom);
    }
    void Captions(uint8_t code, const std::vector<int>& votes = {})
    {
        const std::pair<const char*, const char*> captions[]
            = { { "Marigold", "Sushi, but make it interactive." },
                  { "quillfeather", "He said he'd only look. He lied." },
                  { "Pip", "Day 3 of pretending to be a goldfish" } };
        TCaptionList list;
        for (size_t i = 0; i < std::size(captions); ++i) {
            TCaptionRecord caption;
            caption.AuthorId = static_cast<int32_t>(100 + i);
            caption.AuthorName = captions[i].first;
            caption.Text = captions[i].second;
            // Captions beyond the end of votes get 0, so the voting phase can be sent without any
            // votes.
            caption.Votes = i < votes.size() ? votes[i] : 0;
            list.Captions.push_back(caption);
        }
        Deliver(code, list, FRoom);
    }
    void Window(const std::string& state)
    {
        QApplication::processEvents();
        const std::string where = FWhere + " " + state;
        FProbe.Widgets(FormMain, where);
        // The chat log is a QTextBrowser, which Widgets has no branch for, so its lines are read
        // separately.
        FProbe.Lines(FormMain, FormMain->ChatView->mMessages, where + " chat");
        // The captions are read also while the grid is disabled (a vote on its way, the results).
        QTableWidget* grid = FormMain->GameView->CaptionsGrid().sgCaptions;
        // While the grid is enabled Widgets has already measured its cells. The condition keeps
        // them from being counted twice.
        if (grid->isVisible() && !grid->isEnabled())
            FProbe.Cells(FormMain, grid, where + " captions");
    }
    void Dialog(QWidget* dialog, const std::string& what)
    {
        // Shown without a modal loop, so the test goes on at once, and hidden again after
        // measuring so that it does not stay over the next window.
        dialog->show();
        QApplication::processEvents();
        FProbe.Widgets(dialog, FWhere + " " + what);
        dialog->hide();
    }
    // The logon window takes the skin's colours as well: each of its pages, its fields filled in.
    void LogonPages()
    {
        TFormLogon& logon = *FormLogon;
        // Its first showing starts the search for the server, which ends on the login information.
        Dialog(&logon, "logon window, login information");
        // The page has to be the login information by now, or the measurements above would carry
        // the wrong name.
        ASSERT_EQ(logon.pcSteps->currentWidget(), logon.tsStep1);
        logon.ShowStep0(false);
        // Widgets skips disabled and empty fields, so the proxy is switched on and its fields are
        // filled before the page is measured.
        logon.cbUseProxy->click();
        logon.eProxyserver->setText("proxy.example.org");
        logon.eProxyUsername->setText("tester");
        Dialog(&logon, "logon window, proxy settings");
        logon.ShowStep2Result(QStringLiteral("Login successful!"), QStringLiteral("Welcome. Have fun!"));
        Dialog(&logon, "logon window, staff message");
        // The update page's pictures come to rest at once, so the texts are measured where they stay.
        UserProfile->ReduceMotion = true;
        logon.ShowNeedUpdate();
        Dialog(&logon, "logon window, client out of date");
    }

    // The game window from the lobby through a round to the winner page, measured at every step.
    void PlayThroughTheWindow()
    {
        TRoomsList rooms;
        // Three rooms in three different phases, so the list shows more than one state at a time.
        for (const auto& [id, name, phase] : { std::tuple { 1, "Caption Clash", gpPicture },
                 std::tuple { 2, "Night Owls", gpVoting }, std::tuple { 3, "Quiet Corner", gpIdle } }) {
            TListedRoom room;
            room.Info.RoomId = id;
            room.Info.Name = name;
            room.Info.Description = std::string(name) + " room";
            room.Info.MaxUsers = 12;
            room.State.Phase = phase;
            room.State.UserCount = id * 2;
            rooms.Rooms.push_back(room);
        }
        Deliver(scRoomsList, rooms);
        // Room 0 is used for the lobby, and its users and chat are measured under that name.
        Enter(0);
        FormMain->LobbyView->lvRooms->selectRow(1);
        // Every kind of chat line, with the default file's colours.
        Say(mkNotice, "server", "*** Joins: Marigold");
        Say(mkNotice, "server", "*** Leave: Bramble");
        Say(mkPublic, "Marigold", "Evening all! Rules and tips: https://example.org/wimblo/tips");
        Say(mkAction, "Bramble", "waves from the kitchen");
        Say(mkPrivate, "Marigold", "Save me a seat", "Tester");
        Say(mkPrivate, "self", "On my way", "Marigold");
        Say(mkBroadcast, "server", "The server restarts at midnight");
        Say(mkPublic, "quillfeather", "tester, your caption made my night");
        // Typed commands make the client write its own notices, which adds those kinds of line to
        // the chat.
        OruClient->ParseInput("/buddy quillfeather", 0);
        OruClient->AddNotice("/join RoomName", "parser");
        OruClient->AddNotice("Join to room RoomName.", "parser");
        OruClient->ParseInput("/frobnicate", 0);
        FormMain->ChatView->eMessage->setText("/msg Marigold see you next round");
        // The last of the five users, so that a selected row is measured beside the unselected
        // ones.
        FormMain->ChatView->lvUsers->selectRow(4);
        Window("lobby");
        TChatFind& find = *FormMain->ChatView->ChatFind;
        find.Open();
        // The word is found in "midnight" and in "made my night", so there is a current match as
        // well as another one to measure.
        find.eFind->setText("night");
        FProbe.Matches(FormMain, FormMain->ChatView->mMessages, find, FWhere + " lobby chat");
        Window("lobby, finding in the chat");
        // Closed again so that the following steps are measured without the find bar.
        find.Close();

        Enter(1);
        FormMain->ChatView->eMessage->setText("typing a line");
        Say(mkPublic, "Marigold", "Welcome! New round starting.");
        Phase(gpPrepare);
        Window("preparing");
        Phase(gpPicture, "Write it as a newspaper headline");
        // Steps the animation by hand instead of waiting for time to pass, so the text is measured
        // after a fixed number of steps.
        for (int i = 0; i < 20; ++i)
            FormMain->GameView->AnimateRoundInfo();
        FormMain->GameView->eCaption->setPlainText("LOCAL CAT DECLARES BOWL A SWIMMING POOL");
        Window("caption entry");
        // A lost connection on its way back: the countdown where the title is, and Cancel.
        FormMain->ReconnectBanner->Reconnecting();
        Window("reconnecting");
        // Ends the reconnecting state, so the voting pages are measured without the countdown.
        FormMain->ReconnectBanner->Reconnected();

        Phase(gpVoting);
        Captions(scVotingCaptions);
        QTableWidget* grid = FormMain->GameView->CaptionsGrid().sgCaptions;
        // visualRect gives viewport coordinates, so the mouse events are sent to the viewport and
        // not to the grid.
        const QPoint hover = grid->visualRect(grid->model()->index(0, 0)).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(hover), QPointF(grid->viewport()->mapToGlobal(hover)),
            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
        Window("voting, a row under the mouse");
        const QPoint second = grid->visualRect(grid->model()->index(1, 0)).center();
        // A press and a release on the second row make the click that votes for it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(second),
            QPointF(grid->viewport()->mapToGlobal(second)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(second),
            QPointF(grid->viewport()->mapToGlobal(second)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &release);
        // The mouse goes back to the first row, so the waiting state is measured with a row under
        // the pointer other than the one voted for.
        QApplication::sendEvent(grid->viewport(), &move);
        Window("voting, the vote on its way");
        // Parameter 1 is the index of the second row, the one just clicked.
        DeliverBytes(scVoteAccepted, {}, FRoom, OwnId, 1);
        Window("voting, the vote accepted");

        Phase(gpCaptions);
        // The second caption gets the most votes, which agrees with the winner announced next.
        Captions(scResultCaptions, { 1, 3, 0 });
        Window("results");

        TRoundWinner winner;
        winner.WinnerName = "quillfeather";
        winner.GameWon = 1;
        winner.RankUp = 1;
        winner.WinnerVoted = 1;
        winner.GameWinnerName = "quillfeather";
        winner.Caption = "He said he'd only look. He lied.";
        Phase(gpEnding);
        Deliver(scRoundWinner, winner, FRoom);
        Window("winner");

        // The game's end where the winning caption is another player's: "Caption by" under it.
        OruClient->Standings().SetEnabled(true);
        // The caption's author now differs from the winner of the game, while the other fields
        // except the rank change stay as they were.
        winner.WinnerName = "inkblot";
        winner.RankUp = 0;
        Deliver(scRoundWinner, winner, FRoom);
        Window("winner, caption by another player");
    }
    std::string LookName() const { return *GetParam() ? GetParam() : "built-in"; }
    void Report()
    {
        // Without a lower limit, a window that failed to show its texts would pass with nothing
        // measured.
        EXPECT_GT(FProbe.Checked(), 100);
        EXPECT_EQ(FProbe.Failures(), "");
        std::cout << FWhere << ": " << FProbe.Checked() << " texts, the lowest contrast " << FProbe.Worst()
                  << ":1\n";
    }

    TLoopbackServer FServer;
    TContrastProbe FProbe;
    // Worked out from the test's parameter, which is already set when the fixture is constructed.
    std::string FWhere = LookName();
    int32_t FRoom = 0;
};

TEST_P(Contrast, EveryTextOfEveryViewAndDialog)
{
    PlayThroughTheWindow();

    {
        TFormSettings settings(FormMain);
        settings.LoadFromProfile();
        // Each page is brought to the front in turn, because Widgets skips what is not visible.
        for (int page = 0; page < settings.pcMain->count(); ++page) {
            settings.pcMain->setCurrentIndex(page);
            Dialog(&settings, "settings page " + std::to_string(page));
        }
    }
    {
        TFullUserRecord record;
        record.UserId = OwnId;
        record.UserName = "Tester";
        record.FullName = "Terry Tester";
        record.About = "Writes captions at night.";
        record.RankName = "Newbie";
        record.Points = 12;
        const QList<QPixmap> ranks;
        // The form is built anew for both variants, one that can be edited and one that can just
        // be read.
        for (const bool editable : { true, false }) {
            TFormUserInfo info(*OruClient, FormMain);
            info.ShowUser(record, &ranks, editable);
            Dialog(&info, editable ? "own profile" : "profile");
        }
    }
    {
        TFormAbout about(FormMain, PackagesFolder());
        about.ShowAsMember("Tester");
        Dialog(&about, "about box");
    }
    {
        TFormEnterPassword password(FormMain);
        Dialog(&password, "password prompt");
    }
    {
        TRoundHistory kept(UserProfile->StoreFolder);
        THistoryRound round;
        round.Room = "Main Hall";
        round.Captions
            = { { "quillfeather", "He said he'd only look. He lied.", 3 }, { "inkblot", "Tuesday.", 1 } };
        round.Winner = "quillfeather";
        round.WinnerCaption = round.Captions[0].Text;
        round.FinalInstruction = "Rhyme with cheese";
        round.EndedGame = true;
        round.GameWinner = "inkblot";
        // The round has to be stored before the history window is created on the same folder, or
        // there would be no entry to measure.
        ASSERT_NE(kept.Add(round, 10), 0);
        TFormHistory history(FormMain, UserProfile->StoreFolder, nullptr);
        Dialog(&history, "history window");
    }
    // Left until last because it switches on ReduceMotion in the shared profile, which would
    // otherwise hold for the game window too.
    LogonPages();

    Report();
}

// The skin chosen in the settings changes the pictures at once, its colours at the next start: the
// texts over the pictures still read in between.
TEST_P(Contrast, AfterAnotherSkinIsChosenUntilTheNextStart)
{
    // Picks a skin that differs from the one in use: Midnight changes to Classic, while Classic
    // and the built-in look change to Midnight.
    const std::string other = std::string(GetParam()) == "Midnight" ? "Classic" : "Midnight";
    UserProfile->Skin = other;
    // The profile is not loaded again here, unlike in SetUp, and that leaves the old text colours
    // over the new pictures.
    FormMain->LoadSkin();
    FWhere = LookName() + " then " + other;
    PlayThroughTheWindow();
    Report();
}

INSTANTIATE_TEST_SUITE_P(Looks, Contrast, ::testing::Values("", "Classic", "Midnight"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        // A test name may not be empty, so the built-in look's empty parameter gets a name of its
        // own.
        return std::string(*info.param ? info.param : "BuiltIn");
    });

} // namespace
} // namespace oru::test
