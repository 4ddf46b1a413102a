#pragma once

#include "protocol/Records.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace oru {

// One caption of the current round, as a caption list delivered it.
class TOruCaption {
public:
    // stamp is the Stamp of the list frame that delivered the record.
    TOruCaption(const TCaptionRecord& record, double stamp);

    double Stamp() const { return FStamp; }
    int32_t RoundId() const { return FRoundId; }
    const std::string& Text() const { return FText; }
    const std::string& Author() const { return FAuthor; }
    int32_t Votes() const { return FVotes; }
    float Rate() const { return FRate; }
    int32_t Reserved() const { return FReserved; }

private:
    double FStamp;
    int32_t FRoundId;
    std::string FText;
    std::string FAuthor;
    int32_t FReserved = 0;
    int32_t FVotes;
    float FRate;
};

std::ostream& operator<<(std::ostream& os, const TOruCaption& v);

} // namespace oru
