#pragma once

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace oru::test {

// Runs Step on a thread of its own that, like any user but the superuser, must respect file
// permissions: under the superuser the thread gives up the capabilities that override them
// (capabilities belong to each thread).
inline void AsPlainUser(const std::function<void()>& step)
{
    std::thread thread([&] {
        if (::geteuid() == 0) {
            __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
            __user_cap_data_struct data[2] {};
            ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
            const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
            data[0].effective &= ~mask;
            ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
        }
        step();
    });
    thread.join();
}

} // namespace oru::test
