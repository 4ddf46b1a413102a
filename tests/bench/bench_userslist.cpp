// The users list of a room of 1000 users as one user arrives and leaves: the list brought up to date
// row by row, as the chat view does, against the whole table made again (its rows emptied first), as
// the view did before. Prints both and their ratio per arrival and departure.
#include "tests/bench/TimeReporter.h"
#include "tests/ui_views/ViewsFixture.h"
#include "ui/views/ChatView.h"

#include <benchmark/benchmark.h>

#include <QTableWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace oru;

namespace {

constexpr int Users = 1000;

// A lobby view's room with 1000 users of spread points, so that an arrival lands inside the list.
class TCrowdedRoom : public test::ViewsTest {
public:
    TCrowdedRoom()
    {
        View.resize(840, 400);
        View.show();
        EnterRoom({ Room(4, "Game", Users, 2 * Users, gpIdle) });
        std::vector<TRoomUser> users;
        for (int i = 0; i < Users; ++i)
            users.push_back(User(1000 + i, "user" + std::to_string(i), (i * 37) % 200));
        DeliverUsers(users);
        View.FillUsersList();
    }
    void TestBody() override { }

    void ArriveAndLeave(bool rebuild)
    {
        const int32_t id = 5000;
        Deliver(scUserJoined, WriteRecord(User(id, "newcomer", 100)), RoomId(), id);
        Fill(rebuild);
        Deliver(scUserLeft, WriteRecord(User(id, "newcomer", 100)), RoomId(), id);
        Fill(rebuild);
    }

    TChatView View { Client, Profile, Host };

private:
    void Fill(bool rebuild)
    {
        if (rebuild)
            View.lvUsers->setRowCount(0);
        View.FillUsersList();
    }
};

std::unique_ptr<TCrowdedRoom> GList;

void BM_RowByRow(benchmark::State& state)
{
    for (auto _ : state)
        GList->ArriveAndLeave(false);
}
BENCHMARK(BM_RowByRow)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_WholeTable(benchmark::State& state)
{
    for (auto _ : state)
        GList->ArriveAndLeave(true);
}
BENCHMARK(BM_WholeTable)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    test::App();
    GList = std::make_unique<TCrowdedRoom>();
    benchmark::Initialize(&argc, argv);
    bench::TTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double rows = reporter.Times["BM_RowByRow"];
    const double table = reporter.Times["BM_WholeTable"];
    if (rows > 0 && table > 0)
        std::printf(
            "users list of %d, one arrival and one departure: row by row %.2f ms, whole table %.2f ms "
            "(ratio %.3f)\n",
            Users, rows, table, rows / table);
    GList.reset();
    test::EndApp();
    benchmark::Shutdown();
    return 0;
}
