/*
 * Searches the chat log for the typed text, highlights the matches and steps through them. Opening
 * the bar, editing the find line and a change of the log's document all lead to Search, which
 * rebuilds FMatches and picks FCurrent; Show, Paint and ShowCount then bring the log, its
 * highlights and the counter in line with those two. While there are matches FCurrent is a valid
 * index into FMatches, otherwise it is -1. Changes of the log come in through a zero timer, so the
 * search runs after the edit, not inside it.
 */
#include "ui/views/ChatFind.h"

#include "ui/base/Look.h"
#include "ui/views/SkinColours.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

namespace oru {

namespace {
// Mixes two colours channel by channel: share is the part of a, the rest comes from b. With share
// 0.3, a channel of 0 in a and 1 in b gives 0.7.
QColor Blend(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() * share + b.redF() * (1 - share)),
        static_cast<float>(a.greenF() * share + b.greenF() * (1 - share)),
        static_cast<float>(a.blueF() * share + b.blueF() * (1 - share)));
}
} // namespace

TChatFind::TChatFind(QTextBrowser& log, QWidget& host, QWidget* parent)
    : QWidget(parent)
    , FLog(log)
{
    setObjectName("pFind");
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->setSpacing(4);
    auto* label = new QLabel("Find:", this);
    label->setObjectName("lFind");
    eFind = new QLineEdit(this);
    eFind->setObjectName("eFind");
    eFind->setAccessibleName(QStringLiteral("Find in chat"));
    eFind->setFrame(false);
    eFind->setFixedHeight(22);
    label->setBuddy(eFind);
    lFindCount = new QLabel(this);
    lFindCount->setObjectName("lFindCount");
    lFindCount->setMinimumWidth(80);
    auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        // Only the find line takes the keyboard: the bar adds one stop to the focus chain.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    btFindPrevious = button("btFindPrevious", "Previous", "Previous match (Shift+F3)");
    btFindNext = button("btFindNext", "Next", "Next match (Enter, F3)");
    btFindClose = button("btFindClose", "Close", "Close the find bar (Esc)");
    layout->addWidget(label);
    layout->addWidget(eFind, 1);
    layout->addWidget(lFindCount);
    layout->addWidget(btFindPrevious);
    layout->addWidget(btFindNext);
    layout->addWidget(btFindClose);
    hide();

    // The actions are added to host because the shortcuts of a hidden widget do not fire, and
    // Ctrl+F has to work while the bar is hidden.
    auto action = [&host](const char* name, QKeySequence key) {
        auto* a = new QAction(&host);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        host.addAction(a);
        return a;
    };
    aFind = action("aFind", QKeySequence(Qt::CTRL | Qt::Key_F));
    aFindNext = action("aFindNext", QKeySequence(Qt::Key_F3));
    aFindPrevious = action("aFindPrevious", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    aFindClose = action("aFindClose", QKeySequence(Qt::Key_Escape));
    // F3 and Esc belong to the bar only while it is open.
    for (QAction* a : { aFindNext, aFindPrevious, aFindClose })
        a->setEnabled(false);
    connect(aFind, &QAction::triggered, this, &TChatFind::Open);
    connect(aFindNext, &QAction::triggered, this, &TChatFind::FindNext);
    connect(aFindPrevious, &QAction::triggered, this, &TChatFind::FindPrevious);
    connect(btFindNext, &QToolButton::clicked, this, &TChatFind::FindNext);
    connect(btFindPrevious, &QToolButton::clicked, this, &TChatFind::FindPrevious);
    const auto closeAndGoBack = [this] {
        Close();
        if (OnClosed)
            OnClosed();
    };
    connect(btFindClose, &QToolButton::clicked, this, closeAndGoBack);
    connect(aFindClose, &QAction::triggered, this, closeAndGoBack);
    connect(eFind, &QLineEdit::textChanged, this, [this] { Search(true); });
    eFind->installEventFilter(this);

    // With interval 0 the timer fires when control is back in the event loop, and a restart
    // replaces the pending shot, so many changes in one turn cost one search. Extra selections are
    // not document contents, so Paint does not set this off again.
    FRefresh.setSingleShot(true);
    FRefresh.setInterval(0);
    connect(&FRefresh, &QTimer::timeout, this, [this] { Search(false); });
    connect(FLog.document(), &QTextDocument::contentsChanged, this, [this] {
        if (IsOpen())
            FRefresh.start();
    });
}

// Also runs when the bar is already open: the text is selected for overtyping and the search
// starts afresh from the visible top. Search is called directly because text kept from last time
// has not changed, so textChanged stays silent.
void TChatFind::Open()
{
    show();
    for (QAction* a : { aFindNext, aFindPrevious, aFindClose })
        a->setEnabled(true);
    eFind->setFocus(Qt::ShortcutFocusReason);
    eFind->selectAll();
    Search(true);
}

void TChatFind::Close()
{
    hide();
    for (QAction* a : { aFindNext, aFindPrevious, aFindClose })
        a->setEnabled(false);
    // A refresh still waiting would otherwise search again and put highlights back into the log
    // after the bar is closed.
    FRefresh.stop();
    FMatches.clear();
    FCurrent = -1;
    FLog.setExtraSelections({});
}

void TChatFind::FindNext()
{
    if (!FMatches.empty())
        Show((FCurrent + 1) % static_cast<int>(FMatches.size()), true);
}

void TChatFind::FindPrevious()
{
    if (FMatches.empty())
        return;
    const int count = static_cast<int>(FMatches.size());
    // Adding count keeps the left side of % from going negative: with 3 matches and index 0, (0 -
    // 1 + 3) % 3 is 2, the last match.
    Show((FCurrent - 1 + count) % count, true);
}

void TChatFind::Search(bool newText)
{
    // Read before the list is cleared. The stored cursors move with edits of the document, so this
    // is the match's present position even after older lines above it were removed.
    const int keep = FCurrent >= 0 && FCurrent < static_cast<int>(FMatches.size())
        ? FMatches[static_cast<size_t>(FCurrent)].selectionStart()
        : -1;
    FMatches.clear();
    FCurrent = -1;
    const QString text = eFind->text();
    QTextDocument* document = FLog.document();
    if (!text.isEmpty()) {
        // The next search resumes at the end of the match just found, so matches do not overlap:
        // "aa" is found twice in "aaaa".
        for (QTextCursor found = document->find(text, 0); !found.isNull();
             found = document->find(text, found))
            FMatches.push_back(found);
    }
    if (FMatches.empty()) {
        Paint();
        ShowCount();
        return;
    }
    // A new text starts from what the user sees; new lines leave the current match where it was.
    const int from = newText || keep < 0 ? FLog.cursorForPosition(QPoint(0, 0)).position() : keep;
    // The last match stands in when none starts at or after from. With matches at 10, 40 and 90,
    // from 20 gives index 1, while from 95 stays at index 2.
    int index = static_cast<int>(FMatches.size()) - 1;
    for (size_t i = 0; i < FMatches.size(); ++i) {
        if (FMatches[i].selectionStart() >= from) {
            index = static_cast<int>(i);
            break;
        }
    }
    Show(index, newText);
}

// The index must be valid in FMatches, so callers check for an empty list first.
void TChatFind::Show(int index, bool scroll)
{
    FCurrent = index;
    if (scroll) {
        QTextCursor at(FLog.document());
        at.setPosition(FMatches[static_cast<size_t>(index)].selectionStart());
        FLog.setTextCursor(at);
        FLog.ensureCursorVisible();
    }
    Paint();
    ShowCount();
}

TChatFind::TMatchLook TChatFind::MatchLook(bool current) const
{
    const QPalette& palette = FLog.palette();
    const QColor base = palette.color(QPalette::Base);
    if (current) {
        // The Active group is asked for by name so that the highlight keeps its colour while the
        // window is inactive.
        const QColor background = palette.color(QPalette::Active, QPalette::Highlight);
        return { background,
            ReadableOn(palette.color(QPalette::Active, QPalette::HighlightedText), background) };
    }
    const QColor background = Blend(palette.color(QPalette::Active, QPalette::Highlight), base, 0.3);
    return { background, ReadableOn(palette.color(QPalette::Text), background) };
}

void TChatFind::Paint()
{
    QList<QTextEdit::ExtraSelection> selections;
    for (size_t i = 0; i < FMatches.size(); ++i) {
        const TMatchLook look = MatchLook(static_cast<int>(i) == FCurrent);
        QTextEdit::ExtraSelection selection;
        selection.cursor = FMatches[i];
        selection.format.setBackground(look.Background);
        selection.format.setForeground(look.Text);
        selections.append(selection);
    }
    // This replaces the whole former set, so an empty match list wipes the old highlights.
    FLog.setExtraSelections(selections);
}

void TChatFind::ShowCount()
{
    if (eFind->text().isEmpty())
        lFindCount->clear();
    else if (FMatches.empty())
        lFindCount->setText("No matches");
    else
        lFindCount->setText(QStringLiteral("%1 of %2").arg(FCurrent + 1).arg(FMatches.size()));
}

void TChatFind::ApplyColours(const TSkinColours& colours)
{
    SetBackground(this, colours.Panel);
    SetTextColour(this, colours.Text);
    SetContentColours(eFind, colours.Content, colours.Text);
    // MatchLook reads the log's palette, so the log must have its new colours before this runs;
    // TChatView::ApplyColours keeps that order.
    if (IsOpen())
        Paint();
}

bool TChatFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == eFind
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool ours
            = key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Qt offers a key as ShortcutOverride before it tries the shortcuts. Once accepted here,
        // the same key comes back as a KeyPress and is handled below.
        if (ours && event->type() == QEvent::ShortcutOverride) {
            // The find line keeps these keys from the window's shortcuts.
            event->accept();
            return true;
        }
        if (ours) {
            if (key->key() == Qt::Key_Escape) {
                Close();
                if (OnClosed)
                    OnClosed();
            } else if (key->modifiers() & Qt::ShiftModifier) {
                FindPrevious();
            } else {
                FindNext();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace oru
