#pragma once
// Where the inputs of a target may point. A seed names the target's own folder as "@" (a JSON
// string "@", or "@/" anywhere), which each run replaces by that folder's real, temporary path;
// and a target passes on only requests and arguments that stay inside its folder, so nothing a
// fuzzer writes walks or lists the machine's disk.
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// `text` with every "@/" turned into `root` + "/" and every JSON string "@" into `root`.
std::string with_root(std::string_view text, std::string_view root);

// Whether `path` is `folder` or lies below it, without a "." or ".." component on the way.
bool lexically_inside(std::string_view path, std::string_view folder);

// The lines of `bytes` that a line feed ends, without it; what follows the last line feed is no
// line.
std::vector<std::string_view> whole_lines(std::string_view bytes);

}  // namespace fuzz
