#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Runs the command-line tool's `command` on `args` (each quoted) as a process of its own; true when
// it succeeded. What it says on standard error (and with `withOutput` on standard output too) goes
// to `said` when given.
inline bool RunCli(const std::string& command, const std::vector<std::string>& args,
                   std::string* said = nullptr, bool withOutput = false) {
    std::string line = std::string("'") + CUBISCOPE_CLI + "' " + command;
    for (const std::string& a : args) {
        line += " '" + a + "'";
    }
    line += withOutput ? " 2>&1" : " 2>&1 > /dev/null";
    FILE* pipe = popen(line.c_str(), "r");
    std::string text;
    char buffer[4096];
    for (size_t got; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, got);
    }
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    if (said != nullptr) {
        *said = text;
    }
    return status == 0;
}
