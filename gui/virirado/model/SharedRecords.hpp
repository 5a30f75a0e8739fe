// The scan's records, lent to the background checks rather than copied for
// each: a preview of 300,000 items copied them all on the window's thread
// before its check could start. A change while they are lent copies them then,
// so a check always reads the records as they were when it began.
#pragma once

#include <memory>
#include <vector>

#include "Model.hpp"

namespace virirado {

class SharedRecords {
public:
    const std::vector<ItemRecord>& operator*() const { return *m_records; }
    const std::vector<ItemRecord>* operator->() const { return m_records.get(); }

    // The records to change: copied first while a check still reads them.
    std::vector<ItemRecord>& edit() {
        // Only this thread lends them, so a count of one means nobody else holds them.
        if (m_records.use_count() > 1)
            m_records = std::make_shared<std::vector<ItemRecord>>(*m_records);
        return *m_records;
    }
    // The records as they are now, for a check that reads them elsewhere.
    std::shared_ptr<const std::vector<ItemRecord>> lend() const { return m_records; }

private:
    std::shared_ptr<std::vector<ItemRecord>> m_records =
        std::make_shared<std::vector<ItemRecord>>();
};

}  // namespace virirado
