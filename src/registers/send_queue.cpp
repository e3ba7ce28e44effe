/*
 * Moves request ownership in at the back and out at the front.
 */
#include "registers/send_queue.h"

void TSendQueue::push(std::unique_ptr<TDataBind> request) {
    // A null request is dropped, so a null head means an empty queue.
    if (request) m_items.push_back(std::move(request));
}

const TDataBind *TSendQueue::at(int i) const {
    return i >= 0 && i < count() ? m_items[size_t(i)].get() : nullptr;
}

std::unique_ptr<TDataBind> TSendQueue::takeHead() {
    if (m_items.empty()) return nullptr;
    std::unique_ptr<TDataBind> out = std::move(m_items.front());
    m_items.pop_front();
    ++m_moves;
    return out;
}
