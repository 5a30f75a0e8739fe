/*
 * Reads JSON values leniently and turns text into a form fit for display. Field lookup gives null
 * for anything that is not an object or lacks the key, and every reader takes that null and
 * returns a default, so calls can be chained without checks. Numbers and booleans are converted
 * into one another where the meaning is plain. Text for display has invisible or ill-formed
 * characters replaced and is shortened with an ellipsis at its start or its end.
 */
#include "Json.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>

#include <cmath>

#include "Numeric.hpp"

namespace virirado {

const Json* jsonField(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> jsonString(const Json* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get_ref<const std::string&>();
}

// Unsigned values too large for int64 and floats pass through clampToInt64; strings, arrays,
// objects and null give 0.
int64_t jsonInt(const Json* value) {
    if (value == nullptr) return 0;
    switch (value->type()) {
        case Json::value_t::number_integer:
            return value->get<int64_t>();
        case Json::value_t::number_unsigned:
            return durozizo::clampToInt64(value->get<uint64_t>());
        case Json::value_t::number_float:
            return durozizo::clampToInt64(value->get<double>());
        case Json::value_t::boolean:
            return value->get<bool>() ? 1 : 0;
        default:
            return 0;
    }
}

std::optional<double> jsonDouble(const Json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

// Only exactly 1 or 0 count, so 2, 0.5 or the string "true" give `fallback`.
bool jsonBool(const Json* value, bool fallback) {
    if (value == nullptr) return fallback;
    if (value->is_boolean()) return value->get<bool>();
    if (!value->is_number()) return fallback;
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (d == 1.0) return true;
        if (d == 0.0) return false;
        return fallback;
    }
    const int64_t n = jsonInt(value);
    if (n == 1) return true;
    if (n == 0) return false;
    return fallback;
}

std::optional<TimePoint> jsonDate(const Json* value) {
    auto seconds = jsonDouble(value);
    // NaN and infinities are turned away, so any date returned is a finite number of seconds.
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    return *seconds;
}

namespace {

constexpr const char* kEllipsis = "\u2026";

// Tab, newline and CR stay; C0 and C1 controls, DEL and bidirectional embedding, override and
// isolate marks are hidden.
bool hidden(UChar32 c) {
    if (c == '\t' || c == '\n' || c == '\r') return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// `text` made safe, and cut after kShownCharacters - 1 characters when it
// holds more than kShownCharacters.
std::string safeStart(std::string_view text) {
    std::string out;
    // A character takes at most four bytes in UTF-8.
    out.reserve(std::min(text.size(), 4 * kShownCharacters));
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // U8_NEXT indexes with int32_t, so longer text is read only up to INT32_MAX bytes.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    // Where the text is cut when it turns out too long: after one character
    // fewer than the most, so that "…" fits.
    std::size_t cut = 0;
    std::size_t shown = 0;
    for (int32_t i = 0; i < length; ++shown) {
        // Text of exactly kShownCharacters characters is kept whole; with one more, it is cut back
        // to kShownCharacters - 1 characters and the ellipsis is added.
        if (shown == kShownCharacters - 1) cut = out.size();
        if (shown == kShownCharacters) {
            out.resize(cut);
            out += kEllipsis;
            return out;
        }
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // Ill-formed bytes give a negative c and are skipped, so each becomes U+FFFD.
        if (c < 0 || hidden(c)) {
            out += "\uFFFD";
        } else {
            out.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

// Where the last kShownCharacters - 1 characters of `text` begin, or 0 when
// it holds no more than kShownCharacters.
std::size_t tailStart(std::string_view text) {
    std::size_t counted = 0;
    std::size_t tail = 0;
    // Counting lead bytes from the end counts characters without decoding them.
    for (std::size_t i = text.size(); i-- > 0;) {
        // A byte that continues a character is counted with the one it ends.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++counted == kShownCharacters - 1) tail = i;
        if (counted > kShownCharacters) return tail;
    }
    return 0;
}

}  // namespace

std::string displaySafe(std::string_view text, Keep keep) {
    if (keep == Keep::start) return safeStart(text);
    const std::size_t from = tailStart(text);
    if (from == 0) return safeStart(text);
    // The tail holds kShownCharacters - 1 characters, so safeStart does not cut it again.
    return kEllipsis + safeStart(text.substr(from));
}

std::optional<std::string> jsonText(const Json* value) {
    auto text = jsonString(value);
    if (!text) return std::nullopt;
    return displaySafe(*text);
}

}  // namespace virirado
