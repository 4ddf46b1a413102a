/*
 * Lays out two groups of check boxes with a colour swatch and a slider, and copies them to and
 * from the Together part of a TUserProfile. BuildTogetherTab creates the widgets and must run
 * before the load and save methods. cbAttentionClick alone decides which widgets are enabled,
 * working from the check boxes, and is run both by their signals and at the end of a load.
 */
#include "ui/dialogs/FormSettings.h"

#include "ui/base/Accessible.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QSlider>
#include <QVBoxLayout>

namespace oru {

// The Together page: what the window does for the player while it is in the background, and mentions
// of the player's name in the chat.

void TFormSettings::BuildTogetherTab()
{
    auto* attention = new QGroupBox(" Attention ", tsTogether);
    auto* mentions = new QGroupBox(" Mentions ", tsTogether);
    FGroups.push_back(attention);
    FGroups.push_back(mentions);

    auto* column = new QVBoxLayout(attention);
    cbAttention = new QCheckBox("Ask for attention while the game window is in the background", attention);
    cbAttention->setToolTip("A new picture, the voting, a private message or a mention of your name makes "
                            "the task bar ask for you");
    cbDesktopNotifications = new QCheckBox("Send desktop notifications too", attention);
    column->addWidget(cbAttention);
    column->addWidget(cbDesktopNotifications);
    // toggled also fires for setChecked, unlike clicked, so changes made by code update the
    // dependent widgets too.
    connect(cbAttention, &QCheckBox::toggled, this, &TFormSettings::cbAttentionClick);

    auto* grid = new QGridLayout(mentions);
    cbMentions = new QCheckBox("Highlight chat lines that mention my name", mentions);
    cbMentions->setToolTip("Lines from others with your name as a word, in any letter case; while the "
                           "window is in the background their number shows in its title");
    lMentionColor = new QLabel("Highlight color:", mentions);
    tMentionColor = new TColorSwatch(mentions);
    tMentionColor->setMinimumWidth(120);
    NameBy(lMentionColor, tMentionColor);
    // The handler takes the swatch to work on as its argument, so this one passes itself.
    connect(tMentionColor, &TColorSwatch::Clicked, this, [this] { tFontColorServerClick(tMentionColor); });
    cbMentionSound = new QCheckBox("Play a sound", mentions);
    lMentionVolume = new QLabel("Sound volume:", mentions);
    slMentionVolume = new QSlider(Qt::Horizontal, mentions);
    slMentionVolume->setRange(0, 255);
    slMentionVolume->setSingleStep(4);
    slMentionVolume->setPageStep(16);
    slMentionVolume->setToolTip("A share of the Sfx volume of the Sound page");
    NameBy(lMentionVolume, slMentionVolume);
    grid->addWidget(cbMentions, 0, 0, 1, 3);
    grid->addWidget(lMentionColor, 1, 0);
    grid->addWidget(tMentionColor, 1, 1);
    grid->addWidget(cbMentionSound, 2, 0, 1, 3);
    grid->addWidget(lMentionVolume, 3, 0);
    grid->addWidget(slMentionVolume, 3, 1, 1, 2);
    // The spare width goes to the third column: the swatch keeps to its own column while the
    // slider, spanning two, grows with the page.
    grid->setColumnStretch(2, 1);
    connect(cbMentions, &QCheckBox::toggled, this, &TFormSettings::cbAttentionClick);
    connect(cbMentionSound, &QCheckBox::toggled, this, &TFormSettings::cbAttentionClick);

    auto* page = new QVBoxLayout(tsTogether);
    page->addWidget(attention);
    page->addWidget(mentions);
    page->addStretch();
}

// Works out the enabled states from scratch, so it can be called at any time. The volume depends
// on two boxes: with mentions on and the sound off, the colour can be picked but the slider is
// grey. Greyed widgets keep their values.
void TFormSettings::cbAttentionClick()
{
    cbDesktopNotifications->setEnabled(cbAttention->isChecked());
    const bool mentions = cbMentions->isChecked();
    // The pointers have different types, so the list has to name the common base QWidget.
    for (QWidget* w : std::initializer_list<QWidget*> { lMentionColor, tMentionColor, cbMentionSound })
        w->setEnabled(mentions);
    lMentionVolume->setEnabled(mentions && cbMentionSound->isChecked());
    slMentionVolume->setEnabled(mentions && cbMentionSound->isChecked());
}

void TFormSettings::LoadTogetherPage(const TUserProfile& p)
{
    const TTogetherOptions& o = p.Together;
    cbAttention->setChecked(o.Attention);
    cbDesktopNotifications->setChecked(o.DesktopNotifications);
    cbMentions->setChecked(o.Mentions);
    tMentionColor->Color = o.MentionColor;
    // Color is a plain field; setting it does not by itself redraw the swatch.
    ShowColorSwatch(tMentionColor);
    cbMentionSound->setChecked(o.MentionSound);
    slMentionVolume->setValue(o.MentionVolume);
    // setChecked sends no signal when the box already has that state, so without this call a first
    // load could leave the enabled states unset.
    cbAttentionClick();
}

// Greyed options are written like the others, so switching mentions off and on again later brings
// back the colour, sound and volume.
void TFormSettings::SaveTogetherPage(TUserProfile& p) const
{
    TTogetherOptions& o = p.Together;
    o.Attention = cbAttention->isChecked();
    o.DesktopNotifications = cbDesktopNotifications->isChecked();
    o.Mentions = cbMentions->isChecked();
    o.MentionColor = tMentionColor->Color;
    o.MentionSound = cbMentionSound->isChecked();
    o.MentionVolume = slMentionVolume->value();
}

} // namespace oru
