// Hash table storage.
#include "objects.h"

#include <new>

namespace acorn {

namespace {

const uint32_t kSmallTableKeys = 16384;

// A tombstone is a null key with a non-null payload (see Table::Node).
void makeTomb(Value &key) {
    key.clear();
    key.raw = reinterpret_cast<void *>(uintptr_t{1});
}

} // namespace

Table::Table(uint32_t capacity) : Obj(OT_TABLE) {
    if (capacity) {
        uint32_t cap = 4;
        while (cap < capacity + capacity / 3 + 1)
            cap <<= 1;
        nodes.resize(cap);
    }
}

void Table::set(const Value &key, const Value &val) {
    // One probe finds the key or the place for it: the first tombstone on the way, else the
    // free slot that ends the probe.
    Node *slot = nullptr;
    if (!nodes.empty()) {
        for (Probe p(key, nodes.size() - 1);; p.next()) {
            Node &n = nodes[p.slot()];
            if (n.key.type == OT_NULL) {
                if (!n.isTomb()) {
                    if (!slot)
                        slot = &n;
                    break;
                }
                if (!slot)
                    slot = &n;
            } else if (n.key.rawEquals(key)) {
                n.val = val;
                return;
            }
        }
    }
    if (!slot || (!slot->isTomb() && (used + 1) * 4 > nodes.size() * 3)) {
        grow();
        set(key, val);
        return;
    }
    if (key.type == OT_STRING && key.s->metaName)
        metaKeys = true;
    if (!slot->isTomb())
        used++;
    slot->key = key;
    slot->val = val;
    count++;
}

void Table::copySlots(const Table &from) {
    nodes = from.nodes;
    count = from.count;
    used = from.used;
    metaKeys = from.metaKeys;
}

bool Table::remove(const Value &key) {
    if (nodes.empty())
        return false;
    for (Probe p(key, nodes.size() - 1);; p.next()) {
        Node &n = nodes[p.slot()];
        if (n.key.type == OT_NULL) {
            if (!n.isTomb())
                return false;
        } else if (n.key.rawEquals(key)) {
            // the key and value are released last: freeing them may run code that reads the
            // table
            Value k = std::move(n.key), v = std::move(n.val);
            makeTomb(n.key);
            count--;
            if (count == 0 && used >= nodes.size() / 8)
                clearTombs();
            return true;
        }
    }
}

// An empty table forgets its tombstones, so that lookups that miss stop at once again; only
// when they fill an eighth of the slots, so that the sweep is paid for by as many inserts.
void Table::clearTombs() {
    for (auto &n : nodes)
        n.key.raw = nullptr;
    used = 0;
}

void Table::grow() {
    if (count >= kMaxContainerItems)
        throw std::bad_alloc();
    std::vector<Node> old;
    old.swap(nodes);
    // Afterwards a small table (the common case, where memory is cheap) is at most a quarter
    // full, so that lookups that miss stop early; a large one at most half full, so that growth
    // touches less memory.
    const size_t spread = count < kSmallTableKeys ? 4 : 2;
    size_t cap = 4;
    while (cap < (static_cast<size_t>(count) + 1) * spread)
        cap <<= 1;
    nodes.resize(cap);
    used = 0;
    count = 0;
    // the keys are distinct and the new table has no tombstones: each goes to the first free
    // slot of its probe
    for (auto &o : old) {
        if (o.key.isNull())
            continue;
        Probe p(o.key, cap - 1);
        while (!nodes[p.slot()].key.isNull())
            p.next();
        Node &n = nodes[p.slot()];
        n.key = std::move(o.key);
        n.val = std::move(o.val);
        used++;
        count++;
    }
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
