/*
 * Turns a clean report into the words the user reads. Outcome counts drive the banner, per-row
 * results filtered to one clean fill the sheet, and a failure's reason comes from its "msg". The
 * banner and the sheet both go by each row's `Taken::outcome`, so the counts agree with the rows
 * shown.
 */
#include "CleanWords.hpp"

#include "DeleteLog.hpp"
#include "Protocol.hpp"

namespace virirado::cleanWords {

namespace {

using Outcome = CleanLedger::Outcome;

struct Counts {
    int64_t deleted = 0;
    int64_t wouldGo = 0;
    int64_t failed = 0;
    const Json* firstFailure = nullptr;
};

// Counts each outcome in one pass. Only the first failure's result is kept, as a pointer into
// `report`, so the Counts must not outlive the report.
Counts counted(const CleanLedger::Report& report) {
    Counts c;
    for (const CleanLedger::Taken& t : report.taken) {
        switch (t.outcome) {
            case Outcome::deleted:
                ++c.deleted;
                break;
            case Outcome::wouldGo:
                ++c.wouldGo;
                break;
            case Outcome::failed:
                // The post-increment tests the count before this failure, so only the first
                // failure sets the pointer.
                if (c.failed++ == 0) c.firstFailure = &t.result;
                break;
        }
    }
    return c;
}

std::string label(const Json& result) {
    return jsonText(jsonField(result, "label")).value_or("?");
}

}  // namespace

std::string reason(const Json& result) {
    std::optional<std::string> msg = jsonText(jsonField(result, "msg"));
    // An empty reason read "failed 1: a ()"; a missing one "(failed)", which
    // says nothing more.
    if (!msg || protocol::trimmed(*msg).empty()) return "no reason was given";
    return std::move(*msg);
}

std::optional<std::string> doubt(const CleanLedger::Report& report) {
    if (!report.doubted()) return std::nullopt;
    return "The engine's answer could not be trusted: it called a real clean a dry run.";
}

std::string banner(const CleanLedger::Report& report,
                   const std::optional<std::string>& logProblem) {
    const Counts c = counted(report);
    // A report read as dry gives only the would-go count and returns early, so none of the rest of
    // the banner is built.
    if (report.readsDry()) {
        return "Dry run. " + std::to_string(c.wouldGo) + " items would go. Nothing was deleted.";
    }
    std::string words;
    if (auto d = doubt(report)) words = *d + " ";
    // The banner points to the log only when its lines are there.
    if (c.failed == 0) {
        words +=
            "Deleted " + std::to_string(c.deleted) + " items. " +
            (logProblem ? DeleteLog::notWritten(*logProblem) : "Log: ~/Library/Logs/Virirado/");
    } else {
        // `c.failed` is above zero here, so `firstFailure` was set. For example, 3 deleted and 1
        // failed read "Deleted 3, failed 1: <label> (<reason>). See log."
        words += "Deleted " + std::to_string(c.deleted) + ", failed " + std::to_string(c.failed) +
                 ": " + label(*c.firstFailure) + " (" + reason(*c.firstFailure) + "). " +
                 (logProblem ? DeleteLog::notWritten(*logProblem) : "See log.");
    }
    // Rows the report left out are counted as not tried, so two left out add " 2 not tried.".
    if (!report.unknown.empty()) {
        words += " " + std::to_string(report.unknown.size()) + " not tried.";
    }
    return words;
}

std::vector<durozizo::CleanProgress::Result> sheetResults(const CleanLedger::Report& report,
                                                          CleanLedger::Number clean) {
    std::vector<durozizo::CleanProgress::Result> results;
    for (const CleanLedger::Taken& t : report.taken) {
        // Rows that belong to other cleans in the same report are skipped, so an earlier clean's
        // results never land on this run's sheet.
        if (t.clean != clean) continue;
        const bool failed = t.outcome == Outcome::failed;
        results.push_back(
            {label(t.result), jsonInt(jsonField(t.result, "realistic_size")), !failed,
             failed ? reason(t.result) : jsonText(jsonField(t.result, "msg")).value_or("")});
    }
    return results;
}

}  // namespace virirado::cleanWords
