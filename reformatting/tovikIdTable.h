#ifndef TOVIKIDTABLE_H
#define TOVIKIDTABLE_H

// An ordered table from int ids to record pointers, with the part of
// std::map's interface the half-edge mesh uses (find, count, emplace,
// insert_or_assign, erase, ascending iteration over {first, second}).
//
// Ids come from one program-wide counter, so the ids of one mesh usually
// lie close together: they are kept in a plain array indexed by id - base,
// an absent id being a null slot. A look-up is one index instead of a tree
// search, and no node is allocated per record. When an id would stretch the
// array far beyond the number of records (ids chosen by a caller, records
// of meshes made much later), the table moves into an ordered map, and back
// once enough records lie close together again. Either way iteration visits
// the ids in ascending order.
//
// Null pointers are never stored: entering one does nothing. In the array
// form iterators stay valid across erase; in the map form erasing the entry
// an iterator stands on invalidates it, as in std::map. No iterator stays
// valid across insertion.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

template <class T> class tovikIdTable {
public:
    struct Entry {
        int first;
        T* second;
    };

    class const_iterator {
    public:
        const Entry& operator*() const { return m_entry; }
        const Entry* operator->() const { return &m_entry; }
        const_iterator& operator++()
        {
            if (m_table->m_sparse)
                ++m_it;
            else
                ++m_index;
            settle();
            return *this;
        }
        bool operator==(const const_iterator& other) const
        {
            return m_table->m_sparse ? m_it == other.m_it : m_index == other.m_index;
        }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        friend class tovikIdTable;
        // Moves to the first record at or after the current place and loads it.
        void settle()
        {
            if (m_table->m_sparse) {
                if (m_it != m_table->m_map.end())
                    m_entry = {m_it->first, m_it->second};
                return;
            }
            const std::vector<T*>& cells = m_table->m_slots;
            while (m_index < cells.size() && !cells[m_index])
                ++m_index;
            if (m_index < cells.size())
                m_entry = {static_cast<int>(m_table->m_base + static_cast<std::int64_t>(m_index)), cells[m_index]};
        }

        const tovikIdTable* m_table = nullptr;
        std::size_t m_index = 0;
        typename std::map<int, T*>::const_iterator m_it;
        Entry m_entry{0, nullptr};
    };
    typedef const_iterator iterator;

    const_iterator begin() const
    {
        const_iterator it;
        it.m_table = this;
        it.m_index = 0;
        if (m_sparse)
            it.m_it = m_map.begin();
        it.settle();
        return it;
    }
    const_iterator end() const
    {
        const_iterator it;
        it.m_table = this;
        it.m_index = m_slots.size();
        if (m_sparse)
            it.m_it = m_map.end();
        return it;
    }

    // The record under id, or null.
    T* get(int id) const
    {
        if (m_sparse) {
            auto it = m_map.find(id);
            return it == m_map.end() ? nullptr : it->second;
        }
        const std::int64_t k = static_cast<std::int64_t>(id) - m_base;
        return k >= 0 && k < static_cast<std::int64_t>(m_slots.size()) ? m_slots[static_cast<std::size_t>(k)] : nullptr;
    }

    const_iterator find(int id) const
    {
        if (m_sparse) {
            const_iterator it = end();
            it.m_it = m_map.find(id);
            it.settle();
            return it;
        }
        if (!get(id))
            return end();
        const_iterator it = end();
        it.m_index = static_cast<std::size_t>(static_cast<std::int64_t>(id) - m_base);
        it.settle();
        return it;
    }

    std::size_t count(int id) const { return get(id) ? 1 : 0; }
    std::size_t size() const { return m_sparse ? m_map.size() : m_count; }
    bool empty() const { return size() == 0; }

    // Enters record under id unless the id is present; true when entered.
    bool emplace(int id, T* record)
    {
        if (!record || get(id))
            return false;
        *slotFor(id) = record;
        return true;
    }

    // Enters or replaces the record under id.
    void insert_or_assign(int id, T* record)
    {
        if (!record)
            return;
        T** slot = slotFor(id);
        *slot = record;
    }

    // Removes id; false when it was absent.
    bool erase(int id)
    {
        if (m_sparse)
            return m_map.erase(id) != 0;
        const std::int64_t k = static_cast<std::int64_t>(id) - m_base;
        if (k < 0 || k >= static_cast<std::int64_t>(m_slots.size()) || !m_slots[static_cast<std::size_t>(k)])
            return false;
        m_slots[static_cast<std::size_t>(k)] = nullptr;
        --m_count;
        return true;
    }

    void clear()
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_map.clear();
        m_base = 0;
        m_count = 0;
        m_sparse = false;
        m_sparseSince = 0;
    }

    std::map<int, T*> toMap() const
    {
        std::map<int, T*> copy;
        for (const Entry& entry : *this)
            copy.emplace_hint(copy.end(), entry.first, entry.second);
        return copy;
    }

private:
    // The slot of id, made (null) when absent; counts it as a record, the
    // caller storing one there.
    T** slotFor(int id)
    {
        if (!m_sparse) {
            if (m_count == 0) {
                m_slots.clear();
                m_base = id;
            }
            const std::int64_t k = static_cast<std::int64_t>(id) - m_base;
            const std::int64_t size = static_cast<std::int64_t>(m_slots.size());
            if (k >= 0 && k < size) {
                T** slot = &m_slots[static_cast<std::size_t>(k)];
                if (!*slot)
                    ++m_count;
                return slot;
            }
            const std::int64_t span = k < 0 ? size - k : k + 1;
            // At most eight slots per record, plus a few thousand: beyond
            // that the array would cost more than the map it replaces.
            if (span <= 8 * (static_cast<std::int64_t>(m_count) + 1) + 4096) {
                if (k >= size) {
                    m_slots.resize(static_cast<std::size_t>(k) + 1, nullptr);
                } else {
                    m_slots.insert(m_slots.begin(), static_cast<std::size_t>(-k), nullptr);
                    m_base = id;
                }
                ++m_count;
                return &m_slots[static_cast<std::size_t>(static_cast<std::int64_t>(id) - m_base)];
            }
            toSparse();
        } else if (m_map.size() >= 2 * m_sparseSince + 2 && fitsDense(id)) {
            toDense();
            return slotFor(id);
        }
        return &m_map[id];
    }

    // Whether the map's ids and id would fit the array's bound.
    bool fitsDense(int id) const
    {
        const std::int64_t low = std::min<std::int64_t>(id, m_map.begin()->first);
        const std::int64_t high = std::max<std::int64_t>(id, m_map.rbegin()->first);
        return high - low + 1 <= 8 * (static_cast<std::int64_t>(m_map.size()) + 1) + 4096;
    }

    void toDense()
    {
        m_base = m_map.begin()->first;
        m_slots.assign(static_cast<std::size_t>(static_cast<std::int64_t>(m_map.rbegin()->first) - m_base + 1),
                       nullptr);
        for (const auto& entry : m_map)
            m_slots[static_cast<std::size_t>(static_cast<std::int64_t>(entry.first) - m_base)] = entry.second;
        m_count = m_map.size();
        m_map.clear();
        m_sparse = false;
    }

    void toSparse()
    {
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i])
                m_map.emplace_hint(m_map.end(), static_cast<int>(m_base + static_cast<std::int64_t>(i)), m_slots[i]);
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_sparseSince = m_map.size();
        m_count = 0;
        m_sparse = true;
    }

    std::vector<T*> m_slots;
    std::int64_t m_base = 0;
    std::size_t m_count = 0;
    bool m_sparse = false;
    // The map's size when the table last moved into it: the table moves
    // back to the array once the map has doubled and its ids lie close
    // enough, so that a table that went sparse early (the outer loop made
    // long before the first triangle) is not left there, and moving back
    // and forth costs no more than the insertions that caused it.
    std::size_t m_sparseSince = 0;
    std::map<int, T*> m_map;
};

#endif
