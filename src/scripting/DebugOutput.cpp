/*
 * Sends newline-terminated text to a replaceable sink or standard error, with one mutex guarding
 * both writing and replacement.
 */
#include "scripting/DebugOutput.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex sinkLock;
std::function<void(const std::string&)> sink;

}  // namespace

void WriteDebugLine(const std::string& line) {
    std::lock_guard<std::mutex> hold(sinkLock);
    const std::string text = line.empty() || line.back() != '\n' ? line + "\n" : line;
    if (sink) {
        // Runs with sinkLock held, so a sink must not call WriteDebugLine or SetDebugSink.
        sink(text);
    } else {
        std::fputs(text.c_str(), stderr);
    }
}

std::function<void(const std::string&)> SetDebugSink(std::function<void(const std::string&)> newSink) {
    std::lock_guard<std::mutex> hold(sinkLock);
    std::swap(sink, newSink);
    return newSink;
}
