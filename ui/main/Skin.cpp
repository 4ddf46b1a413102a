// The game window's skin: the pictures of a skin package and the profile's skin colours.
#include "base/ApplicationFolder.h"
#include "media/ZPackage.h"
#include "profile/IniFile.h"
#include "profile/UserProfile.h"
#include "ui/base/Look.h"
#include "ui/main/FormMain.h"
#include "ui/main/SkinButton.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"
#include "ui/views/LobbyView.h"
#include "ui/views/SkinColours.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>

#include <functional>
#include <stdexcept>

namespace oru {

namespace {

// The shade of text that reads on every colour of the picture inside area (the picture's own
// coordinates): three columns of each row are looked at, twice, so that the shade settles.
QColor ReadableOnPicture(QColor text, const QImage& picture, QRect area)
{
    area &= picture.rect();
    for (int pass = 0; pass < 2 && !area.isEmpty(); ++pass)
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (const int x : { area.left(), area.center().x(), area.right() })
                text = ReadableOn(text, picture.pixelColor(x, y));
    return text;
}

} // namespace

void TFormMain::ApplyTitleTextColours(bool skin)
{
    const TUserProfile& profile = *UserProfile;
    // The skin's colours stay until the next start while its pictures change at once (and a skin's
    // pictures may not suit its colours): each text takes the shade that reads on the picture behind
    // it. The title texts stand on the stretched middle picture, rows 12 to 74; the clock on the left
    // picture at 8, 68; the captions title on its middle picture, inside its border.
    const QColor text2 = ToQColor(profile.Text2Color);
    for (QWidget* w : std::initializer_list<QWidget*> { lLocationInfo, lUserInfo, lRankInfo })
        SetTextOnPicture(w, ReadableOnPicture(text2, imTopMiddle->Picture(), QRect(0, 12, 1 << 16, 63)));
    const QColor clock = skin ? text2 : lConnected->palette().color(QPalette::Active, QPalette::WindowText);
    SetTextOnPicture(lConnected, ReadableOnPicture(clock, imTopLeft->Picture(), QRect(8, 68, 73, 28)));
    const QColor title = skin ? ToQColor(profile.TextColor)
                              : lCaptionsTitle->palette().color(QPalette::Active, QPalette::WindowText);
    SetTextOnPicture(lCaptionsTitle,
        ReadableOnPicture(title, imPanelCaptionsTitle_Middle->Picture(), QRect(0, 3, 1 << 16, 20)));
}

void TFormMain::ApplySkinColours()
{
    const TUserProfile& profile = *UserProfile;
    const QColor panel = ToQColor(profile.PanelColor);
    for (QWidget* w : std::initializer_list<QWidget*> { pcDesignTabs, splMain, pChat, pBottomWorkArea })
        SetBackground(w, panel);
    // The connection clock sits on the title pictures like the title texts, so it takes their colour.
    ApplyTitleTextColours(true);
}

void TFormMain::LoadSkin()
{
    const std::string skin = Trim(UserProfile->Skin);
    // Without a skin the window keeps the look it has: the designed one at creation, the last skin's
    // after the skin was switched off, until the next start.
    if (skin.empty())
        return;

    using TSetter = std::function<void(const QImage&)>;
    std::vector<std::pair<std::string, TSetter>> entries;
    auto picture = [&entries](const char* entry, TPicture* target) {
        entries.emplace_back(entry, [target](const QImage& image) { target->SetPicture(image); });
    };
    picture("panel_top_left.bmp", imTopLeft);
    picture("panel_top_middle.bmp", imTopMiddle);
    picture("panel_top_right.bmp", imTopRight);
    picture("panel_buttons.bmp", imButtons);
    picture("bevel_lt.bmp", imBevelLT);
    picture("bevel_rt.bmp", imBevelRT);
    picture("bevel_lb.bmp", imBevelLB);
    picture("bevel_rb.bmp", imBevelRB);
    picture("bevel_top.bmp", imBevelTop);
    picture("bevel_bottom.bmp", imBevelBottom);
    picture("bevel_left.bmp", imBevelLeft);
    picture("bevel_right.bmp", imBevelRight);
    picture("panel_title_left.bmp", imPanelCaptionsTitle_Left);
    picture("panel_title_middle.bmp", imPanelCaptionsTitle_Middle);
    picture("panel_title_right.bmp", imPanelCaptionsTitle_Right);
    picture("timer.bmp", imTimer);
    const std::pair<const char*, TSkinButton*> buttons[]
        = { { "back", btBack }, { "refresh", btRefresh }, { "next", btNext }, { "settings", btSettings },
              { "myinfo", btMyInfo }, { "about", btAbout }, { "quit", btQuit }, { "minimize", btMinimize },
              { "maximize", btMaximize }, { "close", btClose }, { "send", btSend } };
    const std::pair<const char*, TSkinButton::TGlyph> states[] = { { "active", TSkinButton::gActive },
        { "inactive", TSkinButton::gInactive }, { "pushed", TSkinButton::gPushed },
        { "mask", TSkinButton::gMask }, { "disabled", TSkinButton::gDisabled } };
    for (const auto& [name, button] : buttons) {
        const int glyphs = button == btSend ? 5 : 4;
        for (int g = 0; g < glyphs; ++g) {
            const auto [state, glyph] = states[g];
            entries.emplace_back(std::string("bt_") + name + "_" + state + ".bmp",
                [button, glyph](const QImage& image) { button->SetGlyph(glyph, image); });
        }
    }

    try {
        TZPackage package;
        package.SetPackageKey(SkinPackageKey);
        package.Load((ApplicationFile("skins") / (skin + ".dat")).string(), true);
        std::vector<uint8_t> stream;
        for (const auto& [entry, apply] : entries) {
            stream.clear();
            package.Extract(entry, stream);
            QImage image;
            // An entry the package lacks leaves the stream empty, which gives an empty picture.
            if (!stream.empty() && !image.loadFromData(stream.data(), static_cast<int>(stream.size()), "BMP"))
                throw std::runtime_error("Bitmap image is not valid");
            apply(image);
        }
    } catch (const std::exception& error) {
        QMessageBox box(QMessageBox::Critical, windowTitle(),
            QStringLiteral("Error while loading skin with message: \n")
                + QString::fromLocal8Bit(error.what()),
            QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    ApplySkinColours();
    ApplyViewColours(TSkinColours::FromProfile(*UserProfile));
}

void TFormMain::ApplyViewColours(const TSkinColours& colours)
{
    LobbyView->ApplyColours(colours);
    GameView->ApplyColours(colours);
    ChatView->ApplyColours(colours);
}

} // namespace oru
