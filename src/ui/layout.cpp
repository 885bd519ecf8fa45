/*
 * Turns a tree of elements into a flat list of boxes, by recursion with the room going down and
 * the sizes coming back up. An element is appended before its children, each child is placed at
 * the origin in the room its parent can spare, and the parent, once it knows its own size, moves
 * the child's whole subtree to its position. The finished tree is moved once more, to the origin
 * of the bounds. The recursion shares one output list, in which an index and an end mark a
 * subtree. The list points into the element tree, so the tree must outlive it and stay where it
 * is.
 */
#include "ui/layout.hpp"

#include <algorithm>
#include <cmath>

#include "base/overloaded.hpp"

namespace ui {

namespace {

// Negative and undefined (NaN) sizes count as nothing; infinity stays and is
// cut down by the room later.
float non_negative(float value) {
    return value > 0.0f ? value : 0.0f;
}

// The room an element may use along one axis before its content is known.
float room_for(Length length, float room) {
    // A fixed length of 50 in a room of 30 gives 30. Shrink and fill both offer the whole room
    // here; they differ only in resolve, once the content has been measured.
    return length.kind == Length::Kind::fixed ? std::min(non_negative(length.value), room) : room;
}

// The size an element takes along one axis once its content is known.
float resolve(Length length, float room, float content) {
    switch (length.kind) {
        case Length::Kind::fill:
            return room;
        case Length::Kind::fixed:
            return std::min(non_negative(length.value), room);
        case Length::Kind::shrink:
            break;
    }
    return std::min(non_negative(content), room);
}

// Start and room describe the free stretch inside the padding. With start 10, room 80 and size 30,
// center gives 35 and end gives 60.
float aligned(Align align, float start, float room, float size) {
    switch (align) {
        case Align::center:
            return start + (room - size) * 0.5f;
        case Align::end:
            return start + room - size;
        case Align::start:
            break;
    }
    return start;
}

class Layouter {
  public:
    Layouter(const TextMeasure& measure, std::vector<Placed>& out) : measure_(measure), out_(out) {}

    // Appends e and its subtree at the origin and returns the size e takes
    // in room; the caller moves the subtree into place.
    Size place(const Element& e, Size room) {
        // The entry is reached by index, not by a reference, because placing the children appends
        // to the same vector and growth would invalidate a reference.
        const size_t index = out_.size();
        out_.push_back({&e, {}, 0, 0.0f});
        const Size size =
            std::visit([&](const auto& kind) { return place_kind(kind, room, index); }, e.kind);
        out_[index].bounds.width = size.width;
        out_[index].bounds.height = size.height;
        // Set only after the visit, when all descendants have been appended; a leaf gets index +
        // 1. The loops in move and place_stack rely on it.
        out_[index].end = out_.size();
        return size;
    }

    // Boxes hold coordinates of the whole list, not relative to the parent, so every descendant
    // has to be shifted too. Call it only after place has returned for that index: until then end
    // is 0.
    void move(size_t index, float dx, float dy) {
        for (size_t i = index, end = out_[index].end; i < end; ++i) {
            out_[i].bounds.x += dx;
            out_[i].bounds.y += dy;
        }
    }

  private:
    Size place_kind(const Container& c, Size room, size_t) {
        const Padding& pad = c.padding;
        const float pad_x = non_negative(pad.left) + non_negative(pad.right);
        const float pad_y = non_negative(pad.top) + non_negative(pad.bottom);
        // Padding is taken off before the child is measured and added back when the container's
        // own size is resolved. In a room of 100 with padding 10 on both sides, a child 30 wide is
        // offered 80, and a shrinking container becomes 50 wide.
        const Size inner{non_negative(room_for(c.width, room.width) - pad_x),
                         non_negative(room_for(c.height, room.height) - pad_y)};
        Size content{};
        // The child's entry will land at this index, since place appends it next. Without a child
        // nothing is there, hence the second check before move.
        const size_t child = out_.size();
        if (c.child) content = place(*c.child, inner);
        const Size size{resolve(c.width, room.width, content.width + pad_x),
                        resolve(c.height, room.height, content.height + pad_y)};
        if (c.child) {
            // Padding larger than the box is cut to the box, so that the child starts no further
            // than its far edge.
            const float left = std::min(non_negative(pad.left), size.width);
            const float top = std::min(non_negative(pad.top), size.height);
            const float x =
                aligned(c.align_x, left, non_negative(size.width - pad_x), content.width);
            const float y =
                aligned(c.align_y, top, non_negative(size.height - pad_y), content.height);
            // The shift is added after the size has been settled, so sliding a child changes
            // neither the container's size nor its neighbours' places.
            move(child, x + c.shift_x, y + c.shift_y);
        }
        return size;
    }

    Size place_kind(const Column& c, Size room, size_t) {
        return place_stack(c.children, c.spacing, c.padding, c.align_x, c.width, c.height, room,
                           /*vertical=*/true);
    }

    Size place_kind(const Row& r, Size room, size_t) {
        return place_stack(r.children, r.spacing, r.padding, r.align_y, r.width, r.height, room,
                           /*vertical=*/false);
    }

    Size place_kind(const Space& s, Size room, size_t) {
        return {resolve(s.width, room.width, 0.0f), resolve(s.height, room.height, 0.0f)};
    }

    Size place_kind(const Image& image, Size room, size_t) {
        return {std::min(non_negative(image.width), room.width),
                std::min(non_negative(image.height), room.height)};
    }

    Size place_kind(const Text& text, Size room, size_t index) {
        // The full width offered goes to the measurer and is recorded for drawing, although the
        // box itself may come out narrower.
        const TextMetrics metrics = measure_(text, room.width);
        out_[index].wrap_width = room.width;
        const float line = non_negative(text.size) * non_negative(text.line_height);
        const float lines = static_cast<float>(std::max(metrics.lines, 0));
        return {std::min(non_negative(metrics.width), room.width),
                std::min(non_negative(lines * line), room.height)};
    }

    // A column (vertical) or a row: children one after the other along the
    // main axis, aligned across it.
    Size place_stack(const std::vector<Element>& children, float spacing, const Padding& pad,
                     Align cross_align, Length width, Length height, Size room, bool vertical) {
        const float pad_x = non_negative(pad.left) + non_negative(pad.right);
        const float pad_y = non_negative(pad.top) + non_negative(pad.bottom);
        const Size inner{non_negative(room_for(width, room.width) - pad_x),
                         non_negative(room_for(height, room.height) - pad_y)};
        const float main_room = vertical ? inner.height : inner.width;
        const float cross_room = vertical ? inner.width : inner.height;

        // The spacing between children is set aside first, so that a stack
        // short of room still fits inside it; spacing is a fixed size too and
        // shrinks when even it does not fit.
        const size_t n = children.size();
        // The check on n avoids wrapping the unsigned n - 1 round for an empty stack, and zero
        // gaps also keep the division below from being reached.
        const float gaps = n > 1 ? static_cast<float>(n - 1) : 0.0f;
        float gap = non_negative(spacing);
        // Three children with spacing 10 in a room of 15 have two gaps asking for 20, so each gap
        // becomes 7.5 and no room is left for the children.
        if (gaps > 0.0f && gap * gaps > main_room) gap = main_room / gaps;
        float free = non_negative(main_room - gap * gaps);

        const size_t first = out_.size();
        float main = 0.0f;
        float cross = 0.0f;
        // First pass: children are measured in order, each offered what the earlier ones left.
        // With room 100, spacing 10 and three children fixed at 40, free starts at 80 and they get
        // 40, 40 and 0. A child that fills the main axis takes everything still free, leaving
        // nothing for those after it.
        for (const Element& child : children) {
            const Size size =
                place(child, vertical ? Size{cross_room, free} : Size{free, cross_room});
            const float along = vertical ? size.height : size.width;
            free = non_negative(free - along);
            main += along;
            cross = std::max(cross, vertical ? size.width : size.height);
        }
        main += gap * gaps;

        const Size size{resolve(width, room.width, (vertical ? cross : main) + pad_x),
                        resolve(height, room.height, (vertical ? main : cross) + pad_y)};
        // Taken from the resolved size, not from the room, so a shrinking stack aligns its
        // children against its widest or tallest one. This is why positioning has to wait for a
        // second pass.
        const float cross_space =
            vertical ? non_negative(size.width - pad_x) : non_negative(size.height - pad_y);
        float cursor = vertical ? non_negative(pad.top) : non_negative(pad.left);
        // Jumping to end skips each child's descendants, so only direct children are visited; move
        // carries the descendants along.
        for (size_t index = first; index < out_.size(); index = out_[index].end) {
            // This reference stays valid through move, which changes positions but neither sizes
            // nor the length of the list.
            const Rect& box = out_[index].bounds;
            if (vertical) {
                move(index, aligned(cross_align, non_negative(pad.left), cross_space, box.width),
                     cursor);
                cursor += box.height + gap;
            } else {
                move(index, cursor,
                     aligned(cross_align, non_negative(pad.top), cross_space, box.height));
                cursor += box.width + gap;
            }
        }
        return size;
    }

    const TextMeasure& measure_;
    std::vector<Placed>& out_;
};

// Declared ahead because the two overloads call each other.
size_t count(const Element& e);

size_t count(const std::vector<Element>& children) {
    size_t n = 0;
    for (const Element& child : children) n += count(child);
    return n;
}

size_t count(const Element& e) {
    // Counts one entry per element, matching the single push_back in place; a new kind with
    // children must be counted here as well. The leaf lambdas spell out size_t because std::visit
    // needs the same return type from every alternative.
    return 1 + std::visit(base::Overloaded{
                              [](const Container& c) { return c.child ? count(*c.child) : 0; },
                              [](const Column& column) { return count(column.children); },
                              [](const Row& row) { return count(row.children); },
                              [](const Space&) -> size_t { return 0; },
                              [](const Image&) -> size_t { return 0; },
                              [](const Text&) -> size_t { return 0; },
                          },
                          e.kind);
}

}  // namespace

std::vector<Placed> layout(const Element& root, Rect bounds, const TextMeasure& measure) {
    std::vector<Placed> out;
    // One allocation of the right size: the list is made afresh every frame.
    out.reserve(count(root));
    Layouter layouter(measure, out);
    layouter.place(root, {non_negative(bounds.width), non_negative(bounds.height)});
    // A position that is infinite or NaN counts as 0, since adding it would spoil the coordinates
    // of every box.
    layouter.move(0, std::isfinite(bounds.x) ? bounds.x : 0.0f,
                  std::isfinite(bounds.y) ? bounds.y : 0.0f);
    return out;
}

Rect fit_inside(Rect box, float width, float height) {
    // Written as a negated conjunction so that NaN, which fails every comparison, also ends up
    // here and never reaches the divisions.
    if (!(width > 0.0f && height > 0.0f && box.width > 0.0f && box.height > 0.0f)) {
        return {box.x + non_negative(box.width) * 0.5f, box.y + non_negative(box.height) * 0.5f,
                0.0f, 0.0f};
    }
    // The smaller ratio makes the tighter side fit exactly. A 64 x 32 picture in a 48 x 48 box has
    // ratios 0.75 and 1.5, so it becomes 48 x 24 and sits 12 below the top. Small pictures are
    // enlarged the same way.
    const float scale = std::min(box.width / width, box.height / height);
    const float w = width * scale;
    const float h = height * scale;
    return {box.x + (box.width - w) * 0.5f, box.y + (box.height - h) * 0.5f, w, h};
}

}  // namespace ui
