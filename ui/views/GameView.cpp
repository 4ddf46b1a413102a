/*
 * Shows one round of the caption game: the picture at the left and, at the right, a stack of pages
 * picked by the room's phase. RoomState is the hub: it reads the client's current room, switches
 * the page, resets its controls and starts a picture load while the picture notice is showing. The
 * client's answers come in through separate methods (captions, vote result, winner, caption
 * accepted or retracted), so these and the phase may arrive in either order, and FCaptionsRound
 * ties the grid to its round. PictureDownloadStep and FadeStep do a small piece of work per call
 * and must be called repeatedly, while the view's own timers drive the countdown and the final
 * round label.
 */
#include "ui/views/GameView.h"

#include "base/Clock.h"
#include "engine/OruClient.h"
#include "media/Sounds.h"
#include "profile/UserProfile.h"
#include "ui/base/Text.h"
#include "ui/views/CaptionsGrid.h"
#include "ui/views/ViewHost.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace oru {

namespace {
// The fixed width of the left panel. With a Spacer on each side the picture's slot is 274 - 2 * 8
// = 258 wide, the width PictureDownloadStep uses to work out the height.
constexpr int PictureWidth = 274;
constexpr int Spacer = 8;
constexpr int RoundInfoHeight = 38;
// One character per step: the 15 characters of the label take 15 * 90 = 1350 ms to appear, and the
// first three steps add only blanks.
constexpr int TypingStepMs = 90;
constexpr int BlinkStepMs = 500;
const QString FinalRoundLabel = QStringLiteral("   Final round:");
// One constant for starting and stopping, because StopSound has to name the same file that
// PlaySound was given.
const char* ClockSound = "clock3.mp3";

// Plain text format matters here: some of these labels show user names and captions, which Qt
// would otherwise render as rich text if they looked like markup.
QLabel* MakeLabel(QWidget* parent, const char* name, const QFont& font, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(alignment);
    return label;
}

// Characters below code 32 (line breaks, tabs, other controls) have no place in a caption.
QString WithoutControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The two Unicode separators lie far above code 32, so the range test alone would let
        // these line breaks through.
        if (c.unicode() >= 32 && c != QChar::ParagraphSeparator && c != QChar::LineSeparator)
            out += c;
    }
    return out;
}

// Tells how far a caret position moves left once the controls are gone. For "a\nb\nc" and position
// 4, the four characters before it shrink to "ab", so the result is 4 - 2 = 2.
int RemovedBefore(const QString& text, int position)
{
    return position - static_cast<int>(WithoutControls(text.left(position)).size());
}
} // namespace

// ---- TPictureBox ------------------------------------------------------------------------------------

TPictureBox::TPictureBox(QWidget* parent)
    : QWidget(parent)
{
    // The picture keeps its proportions and may leave part of the widget bare, so Qt has to go on
    // painting the background beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// The level stays as it was; a caller that wants the new picture to fade in sets the level to 0
// itself.
void TPictureBox::SetPicture(const QImage& picture)
{
    FPicture = picture;
    update();
}

// Levels run from 0 (black) to 100 (the picture as it is). Values outside are clamped, and an
// unchanged level causes no repaint.
void TPictureBox::SetLevel(int level)
{
    level = std::clamp(level, 0, 100);
    if (level != FLevel) {
        FLevel = level;
        update();
    }
}

// Builds the picture as it appears on screen, fitted to the widget and darkened by the level. It
// is worked out anew for each paint, so a resize needs no extra step. Without a picture or an area
// the result is a null image, which paintEvent skips.
QImage TPictureBox::Rendered() const
{
    if (FPicture.isNull() || width() <= 0 || height() <= 0)
        return {};
    // RGB32 stores each pixel as one QRgb, which the cast of the scan line below relies on.
    QImage image = FPicture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    // The same amount is taken from each channel, so dark parts stay black longest during a fade
    // in. At level 60, lower is 40 * 255 / 100 = 102: a channel of 150 becomes 48 and one of 80
    // stops at 0. At level 100 nothing is taken and the loop is skipped.
    const int lower = (100 - FLevel) * 255 / 100;
    if (lower > 0) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                line[x] = qRgb(std::max(0, qRed(p) - lower), std::max(0, qGreen(p) - lower),
                    std::max(0, qBlue(p) - lower));
            }
        }
    }
    return image;
}

void TPictureBox::paintEvent(QPaintEvent*)
{
    const QImage image = Rendered();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage((width() - image.width()) / 2, (height() - image.height()) / 2, image);
}

// ---- TFitLabel --------------------------------------------------------------------------------------

TFitLabel::TFitLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void TFitLabel::SetEllipsis(bool ellipsis)
{
    if (ellipsis != FEllipsis) {
        FEllipsis = ellipsis;
        update();
    }
}

// QLabel cannot shorten its text by itself, so in ellipsis mode the text is drawn here with its
// end cut to the width. text() still returns the full string, which FitLabelFont needs for
// measuring again after a resize.
void TFitLabel::paintEvent(QPaintEvent* event)
{
    if (!FEllipsis) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.drawText(
        area, static_cast<int>(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

// ---- TGameView --------------------------------------------------------------------------------------

TGameView::TGameView(
    TOruClient& client, const TUserProfile& profile, TSounds& sounds, IViewHost& host, QWidget* parent)
    : QWidget(parent)
    , FClient(client)
    , FProfile(profile)
    , FSounds(sounds)
    , FHost(host)
    , FColours(TSkinColours::Designed())
{
    setObjectName("tsRoom");
    aSendCaption = new QAction("Send caption", this);
    aSendCaption->setObjectName("aSendCaption");
    aSendCaption->setToolTip("Send caption");
    aRetractCaption = new QAction("Retract caption", this);
    aRetractCaption->setObjectName("aRetractCaption");
    aRetractCaption->setToolTip("Retract current caption");
    aRetractCaption->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    aRetractCaption->setShortcutContext(Qt::WindowShortcut);
    // The action sits in no menu or toolbar, and a QAction's shortcut works only once the action
    // belongs to a widget. aSendCaption has no shortcut: Return reaches it through eventFilter.
    addAction(aRetractCaption);
    aLoadPicture = new QAction("Load picture", this);
    aLoadPicture->setObjectName("aLoadPicture");
    connect(aSendCaption, &QAction::triggered, this, &TGameView::aSendCaptionExecute);
    connect(aRetractCaption, &QAction::triggered, this, &TGameView::aRetractCaptionExecute);
    connect(aLoadPicture, &QAction::triggered, this, &TGameView::aLoadPictureExecute);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacer);

    pPicture = new QWidget(this);
    pPicture->setObjectName("pPicture");
    pPicture->setFixedWidth(PictureWidth);
    pPicture->setAutoFillBackground(true);
    auto* pictureLayout = new QVBoxLayout(pPicture);
    pictureLayout->setContentsMargins(Spacer, Spacer, Spacer, 0);
    pictureLayout->setSpacing(0);
    auto* pictureArea = new QGridLayout;
    imPicture = new TPictureBox(pPicture);
    imPicture->setObjectName("imPicture");
    lPictureInfo = MakeLabel(pPicture, "lPictureInfo", ArialFont(21, false), Qt::AlignCenter);
    lPictureInfo->setAutoFillBackground(true);
    lPictureInfo->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the event filter turns a mouse release on the notice into a
    // load.
    lPictureInfo->installEventFilter(this);
    // Picture and notice share one grid cell, so the notice, added later, lies over the picture
    // while it is shown.
    pictureArea->addWidget(imPicture, 0, 0);
    pictureArea->addWidget(lPictureInfo, 0, 0);
    pictureLayout->addLayout(pictureArea, 1);
    pictureLayout->addSpacing(Spacer);
    lRoundInfo = MakeLabel(pPicture, "lRoundInfo", ArialFont(19, true), Qt::AlignLeft | Qt::AlignVCenter);
    lRoundInfo->setFixedHeight(RoundInfoHeight);
    lRoundInfo->setText(FinalRoundLabel);
    lRoundInfo->setAutoFillBackground(true);
    lRoundInfo->hide();
    pictureLayout->addWidget(lRoundInfo);
    layout->addWidget(pPicture);

    pcCaptions = new QStackedWidget(this);
    pcCaptions->setObjectName("pcCaptions");
    pcCaptions->setAutoFillBackground(true);
    tsIdle = new QWidget(pcCaptions);
    tsIdle->setObjectName("tsIdle");
    tsPrepare = new QWidget(pcCaptions);
    tsPrepare->setObjectName("tsPrepare");
    auto* prepareLayout = new QVBoxLayout(tsPrepare);
    lPrepare = MakeLabel(tsPrepare, "lPrepare", ArialFont(13, true), Qt::AlignCenter);
    lPrepare->setAutoFillBackground(true);
    prepareLayout->addWidget(lPrepare);
    // Needs aSendCaption to exist already, since the page's button takes its text from that
    // action.
    tsEnterCaption = MakeCaptionPage();
    FGrid = new TCaptionsGrid(client, profile, host, pcCaptions);
    tsWinner = MakeWinnerPage();
    for (QWidget* page : { tsIdle, tsPrepare, tsEnterCaption, static_cast<QWidget*>(FGrid), tsWinner })
        pcCaptions->addWidget(page);
    layout->addWidget(pcCaptions, 1);

    tmTimeLeft = new QTimer(this);
    tmTimeLeft->setObjectName("tmTimeLeft");
    tmTimeLeft->setInterval(1000);
    connect(tmTimeLeft, &QTimer::timeout, this, &TGameView::TimeLeftTick);
    // Runs for the whole life of the view, in every phase; TimeLeftTick decides what each second
    // means. The other timer stays idle until SetRoundInfoAnimation starts it.
    tmTimeLeft->start();
    tmRoundInfo = new QTimer(this);
    connect(tmRoundInfo, &QTimer::timeout, this, &TGameView::AnimateRoundInfo);

    // Comes after the pages and the grid are built, because the colours are written straight into
    // those widgets.
    ApplyColours(FColours);
    ResetView();
}

TGameView::~TGameView()
{
    // A transfer that PictureDownloadStep has not yet collected is still held here and has to be
    // given back to the client.
    if (FPictureDownload)
        FClient.ReleaseHttp(FPictureDownload);
}

QWidget* TGameView::MakeCaptionPage()
{
    auto* page = new QWidget(pcCaptions);
    page->setObjectName("tsEnterCaption");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lInstruction = MakeLabel(page, "lInstruction", ArialFont(19, false), Qt::AlignCenter);
    lInstruction->setWordWrap(true);
    lInstruction->setFixedHeight(73);
    lInstruction->setAutoFillBackground(true);
    lInstruction->hide();
    layout->addWidget(lInstruction);
    lCaptionPrompt = MakeLabel(page, "lCaptionPrompt", ArialFont(13, true), Qt::AlignLeft | Qt::AlignVCenter);
    lCaptionPrompt->setText("Enter your caption for this picture:");
    lCaptionPrompt->setAutoFillBackground(true);
    lCaptionPrompt->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(lCaptionPrompt);

    auto* border = new QWidget(page);
    auto* borderLayout = new QVBoxLayout(border);
    borderLayout->setContentsMargins(2, 2, 2, 2);
    eCaption = new QPlainTextEdit(border);
    eCaption->setAccessibleName(QStringLiteral("Caption"));
    eCaption->setObjectName("eCaption");
    eCaption->setFont(ArialFont(21, false));
    eCaption->setFrameShape(QFrame::NoFrame);
    // Works together with the Tab case in eventFilter: neither setting lets the editor insert a
    // tab character.
    eCaption->setTabChangesFocus(true);
    QTextOption option = eCaption->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    eCaption->document()->setDefaultTextOption(option);
    eCaption->installEventFilter(this);
    connect(eCaption, &QPlainTextEdit::textChanged, this, &TGameView::CaptionChanged);
    borderLayout->addWidget(eCaption);
    layout->addWidget(border, 1);

    auto* bottom = new QWidget(page);
    bottom->setObjectName("pSendCaption");
    bottom->setFixedHeight(36);
    bottom->setAutoFillBackground(true);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 0, 0, 0);
    lCaptionResult = MakeLabel(bottom, "lCaptionResult", ArialFont(13, false), Qt::AlignCenter);
    bottomLayout->addWidget(lCaptionResult, 1);
    auto* buttonPanel = new QWidget(bottom);
    buttonPanel->setFixedWidth(112);
    auto* buttonLayout = new QHBoxLayout(buttonPanel);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    btSendCaption = new QPushButton(buttonPanel);
    btSendCaption->setObjectName("btSendCaption");
    btSendCaption->setFixedSize(95, 25);
    // The button has one handler for both of its roles and runs the action set at the time of the
    // click, so its label and its effect change together in SetCaptionButtonAction.
    connect(btSendCaption, &QPushButton::clicked, this, [this] {
        if (FCaptionButtonAction)
            FCaptionButtonAction->trigger();
    });
    buttonLayout->addWidget(btSendCaption, 0, Qt::AlignCenter);
    bottomLayout->addWidget(buttonPanel);
    layout->addWidget(bottom);
    SetCaptionButtonAction(aSendCaption);
    return page;
}

QWidget* TGameView::MakeWinnerPage()
{
    auto* page = new QWidget(pcCaptions);
    page->setObjectName("tsWinner");
    // The filter refits the two winner lines when the page changes size.
    page->installEventFilter(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lWonUser = new TFitLabel(page);
    lWonUser->setObjectName("lWonUser");
    lWonUser->setFont(ArialFont(21, false));
    lWonUser->setAlignment(Qt::AlignCenter);
    lWonUser->setFixedHeight(33);
    lWonUser->setAutoFillBackground(true);
    layout->addWidget(lWonUser);
    auto* middle = new QWidget(page);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(16, 16, 16, 16);
    lWonCaption = MakeLabel(middle, "lWonCaption", ArialFont(21, false), Qt::AlignCenter);
    lWonCaption->setWordWrap(true);
    middleLayout->addWidget(lWonCaption);
    // At a game's end, the winning caption's author when that is not the game winner.
    lCaptionBy = MakeLabel(middle, "lCaptionBy", ArialFont(15, false), Qt::AlignCenter);
    lCaptionBy->hide();
    middleLayout->addWidget(lCaptionBy);
    layout->addWidget(middle, 1);
    lGameWinInfo = new TFitLabel(page);
    lGameWinInfo->setObjectName("lGameWinInfo");
    lGameWinInfo->setFont(ArialFont(21, false));
    lGameWinInfo->setAlignment(Qt::AlignCenter);
    lGameWinInfo->setFixedHeight(33);
    lGameWinInfo->setAutoFillBackground(true);
    layout->addWidget(lGameWinInfo);
    return page;
}

void TGameView::ApplyColours(const TSkinColours& colours)
{
    FColours = colours;
    // Both pairs of roles are set because labels and panels paint with Window and WindowText,
    // while the caption editor paints with Base and Text.
    auto paint = [](QWidget* widget, const QColor& background, const QColor& text) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::Base, background);
        SetTextRole(palette, QPalette::WindowText, QPalette::Window, text);
        SetTextRole(palette, QPalette::Text, QPalette::Base, text);
        widget->setPalette(palette);
    };
    paint(this, colours.Panel, colours.Text);
    paint(pcCaptions, colours.Panel, colours.Text);
    paint(pPicture, colours.Content, colours.Text);
    paint(lPictureInfo, colours.DkPanel, colours.Content);
    // The bottom panel of the caption page has no member of its own and is found by its object
    // name. Renaming it in MakeCaptionPage alone would hand a null pointer to paint.
    for (QWidget* panel :
        std::initializer_list<QWidget*> { lRoundInfo, lPrepare, lInstruction, lCaptionPrompt, lCaptionResult,
            lWonUser, lGameWinInfo, lCaptionBy, tsEnterCaption->findChild<QWidget*>("pSendCaption") })
        paint(panel, colours.Panel, colours.Text);
    paint(eCaption, colours.Content, colours.Text);
    // The rounded, bordered box comes from a style sheet, since a palette can set only colours.
    // The box would be drawn even around an empty text, which is why the label gets hidden while
    // there is no winning caption.
    lWonCaption->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid black; "
                       "border-radius: 8px; padding: 6px; }")
            .arg(colours.Winner.name(), ReadableOn(colours.Text, colours.Winner).name()));
    FGrid->ApplyColours(colours);
}

// Showing the notice does more than inform: RoomState takes a visible notice as the sign that the
// round's picture is not there yet and loads it.
void TGameView::SetPictureInfo(const QString& text)
{
    lPictureInfo->setText(text);
    lPictureInfo->show();
}

// The focus is parked before the switch, as afterwards the stack would already have moved it. When
// the page is already showing, the focus stays put, so a repeated room state does not interrupt
// typing.
void TGameView::ShowPage(QWidget* page)
{
    QWidget* shown = pcCaptions->currentWidget();
    if (shown != page)
        ParkFocus(shown);
    pcCaptions->setCurrentWidget(page);
}

void TGameView::ParkFocus(QWidget* leaving)
{
    // Left to itself, the page control would hand the focus to the next control of the new page (the
    // captions table), where keys typed for a caption would choose and send a vote. The focus waits on
    // the page control instead, which takes no keys, until the user clicks a control or presses Tab.
    QWidget* focused = window()->focusWidget();
    // Only a focus inside the part being left is moved; a user typing in the message line keeps
    // it.
    if (leaving && focused && (focused == leaving || leaving->isAncestorOf(focused)))
        pcCaptions->setFocus(Qt::OtherFocusReason);
}

void TGameView::ResetView()
{
    ShowPage(tsIdle);
    // Forgets which round the grid's captions belong to, so old ones are not shown again for the
    // next room.
    FCaptionsRound = -1;
    imPicture->ResetEffects();
    imPicture->SetLevel(0);
    imPicture->hide();
    SetPictureInfo("image not loaded\nclick here to reload");
}

// Restarts the label from the first step of the given animation. The timer is stopped first
// because raNone needs none and the other two run at different speeds. With raNone the full label
// text remains; hiding the label is up to the caller.
void TGameView::SetRoundInfoAnimation(TRoundInfoAnimation animation)
{
    FRoundInfoAnimation = animation;
    tmRoundInfo->stop();
    switch (animation) {
    case raNone:
        lRoundInfo->setText(FinalRoundLabel);
        break;
    case raTyping:
        FTypedChars = 0;
        lRoundInfo->setText(QString());
        tmRoundInfo->start(TypingStepMs);
        break;
    case raBlinking:
        FBlinkShown = true;
        lRoundInfo->setText(FinalRoundLabel);
        tmRoundInfo->start(BlinkStepMs);
        break;
    }
}

void TGameView::AnimateRoundInfo()
{
    if (FRoundInfoAnimation == raTyping) {
        ++FTypedChars;
        lRoundInfo->setText(FinalRoundLabel.left(FTypedChars));
        // After the last character the typing hands over to blinking, which also changes the timer
        // from 90 to 500 ms.
        if (FTypedChars >= FinalRoundLabel.size())
            SetRoundInfoAnimation(raBlinking);
    } else if (FRoundInfoAnimation == raBlinking) {
        FBlinkShown = !FBlinkShown;
        lRoundInfo->setText(FBlinkShown ? FinalRoundLabel : QString());
    }
}

// Copies only the text and the tip. Whether the button is enabled and shown is set by each caller,
// since that depends on the state of the caption.
void TGameView::SetCaptionButtonAction(QAction* action)
{
    FCaptionButtonAction = action;
    btSendCaption->setText(action->text());
    btSendCaption->setToolTip(action->toolTip());
}

// Brings the whole view in line with the room's phase. A state for a room other than the current
// one, or one that comes without a connection, changes nothing here but the repaint of the users
// list. It may run several times in one phase, so steps meant to happen once test what is already
// on screen.
void TGameView::RoomState(int32_t roomId)
{
    TOruClientRoom* room = FClient.CurrentRoom();
    if (FClient.IsConnected() && room && roomId == FClient.CurrentRoomId()) {
        bool title = false;
        const QString finalText = ToQ(room->FinalRoundText());
        if (!finalText.isEmpty()) {
            // A hidden label means the final round has only now begun for this view, so later
            // states neither restart the typing nor repeat the sound. isHidden reads the label's
            // own flag and stays right while a parent is hidden.
            if (lRoundInfo->isHidden()) {
                SetRoundInfoAnimation(raTyping);
                lRoundInfo->show();
                FSounds.PlaySound("final_round.mp3", SoundKind::Sfx);
            }
            lInstruction->setText(finalText);
            lInstruction->show();
        } else {
            lInstruction->hide();
            lRoundInfo->hide();
            SetRoundInfoAnimation(raNone);
        }

        switch (room->Phase()) {
        case gpIdle:
            ShowPage(tsIdle);
            // Starts the fade out only from a fully shown picture. One that is still fading in is
            // below 100 and finishes its fade undisturbed.
            if (imPicture->Level() == 100) {
                FFadeIn = false;
                FFadeLeft = FFadeLength;
            }
            break;
        case gpPrepare:
            lPrepare->clear();
            // Bringing back the notice makes the check after the switch load the picture for the
            // coming round.
            lPictureInfo->show();
            if (room->NewGame())
                lPrepare->setText("Preparing for a new game");
            else if (!finalText.isEmpty())
                lPrepare->setText("Preparing for a final round");
            else
                lPrepare->setText(QStringLiteral("Preparing for a new round %1").arg(room->RoundIndex() + 1));
            ShowPage(tsPrepare);
            FGrid->Reset();
            lWonUser->clear();
            lGameWinInfo->clear();
            lWonCaption->clear();
            lCaptionBy->clear();
            lCaptionBy->hide();
            break;
        case gpPicture: {
            ShowPage(tsEnterCaption);
            const TRoomState& state = room->GetState();
            if (state.RoundFlag && state.CaptionSent) {
                // Disabled before the text is set, so that CaptionChanged does not treat this
                // notice as a caption and count its characters.
                eCaption->setEnabled(false);
                eCaption->setPlainText("The caption has been already sent...");
                btSendCaption->setEnabled(false);
                btSendCaption->hide();
            } else {
                eCaption->setEnabled(true);
                eCaption->clear();
                // Typing time is measured from here; aSendCaptionExecute sends the difference with
                // the caption.
                FCaptionStart = Clock().Now();
                if (FProfile.AutoJumpCaret)
                    eCaption->setFocus();
                btSendCaption->setEnabled(true);
                btSendCaption->show();
                // The previous round may have left the button on "Retract caption".
                SetCaptionButtonAction(aSendCaption);
            }
            // Comes last because clearing the editor can make CaptionChanged write a character
            // count here.
            lCaptionResult->clear();
            break;
        }
        case gpVoting:
            title = true;
            FHost.SetCaptionsTitle("Choose your best caption!");
            // The result and ending phases disable the table, so each vote has to enable it again.
            FGrid->sgCaptions->setEnabled(true);
            ShowPage(FGrid);
            SetRoundInfoAnimation(raNone);
            FGrid->SetVoteConfirmed(false);
            FillCaptionsOfRound(room, true);
            break;
        case gpCaptions:
            title = true;
            FHost.SetCaptionsTitle("Votes received");
            // Disabling a focused widget makes Qt pass the focus to the next control, so it is
            // parked first. The ending phase does the same.
            ParkFocus(FGrid->sgCaptions);
            FGrid->sgCaptions->setEnabled(false);
            ShowPage(FGrid);
            FillCaptionsOfRound(room, false);
            break;
        case gpEnding:
            ParkFocus(FGrid->sgCaptions);
            FGrid->sgCaptions->setEnabled(false);
            // The round is over: its captions go, so that the next vote never shows them.
            FGrid->Reset();
            ShowPage(tsWinner);
            // With a known winner the labels are left alone, as RoundWinner has filled them or
            // will do so.
            if (room->WinnerName().empty()) {
                // Joined late, or the winner is still on its way: a word in place of an empty box.
                lWonUser->setText("Round ending...");
                lGameWinInfo->clear();
                lWonCaption->clear();
                lWonCaption->hide();
                lCaptionBy->hide();
                FitWinnerLabels();
            }
            FHost.RepaintUsersList();
            break;
        default:
            break;
        }

        // A visible notice means the picture is missing, whatever the phase. In the idle phase the
        // action returns without loading.
        if (!lPictureInfo->isHidden())
            aLoadPicture->trigger();
        // The room counts in milliseconds and the division drops the rest: 5900 shows as 5.
        FHost.SetTimeLeft(room->TimeLeft() / 1000);
        FHost.SetTimeLeftVisible(true);
        // The title belongs to the voting and result pages and gives way to the lobby while that
        // is showing.
        if (FHost.LobbyShowing())
            title = false;
        FHost.SetCaptionsTitleVisible(title);
    }
    FHost.RepaintUsersList();
}

// Keeps the caption on one line and within MaxCaptionLength, for typed and pasted text alike, and
// updates the count. The text is rewritten only when something had to go, because setPlainText
// also resets the caret and the undo history.
void TGameView::CaptionChanged()
{
    // The rewrite below emits textChanged again; without this flag the method would call itself.
    if (FCaptionChanging)
        return;
    FCaptionChanging = true;
    const QString typed = eCaption->toPlainText();
    QString text = WithoutControls(typed);
    const QTextCursor cursor = eCaption->textCursor();
    int start = std::min(cursor.anchor(), cursor.position());
    int length = std::abs(cursor.position() - cursor.anchor());
    bool rewrite = false;
    if (text != typed) {
        // Shifts the selection by the characters dropped before it and shrinks it by those dropped
        // inside. In "a\nb\nc" with "b\n" selected, start is 2 and length 2; one character goes
        // before the start and two before the end, giving start 1 and length 1, the "b" of "abc".
        const int removedBefore = RemovedBefore(typed, start);
        length -= RemovedBefore(typed, start + length) - removedBefore;
        start -= removedBefore;
        rewrite = true;
    }
    // A disabled editor holds a notice or a sent caption, so the count would overwrite the status
    // shown in its place.
    if (eCaption->isEnabled()) {
        lCaptionResult->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (text.size() > MaxCaptionLength) {
            text.truncate(MaxCaptionLength);
            rewrite = true;
        }
        lCaptionResult->setText(QStringLiteral("chars: %1/%2").arg(text.size()).arg(MaxCaptionLength));
    }
    if (rewrite) {
        eCaption->setPlainText(text);
        const int end = static_cast<int>(text.size());
        QTextCursor restored = eCaption->textCursor();
        // Both ends are capped because truncation may have cut the text short of them. The anchor
        // goes to the lower end, so a selection made backwards comes back as a forward one.
        restored.setPosition(std::min(start, end));
        restored.setPosition(std::min(start + length, end), QTextCursor::KeepAnchor);
        eCaption->setTextCursor(restored);
    }
    FCaptionChanging = false;
}

// Locks the editor and the button until the server answers: CaptionAccepted then offers the
// retraction. The text stays in the editor, so a retracted caption can be edited further. A
// caption of blanks only is dropped before anything changes.
void TGameView::aSendCaptionExecute()
{
    const QString text = eCaption->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    btSendCaption->setEnabled(false);
    btSendCaption->hide();
    eCaption->setEnabled(false);
    FHost.FocusMessageEdit(true);
    lCaptionResult->setAlignment(Qt::AlignCenter);
    lCaptionResult->setText("Sending caption to server...");
    // The clock's difference is in days and is converted to whole milliseconds: 0.0005 days gives
    // 43200.
    const auto typingMs = static_cast<int64_t>(std::llround(DaysToMs(Clock().Now() - FCaptionStart)));
    FClient.SendCaption(FromQ(text), typingMs);
}

void TGameView::aRetractCaptionExecute()
{
    // The shortcut works across the whole window, so it can fire at any moment. It counts only on
    // the caption page, with the button in its retract role and the editor locked by a sent
    // caption.
    if (pcCaptions->currentWidget() != tsEnterCaption || FCaptionButtonAction != aRetractCaption
        || eCaption->isEnabled())
        return;
    btSendCaption->setEnabled(false);
    btSendCaption->hide();
    eCaption->setEnabled(false);
    lCaptionResult->setAlignment(Qt::AlignCenter);
    lCaptionResult->setText("Retracting caption...");
    FClient.RetractCaption();
}

// The editor stays disabled; only the button comes back, now as the way to retract.
void TGameView::CaptionAccepted()
{
    lCaptionResult->setAlignment(Qt::AlignCenter);
    lCaptionResult->setText("Your caption was accepted");
    SetCaptionButtonAction(aRetractCaption);
    btSendCaption->setEnabled(true);
    btSendCaption->show();
}

void TGameView::CaptionRetracted()
{
    lCaptionResult->setAlignment(Qt::AlignCenter);
    lCaptionResult->setText("Your caption was retracted");
    SetCaptionButtonAction(aSendCaption);
    btSendCaption->setEnabled(true);
    btSendCaption->show();
    eCaption->setEnabled(true);
    // The typing time starts afresh, so the next caption reports only the time since the
    // retraction.
    FCaptionStart = Clock().Now();
    // The answer may come after the page has changed, and then the focus is left where it is.
    if (eCaption->isVisible())
        eCaption->setFocus();
}

// Both the round and the kind must match. Captions that came for the vote of a round do not serve
// its result phase: the grid stays empty until ResultCaptions brings the others.
void TGameView::FillCaptionsOfRound(const TOruClientRoom* room, bool voting)
{
    // Until the captions of this round arrive, the room still holds those of the last one.
    if (room->RoundId() == FCaptionsRound && FCaptionsForVoting == voting)
        FGrid->FillCaptionsGrid(voting);
    else
        FGrid->Reset();
}

// Fills the grid at once and remembers round and kind. If the phase changes only later,
// FillCaptionsOfRound recognises the captions and fills the grid again; without a room, -1 is
// stored as the round.
void TGameView::CaptionsArrived(bool voting)
{
    const TOruClientRoom* room = FClient.CurrentRoom();
    FCaptionsRound = room ? room->RoundId() : -1;
    FCaptionsForVoting = voting;
    FGrid->FillCaptionsGrid(voting);
}

void TGameView::VotingCaptions()
{
    CaptionsArrived(true);
}

void TGameView::ResultCaptions()
{
    CaptionsArrived(false);
}

void TGameView::VoteResult(bool accepted)
{
    FGrid->VoteResult(accepted);
}

// Writes the winner page from the room, which must already hold the result. The line for the round
// is set first and replaced when the game was won too. The phase change to the page itself is done
// by RoomState.
void TGameView::RoundWinner()
{
    const TOruClientRoom* room = FClient.CurrentRoom();
    if (!room)
        return;
    lWonUser->setText(QStringLiteral("%1 wins the round!").arg(ToQ(room->WinnerName())));
    lWonCaption->setText(ToQ(room->WinnerCaption()));
    lWonCaption->show();
    lGameWinInfo->clear();
    // At a game's end the top line names the game winner, so the caption's author gets a line only
    // when that is someone else and the standings are enabled.
    const bool captionByOther = FClient.Standings().Enabled() && room->GameWon()
        && !room->WinnerName().empty() && room->WinnerName() != room->GameWinnerName();
    lCaptionBy->setText(
        captionByOther ? QStringLiteral("Caption by %1").arg(ToQ(room->WinnerName())) : QString());
    lCaptionBy->setVisible(captionByOther);
    // At most one closing sound is queued, after the announcement of a token or a new rank. A
    // winner who did not vote replaces the gasp or the clap with the boo.
    const char* closing = nullptr;
    if (room->GameWon()) {
        const QString gameWinner = ToQ(room->GameWinnerName());
        lWonUser->setText(QStringLiteral("%1 is the game winner, who receives a Token!").arg(gameWinner));
        if (room->RankUp()) {
            lWonUser->setText(
                QStringLiteral("%1 is the game winner, who moves up the ranks!").arg(gameWinner));
            FSounds.QueueSound("LookWhoMovesUpTheRanks.mp3", SoundKind::Sfx);
            closing = "gasp.mp3";
        } else {
            FSounds.QueueSound("WeHaveATokenWinner.mp3", SoundKind::Sfx);
            closing = "clap3.mp3";
        }
    }
    if (!room->WinnerVoted()) {
        lGameWinInfo->setText(QStringLiteral("%1 gets the votes but not the points. They never voted!")
                                  .arg(ToQ(room->WinnerName())));
        closing = "boo2.mp3";
    }
    if (closing)
        FSounds.QueueSound(closing, SoundKind::Sfx);
    // The fit depends on the text, so it has to follow the last change to either label.
    FitWinnerLabels();
}

void TGameView::FitWinnerLabels()
{
    FitLabelFont(lWonUser);
    FitLabelFont(lGameWinInfo);
}

// Tries Arial, then Arial Narrow, and falls back to an ellipsis when even the narrow font would
// need a second line. Each call starts again from Arial, so a label returns to the wider font when
// there is room.
void TGameView::FitLabelFont(TFitLabel* label)
{
    QString family = "Arial";
    bool ellipsis = false;
    const QString text = label->text();
    if (!text.isEmpty()) {
        // Measures the text as if it could wrap, though the label itself does not, and divides by
        // the height of one line: a height of 50 with lines of 25 gives 2, which means too wide.
        // The lower bound of 1 prevents a division by zero.
        auto lines = [&](const QString& name) {
            QFont font = label->font();
            font.setFamily(name);
            const QFontMetrics metrics(font);
            const int height = metrics.boundingRect(label->contentsRect(), Qt::TextWordWrap, text).height();
            return static_cast<int>(std::lround(double(height) / std::max(1, metrics.height())));
        };
        if (lines(family) >= 2) {
            family = "Arial Narrow";
            ellipsis = lines(family) >= 2;
        }
    }
    label->SetEllipsis(ellipsis);
    QFont font = label->font();
    font.setFamily(family);
    label->setFont(font);
    label->update();
}

void TGameView::aLoadPictureExecute()
{
    const TOruClientRoom* room = FClient.CurrentRoom();
    if (room && room->Phase() == gpIdle)
        return;
    // At most one download is held at a time; a reload gives up the running one so that its
    // picture cannot arrive after the new one.
    if (FPictureDownload) {
        FClient.ReleaseHttp(FPictureDownload);
        FPictureDownload = nullptr;
    }
    imPicture->SetLevel(0);
    imPicture->hide();
    SetPictureInfo("Loading...");
    // The picture comes decoded and scaled down on the transfer thread to what the area can show at
    // most, the screen (the area can grow with the window while the picture stays).
    QSize fit(2048, 2048);
    if (const QScreen* display = screen())
        fit = (display->availableSize() * display->devicePixelRatio()).boundedTo(fit);
    FPictureDownload = FClient.LoadRoundPicture(2, fit);
}

// Polls the running download and returns at once while there is none or it is unfinished. Success
// hides the notice and starts the fade in; a failure puts up a notice that can be clicked to try
// again.
void TGameView::PictureDownloadStep()
{
    if (!FPictureDownload || !FClient.HttpDone(FPictureDownload))
        return;
    TOruGetHttpThread* download = FPictureDownload;
    // The member is cleared before the result is handled, so a click on the notice can start a new
    // load, and the release at the end concerns only the finished download, also after an
    // exception.
    FPictureDownload = nullptr;
    try {
        if (!FClient.HttpError(download).empty()) {
            imPicture->hide();
            SetPictureInfo("Didn't download image,\nclick here to retry image");
        } else {
            QImage picture;
            if (const QImage* decoded = FClient.HttpImage(download))
                picture = *decoded;
            imPicture->SetPicture(picture);
            // An empty result is a picture that could not be converted: shown empty, with no height.
            if (!FHost.AutoHeightLocked() && !picture.isNull()) {
                // The picture's slot is as wide as the panel inside its spacers, shown or not.
                const int width = pPicture->width() - 2 * Spacer;
                // Scales the height by the slot's width, then adds the spacers above and below and
                // 4 more. A picture of 516 x 400 in the 258 wide slot gives 200 + 16 + 4 = 220,
                // and 258 with the round label of 38.
                int height = static_cast<int>(std::lround(double(width) / picture.width() * picture.height()))
                    + 2 * Spacer + 4;
                if (!lRoundInfo->isHidden())
                    height += lRoundInfo->height();
                FHost.SetUpperAreaHeight(height);
            }
            lPictureInfo->hide();
            // Set to black before it is shown, so the picture does not flash at full brightness
            // ahead of the first fade step.
            imPicture->SetLevel(0);
            imPicture->show();
            FFadeIn = true;
            FFadeLeft = FFadeLength;
            FFadeSoundPlayed = false;
        }
    } catch (const std::exception&) {
        imPicture->hide();
        SetPictureInfo("Didn't download image,\n(internal error)\nclick here to retry image");
    }
    FClient.ReleaseHttp(download);
}

// Moves the running fade on by one step; FFadeLeft at 0 means none is running. The level follows
// the share of time passed: with a quarter of the time left it is 75 when fading in and 25 when
// fading out.
void TGameView::FadeStep()
{
    if (FFadeLeft == 0)
        return;
    // Reduced motion: the fade ends in its first step, sound and all.
    FFadeLeft = FProfile.ReduceMotion ? 0 : FFadeLeft - FadeStepMs;
    // The sound belongs to the last 300 ms of a fade in, and the flag keeps the remaining steps
    // from playing it again.
    if (FFadeLeft < 300 && FFadeIn && !FFadeSoundPlayed) {
        FSounds.PlaySound("chfx1.mp3", SoundKind::Sfx);
        FFadeSoundPlayed = true;
    }
    if (FFadeLeft > 0) {
        const double p = 1.0 - double(FFadeLeft) / FFadeLength;
        imPicture->SetLevel(static_cast<int>(std::lround((FFadeIn ? p : 1.0 - p) * 100)));
    } else {
        // The last step can overshoot below 0; back at exactly 0, the test at the top ends the
        // fade.
        FFadeLeft = 0;
        imPicture->SetLevel(FFadeIn ? 100 : 0);
    }
}

void TGameView::TimeLeftTick()
{
    FHost.SetTimeLeftEnabled(false);
    TOruClientRoom* room = FClient.CurrentRoom();
    if (!room) {
        FHost.SetTimeLeftVisible(false);
        FSounds.StopSound(ClockSound);
    } else {
        // Counts down locally between the room states that come from the client, by the timer's
        // own interval of 1000 ms.
        room->TickTimeLeft(tmTimeLeft->interval());
        FHost.SetTimeLeft(room->TimeLeft() / 1000);
        if (room->TimeLeft() == 0)
            FHost.SetTimeLeftVisible(false);
        // The clock ticks only in the last five seconds and only while a caption can still be
        // typed. Any other second stops it, so sending a caption silences it at the next tick.
        if (room->TimeLeft() > 0 && room->TimeLeft() <= 5000 && pcCaptions->currentWidget() == tsEnterCaption
            && eCaption->isEnabled())
            FSounds.PlaySound(ClockSound, SoundKind::Sfx);
        else
            FSounds.StopSound(ClockSound);
    }
    FHost.SetTimeLeftEnabled(true);
}

bool TGameView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == eCaption && event->type() == QEvent::ShortcutOverride) {
        // The memo would claim Tab for itself; Tab is the window's focus cycling.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            // An ignored override tells Qt that the editor does not want the key, and returning
            // true keeps the editor from accepting it after all.
            event->ignore();
            return true;
        }
    } else if (watched == eCaption && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return sends the caption instead of breaking the line. The key is swallowed for an empty
        // caption too, as a line break has no place in one.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && btSendCaption->isEnabled()) {
            if (!eCaption->toPlainText().trimmed().isEmpty())
                aSendCaption->trigger();
            return true;
        }
    } else if (watched == lPictureInfo && event->type() == QEvent::MouseButtonRelease) {
        // During a download the click is taken but does nothing, so impatient clicking does not
        // start the transfer over.
        if (!FPictureDownload)
            aLoadPicture->trigger();
        return true;
    } else if (watched == tsWinner && event->type() == QEvent::Resize) {
        if (tsWinner->isVisible()) {
            FitWinnerLabels();
            tsWinner->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace oru
