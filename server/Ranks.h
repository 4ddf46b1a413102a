#pragma once

#include "protocol/UserInfo.h"

#include <cstdint>

namespace oru {

// The rank of a user with this many tokens on the shared rank ladder; guests are "Freeloader" with
// index -1 whatever their tokens.
TRank RankFor(int32_t tokens, uint8_t accountKind);

} // namespace oru
