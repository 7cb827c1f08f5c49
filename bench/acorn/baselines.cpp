#include "baselines.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Wrapping addition, as the interpreter's integers do.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

__attribute__((noinline)) int32_t fib(int32_t n) {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    __attribute__((noinline)) Point &move(int32_t dx, int32_t dy) {
        x += dx;
        y += dy;
        return *this;
    }
};

} // namespace

int32_t baseline_fib() {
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
    return p.x + p.y;
}

int32_t baseline_text() {
    int32_t total = 0;
    for (int32_t i = 0; i < 50000; ++i) {
        // floats are 32-bit and print with %g, as in the interpreter
        char number[32];
        std::snprintf(number, sizeof number, "%g",
                      static_cast<double>(static_cast<float>(i) * 0.25f));
        const std::string t = "Item_" + std::to_string(i) + "_" + number;
        std::string u = t;
        for (char &c : u)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string l = t;
        for (char &c : l)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
        for (int32_t i = 1; i < 2000; i += 4)
            t.erase(keys[static_cast<size_t>(i)]);
        for (int32_t i = 3; i < 2000; i += 4)
            t.erase(keys[static_cast<size_t>(i)]);
    }
    return wrap_add(s, static_cast<int32_t>(t.size()));
}
