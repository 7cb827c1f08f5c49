// array.sort([compare]): the reference's heap sort, step for step. Scripts see its order for
// equal elements, and what it leaves after a compare function fails or answers inconsistently,
// so the comparisons and swaps are the same ones: children of position i at 2i and 2i+1 (so the
// first position is its own first child, and its element is compared with itself), a heap built
// from the middle down, then the largest moved to the end one by one. The array is sorted in
// place, so a compare function sees it as it is; an item it removes ends the sort with an error.
#include "delegates.h"

#include <algorithm>
#include <vector>

namespace acornlib {

namespace {

class HeapSort {
  public:
    // compare: the stack index of the compare function, or 0 to compare with <=>
    HeapSort(HSQUIRRELVM v, SQInteger compare) : v_(v), compare_(compare) {}

    bool run(SQInteger size) {
        for (SQInteger i = size / 2; i >= 0; --i)
            if (!sift_down(i, size - 1))
                return false;
        for (SQInteger i = size - 1; i >= 1; --i) {
            if (!swap(0, i) || !sift_down(0, i - 1))
                return false;
        }
        return true;
    }

  private:
    HSQUIRRELVM v_;
    SQInteger compare_;

    // pushes item i as stored (a weak reference stays one)
    bool push_item(SQInteger i) {
        if (SQ_SUCCEEDED(acorn_arrayitem(v_, 1, i)))
            return true;
        sq_throwerror(v_, "the array was resized while sorting");
        return false;
    }

    bool store_top(SQInteger i) {
        sq_pushinteger(v_, i);
        sq_push(v_, -2);
        const bool ok = SQ_SUCCEEDED(sq_rawset(v_, 1));
        sq_pop(v_, 1);
        return ok;
    }

    bool swap(SQInteger i, SQInteger j) {
        if (!push_item(i))
            return false;
        if (!push_item(j)) {
            sq_pop(v_, 1);
            return false;
        }
        return store_top(i) && store_top(j);
    }

    // *result < 0 when item i sorts before item j
    bool compare(SQInteger i, SQInteger j, SQInteger *result) {
        const SQInteger top = sq_gettop(v_);
        if (compare_ == 0) {
            const bool ok = push_item(i) && push_item(j) && SQ_SUCCEEDED(acorn_cmp(v_, result));
            sq_settop(v_, top);
            return ok;
        }
        sq_push(v_, compare_);
        sq_pushroottable(v_);
        if (!push_item(i) || !push_item(j)) {
            sq_settop(v_, top);
            return false;
        }
        if (SQ_FAILED(sq_call(v_, 3, SQTrue, SQFalse))) {
            sq_settop(v_, top);
            sq_getlasterror(v_);
            const bool text = sq_gettype(v_, -1) == OT_STRING;
            sq_pop(v_, 1);
            if (!text)
                sq_throwerror(v_, "compare func failed");
            return false;
        }
        // a float answer is truncated: 0.5 means equal
        const SQObjectType answer = sq_gettype(v_, -1);
        const bool numeric = answer == OT_INTEGER || answer == OT_FLOAT;
        if (numeric)
            sq_getinteger(v_, -1, result);
        sq_settop(v_, top);
        if (!numeric)
            sq_throwerror(v_, "numeric value expected as return value of the compare function");
        return numeric;
    }

    bool sift_down(SQInteger root, SQInteger bottom) {
        while (root * 2 <= bottom) {
            SQInteger child = root * 2;
            SQInteger r = 0;
            if (child != bottom) {
                if (!compare(child, child + 1, &r))
                    return false;
                if (r <= 0)
                    ++child;
            }
            if (!compare(root, child, &r))
                return false;
            if (r >= 0)
                return true;
            if (root == child) {
                sq_throwerror(v_, "inconsistent compare function");
                return false;
            }
            if (!swap(root, child))
                return false;
            root = child;
        }
        return true;
    }
};

// Integers without a compare function: equal ones cannot be told apart and no script runs, so
// any sort gives the same array.
bool sort_integers(HSQUIRRELVM v, SQInteger size) {
    std::vector<SQInteger> values;
    values.reserve(static_cast<size_t>(size));
    for (SQInteger i = 0; i < size; ++i) {
        HSQOBJECT o;
        if (SQ_FAILED(acorn_arrayitem(v, 1, i)))
            return false;
        sq_getstackobj(v, -1, &o);
        sq_pop(v, 1);
        if (o._type != OT_INTEGER)
            return false;
        values.push_back(o._unVal.nInteger);
    }
    std::sort(values.begin(), values.end());
    for (SQInteger i = 0; i < size; ++i) {
        sq_pushinteger(v, i);
        sq_pushinteger(v, values[static_cast<size_t>(i)]);
        sq_rawset(v, 1);
    }
    return true;
}

} // namespace

// Only a call with exactly one argument uses it as the compare function, as in the reference.
SQInteger array_sort(HSQUIRRELVM v) {
    const SQInteger compare = sq_gettop(v) == 2 ? 2 : 0;
    const SQInteger size = sq_getsize(v, 1);
    if (size < 2 || (compare == 0 && sort_integers(v, size)))
        return 0;
    HeapSort sort(v, compare);
    return sort.run(size) ? 0 : SQ_ERROR;
}

} // namespace acornlib
