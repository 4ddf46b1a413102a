/*
 * Shows stored rounds: a searchable list on the left, the chosen round with its picture, result
 * and captions on the right. Reload queries the store into FRounds and fills the list row for row,
 * then ShowRound loads the full round into FShown and its image into FPicture. Typing in the find
 * line, a new round counted by the recorder and reopening through ShowHistoryWindow lead to
 * Reload; moving in the list leads straight to ShowRound. FitPicture, saving and copying work from
 * FShown and FPicture and do nothing without a round.
 */
#include "ui/dialogs/FormHistory.h"

#include "engine/RoundRecorder.h"
#include "profile/UserProfile.h"
#include "ui/base/Look.h"
#include "ui/dialogs/DialogLook.h"
#include "ui/dialogs/HistoryCard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace oru {

namespace {

// The store's texts are read as UTF-8, unlike the Windows-1252 bytes that ToQ takes.
QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// RoundIndex counts from 0, so index 2 reads as round 3. Winner and game end are added just when
// the round has them, as in "Lobby, round 3 — Ann (game end)" after the local time.
QString RoundTitle(const THistoryRound& r)
{
    const QString when = QDateTime::fromSecsSinceEpoch(r.EndedAt).toString("yyyy-MM-dd HH:mm");
    QString title = QStringLiteral("%1  %2, round %3").arg(when, FromUtf8(r.Room)).arg(r.RoundIndex + 1);
    if (!r.Winner.empty())
        title += QStringLiteral(" \u2014 %1").arg(FromUtf8(r.Winner));
    if (r.EndedGame)
        title += QStringLiteral(" (game end)");
    return title;
}

} // namespace

// The recorder may be null, which turns off the automatic refresh. It is kept as a bare pointer
// and asked every second, so a recorder that is given has to outlive the window.
TFormHistory::TFormHistory(QWidget* parent, const std::string& storeFolder, const TRoundRecorder* recorder)
    : QDialog(parent)
    , FHistory(storeFolder, true)
    , FRecorder(recorder)
{
    setObjectName("FormHistory");
    setWindowTitle("History");
    resize(1000, 580);

    auto* left = new QWidget(this);
    eFind = new QLineEdit(left);
    eFind->setObjectName("eFind");
    eFind->setPlaceholderText("Find a room, a name or a caption");
    eFind->setAccessibleName("Find");
    eFind->setClearButtonEnabled(true);
    auto* findLabel = new QLabel("&Find:", left);
    findLabel->setBuddy(eFind);
    lvRounds = new QListWidget(left);
    lvRounds->setObjectName("lvRounds");
    lvRounds->setAccessibleName("Rounds");
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findLabel);
    findRow->addWidget(eFind, 1);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addLayout(findRow);
    leftColumn->addWidget(lvRounds, 1);

    auto* right = new QWidget(this);
    imPicture = new QLabel(right);
    imPicture->setObjectName("imPicture");
    imPicture->setAlignment(Qt::AlignCenter);
    imPicture->setMinimumSize(274, 200);
    lInstruction = new QLabel(right);
    lInstruction->setObjectName("lInstruction");
    lInstruction->setWordWrap(true);
    lInstruction->setAlignment(Qt::AlignCenter);
    lInstruction->setFont(ArialFont(17, false));
    lWinner = new QLabel(right);
    lWinner->setObjectName("lWonUser");
    lWinner->setAlignment(Qt::AlignCenter);
    lWinner->setWordWrap(true);
    lWinner->setFont(ArialFont(19, false));
    lWonCaption = new QLabel(right);
    lWonCaption->setObjectName("lWonCaption");
    lWonCaption->setAlignment(Qt::AlignCenter);
    lWonCaption->setWordWrap(true);
    lWonCaption->setFont(ArialFont(17, false));
    lCaptionBy = new QLabel(right);
    lCaptionBy->setObjectName("lCaptionBy");
    lCaptionBy->setAlignment(Qt::AlignCenter);
    lCaptionBy->setFont(ArialFont(15, false));
    lGameWinInfo = new QLabel(right);
    lGameWinInfo->setObjectName("lGameWinInfo");
    lGameWinInfo->setAlignment(Qt::AlignCenter);
    lGameWinInfo->setWordWrap(true);
    lGameWinInfo->setFont(ArialFont(15, false));
    sgCaptions = new QTableWidget(0, 3, right);
    sgCaptions->setObjectName("sgCaptions");
    sgCaptions->setAccessibleName("Captions");
    sgCaptions->setHorizontalHeaderLabels({ "Caption", "Author", "Votes" });
    sgCaptions->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    sgCaptions->verticalHeader()->hide();
    sgCaptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgCaptions->setSelectionMode(QAbstractItemView::NoSelection);
    sgCaptions->setWordWrap(true);
    // Tab goes on to the buttons; the arrows move within the captions.
    sgCaptions->setTabKeyNavigation(false);

    btSavePicture = new QPushButton("Save picture...", right);
    btSavePicture->setObjectName("btSavePicture");
    btCopy = new QPushButton("Copy", right);
    btCopy->setObjectName("btCopy");
    btClose = new QPushButton("Close", right);
    btClose->setObjectName("btClose");
    // Return in the list or the find line picks nothing by surprise: no button is the default.
    for (QPushButton* button : { btSavePicture, btCopy, btClose })
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btSavePicture);
    buttons->addWidget(btCopy);
    buttons->addStretch();
    buttons->addWidget(btClose);
    auto* column = new QVBoxLayout(right);
    column->addWidget(imPicture, 3);
    column->addWidget(lInstruction);
    column->addWidget(lWinner);
    column->addWidget(lWonCaption);
    column->addWidget(lCaptionBy);
    column->addWidget(sgCaptions, 2);
    column->addWidget(lGameWinInfo);
    column->addLayout(buttons);

    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({ 420, 580 });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);

    connect(lvRounds, &QListWidget::currentRowChanged, this, &TFormHistory::ShowRound);
    connect(eFind, &QLineEdit::textChanged, this, &TFormHistory::Reload);
    connect(btSavePicture, &QPushButton::clicked, this, &TFormHistory::aSavePictureExecute);
    connect(btCopy, &QPushButton::clicked, this, &TFormHistory::aCopyExecute);
    connect(btClose, &QPushButton::clicked, this, &QWidget::close);
    // Runs once a second and compares the recorder's count with the one noted at the last Reload;
    // an unchanged count costs no query.
    connect(&FPoll, &QTimer::timeout, this, [this] {
        if (FRecorder && FRecorder->StoredCount() != FSeenStored)
            Reload();
    });
    FPoll.start(1000);
    // Colours come first: Reload fills the caption table through ShowRound, which paints the
    // winning row with FWinnerColour.
    ApplyColours();
    Reload();
    lvRounds->setFocus();
}

void TFormHistory::ApplyColours()
{
    const TDialogColours colours = DialogColours();
    // The winner colour follows the profile even when no skin is active; the fixed colour serves
    // only when no profile is loaded.
    const QColor winner = UserProfile ? ToQColor(UserProfile->WinnerColor) : QColor(0xFF, 0xFF, 0xDD);
    SetBackground(this, colours.Panel);
    SetContentColours(lvRounds, colours.Content, colours.Text);
    SetContentColours(sgCaptions, colours.Content, colours.Text);
    SetContentColours(eFind, colours.Content, colours.Text);
    // The hint is paler than what is typed, and readable all the same.
    {
        QPalette palette = eFind->palette();
        const QColor text = palette.color(QPalette::Text);
        const QColor base = palette.color(QPalette::Base);
        // Half way between text and base in each channel: black on 0xEE, 0xED, 0xED gives 119,
        // 118, 118. Its contrast of about 3.9 is under the 4.95 that ReadableOn aims for (4.5 x
        // 1.1), so the hint is then darkened until it reaches that.
        const QColor pale((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
            (text.blue() + base.blue()) / 2);
        palette.setColor(QPalette::PlaceholderText, ReadableOn(pale, base));
        eFind->setPalette(palette);
    }
    for (QLabel* label : { lInstruction, lWinner, lWonCaption, lCaptionBy, lGameWinInfo })
        SetTextColour(label, ReadableOn(colours.Text, colours.Panel));
    SetContentColours(imPicture, colours.DkPanel, ReadableOn(colours.Content, colours.DkPanel));
    FWinnerColour = winner;
}

void TFormHistory::Reload()
{
    // The count is taken before the query: a round stored in between makes the counts differ at
    // the next poll and is picked up then, where the opposite order could miss it.
    if (FRecorder)
        FSeenStored = FRecorder->StoredCount();
    // The shown round is remembered by Id, not by row, since new rounds or another search shift
    // the rows. If it is no longer listed, the first row is chosen.
    const int64_t chosen = FShown ? FShown->Id : 0;
    const std::string find = eFind->text().trimmed().toStdString();
    FRounds = FHistory.List(100000, find);
    // The database may have been moved aside and started again: a fresh connection sees the new file.
    if (FRounds.empty() && FHistory.Open())
        FRounds = FHistory.List(100000, find);
    // Blocked until the method returns: clear and setCurrentRow would otherwise fire
    // currentRowChanged and load rounds in passing. The call at the end loads the chosen one once.
    const QSignalBlocker quiet(lvRounds);
    lvRounds->clear();
    int row = FRounds.empty() ? -1 : 0;
    for (size_t i = 0; i < FRounds.size(); ++i) {
        const QString title = RoundTitle(FRounds[i]);
        // Items are added in the order of FRounds, as ShowRound uses the list row as an index into
        // it.
        lvRounds->addItem(title);
        lvRounds->item(static_cast<int>(i))->setToolTip(title);
        if (FRounds[i].Id == chosen)
            row = static_cast<int>(i);
    }
    lvRounds->setCurrentRow(row);
    ShowRound(row);
}

void TFormHistory::ShowRound(int row)
{
    // Both are dropped before loading, so a row out of range or a failed load leaves no trace of
    // the previous round.
    FShown.reset();
    FPicture = QImage();
    if (row >= 0 && row < static_cast<int>(FRounds.size()))
        FShown = FHistory.Load(FRounds[static_cast<size_t>(row)].Id);
    btSavePicture->setEnabled(FShown.has_value());
    btCopy->setEnabled(FShown.has_value());
    sgCaptions->setRowCount(0);
    if (!FShown) {
        imPicture->setPixmap({});
        // Three cases: rounds are listed but none could be loaded here (no text), nothing is
        // listed without a search, or the search found nothing.
        imPicture->setText(!FRounds.empty()         ? QString()
                : eFind->text().trimmed().isEmpty() ? QStringLiteral("No rounds kept yet")
                                                    : QStringLiteral("No round matches"));
        for (QLabel* label : { lInstruction, lWinner, lWonCaption, lCaptionBy, lGameWinInfo })
            label->clear();
        return;
    }
    const THistoryRound& r = *FShown;
    if (!r.Picture.empty())
        FPicture.load(QString::fromStdString(FHistory.PicturePath() + "/" + r.Picture));
    FitPicture();
    lInstruction->setText(FromUtf8(r.FinalInstruction));
    lInstruction->setVisible(!r.FinalInstruction.empty());
    // The winner page's texts.
    const bool gameWon = r.EndedGame && !r.GameWinner.empty();
    // A won game takes the headline from the round. If Ann wins the game and Bob its last round,
    // the page says Ann is the game winner, shows Bob's caption and adds "Caption by Bob".
    if (gameWon)
        lWinner->setText((r.RankUp ? QStringLiteral("%1 is the game winner, who moves up the ranks!")
                                   : QStringLiteral("%1 is the game winner, who receives a Token!"))
                             .arg(FromUtf8(r.GameWinner)));
    else if (r.Winner.empty())
        lWinner->setText("Nobody won this round");
    else
        lWinner->setText(QStringLiteral("%1 wins the round!").arg(FromUtf8(r.Winner)));
    lWonCaption->setText(r.Winner.empty() ? QString() : FromUtf8(r.WinnerCaption));
    lWonCaption->setVisible(!r.Winner.empty());
    // The credit is needed only where the headline names someone other than the caption's author;
    // when one player won both, it stays hidden.
    const bool captionByOther = gameWon && !r.Winner.empty() && r.Winner != r.GameWinner;
    lCaptionBy->setText(captionByOther ? QStringLiteral("Caption by %1").arg(FromUtf8(r.Winner)) : QString());
    lCaptionBy->setVisible(captionByOther);
    lGameWinInfo->setText(!r.Winner.empty() && !r.WinnerVoted
            ? QStringLiteral("%1 gets the votes but not the points. They never voted!")
                  .arg(FromUtf8(r.Winner))
            : QString());
    const TDialogColours colours = DialogColours();
    sgCaptions->setRowCount(static_cast<int>(r.Captions.size()));
    for (size_t i = 0; i < r.Captions.size(); ++i) {
        const THistoryCaption& c = r.Captions[i];
        const int row = static_cast<int>(i);
        // Author and text both have to match, so a different caption by the same author is not
        // marked. With no winner nothing is marked, even where an author name is empty.
        const bool won = !r.Winner.empty() && c.Author == r.Winner && c.Text == r.WinnerCaption;
        const QString cells[] = { FromUtf8(c.Text), FromUtf8(c.Author), QString::number(c.Votes) };
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == 2)
                item->setTextAlignment(Qt::AlignCenter);
            if (won) {
                item->setBackground(FWinnerColour);
                item->setForeground(ReadableOn(colours.Text, FWinnerColour));
            }
            sgCaptions->setItem(row, column, item);
        }
    }
    // Row heights depend on the wrapped texts, so they are worked out once all cells are filled.
    sgCaptions->resizeRowsToContents();
}

void TFormHistory::FitPicture()
{
    if (!FShown)
        return;
    if (FPicture.isNull()) {
        imPicture->setPixmap({});
        imPicture->setText("Picture not kept");
        return;
    }
    imPicture->setText({});
    // Scales from the full FPicture each time, so repeated resizing loses no sharpness. The cap of
    // 560 x 420 comes first, then the aspect ratio: an 800 x 600 picture in a 700 x 300 label is
    // bounded to 560 x 300 and drawn at 400 x 300.
    imPicture->setPixmap(QPixmap::fromImage(FPicture.scaled(
        imPicture->size().boundedTo(QSize(560, 420)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TFormHistory::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FitPicture();
}

QImage TFormHistory::CardImage() const
{
    if (!FShown)
        return {};
    const QFont font = UserProfile ? ToQFont(UserProfile->ChatFont) : QApplication::font();
    const QString caption = FShown->Winner.empty() ? QStringLiteral("(nobody won this round)")
                                                   : FromUtf8(FShown->WinnerCaption);
    return HistoryCard(FPicture, caption, FromUtf8(FShown->Winner), font);
}

// Warns and returns false both when there is no card to write and when writing fails.
bool TFormHistory::SaveCard(const QString& path)
{
    const QImage card = CardImage();
    if (card.isNull() || !card.save(path, "PNG")) {
        QMessageBox::warning(
            this, "History", QStringLiteral("The picture could not be written to %1").arg(path));
        return false;
    }
    return true;
}

void TFormHistory::aSavePictureExecute()
{
    if (!FShown)
        return;
    QFileDialog dialog(this, "Save picture");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({ "PNG pictures (*.png)" });
    dialog.setDefaultSuffix("png");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(QStringLiteral("round-%1.png").arg(FShown->Id));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveCard(dialog.selectedFiles().first());
}

void TFormHistory::aCopyExecute()
{
    const QImage card = CardImage();
    if (!card.isNull())
        QGuiApplication::clipboard()->setImage(card);
}

// Keeps one window per owner, found by the object name that the constructor sets. A window that
// was closed still exists as a child of owner and is refilled here; storeFolder and recorder count
// only when it is first made. The owner must not be null.
TFormHistory* ShowHistoryWindow(
    QWidget* owner, const std::string& storeFolder, const TRoundRecorder* recorder)
{
    auto* window = owner->findChild<TFormHistory*>("FormHistory", Qt::FindDirectChildrenOnly);
    if (!window) {
        window = new TFormHistory(owner, storeFolder, recorder);
        window->setWindowFlag(Qt::Window);
    } else {
        window->Reload();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// The text and tool tip are copied from the action once and do not follow later changes; a click
// triggers the action, which does nothing while it is disabled.
QPushButton* MakeHistoryButton(QWidget* parent, QAction* action)
{
    auto* button = new QPushButton(action->text(), parent);
    button->setObjectName("btHistory");
    button->setFixedSize(115, 16);
    // The button does not take the keyboard focus, so a click leaves it where the user was typing.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(action->toolTip());
    button->setFont(ArialFont(11, true));
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #505050; border-radius: 3px; "
                                         "background: #E6E6E6; color: #000000; padding: 0px; }"
                                         "QPushButton:hover { background: #FFFFFF; }"
                                         "QPushButton:pressed { background: #C8C8C8; }"));
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

} // namespace oru
