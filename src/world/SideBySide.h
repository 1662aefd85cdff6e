#pragma once

#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

// The processors this process may run on (its CPU set, as `taskset` or a cluster's job sets it),
// at least 1.
int UsableCpus();

// How many parts a model of `cells` cells is worked on in at once while loading: the load threads
// (SetLoadThreads; the machine's by default), at most 4 and at most `most`, and no part under a
// quarter million cells.
int64_t PartsFor(int64_t cells, int64_t most);

// Runs work(0) ... work(parts - 1) side by side, work(0) on the calling thread, and returns when
// all are done. `work` must not throw. A part whose thread cannot be started runs here.
template <typename Work>
void SideBySide(int64_t parts, const Work& work) {
    std::vector<std::thread> helpers;
    for (int64_t part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back([&work, part] { work(part); });
        } catch (const std::system_error&) {
            work(part);
        }
    }
    work(0);
    for (std::thread& helper : helpers) {
        helper.join();
    }
}
