// What the engine keeps of lines that keep coming: the error log, a room's chat lines and the typed
// lines each hold their newest entries only, so a long session or a flooding server cannot grow them.
#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace oru;

namespace {

struct LimitCase {
    const char* name;
    size_t limit;
    // Adds line number i.
    std::function<void(TOruClient&, TOruClientRoom&, size_t i)> add;
    // Every line kept, oldest first.
    std::function<std::vector<std::string>(TOruClient&, TOruClientRoom&)> kept;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineLimits : public ::testing::TestWithParam<LimitCase> { };

TEST_P(LineLimits, KeepTheNewestLines)
{
    const LimitCase& c = GetParam();
    TOruClient client;
    TOruClientRoom room(&client, false, TOruClientRoom::LobbyRecord());
    const size_t added = c.limit + 25;
    for (size_t i = 0; i < added; ++i)
        c.add(client, room, i);
    const std::vector<std::string> kept = c.kept(client, room);
    ASSERT_EQ(kept.size(), c.limit);
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_TRUE(kept[i].ends_with("line " + std::to_string(added - c.limit + i))) << kept[i];
}

INSTANTIATE_TEST_SUITE_P(Engine, LineLimits,
    ::testing::Values(LimitCase { "ErrorLog", TOruClient::MaxLogLines,
                          [](TOruClient& client, TOruClientRoom&, size_t i) {
                              client.LogError("line " + std::to_string(i));
                          },
                          [](TOruClient& client, TOruClientRoom&) { return client.LogLines(); } },
        LimitCase { "RoomChat", TOruClientRoom::MaxMessages,
            [](TOruClient&, TOruClientRoom& room, size_t i) {
                room.AddMessage("carl", "", 46000.5, 20, 1, "line " + std::to_string(i));
            },
            [](TOruClient&, TOruClientRoom& room) {
                std::vector<std::string> lines;
                for (int i = 0; i < room.MessageCount(); ++i)
                    lines.push_back(room.Messages(i).Text());
                return lines;
            } },
        LimitCase { "TypedLines", TOruClient::MaxHistoryLines,
            [](TOruClient& client, TOruClientRoom&, size_t i) {
                client.AddHistory("line " + std::to_string(i));
            },
            [](TOruClient& client, TOruClientRoom&) {
                // Recall walks from the newest line back to the oldest one kept.
                std::vector<std::string> lines;
                for (std::string line = client.HistoryPrev(); !line.empty(); line = client.HistoryPrev())
                    lines.insert(lines.begin(), line);
                return lines;
            } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
