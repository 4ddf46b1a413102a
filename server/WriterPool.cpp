#include "server/WriterPool.h"

#include <pthread.h>

#include <string>

namespace oru {

TWriterPool::TWriterPool(size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        auto writer = std::make_unique<TWriter>();
        writer->Thread = std::thread([io = &writer->Io, i] {
            pthread_setname_np(pthread_self(), ("oru-writer-" + std::to_string(i)).substr(0, 15).c_str());
            io->run();
        });
        FWriters.push_back(std::move(writer));
    }
}

TWriterPool::~TWriterPool()
{
    Stop();
}

asio::io_context* TWriterPool::For(uint64_t connectionId)
{
    if (FWriters.empty())
        return nullptr;
    return &FWriters[connectionId % FWriters.size()]->Io;
}

void TWriterPool::Stop()
{
    for (auto& writer : FWriters)
        writer->Work.reset();
    for (auto& writer : FWriters)
        if (writer->Thread.joinable())
            writer->Thread.join();
}

} // namespace oru
