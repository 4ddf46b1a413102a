#pragma once

#include <cstdint>

namespace oru {

class TIniFile;

// The options of the round history and the game's standings, in the [GAME] section of oru.ini. Keys
// are written only once they differ from their default or are already in the file, so a profile that
// never changed them looks as older versions wrote it.
struct TGameOptions {
    static constexpr int32_t DefaultHistorySize = 1000;
    static constexpr int32_t MaxHistorySize = 100000;

    bool KeepRoundHistory = true; // keep_round_history
    int32_t RoundHistorySize = DefaultHistorySize; // round_history_size: the newest rounds kept
    bool ShowStandings = true; // show_standings: final standings notice and "Caption by"

    void Read(const TIniFile& ini);
    void Write(TIniFile& ini) const;
    bool operator==(const TGameOptions&) const = default;
};

} // namespace oru
