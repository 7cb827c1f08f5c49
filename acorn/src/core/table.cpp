// Hash table storage.
#include "objects.h"

#include <new>

namespace acorn {

Table::Table(uint32_t capacity) : Obj(OT_TABLE) {
    if (capacity) {
        uint32_t cap = 4;
        while (cap < capacity + capacity / 3 + 1)
            cap <<= 1;
        nodes.resize(cap);
    }
}

Value *Table::find(const Value &key) {
    if (nodes.empty())
        return nullptr;
    size_t mask = nodes.size() - 1;
    for (size_t i = hashValue(key) & mask;; i = (i + 1) & mask) {
        Node &n = nodes[i];
        if (n.key.isNull()) {
            if (!n.tomb)
                return nullptr;
        } else if (n.key.rawEquals(key)) {
            return &n.val;
        }
    }
}

void Table::set(const Value &key, const Value &val) {
    if (Value *p = find(key)) {
        *p = val;
        return;
    }
    if ((used + 1) * 4 > nodes.size() * 3)
        grow();
    size_t mask = nodes.size() - 1;
    for (size_t i = hashValue(key) & mask;; i = (i + 1) & mask) {
        Node &n = nodes[i];
        if (n.key.isNull()) {
            if (!n.tomb)
                used++;
            n.tomb = false;
            n.key = key;
            n.val = val;
            count++;
            return;
        }
    }
}

bool Table::remove(const Value &key) {
    if (nodes.empty())
        return false;
    size_t mask = nodes.size() - 1;
    for (size_t i = hashValue(key) & mask;; i = (i + 1) & mask) {
        Node &n = nodes[i];
        if (n.key.isNull()) {
            if (!n.tomb)
                return false;
        } else if (n.key.rawEquals(key)) {
            Value k = std::move(n.key), v = std::move(n.val);
            n.key.clear();
            n.val.clear();
            n.tomb = true;
            count--;
            return true;
        }
    }
}

void Table::grow() {
    if (count >= kMaxContainerItems)
        throw std::bad_alloc();
    std::vector<Node> old;
    old.swap(nodes);
    size_t cap = 4;
    while (cap * 3 < (count + 1) * 4 * 2)
        cap <<= 1;
    nodes.resize(cap);
    used = 0;
    count = 0;
    for (auto &n : old)
        if (!n.key.isNull())
            set(n.key, n.val);
}

void Table::clearAll() {
    std::vector<Node> old;
    old.swap(nodes);
    count = 0;
    used = 0;
}

void Table::clearRefs() {
    clearAll();
    delegate.clear();
}

void Table::visitRefs(void (*fn)(Value &, void *), void *ctx) {
    for (auto &n : nodes) {
        fn(n.key, ctx);
        fn(n.val, ctx);
    }
    fn(delegate, ctx);
}

} // namespace acorn
