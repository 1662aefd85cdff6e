/*
 * Wraps the CLI11 parser so that commands get problems back as text instead of exceptions. A
 * command binds its variables with Add, Flag and Files, then Parse fills them and returns the
 * first problem found, which Fail prints under the command's name. The bound variables are written
 * during Parse, so they must still exist then.
 */
#include "cli/CommandLine.h"

#include <new>
#include <system_error>

CommandLine::CommandLine(std::string name) : command(std::move(name)), app("cubiscope-cli " + command) {
    app.set_help_flag();  // each command's help is said before parsing
    // Unknown words do not throw but are left in remaining(), from which Parse names the first.
    app.allow_extras(true);
}

CLI::Option* CommandLine::Add(const std::string& name, std::string& value) {
    return app.add_option(name, value)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::Option* CommandLine::Add(const std::string& name, std::vector<std::string>& values) {
    // One value per naming: in "--name a b" the option takes only a, and b is left for the files.
    return app.add_option(name, values)->allow_extra_args(false);
}

CLI::Option* CommandLine::Flag(const std::string& name, bool& value) {
    return app.add_flag(name, value);
}

CLI::Option* CommandLine::Files(std::vector<std::string>& files) {
    return app.add_option("files", files);
}

void CommandLine::Fail(std::ostream& err, const std::string& problem) const {
    err << "cubiscope-cli " << command << ": " << problem << "\n";
}

std::string CommandLine::Parse(const std::vector<std::string>& args) {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // as the parser takes them
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // "NAME: 1 required TEXT missing" and the like: said as which option lacks its value.
        const std::string what = e.what();
        // Keeps the text before the colon: "--to: 1 required TEXT missing" becomes "--to needs a
        // value".
        return what.substr(0, what.find(':')) + " needs a value";
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
    const std::vector<std::string> extras = app.remaining();
    return extras.empty() ? "" : "unknown option " + extras.front();
}

std::string FailureText(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return "out of memory";
    }
    // std::thread throws this code when the system cannot start another thread.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error);
        system != nullptr && system->code() == std::errc::resource_unavailable_try_again) {
        return "out of memory (no thread could be started)";
    }
    return error.what();
}
