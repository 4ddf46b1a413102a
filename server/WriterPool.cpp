/*
 * Carries connections with queued frames from the network thread to the writer threads and back.
 * Schedule collects them and posts a single Dispatch; Dispatch gives each idle writer its batch,
 * and the writer reports back through the network context, where Busy is cleared. The pending
 * lists and flags are touched on the network thread alone and so need no lock.
 */
#include "server/WriterPool.h"

#include "server/Connection.h"

#include <asio/post.hpp>

#include <pthread.h>

#include <string>

namespace oru {

TWriterPool::TWriterPool(asio::io_context& network, size_t threads)
    : FNetwork(network)
{
    for (size_t i = 0; i < threads; ++i) {
        auto writer = std::make_unique<TWriter>();
        writer->Thread = std::thread([io = &writer->Io, i] {
            pthread_setname_np(pthread_self(), ("oru-writer-" + std::to_string(i)).c_str());
            io->run();
        });
        FWriters.push_back(std::move(writer));
    }
}

TWriterPool::~TWriterPool()
{
    Stop();
}

void TWriterPool::Schedule(std::shared_ptr<TServerConnection> connection)
{
    if (FWriters.empty())
        FPending.push_back(std::move(connection));
    else
        FWriters[connection->Id() % FWriters.size()]->Pending.push_back(std::move(connection));
    if (FDispatchPosted)
        return;
    FDispatchPosted = true;
    asio::post(FNetwork, [this] { Dispatch(); });
}

void TWriterPool::Dispatch()
{
    FDispatchPosted = false;
    if (FWriters.empty()) {
        // Taken out first, so that a connection scheduled during a Flush joins the next batch
        // instead of changing the list being walked.
        auto batch = std::move(FPending);
        FPending.clear();
        for (const auto& connection : batch)
            connection->Flush();
        return;
    }
    for (auto& writer : FWriters) {
        if (writer->Pending.empty() || writer->Busy)
            continue;
        writer->Busy = true;
        asio::post(writer->Io, [this, writer = writer.get(), batch = std::move(writer->Pending)] {
            for (const auto& connection : batch)
                connection->Flush();
            asio::post(FNetwork, [this, writer] {
                writer->Busy = false;
                // If a Dispatch is already posted, it will pick this writer up.
                if (!writer->Pending.empty() && !FDispatchPosted)
                    Dispatch();
            });
        });
        writer->Pending.clear();
    }
}

void TWriterPool::Stop()
{
    // All guards are released before the first join, so the writers finish side by side.
    for (auto& writer : FWriters)
        writer->Work.reset();
    for (auto& writer : FWriters)
        if (writer->Thread.joinable())
            writer->Thread.join();
}

} // namespace oru
