#include "EventReader.hpp"

#include "PreviewRequests.hpp"
#include "Protocol.hpp"

namespace virirado {

namespace {

// A tree of JSON made from the reader's steps, as the library's own parser
// makes it: a key given twice holds its last value.
class Builder {
public:
    void value(Json&& v) { place(std::move(v)); }
    void open(Json&& container) { m_open.push_back(place(std::move(container))); }
    void close() { m_open.pop_back(); }
    void key(std::string key) { m_key = std::move(key); }
    Json& root() { return m_root; }

private:
    // The containers open stay where they are: only the innermost one grows.
    Json* place(Json&& v) {
        if (m_open.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Json& into = *m_open.back();
        if (into.is_array()) {
            into.push_back(std::move(v));
            return &into.back();
        }
        Json& slot = into[m_key];
        slot = std::move(v);
        return &slot;
    }

    Json m_root;
    std::vector<Json*> m_open;
    std::string m_key;
};

// The event at depth 1 (inside its object), the list of "items" at depth 2,
// each of its entries at depth 3 and below.
class EventSax final : public nlohmann::json_sax<Json> {
public:
    EventSax(const std::string& home, const std::atomic<bool>* stop) : m_home(home), m_stop(stop) {}

    bool null() override { return scalar(Json(nullptr)); }
    bool boolean(bool v) override { return scalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
    bool string(string_t& v) override {
        if (m_depth == 1 && m_key == "event") m_name = v;
        return scalar(Json(std::move(v)));
    }
    bool binary(binary_t&) override { return going(); }
    bool start_object(std::size_t) override { return opened(Json::object()); }
    bool start_array(std::size_t) override { return opened(Json::array()); }
    bool end_object() override { return closed(); }
    bool end_array() override { return closed(); }
    bool key(string_t& k) override {
        if (!going()) return false;
        if (inList()) {
            // Inside an entry being made; an entry of a list that holds no
            // objects is only passed over.
            if (m_entryDepth > 0) m_entry.key(std::move(k));
            return true;
        }
        if (m_depth == 1) {
            m_key = k;
            // Whether "items" is a list to read item by item shows only with its value.
            if (k == "items") return true;
        }
        m_event.key(std::move(k));
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    // The event once the whole line was read.
    EngineEvent result() &&;

private:
    enum class List { none, done, preview };

    bool going() const { return m_stop == nullptr || !m_stop->load(std::memory_order_relaxed); }
    bool inList() const { return m_list != List::none && m_depth >= 2; }
    // "items" at depth 1, about to take a value other than a list to read.
    void itemsAsJson() {
        if (m_depth != 1 || m_key != "items") return;
        m_event.key("items");
        m_read = List::none;
    }
    bool scalar(Json&& v);
    bool opened(Json&& container);
    bool closed();
    void entryRead();

    const std::string& m_home;
    const std::atomic<bool>* m_stop;
    Builder m_event;
    Builder m_entry;
    int m_depth = 0;
    std::string m_key;
    std::optional<std::string> m_name;
    // The list being read, and the list read last (the event's "items").
    List m_list = List::none;
    List m_read = List::none;
    bool m_allObjects = true;
    // The depth at which the entry being made began; 0 while none is.
    int m_entryDepth = 0;
    std::vector<ItemRecord> m_records;
    std::vector<PreviewRow> m_rows;
};

bool EventSax::scalar(Json&& v) {
    if (!going()) return false;
    if (inList()) {
        if (m_entryDepth > 0) {
            m_entry.value(std::move(v));
        } else {
            m_allObjects = false;
        }
        return true;
    }
    itemsAsJson();
    m_event.value(std::move(v));
    return true;
}

bool EventSax::opened(Json&& container) {
    if (!going()) return false;
    if (inList()) {
        if (m_depth == 2 && !container.is_object()) m_allObjects = false;
        if (m_depth == 2) m_entryDepth = m_allObjects ? 3 : 0;
        if (m_entryDepth > 0) m_entry.open(std::move(container));
        ++m_depth;
        return true;
    }
    const bool list = m_depth == 1 && m_key == "items" && container.is_array() &&
                      (m_name == "done" || m_name == "preview");
    if (list) {
        // A list given twice holds its last one, as a key given twice does.
        m_list = m_name == "done" ? List::done : List::preview;
        m_allObjects = true;
        m_records.clear();
        m_rows.clear();
        m_event.root().erase("items");
        ++m_depth;
        return true;
    }
    itemsAsJson();
    m_event.open(std::move(container));
    ++m_depth;
    return true;
}

bool EventSax::closed() {
    if (!going()) return false;
    --m_depth;
    if (!inList() && m_list != List::none) {
        // The list itself ended.
        m_read = m_allObjects ? m_list : List::none;
        m_list = List::none;
        return true;
    }
    if (inList()) {
        if (m_entryDepth > 0) m_entry.close();
        if (m_depth == 2 && m_entryDepth > 0) entryRead();
        if (m_depth == 2) m_entryDepth = 0;
        return true;
    }
    m_event.close();
    return true;
}

void EventSax::entryRead() {
    const Json& entry = m_entry.root();
    if (m_list == List::done) {
        if (auto record = ItemRecord::parse(entry, m_home)) m_records.push_back(std::move(*record));
    } else if (auto row = PreviewRequests::previewRow(entry)) {
        m_rows.push_back(std::move(*row));
    }
    m_entry = Builder();
}

EngineEvent EventSax::result() && {
    EngineEvent event;
    event.object = std::move(m_event.root());
    // A line that names another event after its list has no list of this one.
    const auto name = jsonString(jsonField(event.object, "event"));
    if (m_read == List::done && name == "done") event.records = std::move(m_records);
    if (m_read == List::preview && name == "preview")
        event.rows = PreviewRequests::distinctRows(std::move(m_rows));
    return event;
}

EngineEvent readOnce(std::string_view line, const std::string& home, const std::atomic<bool>* stop,
                     bool& refused) {
    EventSax sax(home, stop);
    refused = !Json::sax_parse(line, &sax);
    if (refused) return {};
    return std::move(sax).result();
}

}  // namespace

EngineEvent readEvent(std::string_view line, const std::string& home,
                      const std::atomic<bool>* stop) {
    bool refused = false;
    EngineEvent event = readOnce(line, home, stop, refused);
    if (!refused || (stop != nullptr && stop->load())) return event;
    // Only a line the reader refused is searched, so a sound result costs one pass.
    if (auto mended = protocol::withoutLoneSurrogates(line)) {
        event = readOnce(*mended, home, stop, refused);
    }
    return event;
}

}  // namespace virirado
