#pragma once

#include "profile/UserProfile.h"

#include <QDialog>
#include <QLabel>

#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace oru {

class TActionButton;

// One music package as the track tree shows it: its display name and its track names in directory order.
struct tagFNode {
    std::string Name;
    std::vector<std::string> Tracks;
};

// The track tree's content. It lives for the whole run, beyond the dialog, so that the music folder is
// read once per run unless the user asks for a rescan.
extern std::vector<tagFNode> TrackTreeCache;
extern bool TracksScanned;

// A clickable colour sample that shows its colour's name.
class TColorSwatch : public QLabel {
    Q_OBJECT
public:
    explicit TColorSwatch(QWidget* parent = nullptr);
    TColor Color = 0;
signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The name a swatch shows: the name of a standard colour, otherwise "#RRGGBB".
QString ColorName(TColor color);

// The settings dialog: fonts and chat colours, interface switches, skin, volumes (heard at once) and the
// music playlist. The profile changes only in SaveToProfile, which the caller runs after OK.
class TFormSettings : public QDialog {
    Q_OBJECT
public:
    // appFolder: the program's folder with a final separator; "skins" and "music" are under it.
    explicit TFormSettings(QWidget* owner, const std::string& appFolder);
    explicit TFormSettings(QWidget* owner = nullptr);

    void LoadFromProfile();
    void SaveToProfile();
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    QTabWidget* pcMain;
    QWidget* tsFonts;
    QWidget* tsInterface;
    QWidget* tsSounds;
    QWidget* tsTogether;
    TActionButton* btOK;
    TActionButton* btCancel;

    QLineEdit* eFontChat;
    QPushButton* btFontChat;
    QLineEdit* eFontUserslist;
    QPushButton* btFontUserslist;
    TColorSwatch* tFontColorJoin;
    TColorSwatch* tFontColorServer;
    TColorSwatch* tFontColorErrors;
    TColorSwatch* tFontColorTo;
    TColorSwatch* tFontColorFrom;
    TColorSwatch* tFontColorAway;
    TColorSwatch* tFontColorMe;
    QCheckBox* cbFontMeItalic;

    QCheckBox* cbHideTaskbar;
    QCheckBox* cbAlwaysOnTop;
    QCheckBox* cbAutoheight;
    QCheckBox* cbAutoJump;
    QCheckBox* cbIncludeTimeBeforeName;
    QCheckBox* cbReconnect;
    QCheckBox* cbShowConnectedTime;
    QCheckBox* cbReduceMotion;
    QCheckBox* cbShowSendButton;
    QComboBox* cbSkin;

    QLabel* lMusicVolume;
    QSlider* slMusic;
    QLabel* lSfxVolume;
    QSlider* slSfx;
    QPushButton* btMuteMusic;
    QPushButton* btMuteSound;
    QPushButton* btMuteAll;
    QTreeWidget* tvTracks;
    QLabel* lScanning;
    QPushButton* btRemoveFromPlaylist;
    QPushButton* btAddToPlaylist;
    TActionButton* btRefreshTracks;
    QListWidget* plUserTracks;
    QPushButton* btMoveTrackUp;
    QPushButton* btMoveTrackDown;
    TActionButton* btDefaultPlaylist;
    TActionButton* btClearList;

    QCheckBox* cbAttention;
    QCheckBox* cbDesktopNotifications;
    QCheckBox* cbMentions;
    QLabel* lMentionColor;
    TColorSwatch* tMentionColor;
    QCheckBox* cbMentionSound;
    QLabel* lMentionVolume;
    QSlider* slMentionVolume;

    QAction* aOK;
    QAction* aCancel;
    QAction* aDeleteTrack;
    QAction* aClearPlaylist;
    QAction* aDefaultPlaylist;
    QAction* aRefreshTracks;
    QMenu* pmPlaylist;
    QAction* pmiDeleteTrack;
    QAction* pmiClearPlaylist;
    QMenu* pmTracks;
    QAction* pmiAddToList;

    // The playlist entries in order.
    std::vector<std::string> PlaylistTracks() const;

private:
    // Each page builds its controls and loads and saves its part of the profile, in its own file:
    // FormSettingsFonts.cpp, FormSettingsInterface.cpp, FormSettingsSounds.cpp, FormSettingsTogether.cpp.
    void BuildFontsTab();
    void LoadFontsPage(const TUserProfile& p);
    void SaveFontsPage(TUserProfile& p) const;
    void BuildInterfaceTab();
    void LoadInterfacePage(const TUserProfile& p);
    void SaveInterfacePage(TUserProfile& p) const;
    void BuildSoundsTab();
    void LoadSoundsPage(const TUserProfile& p);
    void SaveSoundsPage(TUserProfile& p) const;
    void BuildTogetherTab();
    void LoadTogetherPage(const TUserProfile& p);
    void SaveTogetherPage(TUserProfile& p) const;
    // The options that depend on another are usable only while it is ticked.
    void cbAttentionClick();
    void FormCreate();
    void PaintSkin();

    void ShowFont(QLineEdit* edit, const TProfileFont& font);
    void ShowColorSwatch(TColorSwatch* swatch);
    void btFontChatClick();
    void btFontUserslistClick();
    void tFontColorServerClick(TColorSwatch* swatch);
    void FillSkins();

    void pcMainChange();
    void ScanTracks(bool rescan);
    void pmTracksPopup();
    void pmiAddToListClick();
    void tvTracksDblClick(QTreeWidgetItem* item);

    void pmPlaylistPopup();
    void AddToPlaylist(const std::string& track);
    void SetPlaylist(const std::vector<std::string>& tracks);
    void NumberPlaylist();
    bool plUserTracksKeyDown(QKeyEvent* event);
    void aDeleteTrackExecute();
    void btMoveTrackUpClick();
    void btMoveTrackDownClick();
    void MoveTrack(int from, int to);
    void aClearPlaylistExecute();
    void aDefaultPlaylistExecute();
    bool Ask(const QString& question);

    void btMuteMusicClick();
    void btMuteSoundClick();
    void btMuteAllClick();

    std::string FAppFolder;
    TProfileFont FChatFont;
    TProfileFont FUsersListFont;
    std::vector<QGroupBox*> FGroups;
};

// The open settings dialog, while the game window shows it; null otherwise.
extern TFormSettings* FormSettings;

} // namespace oru
