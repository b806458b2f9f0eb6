/*
 * Reads JSON text into a tree of values, and turns those values into typed results or into errors
 * that carry a line and a column. The first pass checks the whole text; a container that grows
 * past kDeferBytes drops its children and keeps only its starting place in a shared copy of the
 * text. Building, counting or walking such a value starts a new Parser at that place, and the ends
 * noted in the first pass let it jump over large values inside. The parsing methods share the
 * cursor p_ and the line state, which must move together. The typed getters and Fields then work
 * on the finished tree, taking positions for their messages from it.
 */
#include "engine/core/json_read.hpp"

#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "engine/core/deferred_text.hpp"
#include "engine/core/float_parse.hpp"
#include "engine/core/text.hpp"

namespace engine_core::json {

// A linear search that returns the first member with this key. The parser keeps duplicate keys, so
// a later duplicate is not seen here; Fields::read is where duplicates are refused. The pointer
// leads into this value's own members and is null when no key matches.
const Value* Value::find(std::string_view key) const {
    for (const Member& m : members()) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

using deferred_text::Source;

EngineError error_at(std::string_view message, Position at) {
    return EngineError(ErrorCode::InvalidArgument,
                       fmt::format("{} at line {} column {}", message, at.line, at.column))
        .with_file(std::string(), at.line);
}

// ---- parser ---------------------------------------------------------------

class Parser {
public:
    // The cursor points straight into the caller's text, which must outlive this parser. Nothing
    // is copied until keep_source() is called, and offsets from begin_ mean the same in that copy
    // because it holds the whole text.
    explicit Parser(std::string_view text)
        : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

    // Reading a deferred value's text again, from its opening bracket or quote.
    explicit Parser(const deferred_text::Place& at)
        : p_(at.source->text.data() + at.offset),
          begin_(at.source->text.data()),
          end_(at.source->text.data() + at.source->text.size()),
          line_start_(at.source->text.data() + at.line_base),
          line_(at.line),
          source_(at.source),
          first_reading_(false),
          ends_(*at.source, at.offset),
          depth_(at.depth) {}

    // The string's text.
    std::string text() {
        std::string out;
        // The first pass has already accepted this text, so a failure here means broken
        // bookkeeping rather than bad input. That is why it throws instead of returning an error
        // with a position.
        if (!parse_string(out)) throw std::logic_error("a checked JSON text no longer parses");
        return out;
    }

    // The container with every child built (children that are large themselves
    // are deferred in turn).
    Value children() {
        Value out;
        // Keep::All matters: with Keep::Auto this container would exceed the size limit again and
        // come back deferred, so a build would never yield its children. depth_ is the container's
        // own depth, so the nesting limit falls in the same place as in the first pass.
        const bool ok =
            *p_ == '[' ? parse_array(out, depth_, Keep::All) : parse_object(out, depth_, Keep::All);
        if (!ok) throw std::logic_error("a checked JSON text no longer parses");
        return out;
    }

    // Each child in turn, none kept.
    Result<void> each(const std::function<Result<void>(const Value&)>* item,
                      const std::function<Result<void>(const Member&)>* member) {
        Value out;
        visit_item_ = item;
        visit_member_ = member;
        const bool ok = *p_ == '[' ? parse_array(out, depth_, Keep::None)
                                   : parse_object(out, depth_, Keep::None);
        // Looked at before `ok`, because a visitor that refuses a child also makes the parse
        // return false, yet leaves error_ unset. Its own error is what the caller gets, and the
        // walk ends at that child.
        if (visit_error_) return std::move(*visit_error_);
        if (!ok) throw std::logic_error("a checked JSON text no longer parses");
        return {};
    }

    // The first pass over the complete text. Only whitespace may surround the single root value,
    // so "1 2" fails at the 2, and an empty text fails as an EOF.
    Result<Value> run() {
        Value root;
        skip_ws();
        // The error is present whenever this returns false: the one failure that does not go
        // through fail() is a refusing visitor, and this pass has none.
        if (!parse_value(root, 0)) return std::move(*error_);
        skip_ws();
        if (p_ != end_) return error_at("trailing characters", here());
        // The recorded ends are settled once, after the whole text has been accepted, and before a
        // later reading uses them.
        if (building_) building_->settle();
        return root;
    }

private:
    // Position of the character at p_ (or one past the end).
    Position here() const { return position_of(p_); }
    // Valid for `at` at or just before p_: continuation bytes are counted as strings consume them.
    Position position_of(const char* at) const {
        // Columns count characters, not bytes. In the line "é": x the x has six bytes before it,
        // one of them the second byte of é, so its column is 6 - 1 + 1 = 6.
        const auto bytes = static_cast<std::size_t>(at - line_start_);
        return Position{line_, static_cast<std::uint32_t>(bytes - line_continuations_ + 1)};
    }
    // Position of the last consumed character.
    Position last() const { return p_ > begin_ ? position_of(p_ - 1) : position_of(p_); }

    // Keeps the first error and returns false, so a parsing method can report and leave in one
    // statement. Callers pass the false upward without adding a message of their own.
    bool fail(std::string_view message, Position at) {
        if (!error_) error_.emplace(error_at(message, at));
        return false;
    }

    void skip_ws() {
        while (p_ != end_) {
            const char c = *p_;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++p_;
            } else if (c == '\n') {
                // Only a line feed starts a new line, so "\r\n" counts once. The line number, the
                // line's start and the continuation count change together; a stale one would shift
                // later columns.
                ++p_;
                ++line_;
                line_start_ = p_;
                line_continuations_ = 0;
            } else {
                break;
            }
        }
    }

    // Which children a container keeps: Auto keeps them while it spans at most
    // kDeferBytes of text and defers past that; All keeps every one; None keeps none
    // and hands each to the visitor instead.
    enum class Keep { Auto, All, None };

    // Where a container starts, for reading it again later.
    struct Mark {
        std::size_t offset;
        std::size_t line_start;
        std::uint32_t line;
        std::size_t line_continuations;
    };
    // Must be taken while p_ is still on the opening bracket or quote, since a later reading
    // starts from exactly this offset.
    Mark mark() const {
        return Mark{static_cast<std::size_t>(p_ - begin_),
                    static_cast<std::size_t>(line_start_ - begin_), line_, line_continuations_};
    }
    bool past_defer_size(const Mark& start) const {
        // Measured from the opening bracket to p_, and strictly greater: a container that has used
        // exactly kDeferBytes so far still keeps its children.
        return static_cast<std::size_t>(p_ - begin_) - start.offset > kDeferBytes;
    }
    std::size_t offset_of(const char* at) const { return static_cast<std::size_t>(at - begin_); }
    // The shared copy of the text, made by the first reading when it first needs it.
    void keep_source() {
        // Only a first reading can get past this line, as a later one is given its source when
        // constructed. Deferred values from one parse therefore share a single copy of the text.
        if (source_) return;
        auto made = std::make_shared<Source>(Source{std::string(begin_, end_), {}});
        // A writable pointer to the object that source_ owns as const, so that ends can still be
        // added while the first reading goes on.
        building_ = made.get();
        source_ = std::move(made);
    }
    // After a container or string entered with `around` the tally outside it: the first
    // reading keeps where a large one read without its content (`unkept`) ends, for the
    // readings after it, when it is worth it.
    void remember(std::size_t start, Kind kind, const deferred_text::Tally& around, bool unkept) {
        const std::size_t span = offset_of(p_) - start;
        if (!unkept || span <= kDeferBytes) {
            tally_.leave_small(around);
        } else if (tally_.leave(span, around) && first_reading_) {
            keep_end(start, kind);
        }
    }
    // Called in the first reading only, since building_ is null in later ones. Records are added
    // as values close, so an inner value comes before the container around it.
    [[gnu::noinline]] void keep_end(std::size_t start, Kind kind) {
        keep_source();
        building_->ends.push_back(deferred_text::End{start, offset_of(p_),
                                                     offset_of(line_start_) + line_continuations_,
                                                     line_, static_cast<std::uint8_t>(kind)});
    }
    // A large container or string checked before is deferred (or, inside a container
    // that keeps nothing, passed over) without reading it again.
    bool jump(Value& out, std::size_t depth) {
        // Used only for children, not for the container a reading was started on: that one has to
        // be opened, or the reading would skip the very content it was asked for.
        const deferred_text::End* e = ends_.at(offset_of(p_));
        return e != nullptr && pass_over(out, *e, depth);
    }
    // Out of line: the first reading never gets here, and it is rare afterwards.
    [[gnu::cold, gnu::noinline]] bool pass_over(Value& out, const deferred_text::End& e,
                                                std::size_t depth) {
        // Must come before p_ and the line state move, because mark() takes the start of the value
        // from them. The caller has already set out.begin_.
        if (discarding_ == 0) defer(out, mark(), depth);
        out.kind_ = static_cast<Kind>(e.kind);
        // e.after is one past the last character, and e.line_base already has the continuation
        // bytes added. The difference is the column of the last character: with after 50 and
        // line_base 41 the text ends in column 9.
        out.end_ = Position{e.line, static_cast<std::uint32_t>(e.after - e.line_base)};
        p_ = begin_ + e.after;
        line_start_ = begin_ + e.line_base;
        line_ = e.line;
        // Zero because line_base has the line's earlier continuation bytes folded in. Counting
        // them here too would make the following columns too small.
        line_continuations_ = 0;
        ends_.jumped(e);
        return true;
    }
    void defer(Value& out, const Mark& start, std::size_t depth) {
        keep_source();
        // Line start and continuation count are folded into one base. A line starting at offset
        // 100 with 3 continuation bytes before a container at 120 gives column 20 - 3 + 1 = 18; a
        // later reading starts from base 103 and gets 17 + 1, the same.
        out.deferred_.set({source_, start.offset, start.line_start + start.line_continuations,
                           start.line, depth});
    }
    template <typename Child, typename Visit>
    bool visit(const Child& child, const Visit* fn) {
        // A walk may be given a visitor for just one kind of container; without one the children
        // are read and dropped.
        if (fn == nullptr) return true;
        Result<void> r = (*fn)(child);
        if (r.ok()) return true;
        visit_error_.emplace(std::move(r).error());
        return false;
    }

    // A child of a container: only checked, not built, once the container has
    // stopped keeping children (a visitor still gets each child built).
    bool parse_child(Value& out, std::size_t depth, Keep keep, bool kept) {
        if (kept || keep == Keep::None) return parse_value(out, depth);
        // A counter rather than a flag, since an unkept container inside another raises it again
        // for its own children. Text is stored again only once the outermost one has lowered it to
        // zero.
        ++discarding_;
        const bool ok = parse_value(out, depth);
        --discarding_;
        return ok;
    }

    bool parse_value(Value& out, std::size_t depth) {
        // Callers skip whitespace first, so p_ is on the value's first character or at the end of
        // the text.
        if (p_ == end_) return fail("EOF while parsing a value", here());
        out.begin_ = here();
        switch (*p_) {
            case '{': return parse_object(out, depth + 1, Keep::Auto);
            case '[': return parse_array(out, depth + 1, Keep::Auto);
            case '"': {
                // Finds something only in a later reading. The string is then left deferred, and
                // its text is decoded when build() asks for it.
                if (jump(out, depth)) return true;
                const std::size_t start = offset_of(p_);
                out.kind_ = Kind::String;
                // While only checking, the text goes to a reused buffer, so discarded strings
                // don't each need storage of their own.
                if (!parse_string(discarding_ > 0 ? scratch_ : out.text_)) return false;
                out.end_ = last();
                // The span counts source bytes, both quotes and escapes included, not decoded
                // text. A string has nothing nested in it, so its tally is entered and left at
                // once. The first reading keeps the text it decoded and still notes the end, to
                // spare later readings the work.
                if (offset_of(p_) - start > kDeferBytes)
                    remember(start, Kind::String, tally_.enter(), true);
                return true;
            }
            case 't': return parse_literal(out, "true", Kind::Bool, true);
            case 'f': return parse_literal(out, "false", Kind::Bool, false);
            case 'n': return parse_literal(out, "null", Kind::Null, false);
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return parse_number(out);
                return fail("expected value", here());
        }
    }

    bool parse_literal(Value& out, std::string_view word, Kind kind, bool flag) {
        for (char c : word) {
            // Running out of text and meeting a wrong character are told apart: "tru" is an EOF,
            // while "trux" fails at the x.
            if (p_ == end_) return fail("EOF while parsing a value", here());
            if (*p_ != c) return fail("expected ident", here());
            ++p_;
        }
        out.kind_ = kind;
        out.bool_ = flag;
        out.end_ = last();
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // Checks the grammar without converting. The number stays as written, so the getters decide
    // later on range and type, and messages can quote it exactly.
    bool parse_number(Value& out) {
        const char* start = p_;
        bool integer = true;
        if (*p_ == '-') ++p_;
        if (p_ == end_) return fail("EOF while parsing a value", here());
        if (*p_ == '0') {
            ++p_;
            // A leading zero must stand alone: "0" and "-0" pass, "01" fails at the 1.
            if (p_ != end_ && digit(*p_)) return fail("invalid number", here());
        } else if (digit(*p_)) {
            while (p_ != end_ && digit(*p_)) ++p_;
        } else {
            return fail("invalid number", here());
        }
        if (p_ != end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_) return fail("EOF while parsing a value", here());
            if (!digit(*p_)) return fail("invalid number", here());
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            // An exponent makes the number a non-integer even when its value is whole, so 1e2 is
            // refused where an integer is wanted. The same holds for 1.0.
            integer = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_) return fail("EOF while parsing a value", here());
            if (!digit(*p_)) return fail("invalid number", here());
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        out.kind_ = Kind::Number;
        out.integer_ = integer;
        if (discarding_ == 0) out.text_.assign(start, p_);
        out.end_ = last();
        return true;
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool read_hex4(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ == end_) return fail("EOF while parsing a string", here());
            const int h = hex_value(*p_);
            // Reported before p_ moves, so the position is that of the bad digit itself.
            if (h < 0) return fail("invalid escape", here());
            out = out * 16 + static_cast<std::uint32_t>(h);
            ++p_;
        }
        return true;
    }

    // p_ at the opening quote; leaves p_ after the closing quote.
    bool parse_string(std::string& out) {
        ++p_;
        // Needed because scratch_ is passed in again and again and still holds the previous
        // string.
        out.clear();
        for (;;) {
            // Copy a run of plain ASCII in one go.
            const char* run = p_;
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p_;
            }
            out.append(run, p_);
            if (p_ == end_) return fail("EOF while parsing a string", here());
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            // A raw line feed is refused here too, so an accepted string never spans two lines and
            // line_ needs no care in this method.
            if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string", here());
            if (c >= 0x80) {
                std::size_t pos = static_cast<std::size_t>(p_ - begin_);
                const std::string_view all(begin_, static_cast<std::size_t>(end_ - begin_));
                if (!text::decode_utf8(all, pos)) return fail("invalid unicode code point", here());
                out.append(p_, begin_ + pos);
                // One character of n bytes adds n - 1, so a three-byte character adds 2 and moves
                // the column by one.
                line_continuations_ += static_cast<std::size_t>(begin_ + pos - p_) - 1;
                p_ = begin_ + pos;
                continue;
            }
            // Escape.
            ++p_;
            if (p_ == end_) return fail("EOF while parsing a string", here());
            const char e = *p_++;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!read_hex4(cp)) return false;
                    // A low surrogate can't come first. The check stands before the one for high
                    // surrogates, which consumes the second half of a pair itself.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape", last());
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // Checks that two characters remain before looking at them, as the text
                        // may end right after the first escape.
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                            return fail("unexpected end of hex escape", here());
                        }
                        p_ += 2;
                        std::uint32_t low = 0;
                        if (!read_hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape", last());
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    text::append_utf8(out, static_cast<char32_t>(cp));
                    break;
                }
                default: return fail("invalid escape", last());
            }
        }
    }

    // After the closing bracket: a container that kept no children is deferred
    // (unless it is only being checked), and a large one's end remembered.
    bool end_container(Value& out, Keep keep, bool kept, bool discarded, const Mark& start,
                       std::size_t depth, const deferred_text::Tally& around) {
        // True only for a container that was free to choose and gave up its children, or was being
        // checked only. With Keep::All or Keep::None nothing is deferred here and no end is noted.
        const bool unkept = keep == Keep::Auto && !kept;
        if (unkept && !discarded) defer(out, start, depth);
        // Measures up to p_, so callers step past the closing bracket before calling
        // end_container().
        remember(start.offset, out.kind_, around, unkept);
        return true;
    }

    bool parse_array(Value& out, std::size_t depth, Keep keep) {
        // The root container has depth 1, so exactly kMaxDepth nested containers are accepted. The
        // check comes before any recursion, which bounds the stack used by hostile nesting.
        if (depth > kMaxDepth) return fail("recursion limit exceeded", here());
        const Mark start = mark();
        if (keep == Keep::Auto && jump(out, depth)) return true;
        out.kind_ = Kind::Array;
        ++p_;
        skip_ws();
        // An empty container leaves before the tally is entered, so there is nothing to leave, and
        // it is never deferred.
        if (p_ != end_ && *p_ == ']') {
            out.end_ = here();
            ++p_;
            return true;
        }
        const deferred_text::Tally around = tally_.enter();
        // Inside a container that keeps nothing, children are only checked.
        const bool discarded = discarding_ > 0;
        // May turn false later in the loop, once the container has grown too large; it never turns
        // true again.
        bool kept = keep != Keep::None && !discarded;
        std::optional<Value> spare;  // the child in hand when children are not kept
        for (;;) {
            // emplace() destroys the previous child, so a reference handed to a visitor is good
            // only during that call.
            Value* item = kept ? &out.items_.emplace_back() : &spare.emplace();
            if (!parse_child(*item, depth, keep, kept)) return false;
            if (keep == Keep::None && !visit(*item, visit_item_)) return false;
            if (kept && keep == Keep::Auto && past_defer_size(start)) {
                kept = false;
                // Swapping with an empty vector frees the storage at once, where clear() would
                // hold on to the capacity. `item` dangles from here on and must not be used again
                // in this round.
                std::vector<Value>().swap(out.items_);
            }
            skip_ws();
            if (p_ == end_) return fail("EOF while parsing a list", here());
            if (*p_ == ',') {
                ++p_;
                skip_ws();
                // Checked here because the loop would otherwise try to read the bracket as a value
                // and report "expected value" instead.
                if (p_ != end_ && *p_ == ']') return fail("trailing comma", here());
                continue;
            }
            if (*p_ == ']') {
                out.end_ = here();
                ++p_;
                return end_container(out, keep, kept, discarded, start, depth, around);
            }
            return fail("expected `,` or `]`", here());
        }
    }

    bool parse_object(Value& out, std::size_t depth, Keep keep) {
        if (depth > kMaxDepth) return fail("recursion limit exceeded", here());
        const Mark start = mark();
        if (keep == Keep::Auto && jump(out, depth)) return true;
        out.kind_ = Kind::Object;
        ++p_;
        skip_ws();
        if (p_ != end_ && *p_ == '}') {
            out.end_ = here();
            ++p_;
            return true;
        }
        const deferred_text::Tally around = tally_.enter();
        const bool discarded = discarding_ > 0;
        bool kept = keep != Keep::None && !discarded;
        std::optional<Member> spare;
        for (;;) {
            if (p_ == end_) return fail("EOF while parsing an object", here());
            if (*p_ != '"') return fail("key must be a string", here());
            // The pointer stays good while the value is parsed, since nothing is added to
            // out.members_ until the next round.
            Member* m = kept ? &out.members_.emplace_back() : &spare.emplace();
            if (!parse_string(discarding_ > 0 ? scratch_ : m->key)) return false;
            // The closing quote of the key, where errors about duplicate and unknown fields point.
            m->key_end = last();
            skip_ws();
            if (p_ == end_) return fail("EOF while parsing an object", here());
            if (*p_ != ':') return fail("expected `:`", here());
            ++p_;
            skip_ws();
            if (!parse_child(m->value, depth, keep, kept)) return false;
            if (keep == Keep::None && !visit(*m, visit_member_)) return false;
            if (kept && keep == Keep::Auto && past_defer_size(start)) {
                kept = false;
                std::vector<Member>().swap(out.members_);
            }
            skip_ws();
            if (p_ == end_) return fail("EOF while parsing an object", here());
            if (*p_ == ',') {
                ++p_;
                skip_ws();
                if (p_ != end_ && *p_ == '}') return fail("trailing comma", here());
                continue;
            }
            if (*p_ == '}') {
                out.end_ = here();
                ++p_;
                return end_container(out, keep, kept, discarded, start, depth, around);
            }
            return fail("expected `,` or `}`", here());
        }
    }

    const char* p_;
    const char* begin_;
    const char* end_;
    // Reads p_, so p_ has to stay declared before it: members are initialised in order of
    // declaration.
    const char* line_start_ = p_;
    std::uint32_t line_ = 1;
    std::size_t line_continuations_ = 0;
    std::optional<EngineError> error_;
    // The whole text, copied once the first container is deferred; written by the
    // first reading (`building_`) only.
    std::shared_ptr<const Source> source_;
    Source* building_ = nullptr;
    bool first_reading_ = true;
    // What is inside the open container, so far, for telling whether to remember it.
    deferred_text::Tally tally_;
    // What the first reading remembered, met in order when reading again.
    deferred_text::Cursor ends_;
    std::size_t depth_ = 0;
    const std::function<Result<void>(const Value&)>* visit_item_ = nullptr;
    const std::function<Result<void>(const Member&)>* visit_member_ = nullptr;
    std::optional<EngineError> visit_error_;
    // Above zero while checking children that are not kept; their text goes to scratch_.
    std::size_t discarding_ = 0;
    std::string scratch_;
};

bool Value::pending() const {
    return deferred_.pending();
}

// Fills in the content of a deferred value, though const: what the caller can observe stays the
// same. Large children come out deferred in turn, so one call builds one level.
void Value::build() const {
    auto& d = *deferred_;
    if (d.place.source) {
        Parser reading(d.place);
        if (kind_ == Kind::String) {
            text_ = reading.text();
        } else {
            Value built = reading.children();
            items_ = std::move(built.items_);
            members_ = std::move(built.members_);
        }
        // Released only after the content is in place, so an exception during the reading leaves
        // the value pending and it can be built again.
        d.place.source.reset();
    }
    // Values picked by Fields::read live in this record and are pointed to from outside, so it has
    // to stay for as long as there are some.
    if (d.picked.empty()) deferred_.reset();
}

std::size_t Value::size() const {
    // Strings and scalars have no members, so they give 0. A pending container is counted by
    // reading its text again on each call, without keeping the children, which costs time in
    // proportion to its length.
    if (!pending() || kind_ == Kind::String) return is_array() ? items_.size() : members_.size();
    std::size_t n = 0;
    const std::function<Result<void>(const Value&)> count_item = [&](const Value&) -> Result<void> {
        ++n;
        return {};
    };
    const std::function<Result<void>(const Member&)> count_member =
        [&](const Member&) -> Result<void> {
        ++n;
        return {};
    };
    (void)Parser(deferred_->place).each(&count_item, &count_member);
    return n;
}

// Visits items in text order and stops at the first error. A value that is not an array has no
// items and succeeds without a call. When the array is pending, the item lives only during the
// visit, so a visitor must copy what it wants to keep.
Result<void> Value::each_item(const std::function<Result<void>(const Value&)>& visit) const {
    if (kind_ != Kind::Array || !pending()) {
        for (const Value& item : items_) ENGINE_TRY(visit(item));
        return {};
    }
    return Parser(deferred_->place).each(&visit, nullptr);
}

Result<void> Value::each_member(const std::function<Result<void>(const Member&)>& visit) const {
    if (kind_ != Kind::Object || !pending()) {
        for (const Member& member : members_) ENGINE_TRY(visit(member));
        return {};
    }
    return Parser(deferred_->place).each(nullptr, &visit);
}

// Running out of memory becomes an ordinary error without a position; other exceptions pass
// through.
Result<Value> parse(std::string_view text) {
    try {
        return Parser(text).run();
    } catch (const std::bad_alloc&) {
        return EngineError(ErrorCode::InvalidArgument, "out of memory while parsing JSON");
    }
}

// ---- messages -------------------------------------------------------------

std::string describe(const Value& value) {
    switch (value.kind()) {
        case Kind::Null: return "null";
        case Kind::Bool: return value.boolean() ? "boolean `true`" : "boolean `false`";
        case Kind::Number:
            return value.is_integer() ? fmt::format("integer `{}`", value.text())
                                      : fmt::format("floating point `{}`", value.text());
        case Kind::String: return "string " + text::quoted(value.text());
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "null";
}

// A wrong container is reported at its opening bracket, a wrong scalar at its last character: for
// 1234 starting in column 5 that is column 8.
Position fault_position(const Value& value) {
    return (value.is_array() || value.is_object()) ? value.begin() : value.end();
}

EngineError invalid_type(const Value& found, std::string_view expected) {
    return error_at(fmt::format("invalid type: {}, expected {}", describe(found), expected), fault_position(found));
}

EngineError invalid_value(const Value& found, std::string_view expected) {
    return error_at(fmt::format("invalid value: {}, expected {}", describe(found), expected), fault_position(found));
}

// Points at the closing bracket, where the number of items is finally known. missing_field() uses
// the same place for the same reason.
EngineError invalid_length(const Value& container, std::size_t found, std::string_view expected) {
    return error_at(fmt::format("invalid length {}, expected {}", found, expected), container.end());
}

EngineError missing_field(const Value& object, std::string_view name) {
    return error_at(fmt::format("missing field `{}`", name), object.end());
}

EngineError duplicate_field(const Member& member) {
    return error_at(fmt::format("duplicate field `{}`", member.key), member.key_end);
}

// Gives "`a`" for one name and "one of `a`, `b`" for two. An empty list would end in a dangling
// "one of ", so callers handle that case first.
std::string one_of(std::span<const std::string_view> names) {
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

EngineError unknown_field(const Member& member, std::span<const std::string_view> expected) {
    if (expected.empty()) {
        return error_at(fmt::format("unknown field `{}`, there are no fields", member.key), member.key_end);
    }
    return error_at(fmt::format("unknown field `{}`, expected {}", member.key, one_of(expected)), member.key_end);
}

// The name is passed apart from `found`, which here only supplies the position.
EngineError unknown_variant(const Value& found, std::string_view name, std::span<const std::string_view> expected) {
    if (expected.empty()) {
        return error_at(fmt::format("unknown variant `{}`, there are no variants", name), fault_position(found));
    }
    return error_at(fmt::format("unknown variant `{}`, expected {}", name, one_of(expected)), fault_position(found));
}

// ---- typed access ---------------------------------------------------------

namespace {

// Parses an integer number's text; false when it does not fit 64 bits.
bool parse_u64(std::string_view digits, std::uint64_t& out) {
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    // Both tests are needed: the first catches overflow, as with 18446744073709551616, and the
    // second a text that was not consumed to its end.
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

}  // namespace

Result<std::uint64_t> get_unsigned(const Value& value, std::uint64_t max, std::string_view expected) {
    if (!value.is_integer()) return invalid_type(value, expected);
    const std::string& t = value.text();
    if (t[0] == '-') {
        // "-0" is zero; any other negative integer is out of range.
        if (t == "-0") return std::uint64_t{0};
        return invalid_value(value, expected);
    }
    std::uint64_t v = 0;
    if (!parse_u64(t, v) || v > max) return invalid_value(value, expected);
    return v;
}

Result<std::int64_t> get_signed(const Value& value, std::int64_t min, std::int64_t max, std::string_view expected) {
    if (!value.is_integer()) return invalid_type(value, expected);
    const std::string& t = value.text();
    std::int64_t v = 0;
    // from_chars takes the minus sign itself, so "-0" needs no special case here. A number too
    // large for 64 bits gives the same error as one outside min and max.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || v < min || v > max) {
        return invalid_value(value, expected);
    }
    return v;
}

Result<float> get_f32(const Value& value, std::string_view expected) {
    // Integers are accepted as well, so 2 and 2.0 both pass this check.
    if (!value.is_number()) return invalid_type(value, expected);
    const std::string& t = value.text();
    const std::optional<float> f = parse_f32(t);
    if (!f) return invalid_type(value, expected);
    return *f;
}

Result<bool> get_bool(const Value& value, std::string_view expected) {
    if (!value.is_bool()) return invalid_type(value, expected);
    return value.boolean();
}

Result<std::string> get_string(const Value& value, std::string_view expected) {
    if (!value.is_string()) return invalid_type(value, expected);
    return value.text();
}

// Matches the members against `names` in one pass. The result keeps pointers to the object and to
// the storage of the names, so both must outlive it. Values are stored at the index of their name,
// and null marks a name not met so far; a JSON null counts as met.
Result<Fields> Fields::read(const Value& object, std::string_view expecting, std::span<const std::string_view> names,
                            Unknown unknown) {
    if (!object.is_object()) return invalid_type(object, expecting);
    Fields out;
    out.object_ = &object;
    out.names_ = names;
    out.values_.assign(names.size(), nullptr);
    // A large object's members are walked without being kept; the named values are
    // copied out and kept with the object, so they live as long as it does.
    const bool streamed = object.pending();
    auto take = [&](const Member& member) -> Result<void> {
        std::size_t index = names.size();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == member.key) {
                index = i;
                break;
            }
        }
        if (index == names.size()) {
            // When unknown members are let through, they are not recorded, so repeats among them
            // go unnoticed.
            if (unknown == Unknown::Refuse) return unknown_field(member, names);
            return {};
        }
        if (out.values_[index] != nullptr) return duplicate_field(member);
        if (streamed) {
            // The visited member dies after this call, hence the copy. Adding to `picked` must not
            // move earlier entries, since values_ already points to them.
            out.values_[index] = &object.deferred_->picked.emplace_front(member.value);
        } else {
            out.values_[index] = &member.value;
        }
        return {};
    };
    if (streamed) {
        ENGINE_TRY(object.each_member(take));
    } else {
        for (const Member& member : object.members_) ENGINE_TRY(take(member));
    }
    return out;
}

// Null means either that the object lacks the member or that the name was not among those given to
// read().
const Value* Fields::find(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return values_[i];
    }
    return nullptr;
}

Result<std::reference_wrapper<const Value>> Fields::require(std::string_view name) const {
    const Value* v = find(name);
    if (v == nullptr) return missing_field(*object_, name);
    return std::cref(*v);
}

// Goes by the order of the names given to read(), not by the order in the text. The view is empty
// when none is missing.
std::string_view Fields::first_missing() const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (values_[i] == nullptr) return names_[i];
    }
    return {};
}

}  // namespace engine_core::json
