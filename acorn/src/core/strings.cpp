// String interning.
#include "state.h"

#include <new>

namespace acorn {

namespace {

// Copies instead of dereferencing a cast pointer, so reads at any byte offset are well defined
// whatever the alignment.
uint64_t read64(const char *p) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

uint32_t read32(const char *p) {
    uint32_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// 64x64->128-bit multiply folded to 64 bits: one instruction that mixes every input bit.
uint64_t mulFold(uint64_t a, uint64_t b) {
    __extension__ using U128 = unsigned __int128;
    U128 r = static_cast<U128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

const uint64_t kSeed0 = 0xa0761d6478bd642fULL;
const uint64_t kSeed1 = 0xe7037ed1a0b428dbULL;
const uint64_t kSeed2 = 0x8ebc6af09c88c6e3ULL;

// Every byte counts (strings that differ anywhere hash apart), eight bytes at a time in two
// independent lanes: interning hashes each new string once, so long strings built piece by
// piece must hash at memory speed.
uint32_t hashBytes(const char *s, size_t len) {
    // Short strings read their first and last bytes, overlapping for mid lengths: len 12 reads
    // bytes 0-7 and 4-11, len 2 reads s[0], s[1], s[1]. Length 0 leaves a and b at zero, so its
    // hash depends only on len.
    uint64_t a = 0, b = 0;
    uint64_t h = kSeed0 ^ (static_cast<uint64_t>(len) * kSeed1);
    if (len <= 16) {
        if (len >= 8) {
            a = read64(s);
            b = read64(s + len - 8);
        } else if (len >= 4) {
            a = read32(s);
            b = read32(s + len - 4);
        } else if (len > 0) {
            a = static_cast<uint64_t>(static_cast<unsigned char>(s[0])) << 16 |
                static_cast<uint64_t>(static_cast<unsigned char>(s[len / 2])) << 8 |
                static_cast<unsigned char>(s[len - 1]);
        }
    } else {
        const char *p = s;
        size_t left = len;
        uint64_t lane = h;
        // Blocks are taken while more than 32 bytes remain, so 1 to 32 are left over. With len 40
        // one block mixes bytes 0-31, and a and b then read bytes 24-39, overlapping bytes already
        // mixed.
        while (left > 32) {
            h = mulFold(read64(p) ^ kSeed1, read64(p + 8) ^ h);
            lane = mulFold(read64(p + 16) ^ kSeed2, read64(p + 24) ^ lane);
            p += 32;
            left -= 32;
        }
        h ^= lane;
        if (left > 16)
            h = mulFold(read64(p) ^ kSeed1, read64(p + 8) ^ h);
        a = read64(s + len - 16);
        b = read64(s + len - 8);
    }
    uint64_t r = mulFold(a ^ kSeed1, b ^ h);
    r = mulFold(r ^ kSeed2, static_cast<uint64_t>(len) ^ kSeed0);
    return static_cast<uint32_t>(r ^ (r >> 32));
}

} // namespace

String *StringTable::find(const char *s, size_t len, uint32_t h) const {
    if (buckets.empty())
        return nullptr;
    // The mask is valid because link keeps the bucket count a power of two (256, then doubled).
    for (String *p = buckets[h & (buckets.size() - 1)]; p; p = p->hnext)
        if (p->hash == h && static_cast<size_t>(p->len) == len &&
            std::memcmp(p->data(), s, len) == 0)
            return p;
    return nullptr;
}

void StringTable::link(String *str) {
    // Grows before the count would exceed the buckets, keeping at most one string per bucket on
    // average: the 257th string in 256 buckets moves all chains to 512 first. Chains are relinked
    // in place, without new allocations.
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
    size_t b = str->hash & (buckets.size() - 1);
    str->hnext = buckets[b];
    buckets[b] = str;
    count++;
}

String *StringTable::intern(const char *s, size_t len) {
    uint32_t h = hashBytes(s, len);
    if (String *p = find(s, len, h))
        return p;
    String *str = allocate(len);
    // memcpy is skipped for an empty string, so s may then be null.
    if (len)
        std::memcpy(str->data(), s, len);
    str->hash = h;
    link(str);
    return str;
}

String *StringTable::allocate(size_t len) {
    // Header and bytes share one block, plus one byte for the terminating zero; discard must free
    // it with the matching ::operator delete.
    void *mem = ::operator new(sizeof(String) + len + 1);
    auto *str = new (mem) String(ss, 0, static_cast<SQInteger>(len));
    str->data()[len] = 0;
    return str;
}

String *StringTable::intern(String *fresh) {
    const size_t len = static_cast<size_t>(fresh->len);
    uint32_t h = hashBytes(fresh->data(), len);
    if (String *p = find(fresh->data(), len, h)) {
        discard(fresh);
        return p;
    }
    fresh->hash = h;
    link(fresh);
    return fresh;
}

void StringTable::discard(String *fresh) {
    fresh->~String();
    ::operator delete(fresh);
}

// The pointer-to-pointer walk unlinks the chain head and inner links the same way; a string not
// found leaves count unchanged.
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
