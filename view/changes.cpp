#include "view/changes.h"

#include <algorithm>
#include <allegro.h>

#include "view/picture.h"

changed_area changed;
void (*after_copy)(BITMAP *buffer) = nullptr;

namespace {

area bitmap_area(BITMAP *bmp) {
    return {0, 0, bmp->w, bmp->h};
}

area bounds(const area &a, const area &b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace

void changed_area::watch(BITMAP *watched) {
    buffer = watched;
    rectangles.clear();
    if (buffer)
        all();
}

void changed_area::add(BITMAP *dest, const area &drawn) {
    if (dest != buffer || !buffer)
        return;
    area a = {std::max(drawn.left, 0LL), std::max(drawn.top, 0LL),
              std::min<long long>(drawn.right, buffer->w),
              std::min<long long>(drawn.bottom, buffer->h)};
    if (a.empty())
        return;
    // A box erased and drawn again one step further on, or a line of text in the area erased
    // behind it, is one rectangle: two that cost no less to copy apart are joined.
    for (size_t i = 0; i < rectangles.size();) {
        const area &r = rectangles[i];
        if (r.holds(a))
            return;
        area joined = bounds(a, r);
        if (joined.size() <= a.size() + r.size()) {
            a = joined;
            rectangles.erase(rectangles.begin() + static_cast<long>(i));
            i = 0;
        } else {
            i++;
        }
    }
    rectangles.push_back(a);
}

void changed_area::all() {
    if (buffer)
        rectangles.assign(1, bitmap_area(buffer));
    anew = true;
}

void changed_area::copy(BITMAP *dest) {
    write(dest);
    put();
}

void changed_area::write(BITMAP *dest) {
    if (!buffer)
        return;
    // The screen shows something else: it is copied to again in full.
    if (anew)
        forget_shown();
    anew = false;
    show_parts(buffer, rectangles, dest, false);
    rectangles.clear();
}

void changed_area::put() {
    if (!buffer)
        return;
    put_written();
    if (after_copy)
        after_copy(buffer);
}
