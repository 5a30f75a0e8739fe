#pragma once
// The commands of virirado-engine. Each returns the exit status; argument errors are thrown as
// UsageError and fatal errors as ExitError, both turned into output by main.
#include <cstdio>
#include <string>

#include "args.hpp"

namespace virirado_engine {

int cmd_scan(Args args);
int cmd_sizes(Args args);
int cmd_rules();
int cmd_tree(Args args);
// The request loops read their requests from `in`.
int cmd_serve(Args args, std::FILE* in);
int cmd_serve_full(Args args, std::FILE* in);

// The command named `command` ("scan", "sizes", "rules", "tree", "serve"), with `in` as the
// request loops' input. An unknown command is a UsageError.
int run_command(const std::string& command, Args args, std::FILE* in);

}  // namespace virirado_engine
