#ifndef TOVIKTAGTABLE_H
#define TOVIKTAGTABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A table of facts about the elements of a data set, keyed by tag
// (0xGGGGEEEE), filled in the order a walk meets the elements. The elements
// of a sound data set come in increasing tag order: an entry is then
// appended and a lookup is a binary search. Once a tag comes out of order,
// entries are still only appended and lookups search from the last entry
// back, so the last value set for a tag is the one found either way, and no
// order of the tags makes filling the table cost more than one pass.
template <typename Value> class tovikTagMap {
public:
    using value_type = std::pair<std::uint32_t, Value>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    void set(std::uint32_t tag, Value value)
    {
        if (!m_entries.empty()) {
            if (m_entries.back().first == tag) {
                m_entries.back().second = std::move(value);
                return;
            }
            if (tag < m_entries.back().first)
                m_inOrder = false;
        }
        m_entries.emplace_back(tag, std::move(value));
    }
    const_iterator find(std::uint32_t tag) const
    {
        if (m_inOrder) {
            const auto at
                = std::lower_bound(m_entries.begin(), m_entries.end(), tag,
                                   [](const value_type& entry, std::uint32_t key) { return entry.first < key; });
            return at != m_entries.end() && at->first == tag ? at : m_entries.end();
        }
        for (auto at = m_entries.end(); at != m_entries.begin();) {
            --at;
            if (at->first == tag)
                return at;
        }
        return m_entries.end();
    }
    const_iterator end() const { return m_entries.end(); }
    std::size_t count(std::uint32_t tag) const { return find(tag) != end() ? 1 : 0; }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<value_type> m_entries;
    bool m_inOrder = true;
};

// The same for tags alone.
class tovikTagSet {
public:
    void insert(std::uint32_t tag) { m_tags.set(tag, Empty{}); }
    std::size_t count(std::uint32_t tag) const { return m_tags.count(tag); }
    bool empty() const { return m_tags.empty(); }

private:
    struct Empty { };
    tovikTagMap<Empty> m_tags;
};

#endif
