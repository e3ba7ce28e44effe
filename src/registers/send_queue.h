#pragma once
#include <deque>
#include <memory>

#include "registers/data_bind.h"

// The first-in-first-out queue of requests (FQueue). A request in the queue
// belongs to it; taking one out hands it over, and dropping the queue frees
// every request still in it.
class TSendQueue {
public:
    bool isEmpty() const { return m_items.empty(); }
    int count() const { return int(m_items.size()); }

    void push(std::unique_ptr<TDataBind> request);
    // The request at the head, left in the queue; nullptr when empty.
    TDataBind *head() { return m_items.empty() ? nullptr : m_items.front().get(); }
    const TDataBind *head() const { return m_items.empty() ? nullptr : m_items.front().get(); }
    // The request at position i (0 is the head); nullptr out of range.
    const TDataBind *at(int i) const;
    std::unique_ptr<TDataBind> takeHead();
    void clear() {
        m_items.clear();
        ++m_moves;
    }
    // Counts every time the head left the queue: a head that stands still
    // keeps the count, whatever address a new request happens to get.
    quint64 headMoves() const { return m_moves; }

private:
    std::deque<std::unique_ptr<TDataBind>> m_items;
    quint64 m_moves = 0;
};
