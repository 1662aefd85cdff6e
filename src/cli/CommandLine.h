#pragma once

#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// The options of one command, read by the command-line parser library. Each command names its
// options on App() (values are taken as text and checked by the command, which says what is
// wrong in its own words), then calls Parse. Options given twice keep the last; a repeatable one
// (a vector) takes one value each time it is named. Help is each command's own (see main.cpp).
// What went wrong, as a command says it: "out of memory" for memory (or threads) that could not be
// had, else the error's own text.
std::string FailureText(const std::exception& error);

class CommandLine {
public:
    explicit CommandLine(std::string command);

    CLI::App& App() { return app; }
    // A value of text; given twice, the last counts.
    CLI::Option* Add(const std::string& name, std::string& value);
    // Named again and again, a value each time.
    CLI::Option* Add(const std::string& name, std::vector<std::string>& values);
    CLI::Option* Flag(const std::string& name, bool& value);
    // The schematics (or folders) named, in their order.
    CLI::Option* Files(std::vector<std::string>& files);

    // Reads `args`. Returns what is wrong (an option it does not know, one without its value), or
    // "" when nothing is.
    std::string Parse(const std::vector<std::string>& args);
    // "cubiscope-cli COMMAND: " before `problem`, on `err`.
    void Fail(std::ostream& err, const std::string& problem) const;

private:
    std::string command;
    CLI::App app;
};
