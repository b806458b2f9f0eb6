/*
 * Turns RON text into a tree of values with line and column positions, keeping large containers as
 * places in the text instead of built children. Parsing checks the encoding, then runs a
 * recursive-descent reader once over the whole text, so syntax errors surface there. A container
 * that outgrows kDeferBytes drops its children and records its place in one shared copy of the
 * text. Building or walking it later starts a second reader at that place, helped by the container
 * ends the first reading stored. That text was already accepted, so a syntax failure then is
 * thrown as a logic error.
 */
#include "engine/core/ron_read.hpp"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "engine/core/deferred_text.hpp"
#include "engine/core/text.hpp"

namespace engine_core::ron {

std::string position_text(Position at) { return fmt::format("{}:{}", at.line, at.column); }

EngineError error_at(Position at, std::string_view description) {
    return EngineError(ErrorCode::InvalidArgument, fmt::format("{}: {}", position_text(at), description))
        .with_file(std::string(), at.line);
}

// Returns the whole message whenever the prefix does not match exactly, so errors made elsewhere
// pass through unchanged. For "3:7: Expected colon" the index stops at 3 after the digits, ": "
// matches there, and the text from index 5 is returned.
std::string description_of(const EngineError& error) {
    const std::string& m = error.message();
    // Skip "L:C" and an optional "-L:C", then ": ".
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < m.size() && m[i] >= '0' && m[i] <= '9') ++i;
        return i > start;
    };
    // Moves the index even when the colon test fails. That does no harm because each failure below
    // returns the full message without using the index.
    auto pos = [&] { return digits() && i < m.size() && m[i++] == ':' && digits(); };
    if (!pos()) return m;
    if (i < m.size() && m[i] == '-') {
        ++i;
        if (!pos()) return m;
    }
    // The index is at most the message length here, so compare cannot throw; at the very end it
    // compares an empty piece, which differs from ": ".
    if (m.compare(i, 2, ": ") != 0) return m;
    return m.substr(i + 2);
}

std::uint32_t line_of(const EngineError& error) { return error.line().value_or(1); }

namespace {

// Compares ASCII ranges, so no byte of a multi-byte UTF-8 character counts as part of an
// identifier, whatever the locale.
bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

using deferred_text::Source;

// The children and reading state of a value, which only reading reaches.
struct ValueParts {
    // Gives a writable reference out of a const Value, which is possible because the members are
    // mutable. This is how children can be filled in later behind a const interface.
    static std::vector<Value>& items(const Value& v) { return v.items_; }
    static std::vector<Field>& fields(const Value& v) { return v.fields_; }
    static std::vector<Entry>& entries(const Value& v) { return v.entries_; }
    static deferred_text::State<Value>& deferred(const Value& v) { return v.deferred_; }
};

namespace {

using ItemVisit = std::function<Result<void>(const Value&)>;
using FieldVisit = std::function<Result<void>(const Field&)>;

// Each reading method returns bool, and false means the reason is already stored: in error_
// through fail, or in visit_error_ when a visitor refused. Code that returns false without storing
// either would make take_error read an empty optional. The errors are moved out at the end, so one
// Parser serves one reading.
class Parser {
public:
    // Borrows the caller's text, which must stay alive while this reading runs; a copy is made
    // later and only if a container needs it.
    explicit Parser(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), line_start_(text.data()) {}

    // Reading a deferred container's text again, from its opening bracket.
    explicit Parser(const deferred_text::Place& at)
        : begin_(at.source->text.data()),
          p_(at.source->text.data() + at.offset),
          end_(at.source->text.data() + at.source->text.size()),
          line_start_(at.source->text.data() + at.line_base),
          line_(at.line),
          source_(at.source),
          first_reading_(false),
          ends_(*at.source, at.offset),
          depth_(at.depth) {}

    // Reads the deferred container again and moves its child vectors into the value, leaving kind,
    // name and positions as the first reading set them. The deferred state must exist, since it is
    // dereferenced at once. If the reading throws, nothing has been moved yet and the place is
    // still there.
    static void build(const Value& v) {
        auto& d = *ValueParts::deferred(v);
        if (d.place.source) {
            Value built = Parser(d.place).children();
            ValueParts::items(v) = std::move(ValueParts::items(built));
            ValueParts::fields(v) = std::move(ValueParts::fields(built));
            ValueParts::entries(v) = std::move(ValueParts::entries(built));
            // Gives up this value's share of the text, and makes a repeated call skip the reading.
            // Deferred children hold shares of their own.
            d.place.source.reset();
        }
        // Children picked out by keep live in this state and callers hold references to them, so
        // the state may go only when none were picked.
        if (d.picked.empty()) ValueParts::deferred(v).reset();
    }

    static bool pending(const Value& v) { return ValueParts::deferred(v).pending(); }

    // Gives a reference that outlives a visitor call. While the container is pending, the child is
    // a temporary of the walk, so a copy is stored with the container; otherwise the child itself
    // is returned. Each call on a pending container adds another copy, even for the same child.
    static const Value& keep(const Value& container, const Value& child) {
        if (!pending(container)) return child;
        return ValueParts::deferred(container)->picked.emplace_front(child);
    }

    // The value must still be pending, because the place is read through its deferred state.
    static Result<void> each_of(const Value& v, const ItemVisit* item, const FieldVisit* field) {
        return Parser(ValueParts::deferred(v)->place).each(item, field);
    }

    // The container with every child built (large children are deferred in turn).
    Value children() {
        // A throwaway value: build takes just its three child vectors.
        Value out;
        if (!container(out, Keep::All))
            throw std::logic_error("a checked RON text no longer parses");
        return out;
    }

    // Each element or field in turn, none kept.
    Result<void> each(const ItemVisit* item, const FieldVisit* field) {
        Value out;
        visit_item_ = item;
        visit_field_ = field;
        const bool ok = container(out, Keep::None);
        // A refusing visitor also makes container return false, so its error has to be looked at
        // before that result is taken for a parse failure.
        if (visit_error_) return std::move(*visit_error_);
        if (!ok) throw std::logic_error("a checked RON text no longer parses");
        return {};
    }

    // Reads the one value a document holds, with attributes before it and blanks around it;
    // anything left over is an error at its own position.
    Result<Document> run() {
        Document doc;
        if (!skip_ws()) return take_error();
        if (!attributes(doc.extensions)) return take_error();
        if (!value(doc.root, 0)) return take_error();
        if (!skip_ws()) return take_error();
        if (p_ != end_) return error_at(here(), "Non-whitespace trailing characters");
        // Runs after the last container has closed, when no more ends can be added. building_ is
        // null if the text needed no shared copy.
        if (building_) building_->settle();
        return doc;
    }

private:
    // A reading position to come back to after looking ahead.
    struct Mark {
        // The column is worked out from p, line_start and cont together, so all four fields must
        // be saved and restored as one.
        const char* p;
        const char* line_start;
        std::uint32_t line;
        std::size_t cont;
    };
    Mark mark() const { return Mark{p_, line_start_, line_, cont_}; }

    // Which children a container keeps: Auto keeps them while it spans at most
    // kDeferBytes of text and defers past that; All keeps every one; None keeps none
    // and hands each to the visitor instead.
    enum class Keep { Auto, All, None };

    // Starts at the opening bracket of the place being read again. A named struct such as `Foo(a:
    // 1)` was recorded from its `(`, so no name turns up here and everything but `[` and `{` goes
    // to parens.
    bool container(Value& out, Keep keep) {
        if (at('[')) return list(out, depth_, keep);
        if (at('{')) return map(out, depth_, keep);
        return parens(out, depth_, keep);
    }

    // Counts bytes from the opening bracket to the current position; exactly kDeferBytes is still
    // small enough to keep.
    bool past_defer_size(const char* start) const { return static_cast<std::size_t>(p_ - start) > kDeferBytes; }

    // Drops the children kept so far once the container has grown past kDeferBytes.
    template <typename Child>
    void drop_if_large(bool& kept, Keep keep, const char* start, std::vector<Child>& children) {
        // Once kept turns false it stays so for the rest of the container. The swap frees the
        // vector's memory, which clear would not do. The caller's reference to its latest child
        // dies here, so that child must not be touched after this call.
        if (kept && keep == Keep::Auto && past_defer_size(start)) {
            kept = false;
            std::vector<Child>().swap(children);
        }
    }

    // A child of a container: only checked, not built, once the container has
    // stopped keeping children (a visitor still gets each child built).
    bool child(Value& out, std::size_t depth, Keep keep, bool kept) {
        if (kept || keep == Keep::None) return value(out, depth);
        // A counter and not a flag, because containers inside a checked child are checked too and
        // raise it again. While it is above zero, containers keep and defer nothing.
        ++discarding_;
        const bool ok = value(out, depth);
        --discarding_;
        return ok;
    }

    // The shared copy of the text, made by the first reading when it first needs it.
    void keep_source() {
        // A later reading starts with the source already set, so it shares the existing copy and
        // leaves building_ null.
        if (source_) return;
        auto made = std::make_shared<Source>(Source{std::string(begin_, end_), {}});
        // source_ points to a const Source, so this plain pointer is kept for adding container
        // ends while the first reading goes on.
        building_ = made.get();
        source_ = std::move(made);
    }

    // Places are stored as offsets because the first reading runs over the caller's text and later
    // ones over the copy; an offset fits both.
    std::size_t offset_of(const char* at) const { return static_cast<std::size_t>(at - begin_); }

    // Entering a container: what is inside it is counted afresh; returns the count of
    // the container around it.
    deferred_text::Tally open_container() { return tally_.enter(); }

    // A large container checked before is deferred (or, inside one that keeps
    // nothing, passed over) without reading it again.
    bool jump(Value& out, Keep keep, const Mark& start, std::size_t depth) {
        // The container being built or walked may itself be among the stored ends. It is read with
        // All or None, so this test makes sure it is opened and not jumped over.
        if (keep != Keep::Auto) return false;
        const deferred_text::End* e = ends_.at(offset_of(start.p));
        return e != nullptr && pass_over(out, *e, start, depth);
    }
    // Out of line: the first reading never gets here, and it is rare afterwards.
    [[gnu::cold, gnu::noinline]] bool pass_over(Value& out, const deferred_text::End& e,
                                                const Mark& start, std::size_t depth) {
        out.kind = static_cast<Kind>(e.kind);
        // line_base already includes the line's continuation bytes, so this is the column of the
        // closing bracket. With the bracket at offset 40, a line starting at 30 and 2 continuation
        // bytes, after is 41, line_base is 32 and the column is 9, as here() would give.
        out.end = Position{e.line, static_cast<std::uint32_t>(e.after - e.line_base)};
        if (discarding_ == 0) defer(out, Keep::Auto, false, start, depth);
        p_ = begin_ + e.after;
        // Puts the reader just past the container. cont_ has to become zero because line_base has
        // moved the line start forward by those bytes; counting them again would make later
        // columns too small.
        line_start_ = begin_ + e.line_base;
        line_ = e.line;
        cont_ = 0;
        ends_.jumped(e);
        return true;
    }

    // Consumes the closing bracket; a container that kept no children is deferred
    // (unless it is only being checked). The first reading remembers where a large
    // one ends, for the readings after it.
    bool end_container(Value& out, Keep keep, bool kept, bool discarded, const Mark& start,
                       std::size_t depth, const deferred_text::Tally& around) {
        // A container that is only being checked has no lasting value to defer, so it records no
        // place, though its end may still be remembered below.
        if (!discarded) defer(out, keep, kept, start, depth);
        close(out);
        const std::size_t span = offset_of(p_) - offset_of(start.p);
        if (keep != Keep::Auto || kept || span <= kDeferBytes) {
            tally_.leave_small(around);
        } else if (tally_.leave(span, around) && first_reading_) {
            keep_end(start, out.kind);
        }
        return true;
    }
    // Runs after the closing bracket is consumed, so the stored end offset lies just past it.
    // Inner containers close first, so their ends are added before those of the containers around
    // them.
    [[gnu::noinline]] void keep_end(const Mark& start, Kind kind) {
        keep_source();
        building_->ends.push_back(deferred_text::End{offset_of(start.p), offset_of(p_),
                                                     offset_of(line_start_) + cont_, line_,
                                                     static_cast<std::uint8_t>(kind)});
    }

    // Records where a container that kept no children starts, for building them later.
    void defer(Value& out, Keep keep, bool kept, const Mark& start, std::size_t depth) {
        // The depth given is the one outside the container. Reading it again calls enter once
        // more, so the recursion limit falls at the same nesting as in the first reading.
        if (keep != Keep::Auto || kept) return;
        keep_source();
        ValueParts::deferred(out).set({source_, offset_of(start.p),
                                       offset_of(start.line_start) + start.cont, start.line,
                                       depth});
    }

    template <typename Child, typename Visit>
    bool visit(const Child& child, const Visit* fn) {
        // With no visitor for this sort of child it is passed over, so walking the items of a
        // deferred struct yields nothing and is no error.
        if (fn == nullptr) return true;
        Result<void> r = (*fn)(child);
        if (r.ok()) return true;
        visit_error_.emplace(std::move(r).error());
        return false;
    }

    // May be called only after a method has failed and stored an error; the optional is not tested
    // here.
    EngineError take_error() { return std::move(*error_); }

    // Columns start at 1 and count characters, not bytes. Just after a two-byte character at the
    // start of a line, p_ is 2 bytes in and cont_ is 1, so the column is 2.
    Position here() const {
        return Position{line_, static_cast<std::uint32_t>(static_cast<std::size_t>(p_ - line_start_) - cont_ + 1)};
    }

    bool fail(Position at, std::string_view description) {
        // The first error wins. When at_field meets an unclosed comment it records that and
        // answers false; the "Expected field name" its caller then raises must not replace it.
        if (!error_) error_.emplace(error_at(at, description));
        return false;
    }
    bool fail(std::string_view description) { return fail(here(), description); }

    // Consumes one byte, keeping line and column (continuation bytes take no column).
    void bump() {
        // The caller must have made sure that p_ is not at the end.
        const auto c = static_cast<unsigned char>(*p_++);
        if (c == '\n') {
            ++line_;
            line_start_ = p_;
            cont_ = 0;
        } else if ((c & 0xC0) == 0x80) {
            ++cont_;
        }
    }

    bool at(char c) const { return p_ != end_ && *p_ == c; }
    // Tests the remaining length first, so it reads nothing past the end.
    bool at2(char a, char b) const { return end_ - p_ >= 2 && p_[0] == a && p_[1] == b; }

    // Whitespace and comments; false on an unclosed block comment. Tokens often follow
    // one another directly, so that case is told at once, without a call.
    bool skip_ws() {
        if (p_ == end_) return true;
        const char c = *p_;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '/') return true;
        return skip_blanks();
    }
    [[gnu::noinline]] bool skip_blanks() {
        while (p_ != end_) {
            const char c = *p_;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                bump();
            } else if (c == '/' && end_ - p_ >= 2 && p_[1] == '/') {
                while (p_ != end_ && *p_ != '\n') bump();
            } else if (c == '/' && end_ - p_ >= 2 && p_[1] == '*') {
                const Position start = here();
                bump();
                bump();
                std::size_t level = 1;
                while (level > 0) {
                    if (p_ == end_) return fail(start, "Unclosed block comment");
                    if (at2('/', '*')) {
                        bump();
                        bump();
                        ++level;
                    } else if (at2('*', '/')) {
                        bump();
                        bump();
                        --level;
                    } else {
                        bump();
                    }
                }
            } else {
                break;
            }
        }
        return true;
    }

    // The result is a view into the text, empty when no identifier character stands here. A
    // leading digit is not refused, so callers that care test is_ident_start first.
    std::string_view identifier() {
        const char* start = p_;
        while (p_ != end_ && is_ident_char(*p_)) bump();
        return std::string_view(start, static_cast<std::size_t>(p_ - start));
    }

    bool expect(char c, std::string_view description) {
        if (!at(c)) return fail(description);
        bump();
        return true;
    }

    // #![enable(a, b)] attributes before the value.
    bool attributes(Extensions& ext) {
        // Several attributes may follow one another and their flags add up. The flags are recorded
        // in the document; reading the value does not consult them.
        while (at2('#', '!')) {
            bump();
            bump();
            if (!skip_ws() || !expect('[', "Expected opening `[` after `#!`") || !skip_ws()) return false;
            const Position name_at = here();
            if (identifier() != "enable") return fail(name_at, "Expected the attribute `enable`");
            if (!skip_ws() || !expect('(', "Expected opening `(`")) return false;
            for (;;) {
                if (!skip_ws()) return false;
                if (at(')')) break;
                const Position ext_at = here();
                const std::string_view name = identifier();
                if (name == "implicit_some") ext.implicit_some = true;
                else if (name == "unwrap_newtypes") ext.unwrap_newtypes = true;
                else if (name == "unwrap_variant_newtypes") ext.unwrap_variant_newtypes = true;
                else if (name == "explicit_struct_names") ext.explicit_struct_names = true;
                else if (name.empty()) return fail(ext_at, "Expected an extension name");
                else return fail(ext_at, fmt::format("No RON extension named `{}`", name));
                if (!skip_ws()) return false;
                // Going back to the top after a comma allows a closing bracket next, so
                // `enable(implicit_some,)` and an empty `enable()` are both accepted.
                if (at(',')) {
                    bump();
                    continue;
                }
                if (!at(')')) return fail("Expected closing `)`");
            }
            bump();
            if (!skip_ws() || !expect(']', "Expected closing `]`") || !skip_ws()) return false;
        }
        return true;
    }

    // Raises the caller's own copy of the depth, so nothing has to be undone on the way out. Every
    // path that recurses into value passes through here, which bounds the use of the call stack;
    // kMaxDepth levels are allowed and the next one fails.
    bool enter(std::size_t& depth) {
        if (++depth > kMaxDepth) return fail("Exceeded recursion limit");
        return true;
    }

    // Parses a value at p_ (whitespace already skipped).
    bool value(Value& out, std::size_t depth) {
        // The first byte alone decides the kind, except for `r`, which may open a raw string or an
        // identifier.
        if (p_ == end_) return fail("Unexpected end of RON");
        out.begin = here();
        const char c = *p_;
        if (c == '[') return list(out, depth);
        if (c == '{') return map(out, depth);
        if (c == '(') return parens(out, depth);
        if (c == '"') {
            out.kind = Kind::String;
            return string(text_to_fill(out)) && finish(out);
        }
        if (c == '\'') return character(out);
        if (is_digit(c) || c == '-' || c == '+' || c == '.') return number(out);
        // Has to come before the identifier test, because `r` also starts one. `r"` , `r#"` and
        // `r##` open a raw string, while `r#type` falls through to word as a raw identifier.
        if (c == 'r' && end_ - p_ >= 2 && (p_[1] == '"' || (p_[1] == '#' && end_ - p_ >= 3 && (p_[2] == '"' || p_[2] == '#')))) {
            out.kind = Kind::String;
            return raw_string(text_to_fill(out)) && finish(out);
        }
        if (is_ident_start(c)) return word(out, depth);
        return fail(fmt::format("Unexpected character {}", text::quoted(std::string_view(p_, 1))));
    }

    // Where a string's text goes: the value's own, or, for a value only checked, the
    // scratch text, emptied first so that it holds one string at a time.
    std::string& text_to_fill(Value& out) {
        if (discarding_ == 0) return out.text;
        scratch_.clear();
        return scratch_;
    }

    // Sets the end position to the last consumed character.
    bool finish(Value& out) {
        // p_ is already past the last character, so the column goes back by one: `true` starting
        // at column 5 leaves p_ at column 9 and ends at 8. The test keeps the column from reaching
        // 0. It suits values that end on the line p_ is on.
        Position e = here();
        if (e.column > 1) --e.column;
        out.end = e;
        return true;
    }

    // Separator handling shared by lists, tuples, structs and maps: after an element
    // either `,` or the closer must follow.
    bool after_element(char closer, std::string_view closer_text, bool& done) {
        // Looking for the closer after a comma is what permits a trailing comma. In `[1,,2]` the
        // second comma is not the closer, so the loop goes on and value rejects it. The closer is
        // left in place for close to consume.
        if (!skip_ws()) return false;
        if (at(',')) {
            bump();
            if (!skip_ws()) return false;
            done = at(closer);
            return true;
        }
        if (at(closer)) {
            done = true;
            return true;
        }
        if (p_ == end_) return fail("Unexpected end of RON");
        return fail(fmt::format("Expected comma or closing `{}`", closer_text));
    }

    // Consumes the closing bracket at p_, which ends `out`.
    bool close(Value& out) {
        // Taken before the bracket is consumed, so no step back is needed as in finish.
        out.end = here();
        bump();
        return true;
    }

    bool list(Value& out, std::size_t depth, Keep keep = Keep::Auto) {
        const Mark start = mark();
        // enter raises depth below, while a deferred place has to hold the depth outside the
        // container.
        const std::size_t outer = depth;
        if (jump(out, keep, start, outer)) return true;
        if (!enter(depth)) return false;
        const deferred_text::Tally around = open_container();
        out.kind = Kind::List;
        bump();
        if (!skip_ws()) return false;
        bool done = at(']');
        // Noted once at the opening: true when a container further out is only being checked, in
        // which case nothing in this one is kept or deferred.
        const bool discarded = discarding_ > 0;
        bool kept = keep != Keep::None && !discarded;
        std::optional<Value> spare;  // the child in hand when children are not kept
        while (!done) {
            // The reference holds for this turn of the loop only, as the next emplace_back may
            // move the vector. In the other case emplace destroys the previous child, so at most
            // one unkept child exists at a time.
            Value& item = kept ? ValueParts::items(out).emplace_back() : spare.emplace();
            if (!child(item, depth, keep, kept)) return false;
            // The visitor must see the child before the next turn replaces it. Its refusal ends
            // the reading like a syntax error would.
            if (keep == Keep::None && !visit(item, visit_item_)) return false;
            drop_if_large(kept, keep, start.p, ValueParts::items(out));
            if (!after_element(']', "]", done)) return false;
        }
        return end_container(out, keep, kept, discarded, start, outer, around);
    }

    // Entries keep the order of the text, and equal keys stay separate entries because nothing
    // compares them. There is no visitor for entries, so reading a map with Keep::None would hand
    // nothing out; child_count makes an exception for maps for this reason.
    bool map(Value& out, std::size_t depth, Keep keep = Keep::Auto) {
        const Mark start = mark();
        const std::size_t outer = depth;
        if (jump(out, keep, start, outer)) return true;
        if (!enter(depth)) return false;
        const deferred_text::Tally around = open_container();
        out.kind = Kind::Map;
        bump();
        if (!skip_ws()) return false;
        bool done = at('}');
        const bool discarded = discarding_ > 0;
        bool kept = keep != Keep::None && !discarded;
        std::optional<Entry> spare;  // the child in hand when children are not kept
        while (!done) {
            Entry& e = kept ? ValueParts::entries(out).emplace_back() : spare.emplace();
            // Key and value are treated alike, since kept can change only after both have been
            // read.
            if (!child(e.key, depth, keep, kept) || !skip_ws()) return false;
            if (!expect(':', "Expected colon") || !skip_ws()) return false;
            if (!child(e.value, depth, keep, kept)) return false;
            drop_if_large(kept, keep, start.p, ValueParts::entries(out));
            if (!after_element('}', "}", done)) return false;
        }
        return end_container(out, keep, kept, discarded, start, outer, around);
    }

    void reset(const Mark& m) {
        p_ = m.p;
        line_start_ = m.line_start;
        line_ = m.line;
        cont_ = m.cont;
    }

    // True when p_ stands at `ident :` (but not `::`), the start of a struct field.
    // Whitespace and comments may stand between the name and its colon; an
    // unclosed comment there is recorded as the error and answers false.
    bool at_field() {
        // Looks ahead and always returns to the start, so the caller reads the name again itself.
        // `(x: 1)` answers true; `(x, 1)` and `(x::y)` answer false.
        const Mark start = mark();
        if (at2('r', '#')) {
            bump();
            bump();
        }
        bool field = false;
        if (p_ != end_ && is_ident_start(*p_)) {
            identifier();
            field = skip_ws() && at(':') && !at2(':', ':');
        }
        // Puts back the position but not error_, so an unclosed comment found while looking ahead
        // stays recorded.
        reset(start);
        return field;
    }

    // `(` ... `)`: a struct body when it opens with `name:`, else a tuple body.
    bool parens(Value& out, std::size_t depth, Keep keep = Keep::Auto) {
        const Mark start = mark();
        const std::size_t outer = depth;
        if (jump(out, keep, start, outer)) return true;
        if (!enter(depth)) return false;
        const deferred_text::Tally around = open_container();
        bump();
        if (!skip_ws()) return false;
        const bool discarded = discarding_ > 0;
        bool kept = keep != Keep::None && !discarded;
        // An empty `()` has no field to show, so it becomes a Tuple without items, and so does
        // `Foo()`.
        if (at_field()) {
            out.kind = Kind::Struct;
            bool done = false;
            std::optional<Field> spare;  // the child in hand when children are not kept
            while (!done) {
                Field& f = kept ? ValueParts::fields(out).emplace_back() : spare.emplace();
                f.begin = here();
                // The `r#` mark is dropped from the name: `r#type: 1` gives a field called `type`.
                if (at2('r', '#')) {
                    bump();
                    bump();
                }
                if (p_ == end_ || !is_ident_start(*p_)) return fail("Expected field name");
                const std::string_view field_name = identifier();
                // Tests discarded and not kept, because a field handed to a visitor is not kept
                // and still needs its name.
                if (!discarded) f.name = std::string(field_name);
                if (!skip_ws()) return false;
                if (!expect(':', "Expected colon") || !skip_ws()) return false;
                if (!child(f.value, depth, keep, kept)) return false;
                if (keep == Keep::None && !visit(f, visit_field_)) return false;
                drop_if_large(kept, keep, start.p, ValueParts::fields(out));
                if (!after_element(')', ")", done)) return false;
                // A body that opened as a struct must stay one: after `(a: 1,` another `name:` has
                // to follow. An unclosed comment met while looking keeps its own message, since
                // the first error stands.
                if (!done && !at_field()) {
                    if (p_ == end_) return fail("Unexpected end of RON");
                    return fail("Expected field name");
                }
            }
            return end_container(out, keep, kept, discarded, start, outer, around);
        }
        out.kind = Kind::Tuple;
        bool done = at(')');
        std::optional<Value> spare;  // the child in hand when children are not kept
        while (!done) {
            Value& item = kept ? ValueParts::items(out).emplace_back() : spare.emplace();
            if (!child(item, depth, keep, kept)) return false;
            if (keep == Keep::None && !visit(item, visit_item_)) return false;
            drop_if_large(kept, keep, start.p, ValueParts::items(out));
            if (!after_element(')', ")", done)) return false;
        }
        return end_container(out, keep, kept, discarded, start, outer, around);
    }

    // Identifier-led values: true/false, None, Some(..), inf/NaN, unit structs and
    // variants, and named tuples/structs.
    bool word(Value& out, std::size_t depth) {
        std::string_view id;
        // The `r#` form skips the word tests in the other branch, so `r#true` is an identifier
        // named `true` and not a boolean.
        if (at2('r', '#')) {
            bump();
            bump();
            if (p_ == end_ || !is_ident_start(*p_)) return fail("Expected identifier");
            id = identifier();
        } else {
            id = identifier();
            if (id == "true" || id == "false") {
                out.kind = Kind::Bool;
                out.boolean = id == "true";
                return finish(out);
            }
            if (id == "inf" || id == "NaN") {
                out.kind = Kind::Float;
                out.text = std::string(id);
                return finish(out);
            }
            if (id == "None") {
                out.kind = Kind::None;
                return finish(out);
            }
        }
        // Fixes the end at the last letter of the name before the look-ahead below moves past
        // blanks.
        finish(out);
        const Position ident_end = out.end;
        // Blanks and comments may stand between a name and its `(`, so they are skipped to look
        // for one. Without a bracket the reader returns to just after the name.
        const Mark after_ident = mark();
        if (!skip_ws()) return false;
        if (!at('(')) {
            // A bare identifier; whatever follows belongs to the caller.
            reset(after_ident);
            out.kind = Kind::Ident;
            out.name = std::string(id);
            out.end = ident_end;
            return true;
        }
        if (id == "Some") {
            // Some takes a nesting level like the brackets do, as its content goes back into
            // value.
            if (!enter(depth)) return false;
            out.kind = Kind::Some;
            bump();
            if (!skip_ws()) return false;
            // Some is never deferred itself: its one child is always stored here, though that
            // child may be a large container that is. A trailing comma is allowed, a second child
            // is not.
            ValueParts::items(out).emplace_back();
            if (!value(ValueParts::items(out).back(), depth) || !skip_ws()) return false;
            if (at(',')) {
                bump();
                if (!skip_ws()) return false;
            }
            if (!at(')')) return fail(p_ == end_ ? "Unexpected end of RON" : "Expected closing `)`");
            return close(out);
        }
        // The value begins at its name, while a deferred place begins at the bracket. A later
        // reading therefore never sees the name, and it has to be stored here.
        const Position start = out.begin;
        if (!parens(out, depth)) return false;
        out.begin = start;
        out.name = std::string(id);
        return true;
    }

    static int digit_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        // Larger than any base, so a single comparison with 16 or the radix also rejects
        // characters that are no digits.
        return 99;
    }

    // Integers keep their text as written apart from `_`, while floats are normalised: `-0x1_F`
    // gives the text `-0x1F`, negative set and magnitude 31, and `+1_0.5E3` gives `10.5e3`. An
    // integer's magnitude leaves out the sign.
    bool number(Value& out) {
        const Position start = here();
        const char* number_start = p_;
        bool negative = false;
        if (at('+') || at('-')) {
            negative = *p_ == '-';
            bump();
        }
        // inf / NaN with a sign.
        if (p_ != end_ && is_ident_start(*p_)) {
            // After a sign only inf and NaN are accepted as words; the error points at the sign,
            // where the number starts.
            const std::string_view id = identifier();
            if (id != "inf" && id != "NaN") return fail(start, "Expected number");
            out.kind = Kind::Float;
            out.text.clear();
            if (negative) out.text.push_back('-');
            out.text.append(id.data(), id.size());
            return finish(out);
        }
        unsigned radix = 10;
        if (at2('0', 'x')) radix = 16;
        else if (at2('0', 'o')) radix = 8;
        else if (at2('0', 'b')) radix = 2;
        if (radix != 10) {
            bump();
            bump();
            std::uint64_t mag = 0;
            bool any = false, too_large = false;
            // Takes any hexadecimal digit whatever the base, so `0b12` fails at the 2 with a
            // message about the base instead of ending the number after the 1.
            while (p_ != end_ && (*p_ == '_' || digit_value(*p_) < 16)) {
                if (*p_ != '_') {
                    const int d = digit_value(*p_);
                    if (static_cast<unsigned>(d) >= radix) return fail("Invalid digit for the integer's base");
                    // Tests before multiplying, as the product would wrap around. Once set,
                    // too_large stays set and the magnitude is meaningless. With sixteen F digits
                    // read, a further F compares the full 64-bit maximum with a sixteenth of it
                    // and sets the flag.
                    if (mag > (UINT64_MAX - static_cast<unsigned>(d)) / radix) too_large = true;
                    mag = mag * radix + static_cast<unsigned>(d);
                    any = true;
                }
                bump();
            }
            // A prefix followed by nothing or only by `_` has no digits to give a value.
            if (!any) return fail(start, "Expected integer");
            out.text.assign(number_start, p_);
            std::erase(out.text, '_');
            out.kind = Kind::Integer;
            out.negative = negative;
            out.magnitude = mag;
            out.too_large = too_large;
            return finish(out);
        }
        // Scanned first, then copied in one go: the digits, point and exponent as
        // written, without `_`, with a lower-case `e` and a `-` for a negative sign.
        const char* body = p_;
        // Underscores may stand anywhere in a run but do not count as digits, so `._` is still
        // rejected for having none.
        const auto digit_run = [&](bool& seen) {
            while (p_ != end_ && (is_digit(*p_) || *p_ == '_')) {
                if (*p_ != '_') seen = true;
                bump();
            }
        };
        bool is_float = false, any = false;
        digit_run(any);
        // Digits on one side of the point are enough, so `1.` and `.5` are floats. A point
        // followed by another is left alone: `1..2` reads the integer 1 and leaves `..` to the
        // caller.
        if (at('.') && !(end_ - p_ >= 2 && p_[1] == '.')) {
            is_float = true;
            bump();
            digit_run(any);
        }
        if (!any) return fail(start, "Expected number");
        if (at('e') || at('E')) {
            is_float = true;
            bump();
            if (at('+') || at('-')) bump();
            bool exp_digits = false;
            digit_run(exp_digits);
            if (!exp_digits) return fail(start, "Expected float");
        }
        // All the syntax errors a number can raise lie above, so stopping here loses no check.
        if (discarding_ > 0) {
            // Only checked: nothing of it is kept.
            out.kind = is_float ? Kind::Float : Kind::Integer;
            return finish(out);
        }
        // Sized for the longest result and cut afterwards: `-1_0E5` reserves 6 characters and
        // fills 5, giving `-10e5`.
        std::string digits(static_cast<std::size_t>(p_ - body) + (negative ? 1 : 0), '\0');
        std::size_t length = 0;
        if (negative) digits[length++] = '-';
        for (const char* c = body; c != p_; ++c) {
            if (*c != '_') digits[length++] = *c == 'E' ? 'e' : *c;
        }
        digits.resize(length);
        if (is_float) {
            out.kind = Kind::Float;
            out.text = std::move(digits);
            return finish(out);
        }
        std::uint64_t mag = 0;
        bool too_large = false;
        for (std::size_t i = negative ? 1 : 0; i < digits.size(); ++i) {
            const auto d = static_cast<unsigned>(digits[i] - '0');
            // The same test as for the other bases. For 18446744073709551616 the magnitude before
            // the last digit is 1844674407370955161, and the limit for a 6 is one less, so it is
            // too large; with a last digit of 5 the limit equals it and the number fits.
            if (mag > (UINT64_MAX - d) / 10) too_large = true;
            mag = mag * 10 + d;
        }
        out.kind = Kind::Integer;
        out.negative = negative;
        out.magnitude = mag;
        out.too_large = too_large;
        // Copied from before the sign, because `digits` has lost a leading `+` that an integer's
        // text keeps.
        out.text.assign(number_start, p_);
        std::erase(out.text, '_');
        return finish(out);
    }

    // Needs exactly `count` digits and consumes those it accepts. The calls here ask for 2 or 4,
    // so the 32-bit result cannot overflow.
    bool hex_digits(std::size_t count, std::uint32_t& out) {
        out = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (p_ == end_ || digit_value(*p_) >= 16) return fail("Invalid escape sequence");
            out = out * 16 + static_cast<std::uint32_t>(digit_value(*p_));
            bump();
        }
        return true;
    }

    // One escape after the backslash (p_ at the character after `\`).
    bool escape(std::string& out) {
        if (p_ == end_) return fail("Unexpected end of RON");
        const char e = *p_;
        // Errors about the finished code are reported here, at the character after the backslash;
        // a bad digit is reported at the digit.
        const Position at_escape = here();
        bump();
        switch (e) {
            case '"': out += '"'; return true;
            case '\'': out += '\''; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case '0': out += '\0'; return true;
            case 'x': {
                std::uint32_t v = 0;
                if (!hex_digits(2, v)) return false;
                if (v > 0x7F) return fail(at_escape, "Invalid escape sequence");
                out += static_cast<char>(v);
                return true;
            }
            case 'u': {
                std::uint32_t cp = 0;
                if (at('{')) {
                    bump();
                    std::size_t n = 0;
                    while (p_ != end_ && *p_ != '}') {
                        // The limit of six digits keeps the sum within 24 bits; whether it is a
                        // real character is tested further down.
                        if (digit_value(*p_) >= 16 || ++n > 6) return fail("Invalid escape sequence");
                        cp = cp * 16 + static_cast<std::uint32_t>(digit_value(*p_));
                        bump();
                    }
                    if (n == 0 || !at('}')) return fail("Invalid escape sequence");
                    bump();
                } else {
                    if (!hex_digits(4, cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF && at2('\\', 'u')) {
                        bump();
                        bump();
                        std::uint32_t low = 0;
                        if (!hex_digits(4, low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return fail(at_escape, "Invalid escape sequence");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                }
                // Also catches a surrogate left without its partner, whether written with four
                // digits or in braces.
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail(at_escape, "Invalid escape sequence");
                text::append_utf8(out, static_cast<char32_t>(cp));
                return true;
            }
            default: return fail(at_escape, "Invalid escape sequence");
        }
    }

    bool string(std::string& out) {
        const Position start = here();
        bump();
        for (;;) {
            // Plain ASCII is passed over without bump and appended as one run. That keeps
            // positions right only because the run stops at newlines and non-ASCII bytes, the two
            // cases that change line_ or cont_; they go through bump at the end of the loop.
            const char* run = p_;
            while (p_ != end_ && *p_ != '"' && *p_ != '\\' && *p_ != '\n' &&
                   (static_cast<unsigned char>(*p_) & 0x80) == 0) {
                ++p_;
            }
            out.append(run, p_);
            // Reported at the opening quote, since the end of the text tells little about which
            // string was left open.
            if (p_ == end_) return fail(start, "Expected end of string");
            if (*p_ == '"') {
                bump();
                return true;
            }
            if (*p_ == '\\') {
                bump();
                if (!escape(out)) return false;
                continue;
            }
            out += *p_;
            bump();
        }
    }

    // Everything between the quotes is copied as it stands, backslashes and newlines included. The
    // closing quote needs as many `#` as the opening: in `r#"a"b"#` the quote before `b` has none
    // after it and becomes text, giving `a"b`.
    bool raw_string(std::string& out) {
        const Position start = here();
        bump();  // r
        std::size_t hashes = 0;
        while (at('#')) {
            ++hashes;
            bump();
        }
        if (!at('"')) return fail("Expected opening `\"` of a raw string");
        bump();
        for (;;) {
            if (p_ == end_) return fail(start, "Expected end of string");
            // The length test comes first so that the look at the following hashes stays inside
            // the text.
            if (*p_ == '"' && static_cast<std::size_t>(end_ - p_ - 1) >= hashes) {
                bool closes = true;
                for (std::size_t i = 1; i <= hashes; ++i) closes = closes && p_[i] == '#';
                if (closes) {
                    // Consumes the quote and its hashes, one more than the number of hashes.
                    for (std::size_t i = 0; i <= hashes; ++i) bump();
                    return true;
                }
            }
            out += *p_;
            bump();
        }
    }

    // The text receives the UTF-8 bytes of one character or one escape; `''` is rejected because a
    // character is required.
    bool character(Value& out) {
        out.kind = Kind::Char;
        bump();
        if (p_ == end_) return fail("Expected end of char");
        if (*p_ == '\\') {
            bump();
            if (!escape(out.text)) return false;
        } else {
            if (*p_ == '\'') return fail("Expected a char");
            std::size_t pos = static_cast<std::size_t>(p_ - begin_);
            const std::string_view all(begin_, static_cast<std::size_t>(end_ - begin_));
            if (!text::decode_utf8(all, pos)) return fail("Invalid UTF-8");
            // decode_utf8 has moved pos past the character. Copying through bump counts its
            // continuation bytes, so the closing quote gets the right column.
            while (p_ != begin_ + pos) {
                out.text += *p_;
                bump();
            }
        }
        if (!at('\'')) return fail("Expected end of char");
        bump();
        return finish(out);
    }

    // The base of all stored offsets: the caller's text in the first reading, the shared copy in
    // later ones.
    const char* begin_;
    const char* p_;
    const char* end_;
    const char* line_start_;
    std::uint32_t line_ = 1;
    // Continuation bytes consumed since line_start_, taken off when a column is worked out.
    std::size_t cont_ = 0;
    std::optional<EngineError> error_;
    // The whole text, copied once the first container is deferred; written by the
    // first reading (`building_`) only.
    std::shared_ptr<const Source> source_;
    // Does not own anything; source_ keeps the object alive. Null until the copy is made, and in
    // later readings throughout.
    Source* building_ = nullptr;
    bool first_reading_ = true;
    // What is inside the open container, so far, for telling whether to remember it.
    deferred_text::Tally tally_;
    // The large containers the first reading remembered, met in order when reading again.
    deferred_text::Cursor ends_;
    // The depth outside the container a later reading starts at, so nesting goes on counting from
    // there.
    std::size_t depth_ = 0;
    const ItemVisit* visit_item_ = nullptr;
    const FieldVisit* visit_field_ = nullptr;
    // Kept apart from error_ so that each can tell a visitor's refusal from text that fails to
    // parse.
    std::optional<EngineError> visit_error_;
    // Above zero while checking children that are not kept; their text goes to scratch_.
    std::size_t discarding_ = 0;
    std::string scratch_;
};

}  // namespace

// Const although it fills the child vectors, which are mutable. The value must still have its
// deferred state.
void Value::build() const {
    Parser::build(*this);
}

// For a visitor that wants to hold on to a child after its call returns: the reference given back
// lasts while the container keeps its picked children.
const Value& keep_child(const Value& container, const Value& child) {
    return Parser::keep(container, child);
}

bool children_pending(const Value& value) {
    return Parser::pending(value);
}

std::size_t child_count(const Value& value) {
    // A walk has no visitor for map entries, so a pending map is counted through entries() as
    // well. Kinds without children come out as 0 here, and Some as 1.
    if (!children_pending(value) || value.kind == Kind::Map) {
        return value.kind == Kind::Struct ? value.fields().size()
               : value.kind == Kind::Map  ? value.entries().size()
                                          : value.items().size();
    }
    std::size_t n = 0;
    // Neither callback returns an error, so the walk cannot be refused and its result is dropped
    // below. Counting this way keeps no child in memory.
    const ItemVisit count_item = [&](const Value&) -> Result<void> {
        ++n;
        return {};
    };
    const FieldVisit count_field = [&](const Field&) -> Result<void> {
        ++n;
        return {};
    };
    (void)Parser::each_of(value, &count_item, &count_field);
    return n;
}

// For a pending container each call reads the text again and builds one child at a time. The
// reference passed to the visitor then ends with that call, so keep_child is needed to hold on to
// it. The visitor's first error stops such a walk and is returned.
Result<void> each_item(const Value& value, const ItemVisit& visit) {
    if (!children_pending(value)) {
        for (const Value& item : value.items()) ENGINE_TRY(visit(item));
        return {};
    }
    return Parser::each_of(value, &visit, nullptr);
}

// Works like each_item, for the fields of a struct.
Result<void> each_field(const Value& value, const FieldVisit& visit) {
    if (!children_pending(value)) {
        for (const Field& field : value.fields()) ENGINE_TRY(visit(field));
        return {};
    }
    return Parser::each_of(value, nullptr, &visit);
}

Result<Document> parse(std::string_view text) {
    // Runs first because the column count relies on well-formed continuation bytes. The parameter
    // does not hide the namespace of the same name, since a name before `::` is not looked up
    // among variables.
    if (!text::is_valid_utf8(text)) {
        // Name the first broken byte by its position.
        std::size_t pos = 0;
        std::uint32_t line = 1, column = 1;
        while (pos < text.size()) {
            // Decodes again from the start to find the position, a cost paid only when the text is
            // broken. Columns count characters, as they do in the reader.
            const auto cp = text::decode_utf8(text, pos);
            if (!cp) break;
            if (*cp == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return error_at(Position{line, column}, "Invalid UTF-8");
    }
    // Running out of memory becomes an ordinary error with a default position, and the partly
    // built tree is freed on the way out. This covers the first reading only; building or walking
    // a deferred container later happens outside this block.
    try {
        return Parser(text).run();
    } catch (const std::bad_alloc&) {
        return error_at(Position{}, "Out of memory while reading RON");
    }
}

}  // namespace engine_core::ron
