#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace oru {

// The threads that write the connections' queued frames to their sockets, so the kernel's send path
// (most of a busy server's time) is spread over several cores while everything else stays on the
// network thread. Each connection is written by one of them only, chosen by its id.
class TWriterPool {
public:
    // No thread at all when count is 0: the connections then write on the network thread.
    explicit TWriterPool(size_t count);
    ~TWriterPool();
    TWriterPool(const TWriterPool&) = delete;
    TWriterPool& operator=(const TWriterPool&) = delete;

    // The writer of this connection, or nullptr without threads.
    asio::io_context* For(uint64_t connectionId);
    // Stops the threads once each has run what it was given; idempotent.
    void Stop();

private:
    struct TWriter {
        asio::io_context Io { 1 };
        asio::executor_work_guard<asio::io_context::executor_type> Work { Io.get_executor() };
        std::thread Thread;
    };
    std::vector<std::unique_ptr<TWriter>> FWriters;
};

} // namespace oru
