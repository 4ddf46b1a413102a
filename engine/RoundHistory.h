#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace oru {

// One caption of a finished round, as the results showed it. Texts are UTF-8.
struct THistoryCaption {
    std::string Author;
    std::string Text;
    int32_t Votes = 0;
    bool operator==(const THistoryCaption&) const = default;
};

// One round the player saw to its end. Texts are UTF-8.
struct THistoryRound {
    int64_t Id = 0; // the row's id in rounds; 0 before it is stored
    int32_t RoomId = 0;
    std::string Room;
    int64_t EndedAt = 0; // seconds since 1970-01-01 UTC
    int32_t ServerRound = 0;
    int32_t RoundIndex = 0;
    std::string PictureUrl;
    std::string Picture; // file name in the history folder; empty when no copy was kept
    std::string FinalInstruction;
    std::vector<THistoryCaption> Captions;
    std::string Winner; // empty when nobody won the round
    std::string WinnerCaption;
    bool WinnerVoted = false;
    bool EndedGame = false; // the round ended the game
    std::string GameWinner;
    bool RankUp = false;
    std::string Player; // the user who saw it
};

// The history.db of a store folder and the pictures in its history/ folder. Not thread-safe: one thread
// uses an object at a time. Every statement binds its values; no outside text becomes SQL.
class TRoundHistory {
public:
    static constexpr const char* FileName = "history.db";
    static constexpr const char* PictureFolder = "history";

    // folder: the store folder (with or without a trailing slash). A reader (the History window) opens
    // the database read-only and never moves it or writes to it; a missing database is an empty history.
    explicit TRoundHistory(std::string folder, bool reader = false);
    ~TRoundHistory();
    TRoundHistory(const TRoundHistory&) = delete;
    TRoundHistory& operator=(const TRoundHistory&) = delete;

    // Opens the database, creating it and its tables when missing. A database that is damaged, not a
    // database, or locked by another program is moved aside (history.db.damaged-<time> or
    // history.db.locked-<time>, with its journal files) with one notice, and a new one is started.
    // False only when no database can be made at all (the notice says why).
    bool Open();
    bool IsOpen() const { return FDb != nullptr; }
    const std::string& DatabasePath() const { return FPath; }
    const std::string& PicturePath() const { return FPictures; }

    // The copy of a picture: stored under a name made of its content's hash, so rounds that show the same
    // picture share one file. Returns the file name (empty for no bytes or when it cannot be written).
    std::string StorePicture(std::string_view bytes);

    // Stores the round (its captions in their order), then keeps only the newest `keep` rounds and the
    // pictures they still use. Returns the new row's id, 0 when it could not be stored (after one attempt
    // on a fresh database when this one turned out damaged or locked).
    int64_t Add(const THistoryRound& round, int keep);

    // Newest first, without captions; at most limit rounds. A non-empty find keeps only the rounds whose
    // room, winner, game winner, final instruction or any caption or its author contains it (ASCII
    // letters in any case; every other character as it stands).
    std::vector<THistoryRound> List(int limit = 100000, const std::string& find = {});
    // One round with its captions.
    std::optional<THistoryRound> Load(int64_t id);
    int64_t Count();

    // A picture file name this class could have made (the hash and a known extension), so that a name
    // read from the database never leads outside the history folder.
    static bool IsPictureName(std::string_view name);
    // The extension the picture's bytes call for (".png", ".jpg", ".gif", ".bmp", ".tif", ".bin").
    static const char* PictureExtension(std::string_view bytes);

private:
    enum class TOpenResult { Ok, MoveAside, Failed };
    TOpenResult TryOpen(std::string& problem, int& code);
    void Close();
    // Moves the database and its journal files aside under kind-<time>; logs one notice.
    void MoveAside(const std::string& kind, const std::string& problem);
    int64_t Insert(const THistoryRound& round, int keep, int& code);
    void RemoveUnusedPictures(const std::vector<std::string>& candidates);

    std::string FFolder;
    std::string FPath;
    std::string FPictures;
    bool FReader;
    sqlite3* FDb = nullptr;
};

} // namespace oru
