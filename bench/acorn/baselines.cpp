/*
 * Holds the C++ versions of the benchmark workloads. Each baseline_ function does a fixed amount
 * of work and folds it into a 32-bit checksum, mostly through wrap_add, so overflow wraps instead
 * of being undefined. The small types below give each workload the same kind of operation its
 * script uses: noinline calls for function and method calls, a shared counter behind std::function
 * for a closure, Range for a generator, and a virtual Shape hierarchy for classes. volatile bounds
 * keep the compiler from computing results at build time.
 */
#include "baselines.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Wrapping addition, as the interpreter's integers do.
int32_t wrap_add(int32_t a, int32_t b) {
    // Unsigned addition wraps modulo 2^32, and the conversion back gives the two's complement
    // value. For example, 0x7fffffff + 1 yields INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// noinline keeps every recursive step a real call. fib(27) is 196418.
__attribute__((noinline)) int32_t fib(int32_t n) {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    // Returns *this, so calls can be chained.
    __attribute__((noinline)) Point &move(int32_t dx, int32_t dy) {
        x += dx;
        y += dy;
        return *this;
    }
};

// The generator of the closures workload: a counter that hands out 0..n-1 one at a time.
class Range {
  public:
    explicit Range(int32_t n) : n_(n) {}
    // Hands out i_ and then advances it, returning false once n values are out. Range(3) yields 0,
    // 1, 2, then false.
    __attribute__((noinline)) bool next(int32_t *out) {
        if (i_ >= n_)
            return false;
        *out = i_++;
        return true;
    }

  private:
    int32_t n_;
    int32_t i_ = 0;
};

std::function<int32_t()> counter() {
    // The count lives in a shared_ptr, so every copy of the lambda shares it. The first call
    // returns 1.
    auto n = std::make_shared<int32_t>(0);
    return [n] { return ++*n; };
}

struct Shape {
    int32_t id;
    explicit Shape(int32_t i) : id(i) {}
    virtual ~Shape() = default;
    virtual int32_t area() const { return 0; }
    // area() is virtual, so the subclass's area feeds the sum. For Square(4, 2): area 4, id 4,
    // weight (4 + 4) * 2 = 16.
    virtual int32_t weight() const { return wrap_add(area(), id); }
};

struct Rect : Shape {
    int32_t w, h;
    Rect(int32_t i, int32_t a, int32_t b) : Shape(i), w(a), h(b) {}
    int32_t area() const override { return w * h; }
};

struct Square : Rect {
    Square(int32_t i, int32_t a) : Rect(i, a, a) {}
    int32_t weight() const override { return Rect::weight() * 2; }
};

struct Circle : Shape {
    int32_t r;
    Circle(int32_t i, int32_t a) : Shape(i), r(a) {}
    int32_t area() const override { return 3 * r * r; }
};

} // namespace

int32_t baseline_fib() {
    // volatile hides the argument from the optimiser, so fib(27) cannot be folded to a constant.
    volatile int32_t n = 27;
    return fib(n);
}

int32_t baseline_loops() {
    volatile int32_t limit = 5000000;
    uint32_t s = 0;
    for (int32_t i = 0; i < limit; ++i)
        s += static_cast<uint32_t>(i) * 3u ^ static_cast<uint32_t>(i >> 2);
    return static_cast<int32_t>(s);
}

int32_t baseline_tables() {
    std::unordered_map<int32_t, int32_t> t;
    for (int32_t i = 0; i < 200000; ++i)
        t[i] = i * 2;
    std::vector<std::string> names;
    for (int32_t i = 0; i < 1000; ++i)
        names.push_back("key" + std::to_string(i));
    int32_t s = 0;
    for (int32_t i = 0; i < 200000; ++i)
        s = wrap_add(s, t[i]);
    std::unordered_map<std::string, int32_t> named;
    // The first round inserts each name with its index, and the next 99 add the index again, so
    // each name ends at 100 * i.
    for (int r = 0; r < 100; ++r) {
        for (int32_t i = 0; i < 1000; ++i) {
            auto it = named.find(names[static_cast<size_t>(i)]);
            if (it == named.end())
                named.emplace(names[static_cast<size_t>(i)], i);
            else
                it->second += i;
        }
    }
    for (const std::string &n : names)
        s = wrap_add(s, named[n]);
    return s;
}

int32_t baseline_arrays() {
    std::vector<int32_t> a;
    for (int32_t i = 0; i < 300000; ++i)
        a.push_back(static_cast<int32_t>(static_cast<uint32_t>(i) * 7919u) % 100003);
    std::sort(a.begin(), a.end());
    int32_t s = 0;
    for (size_t i = 0; i < a.size(); ++i)
        s = wrap_add(
            s, static_cast<int32_t>(static_cast<uint32_t>(a[i]) * static_cast<uint32_t>(i & 15)));
    return s;
}

int32_t baseline_strings() {
    std::string s;
    for (int32_t i = 0; i < 10000; ++i) {
        // the script makes a new string for every piece
        s = s + std::to_string(i % 10);
    }
    int32_t sum = 0;
    for (size_t i = 0; i < s.size(); i += 7)
        sum += static_cast<signed char>(s[i]);
    return static_cast<int32_t>(s.size()) + sum;
}

int32_t baseline_methods() {
    Point p;
    for (int32_t i = 0; i < 1000000; ++i)
        p.move(1, i & 3);
    // x gains 1 per call, and y gains 0+1+2+3 per four calls, so the result is 1000000 + 1500000 =
    // 2500000.
    return p.x + p.y;
}

int32_t baseline_closures() {
    volatile int32_t limit = 1000000;
    int32_t s = 0;
    std::function<int32_t()> c = counter();
    for (int32_t i = 0; i < limit; ++i)
        s = wrap_add(s, c());
    const int32_t k = 3;
    std::function<int32_t(int32_t)> add3 = [k](int32_t x) { return x + k; };
    for (int32_t i = 0; i < limit; ++i)
        s = wrap_add(s, add3(i));
    Range range(limit);
    for (int32_t v; range.next(&v);)
        s = wrap_add(s, v & 7);
    std::vector<int32_t> a;
    for (int32_t i = 0; i < 1000; ++i)
        a.push_back(i);
    // Each round builds fresh std::function objects, maps, keeps even values, then folds from
    // b[0]. b is never empty, since x*3+r alternates parity as x steps by one.
    for (int32_t r = 0; r < 300; ++r) {
        std::function<int32_t(int32_t)> map = [r](int32_t x) { return x * 3 + r; };
        std::function<bool(size_t, int32_t)> keep = [](size_t, int32_t x) { return (x & 1) == 0; };
        std::function<int32_t(int32_t, int32_t)> add = [](int32_t p, int32_t x) {
            return wrap_add(p, x);
        };
        std::vector<int32_t> mapped;
        for (int32_t x : a)
            mapped.push_back(map(x));
        std::vector<int32_t> b;
        for (size_t i = 0; i < mapped.size(); ++i)
            if (keep(i, mapped[i]))
                b.push_back(mapped[i]);
        int32_t sum = b[0];
        for (size_t i = 1; i < b.size(); ++i)
            sum = add(sum, b[i]);
        s = wrap_add(s, sum);
    }
    return s;
}

int32_t baseline_bytes() {
    volatile int32_t size_v = 262144;
    const size_t size = static_cast<size_t>(size_v);
    std::vector<int32_t> rom(size, 0);
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        // A linear congruential step masked to 31 bits. Bits 16 to 23 of the state become the
        // byte.
        x = (x * 1103515245u + 12345u) & 0x7fffffffu;
        rom[i] = static_cast<int32_t>((x >> 16) & 0xff);
    }
    uint32_t sum = 0;
    for (uint32_t pass = 0; pass < 16; ++pass)
        for (size_t i = 0; i < size; i += 2) {
            // Pairs bytes into little-endian 16-bit words. size is even, so i + 1 stays in range.
            const uint32_t w = static_cast<uint32_t>(rom[i] | (rom[i + 1] << 8));
            sum += w ^ (pass << 3);
        }
    uint32_t banks = 0;
    // 262144 / 0x4000 gives 16 banks. Each bank's byte sum modulo 256 is folded in by shift and
    // xor.
    for (size_t b = 0; b < size; b += 0x4000) {
        uint32_t c = 0;
        for (size_t i = b; i < b + 0x4000; ++i)
            c = (c + static_cast<uint32_t>(rom[i])) & 0xff;
        banks = (banks << 1) ^ c;
    }
    return static_cast<int32_t>(sum + banks);
}

int32_t baseline_classes() {
    volatile int32_t count = 100000;
    std::vector<std::unique_ptr<Shape>> shapes;
    for (int32_t i = 0; i < count; ++i) {
        // Shapes cycle Rect, Square, Circle by i % 3.
        const int32_t k = i % 3;
        if (k == 0)
            shapes.push_back(std::make_unique<Rect>(i, i & 7, i & 15));
        else if (k == 1)
            shapes.push_back(std::make_unique<Square>(i, i & 7));
        else
            shapes.push_back(std::make_unique<Circle>(i, i & 3));
    }
    int32_t s = 0;
    for (int r = 0; r < 10; ++r)
        for (const auto &sh : shapes)
            s = wrap_add(s, sh->weight());
    int32_t n = 0;
    // dynamic_cast also matches Square, which derives from Rect, so n counts 33334 + 33333 =
    // 66667.
    for (const auto &sh : shapes)
        if (dynamic_cast<const Rect *>(sh.get()))
            ++n;
    return wrap_add(s, n);
}

int32_t baseline_text() {
    int32_t total = 0;
    for (int32_t i = 0; i < 50000; ++i) {
        // floats are 32-bit and print with %g, as in the interpreter
        char number[32];
        // i = 5 prints 1.25, giving t = "Item_5_1.25".
        std::snprintf(number, sizeof number, "%g",
                      static_cast<double>(static_cast<float>(i) * 0.25f));
        const std::string t = "Item_" + std::to_string(i) + "_" + number;
        std::string u = t;
        for (char &c : u)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string l = t;
        for (char &c : l)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Case changes keep positions, so p in u is the first '_' of t too. digits is the text
        // between the two underscores, i itself. For "Item_5_1.25": p = 4, q = 6, digits "5".
        const size_t p = u.find('_');
        const size_t q = t.find('_', p + 1);
        const std::string digits = t.substr(p + 1, q - p - 1);
        total = wrap_add(total, std::stoi(digits) + static_cast<int32_t>(l.size()) +
                                    static_cast<int32_t>(q) + (u.find("ITEM") == 0 ? 1 : 0));
        total = wrap_add(
            total, static_cast<int32_t>(l.substr(l.size() - 3).size() + std::to_string(i).size()));
    }
    return total;
}

int32_t baseline_tabledel() {
    std::vector<std::string> keys;
    for (int32_t i = 0; i < 2000; ++i)
        keys.push_back("k" + std::to_string(i));
    std::unordered_map<std::string, int32_t> base;
    // base holds only the even-numbered keys, and t only ever receives odd ones, so the lookup
    // below always finds each key in one of the two.
    for (int32_t i = 0; i < 2000; i += 2)
        base[keys[static_cast<size_t>(i)]] = i;
    std::unordered_map<std::string, int32_t> t;
    int32_t s = 0;
    for (int32_t r = 0; r < 100; ++r) {
        for (int32_t i = 1; i < 2000; i += 2)
            t[keys[static_cast<size_t>(i)]] = i + r;
        for (const std::string &k : keys) {
            auto it = t.find(k);
            s = wrap_add(s, it != t.end() ? it->second : base.find(k)->second);
        }
        // The two erase loops remove keys 1 mod 4 and 3 mod 4, that is every odd key, so t is
        // empty at the end of each round and t.size() adds 0.
        for (int32_t i = 1; i < 2000; i += 4)
            t.erase(keys[static_cast<size_t>(i)]);
        for (int32_t i = 3; i < 2000; i += 4)
            t.erase(keys[static_cast<size_t>(i)]);
    }
    return wrap_add(s, static_cast<int32_t>(t.size()));
}
