#pragma once
// What the JSON and RON readers keep of a text whose large containers they read
// without their children: a copy of the text, and where the large pieces the first
// reading checked end, so that reading a container again jumps over them instead of
// checking them once more. Both are written by the first reading only and never
// change afterwards, so values read from one text may share them across threads.
// Each value read without its children holds its own State: where it starts, and
// what was copied out of it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <forward_list>
#include <memory>
#include <string>
#include <utility>

namespace engine_core::deferred_text {

/// A container (or a JSON string) the first reading checked: from its opening
/// bracket (quote) at `offset` to just before `after`, where the line is `line` and
/// its columns are counted from `line_base` (the line's first byte moved on by the
/// continuation bytes of multi-byte characters before `after`).
struct End {
    std::size_t offset = 0;
    std::size_t after = 0;
    std::size_t line_base = 0;
    std::uint32_t line = 1;
    std::uint8_t kind = 0;  // the reader's own kind of value
};

/// A large piece is remembered when it has at least this much text of its own
/// (outside the remembered pieces inside it), or when it closes a run of this many
/// large pieces nested in one another without a remembered one between them. An entry
/// costs 32 bytes: at most one per 64 bytes of text, and one per 4 large pieces (each
/// spans more than 1 KiB and at most 129 nest, so there are at most an eighth as many
/// as bytes), keeps the table within one and a half times the text's size. Reading a
/// piece that is not remembered checks less than 64 bytes of its own text and fewer
/// than 4 large pieces nested in it before it meets remembered ones, which it jumps.
inline constexpr std::size_t kOwnTextPerEnd = 64;
inline constexpr std::size_t kRunPerEnd = 4;

struct Source {
    std::string text;
    /// In order of `offset` once the first reading is done.
    std::deque<End> ends;

    /// Puts the ends, found innermost first, in order of their start (out of line:
    /// once per text, and kept out of the reading loops).
    [[gnu::noinline]] void settle() {
        std::sort(ends.begin(), ends.end(),
                  [](const End& a, const End& b) { return a.offset < b.offset; });
    }
};

/// What the first reading counts of the pieces inside the open container, to tell
/// whether a large one is worth remembering.
class Tally {
  public:
    /// Entering a piece: returns the tally around it.
    Tally enter() {
        const Tally around = *this;
        run_ = 0;
        return around;
    }

    /// Leaving a piece that holds nothing large, entered with `around`.
    void leave_small(const Tally& around) { run_ = around.run_; }

    /// Leaving a large piece of `span` bytes read without its content, entered with
    /// `around`: true when it is to be remembered.
    bool leave(std::size_t span, const Tally& around) {
        const std::size_t inside = covered_ - around.covered_;
        const std::size_t run = run_ + 1;
        const bool remember = span - inside >= kOwnTextPerEnd || run >= kRunPerEnd;
        covered_ = around.covered_ + (remember ? span : inside);
        run_ = std::max(remember ? 0 : run, around.run_);
        return remember;
    }

  private:
    std::size_t covered_ = 0;  // bytes inside remembered pieces, outermost ones counted
    std::size_t run_ = 0;      // the longest run of large pieces inside, none remembered
};

/// Where a value read without its content starts: the shared text, the offset of its
/// opening bracket (quote), the line state there and the nesting depth outside it.
struct Place {
    std::shared_ptr<const Source> source;  // dropped once the content is built
    std::size_t offset = 0;
    std::size_t line_base = 0;
    std::uint32_t line = 1;
    std::size_t depth = 0;
};

/// A value read without its content: where it starts, and the children copied out
/// of it one by one while walking, kept as long as the value.
template <typename Value>
struct Deferred {
    Place place;
    std::forward_list<Value> picked;
};

/// The Deferred a value holds, its own: a copy gets the same place in the same text
/// and nothing copied out, or nothing at all once the original's content is built
/// (the content is copied with the value).
template <typename Value>
class State {
  public:
    State() noexcept = default;
    State(const State& other) {
        if (other.state_ && other.state_->place.source) {
            state_ = std::make_shared<Deferred<Value>>(Deferred<Value>{other.state_->place, {}});
        }
    }
    State& operator=(const State& other) {
        if (this != &other) *this = State(other);
        return *this;
    }
    State(State&&) noexcept = default;
    State& operator=(State&&) noexcept = default;
    ~State() = default;

    explicit operator bool() const { return state_ != nullptr; }
    Deferred<Value>* operator->() const { return state_.get(); }
    Deferred<Value>& operator*() const { return *state_; }
    void reset() { state_.reset(); }
    void set(Place place) {
        state_ = std::make_shared<Deferred<Value>>(Deferred<Value>{std::move(place), {}});
    }
    /// True while the content is not built.
    bool pending() const { return state_ && state_->place.source; }

  private:
    std::shared_ptr<Deferred<Value>> state_;
};

/// Finds the remembered pieces of a text read again from front to back: each asked
/// offset at or after the last, so that a look-up is a step, not a search.
class Cursor {
  public:
    Cursor() = default;
    Cursor(const Source& source, std::size_t from) : ends_(&source.ends), next_(first(0, from)) {}

    /// The remembered piece starting at `offset`, or nullptr.
    const End* at(std::size_t offset) {
        if (ends_ == nullptr) return nullptr;
        while (next_ < ends_->size() && (*ends_)[next_].offset < offset) ++next_;
        if (next_ == ends_->size() || (*ends_)[next_].offset != offset) return nullptr;
        return &(*ends_)[next_];
    }

    /// Past the piece `at` gave, and the pieces inside it.
    void jumped(const End& end) { next_ = first(next_, end.after); }

  private:
    // The index of the first end from `start` on that starts at or after `offset`.
    std::size_t first(std::size_t start, std::size_t offset) const {
        const auto found =
            std::lower_bound(ends_->begin() + static_cast<std::ptrdiff_t>(start), ends_->end(),
                             offset, [](const End& e, std::size_t at) { return e.offset < at; });
        return static_cast<std::size_t>(found - ends_->begin());
    }

    const std::deque<End>* ends_ = nullptr;
    std::size_t next_ = 0;
};

}  // namespace engine_core::deferred_text
