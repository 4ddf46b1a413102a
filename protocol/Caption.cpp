/*
 * Builds a caption from one delivered record and its list's stamp, and prints it for reading;
 * std::quoted escapes quotes and backslashes in author and text, so where each ends stays clear.
 */
#include "protocol/Caption.h"

#include <iomanip>

namespace oru {

TOruCaption::TOruCaption(const TCaptionRecord& record, double stamp)
    : FStamp(stamp)
    , FRoundId(record.RoundId)
    , FText(record.Text)
    , FAuthor(record.AuthorName)
    , FVotes(record.Votes)
    , FRate(record.Rate)
{
}

std::ostream& operator<<(std::ostream& os, const TOruCaption& v)
{
    return os << "{caption round " << v.RoundId() << " by " << std::quoted(v.Author()) << ", votes "
              << v.Votes() << ", rate " << v.Rate() << ", stamp " << v.Stamp() << ", text "
              << std::quoted(v.Text()) << "}";
}

} // namespace oru
