// String interning.
#include "state.h"

#include <new>

namespace acorn {

static uint32_t hashBytes(const char *s, size_t len) {
    uint32_t h = 2166136261U ^ static_cast<uint32_t>(len);
    for (size_t i = 0; i < len; ++i) {
        h ^= static_cast<unsigned char>(s[i]);
        h *= 16777619U;
    }
    return h;
}

String *StringTable::intern(const char *s, size_t len) {
    uint32_t h = hashBytes(s, len);
    if (!buckets.empty()) {
        for (String *p = buckets[h & (buckets.size() - 1)]; p; p = p->hnext)
            if (p->hash == h && static_cast<size_t>(p->len) == len &&
                std::memcmp(p->data(), s, len) == 0)
                return p;
    }
    if (count + 1 > buckets.size()) {
        std::vector<String *> old;
        old.swap(buckets);
        buckets.assign(old.empty() ? 256 : old.size() * 2, nullptr);
        for (String *p : old) {
            while (p) {
                String *next = p->hnext;
                size_t b = p->hash & (buckets.size() - 1);
                p->hnext = buckets[b];
                buckets[b] = p;
                p = next;
            }
        }
    }
    void *mem = ::operator new(sizeof(String) + len + 1);
    auto *str = new (mem) String(ss, h, static_cast<SQInteger>(len));
    if (len)
        std::memcpy(str->data(), s, len);
    str->data()[len] = 0;
    size_t b = h & (buckets.size() - 1);
    str->hnext = buckets[b];
    buckets[b] = str;
    count++;
    return str;
}

void StringTable::remove(String *s) {
    String **pp = &buckets[s->hash & (buckets.size() - 1)];
    while (*pp && *pp != s)
        pp = &(*pp)->hnext;
    if (*pp) {
        *pp = s->hnext;
        count--;
    }
}

} // namespace acorn
