/*
 * Lets the user pick two fonts and seven chat colours, with each choice previewed in place.
 * Loading copies the fonts into FChatFont and FUsersListFont and the colours into the swatches'
 * Color fields; the click handlers change those copies and redraw the preview, and saving writes
 * the copies back. The line edits and swatch texts are display only and are not read when saving.
 * A change to a copy must therefore be followed by ShowFont or ShowColorSwatch, or the page shows
 * the old value.
 */
#include "ui/dialogs/FormSettings.h"

#include "ui/base/Accessible.h"
#include "ui/base/Text.h"
#include "ui/dialogs/DialogLook.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace oru {

// The Fonts page: the chat and users-list fonts and the chat colours.

TColorSwatch::TColorSwatch(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // Without this the label would not paint its background, and the colour that ShowColorSwatch
    // puts into the palette would stay invisible.
    setAutoFillBackground(true);
    setMinimumSize(128, 22);
}

void TColorSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The release must fall inside the swatch, so dragging off it before letting go gives up the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

QString ColorName(TColor color)
{
    struct TNamed {
        TColor Color;
        const char* Name;
    };
    // Red sits in the low byte and blue in the high one: 0x0000FF is "Red" and 0xFF0000 is "Blue".
    // Only exact values match.
    static constexpr std::array<TNamed, 20> Named { { { 0x000000, "Black" }, { 0x000080, "Maroon" },
        { 0x008000, "Green" }, { 0x008080, "Olive" }, { 0x800000, "Navy" }, { 0x800080, "Purple" },
        { 0x808000, "Teal" }, { 0x808080, "Gray" }, { 0xC0C0C0, "Silver" }, { 0x0000FF, "Red" },
        { 0x00FF00, "Lime" }, { 0x00FFFF, "Yellow" }, { 0xFF0000, "Blue" }, { 0xFF00FF, "Fuchsia" },
        { 0xFFFF00, "Aqua" }, { 0xFFFFFF, "White" }, { 0xC0DCC0, "Money green" }, { 0xF0CAA6, "Sky blue" },
        { 0xF0FBFF, "Cream" }, { 0xA4A0A0, "Medium gray" } } };
    for (const TNamed& named : Named) {
        if (named.Color == color)
            return named.Name;
    }
    // The text has the usual red-first order, so 0x804020 shows as "#204080". QColor gives
    // lower-case digits, hence toUpper.
    return ToQColor(color).name(QColor::HexRgb).toUpper();
}

void TFormSettings::BuildFontsTab()
{
    auto* group = new QGroupBox(" Fonts ", tsFonts);
    FGroups.push_back(group);
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(4);
    const auto label = [group](const QString& text) { return new QLabel(text, group); };
    // The edit and the button are references to the member pointers, so a call both builds the row
    // and fills in members such as eFontChat. The edit spans columns 1 and 2, which leaves column
    // 3 to the button.
    const auto fontRow = [&](int row, const QString& caption, QLineEdit*& edit, QPushButton*& button) {
        edit = new QLineEdit(group);
        edit->setReadOnly(true);
        edit->setFrame(false);
        edit->setMinimumHeight(26);
        button = new QPushButton("Select", group);
        QLabel* name = label(caption);
        NameBy(name, edit);
        grid->addWidget(name, row, 0);
        grid->addWidget(edit, row, 1, 1, 2);
        grid->addWidget(button, row, 3);
    };
    fontRow(0, "Chat font:", eFontChat, btFontChat);
    fontRow(1, "Users list font:", eFontUserslist, btFontUserslist);
    connect(btFontChat, &QPushButton::clicked, this, &TFormSettings::btFontChatClick);
    connect(btFontUserslist, &QPushButton::clicked, this, &TFormSettings::btFontUserslistClick);
    grid->setRowMinimumHeight(2, 10);

    // Takes two grid rows, the caption at row and the swatch at row + 1, so the calls below step
    // by two: 3, 5, 7. The click handler captures s by value because the local pointer is gone
    // when the signal arrives.
    const auto swatch = [&](int row, int column, const QString& caption) {
        auto* s = new TColorSwatch(group);
        grid->addWidget(label(caption), row, column);
        grid->addWidget(s, row + 1, column);
        connect(s, &TColorSwatch::Clicked, this, [this, s] { tFontColorServerClick(s); });
        return s;
    };
    tFontColorJoin = swatch(3, 0, "Join/Leave font color:");
    tFontColorServer = swatch(3, 1, "[Server] msg font color:");
    tFontColorErrors = swatch(3, 2, "Errors font color:");
    tFontColorTo = swatch(5, 0, "Private 'to' font color:");
    tFontColorFrom = swatch(5, 1, "Private 'from' font color:");
    tFontColorAway = swatch(5, 2, "Away font color:");
    tFontColorMe = swatch(7, 0, "/me font color:");
    cbFontMeItalic = new QCheckBox("italic", group);
    // Row 8 is where the /me swatch itself lies (caption in row 7), so the box stands beside the
    // colour it goes with.
    grid->addWidget(cbFontMeItalic, 8, 1);
    // The empty row 9 takes the spare height and keeps the rows above together.
    grid->setRowStretch(9, 1);

    auto* page = new QVBoxLayout(tsFonts);
    page->addWidget(group);
}

void TFormSettings::LoadFontsPage(const TUserProfile& p)
{
    // The whole font is kept in the member because the edit's text holds just the family name;
    // size and style could not be read back from it.
    FChatFont = p.ChatFont;
    FUsersListFont = p.UsersListFont;
    ShowFont(eFontChat, FChatFont);
    ShowFont(eFontUserslist, FUsersListFont);

    const std::pair<TColorSwatch*, TColor> swatches[] = { { tFontColorJoin, p.JoinLeaveColor },
        { tFontColorTo, p.PrivateToColor }, { tFontColorFrom, p.PrivateFromColor },
        { tFontColorMe, p.MeColor }, { tFontColorServer, p.ServerColor }, { tFontColorErrors, p.ErrorsColor },
        { tFontColorAway, p.AwayColor } };
    for (const auto& [swatch, colour] : swatches) {
        swatch->Color = colour;
        ShowColorSwatch(swatch);
    }
    cbFontMeItalic->setChecked(p.MeItalic);
}

void TFormSettings::SaveFontsPage(TUserProfile& p) const
{
    p.ChatFont = FChatFont;
    p.UsersListFont = FUsersListFont;
    p.JoinLeaveColor = tFontColorJoin->Color;
    p.PrivateToColor = tFontColorTo->Color;
    p.PrivateFromColor = tFontColorFrom->Color;
    p.MeColor = tFontColorMe->Color;
    p.ServerColor = tFontColorServer->Color;
    p.ErrorsColor = tFontColorErrors->Color;
    p.AwayColor = tFontColorAway->Color;
    p.MeItalic = cbFontMeItalic->isChecked();
}

// ---- Fonts and colours ---------------------------------------------------------------------------

void TFormSettings::ShowFont(QLineEdit* edit, const TProfileFont& font)
{
    const QFont qfont = ToQFont(font);
    // The family name is written in the font itself, which makes the edit a sample of it.
    edit->setFont(qfont);
    edit->setText(qfont.family());
    // setText leaves the cursor at the end, which would scroll a long name so that its beginning
    // is hidden.
    edit->setCursorPosition(0);
}

// Color is a plain field, so assigning it repaints nothing; this brings the text and palette into
// line with it.
void TFormSettings::ShowColorSwatch(TColorSwatch* swatch)
{
    const QColor colour = ToQColor(swatch->Color);
    swatch->setText(ColorName(swatch->Color));
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, colour);
    // The name is drawn on the colour it describes, so its text colour is worked out from that
    // background.
    palette.setColor(QPalette::WindowText, BlackOrWhiteOn(colour));
    swatch->setPalette(palette);
}

void TFormSettings::btFontChatClick()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, ToQFont(FChatFont), this);
    // Cancelling the font dialog leaves ok false, and the current font stays as it is.
    if (!ok)
        return;
    FChatFont = FromQFont(font, FChatFont);
    ShowFont(eFontChat, FChatFont);
}

void TFormSettings::btFontUserslistClick()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, ToQFont(FUsersListFont), this);
    if (!ok)
        return;
    FUsersListFont = FromQFont(font, FUsersListFont);
    ShowFont(eFontUserslist, FUsersListFont);
}

// Serves all the swatches of the page, not just the server one; the argument tells which was
// clicked.
void TFormSettings::tFontColorServerClick(TColorSwatch* swatch)
{
    const QColor chosen = QColorDialog::getColor(ToQColor(swatch->Color), this);
    // A cancelled colour dialog returns an invalid colour, which must not reach the swatch.
    if (!chosen.isValid())
        return;
    swatch->Color = FromQColor(chosen);
    ShowColorSwatch(swatch);
}

} // namespace oru
