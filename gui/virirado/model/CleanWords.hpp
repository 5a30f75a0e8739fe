// The words of a clean report: the banner, the results on the sheet and the
// sentence that doubts the engine's answer. All are made here from the one
// reading of each result (`CleanLedger::Report::outcome`), which the deletion
// log takes too, so the banner, the sheet and the log tell one story.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CleanLedger.hpp"
#include "CleanProgress.hpp"
#include "Json.hpp"

namespace virirado::cleanWords {

// Why a result says its row failed: its "msg", or that no reason was given.
std::string reason(const Json& result);

// Said first in the banner and under the sheet's headline when a clean sent
// for real was answered as a dry run; none otherwise.
std::optional<std::string> doubt(const CleanLedger::Report& report);

// The banner: the outcomes counted, the first failure and its reason, where
// the log is (or `logProblem`, why its lines wait), the rows left out.
std::string banner(const CleanLedger::Report& report, const std::optional<std::string>& logProblem);

// The results the report holds for clean `clean`, in its order, as the sheet
// shows them: one that did not fail is "ok", a failure says its reason.
std::vector<durozizo::CleanProgress::Result> sheetResults(const CleanLedger::Report& report,
                                                          CleanLedger::Number clean);

}  // namespace virirado::cleanWords
