/*
 * Turns a token count into a rank by searching a ladder that is built once.
 */
#include "server/Ranks.h"

namespace oru {

TRank RankFor(int32_t tokens, uint8_t accountKind)
{
    if (accountKind == akGuest)
        return { -1, GuestRankName, GuestRankName };
    static const TRankTable ladder = LadderRankTable();
    // Searches from the top down, so the highest index whose threshold is reached wins.
    for (size_t i = ladder.size(); i-- > 0;)
        if (ladder[i].Threshold <= tokens)
            return { static_cast<int32_t>(i), ladder[i].Abbrev, ladder[i].Name };
    return {};
}

} // namespace oru
