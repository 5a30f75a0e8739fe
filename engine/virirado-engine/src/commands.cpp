/*
 * Maps a command name to its handler; serve goes to full mode when --full appears anywhere among
 * the arguments, and any other name throws UsageError.
 */
#include "commands.hpp"

namespace virirado_engine {

int run_command(const std::string& command, Args args, std::FILE* in) {
    if (command == "scan") return cmd_scan(std::move(args));
    if (command == "sizes") return cmd_sizes(std::move(args));
    if (command == "rules") return cmd_rules();
    if (command == "tree") return cmd_tree(std::move(args));
    if (command == "serve") {
        if (args.contains("--full")) return cmd_serve_full(std::move(args), in);
        return cmd_serve(std::move(args), in);
    }
    throw UsageError{};
}

}  // namespace virirado_engine
