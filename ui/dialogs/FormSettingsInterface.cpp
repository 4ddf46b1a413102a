/*
 * Offers the window switches as tick boxes and the skin as a drop-down list filled from the skins
 * folder. Loading sets the boxes from the profile and rebuilds the skin list; saving reads them
 * back. The first entry of the list stands for no skin and is stored as an empty name, so
 * FillSkins and SaveInterfacePage must agree on its position. A new switch needs a line in the
 * building, loading and saving methods alike.
 */
#include "ui/dialogs/FormSettings.h"

#include "ui/base/Text.h"
#include "ui/dialogs/DialogLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace oru {

// The Interface page: the window switches and the skin.

void TFormSettings::BuildInterfaceTab()
{
    auto* misc = new QGroupBox(" Misc. ", tsInterface);
    auto* skins = new QGroupBox(" Skins ", tsInterface);
    FGroups.push_back(misc);
    FGroups.push_back(skins);
    auto* column = new QVBoxLayout(misc);
    // Boxes are appended to the column as they are made, so the order of the calls is the order on
    // screen.
    const auto check = [&](const QString& caption) {
        auto* box = new QCheckBox(caption, misc);
        column->addWidget(box);
        return box;
    };
    cbHideTaskbar = check("Hide taskbar when in full screen mode");
    cbAlwaysOnTop = check("Always on top");
    cbAutoheight = check("Auto height game area");
    cbAutoJump = check("Auto jump to typing caption");
    cbIncludeTimeBeforeName = check("Include time before name");
    cbShowConnectedTime = check("Show connection time");
    cbShowSendButton = check("Show 'send' button");
    cbReduceMotion = check("Reduce motion");
    cbReduceMotion->setToolTip("Pictures and pages change at once, without fading or moving");
    cbReconnect = check("Reconnect automatically");
    cbReconnect->setToolTip("After a lost connection, log on again and go back to the room");

    auto* activeSkin = new QLabel("Active skin:", skins);
    cbSkin = new QComboBox(skins);
    cbSkin->setEditable(false);
    cbSkin->setMinimumWidth(200);
    auto* note = new QLabel("* you will need to restart ORU for full skin applying", skins);
    auto* grid = new QGridLayout(skins);
    grid->addWidget(activeSkin, 0, 0);
    grid->addWidget(cbSkin, 0, 1);
    // The empty third column takes the spare width, which keeps the list next to its label; the
    // note below spans all three columns.
    grid->setColumnStretch(2, 1);
    grid->addWidget(note, 1, 0, 1, 3);

    auto* page = new QVBoxLayout(tsInterface);
    page->addWidget(misc);
    page->addWidget(skins);
    page->addStretch();
}

void TFormSettings::LoadInterfacePage(const TUserProfile& p)
{
    cbHideTaskbar->setChecked(p.HideTaskbar);
    cbAlwaysOnTop->setChecked(p.AlwaysOnTop);
    cbShowConnectedTime->setChecked(p.ShowConnectedTime);
    cbReduceMotion->setChecked(p.ReduceMotion);
    cbIncludeTimeBeforeName->setChecked(p.IncludeTimeBeforeName);
    cbShowSendButton->setChecked(p.ShowSendButton);
    cbAutoheight->setChecked(p.AutoHeightGameArea);
    cbAutoJump->setChecked(p.AutoJumpCaret);
    cbReconnect->setChecked(p.ReconnectAutomatically);
    FillSkins();
}

void TFormSettings::SaveInterfacePage(TUserProfile& p) const
{
    p.HideTaskbar = cbHideTaskbar->isChecked();
    p.AlwaysOnTop = cbAlwaysOnTop->isChecked();
    p.ShowConnectedTime = cbShowConnectedTime->isChecked();
    p.ReduceMotion = cbReduceMotion->isChecked();
    p.IncludeTimeBeforeName = cbIncludeTimeBeforeName->isChecked();
    p.ShowSendButton = cbShowSendButton->isChecked();
    p.AutoHeightGameArea = cbAutoheight->isChecked();
    p.AutoJumpCaret = cbAutoJump->isChecked();
    p.ReconnectAutomatically = cbReconnect->isChecked();
    // Index 0 is "<default>" and -1 means no selection; both are stored as an empty name, so the
    // label itself is not saved as a skin.
    p.Skin = cbSkin->currentIndex() <= 0 ? std::string() : FromQ(cbSkin->currentText());
}

void TFormSettings::FillSkins()
{
    // Loading may happen more than once, and without clearing, the entries would pile up.
    cbSkin->clear();
    cbSkin->addItem("<default>");
    // Chosen in advance, so it remains selected when the stored skin has no file in the folder.
    cbSkin->setCurrentIndex(0);
    const QString stored = ToQ(UserProfile->Skin);
    // FAppFolder ends with a separator, so the folder name is simply appended.
    for (const QString& file : FindPackageFiles(QString::fromStdString(FAppFolder) + "skins")) {
        // Drops the path and the last suffix only: "dark.v2.zip" is listed as "dark.v2".
        const QString name = QFileInfo(file).completeBaseName();
        cbSkin->addItem(name);
        // Letter case is ignored, so a stored "Dark" still finds "dark"; count() - 1 is the entry
        // just added.
        if (name.compare(stored, Qt::CaseInsensitive) == 0)
            cbSkin->setCurrentIndex(cbSkin->count() - 1);
    }
}

} // namespace oru
