#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace oru {

class TServerConnection;

// Writes the connections' queued frames to their sockets. The network thread marks a connection that
// has frames to write; once the handlers of its current wake-up have run, every connection marked goes
// to its writer in one batch, so a connection gets one gathered write for all that the wake-up queued
// for it. With threads, the writes (the kernel's send path, most of a busy server's time) are spread
// over several cores while everything else stays on the network thread; each connection is always
// written by the same thread, chosen by its id. Without threads the network thread writes them itself.
//
// A writer gets its next batch only when it has written the one before: while it keeps up that is at
// once, and when it falls behind, the frames queued meanwhile wait in their connections' queues and
// go out together, in fewer and larger writes, instead of one small write each.
class TWriterPool {
public:
    TWriterPool(asio::io_context& network, size_t threads);
    ~TWriterPool();
    TWriterPool(const TWriterPool&) = delete;
    TWriterPool& operator=(const TWriterPool&) = delete;

    // On the network thread: the connection has frames to write.
    void Schedule(std::shared_ptr<TServerConnection> connection);
    // Stops the threads once each has run what it was given; idempotent.
    void Stop();

private:
    void Dispatch();

    struct TWriter {
        asio::io_context Io { 1 };
        asio::executor_work_guard<asio::io_context::executor_type> Work { Io.get_executor() };
        std::thread Thread;
        std::vector<std::shared_ptr<TServerConnection>> Pending; // on the network thread
        bool Busy = false; // on the network thread: a batch is with the writer
    };
    asio::io_context& FNetwork;
    std::vector<std::unique_ptr<TWriter>> FWriters;
    std::vector<std::shared_ptr<TServerConnection>> FPending; // without threads
    bool FDispatchPosted = false;
};

} // namespace oru
