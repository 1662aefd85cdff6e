#pragma once

#include <functional>
#include <string>

// The debug output channel: script compiler messages and the few lines the viewer writes for
// script and texture authors. Standard error unless a sink is installed (tests capture it).
// Callable from any thread.
void WriteDebugLine(const std::string& line);
// Replaces the sink; an empty function restores standard error. Returns the previous sink.
std::function<void(const std::string&)> SetDebugSink(std::function<void(const std::string&)> sink);
