/*
 * Carries the options between the struct and the ini file, with defaults standing in for values
 * that are absent or not integers.
 */
#include "profile/GameOptions.h"

#include "profile/IniFile.h"

#include <algorithm>

namespace oru {

namespace {

const char Section[] = "GAME";
const char KeepKey[] = "keep_round_history";
const char SizeKey[] = "round_history_size";
const char StandingsKey[] = "show_standings";

} // namespace

void TGameOptions::Read(const TIniFile& ini)
{
    KeepRoundHistory = ini.ReadBool(Section, KeepKey, true);
    // Sizes outside the range are pulled to its ends: 0 becomes 1 and 500000 becomes 100000.
    RoundHistorySize = std::clamp(ini.ReadInteger(Section, SizeKey, DefaultHistorySize), 1, MaxHistorySize);
    ShowStandings = ini.ReadBool(Section, StandingsKey, true);
}

void TGameOptions::Write(TIniFile& ini) const
{
    // A key already in the file is rewritten even at its default; otherwise switching the option
    // back on would leave the old 0 there.
    if (!KeepRoundHistory || ini.ValueExists(Section, KeepKey))
        ini.WriteBool(Section, KeepKey, KeepRoundHistory);
    if (RoundHistorySize != DefaultHistorySize || ini.ValueExists(Section, SizeKey))
        ini.WriteInteger(Section, SizeKey, RoundHistorySize);
    if (!ShowStandings || ini.ValueExists(Section, StandingsKey))
        ini.WriteBool(Section, StandingsKey, ShowStandings);
}

} // namespace oru
