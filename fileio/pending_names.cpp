// SPDX-License-Identifier: MIT
#include "fileio/pending_names.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace kelmora::fileio {
namespace {

// Fixed storage, so that the handler reads it without allocating; a slot is published by its
// flag once its name is complete.
struct Slot {
    std::atomic<bool> used{false};
    char name[PATH_MAX]{};
};
std::array<Slot, 16> g_slots;
std::mutex g_taking;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void removePendingAndGoOn(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.used.load(std::memory_order_acquire)) {
            ::unlink(slot.name);
        }
    }
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Only where nobody else handles the signal: a handler of the program's own comes first.
void installOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal : kSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
                (current.sa_flags & SA_SIGINFO) == 0) {
                struct sigaction ours {};
                ours.sa_handler = &removePendingAndGoOn;
                sigemptyset(&ours.sa_mask);
                ::sigaction(signal, &ours, nullptr);
            }
        }
    });
}

} // namespace

bool holdPendingName(const std::string& name) {
    if (name.size() >= PATH_MAX) {
        return false;
    }
    installOnce();
    const std::lock_guard lock(g_taking);
    for (Slot& slot : g_slots) {
        if (!slot.used.load(std::memory_order_relaxed)) {
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.used.store(true, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void letGoPendingName(const std::string& name) {
    const std::lock_guard lock(g_taking);
    for (Slot& slot : g_slots) {
        if (slot.used.load(std::memory_order_relaxed) && name == slot.name) {
            slot.used.store(false, std::memory_order_release);
            return;
        }
    }
}

} // namespace kelmora::fileio
