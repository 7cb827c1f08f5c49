// array.sort([compare]): a stable merge sort over a private copy of the elements, so a compare
// function that changes the array, fails or compares inconsistently cannot break memory.
#include "delegates.h"

#include <algorithm>
#include <vector>

namespace acornlib {

namespace {

class ElementCopy {
  public:
    explicit ElementCopy(HSQUIRRELVM v) : v_(v) {}
    ~ElementCopy() {
        for (HSQOBJECT &o : items_)
            sq_release(v_, &o);
    }
    ElementCopy(const ElementCopy &) = delete;
    ElementCopy &operator=(const ElementCopy &) = delete;

    void add_top() {
        HSQOBJECT o;
        sq_resetobject(&o);
        sq_getstackobj(v_, -1, &o);
        sq_addref(v_, &o);
        items_.push_back(o);
        sq_pop(v_, 1);
    }
    std::vector<HSQOBJECT> &items() { return items_; }

  private:
    HSQUIRRELVM v_;
    std::vector<HSQOBJECT> items_;
};

// Compares a and b; *result < 0 when a sorts before b. False when the comparison failed.
bool compare(HSQUIRRELVM v, bool custom, const HSQOBJECT &a, const HSQOBJECT &b,
             SQInteger *result) {
    if (!custom && a._type == OT_INTEGER && b._type == OT_INTEGER) {
        // two integers need neither the stack nor the operator's general path
        *result =
            a._unVal.nInteger < b._unVal.nInteger ? -1 : (a._unVal.nInteger > b._unVal.nInteger);
        return true;
    }
    if (!custom) {
        sq_pushobject(v, a);
        sq_pushobject(v, b);
        SQRESULT r = acorn_cmp(v, result);
        sq_pop(v, 2);
        return SQ_SUCCEEDED(r);
    }
    sq_push(v, 2);
    sq_push(v, 1);
    sq_pushobject(v, a);
    sq_pushobject(v, b);
    if (SQ_FAILED(sq_call(v, 3, SQTrue, SQFalse))) {
        sq_pop(v, 1);
        return false;
    }
    bool ok = true;
    switch (sq_gettype(v, -1)) {
    case OT_INTEGER:
        sq_getinteger(v, -1, result);
        break;
    case OT_FLOAT: {
        SQFloat f = 0;
        sq_getfloat(v, -1, &f);
        *result = f < 0 ? -1 : (f > 0 ? 1 : 0);
        break;
    }
    default:
        ok = false;
        break;
    }
    sq_pop(v, 2);
    if (!ok)
        sq_throwerror(v, "numeric value expected as return value of the compare function");
    return ok;
}

bool merge_sort(HSQUIRRELVM v, bool custom, std::vector<HSQOBJECT> &items) {
    const size_t n = items.size();
    std::vector<HSQOBJECT> buffer(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                SQInteger r = 0;
                if (!compare(v, custom, items[j], items[i], &r))
                    return false;
                buffer[k++] = r < 0 ? items[j++] : items[i++];
            }
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
    return true;
}

// Equal integers cannot be told apart, so for them any sort is as good as a stable one.
bool all_integers(const std::vector<HSQOBJECT> &items) {
    return std::all_of(items.begin(), items.end(),
                       [](const HSQOBJECT &o) { return o._type == OT_INTEGER; });
}

} // namespace

SQInteger array_sort(HSQUIRRELVM v) {
    const bool custom = sq_gettop(v) >= 2;
    ElementCopy copy(v);
    const SQInteger size = sq_getsize(v, 1);
    for (SQInteger i = 0; i < size; ++i) {
        sq_pushinteger(v, i);
        if (SQ_FAILED(sq_rawget(v, 1)))
            return SQ_ERROR;
        copy.add_top();
    }
    std::vector<HSQOBJECT> &items = copy.items();
    if (!custom && all_integers(items))
        std::sort(items.begin(), items.end(), [](const HSQOBJECT &a, const HSQOBJECT &b) {
            return a._unVal.nInteger < b._unVal.nInteger;
        });
    else if (!merge_sort(v, custom, items))
        return SQ_ERROR;
    // The compare function may have resized the array: write back what still fits.
    const SQInteger now = sq_getsize(v, 1);
    for (SQInteger i = 0; i < size && i < now; ++i) {
        sq_pushinteger(v, i);
        sq_pushobject(v, copy.items()[static_cast<size_t>(i)]);
        sq_rawset(v, 1);
    }
    return 0;
}

} // namespace acornlib
