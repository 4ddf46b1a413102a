/*
 * Starts the bot as a child process and lets a test type lines to it and read back what it prints.
 * Bytes go from Write through one pipe to the child, and come back through another into FPending,
 * from which ReadLine cuts whole lines. Lines keeps the lines read, so a test can still look at
 * those that ReadUntil passed over. Wait collects the exit status after the bot was told to stop,
 * and the destructor kills a bot that was not collected.
 */
#pragma once

// One oru-bot process with its standard input and output on pipes, for the tool's tests.

#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace oru::test {

// One oru-bot process with its standard input and output on pipes.
class TBotProcess {
public:
    explicit TBotProcess(const std::vector<std::string>& args, const char* passwordEnv = nullptr)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            throw std::runtime_error("pipe");
        FPid = fork();
        if (FPid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            // Set in the child after the fork, so the test's own environment stays as it was and
            // the password is absent from the argument list.
            if (passwordEnv)
                setenv("ORU_BOT_PASSWORD", passwordEnv, 1);
            std::vector<char*> argv { const_cast<char*>(ORU_BOT_PATH) };
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(ORU_BOT_PATH, argv.data());
            // Reached when execv fails. _exit leaves without running the exit handlers or flushing
            // the stdio buffers copied from the test process, and Wait then returns 127.
            _exit(127);
        }
        // The parent drops the child's ends. If it kept out[1] open, read on FOut could not report
        // the end of output after the bot exits.
        close(in[0]);
        close(out[1]);
        FIn = in[1];
        FOut = out[0];
    }

    ~TBotProcess()
    {
        CloseInput();
        if (FPid > 0 && !FExited) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        close(FOut);
    }

    void Write(const std::string& line)
    {
        const std::string bytes = line + "\n";
        ASSERT_EQ(write(FIn, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    void CloseInput()
    {
        if (FIn >= 0)
            close(FIn);
        FIn = -1;
    }

    // The next output line, or nothing when none comes within the limit.
    std::optional<std::string> ReadLine(int limitMs = 10000)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            // Text already buffered is served before the pipe is asked again. A read of "a\nb\nc"
            // gives "a" now and "b" on the next call, while "c" stays until its newline comes.
            if (const size_t nl = FPending.find('\n'); nl != std::string::npos) {
                std::string line = FPending.substr(0, nl);
                FPending.erase(0, nl + 1);
                Lines.push_back(line);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p { FOut, POLLIN, 0 };
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = read(FOut, buf, sizeof buf);
            // End of output or a read error. An unfinished last line stays in FPending and is not
            // returned.
            if (n <= 0)
                return std::nullopt;
            FPending.append(buf, static_cast<size_t>(n));
        }
    }

    // Reads lines until one holds the text; returns that line (empty when none came).
    std::string ReadUntil(const std::string& text)
    {
        while (auto line = ReadLine())
            if (line->find(text) != std::string::npos)
                return *line;
        ADD_FAILURE() << "no line with " << text;
        return {};
    }

    int Wait()
    {
        int status = 0;
        // With WNOHANG, waitpid gives 0 while the bot still runs, so the condition holds once
        // there is a result to collect.
        if (!Eventually([&] { return waitpid(FPid, &status, WNOHANG) != 0; }, 20000, Sleeping(5)))
            return -1;
        // Keeps the destructor from signalling a process id that was already collected and may
        // belong to another process by then.
        FExited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> Lines;

private:
    pid_t FPid = -1;
    int FIn = -1;
    int FOut = -1;
    bool FExited = false;
    std::string FPending;
};

} // namespace oru::test
