/*
 * Turns a value tree into RON text by appending to one string. A recursive function picks the form
 * by kind and calls itself for children, passing down the indentation level, which rises only
 * inside structs, lists and maps. A value never indents its own first line: the caller has already
 * placed the cursor, perhaps after a field name and colon. Strings and chars share one escaping
 * routine and differ in how they treat the double quote.
 */
#include "engine/core/ron_write.hpp"

#include <fmt/format.h>

#include "engine/core/text.hpp"

namespace engine_core::ron {

namespace {

constexpr std::string_view kNewline = "\r\n";

void indent(std::string& out, std::size_t level) { out.append(level * 4, ' '); }

// False for the control ranges 0x00-0x1F, 0x7F and 0x80-0x9F; scalars from 0xA0 up are written as
// UTF-8.
bool printable(char32_t cp) { return !(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)); }

// Escapes one scalar; `quote` is the delimiter that must be escaped besides `\`.
void escape_into(std::string& out, char32_t cp, bool in_string) {
    switch (cp) {
        case '\0': out += "\\0"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\\': out += "\\\\"; return;
        case '\'': out += "\\'"; return;
        // A double quote needs a backslash only inside a string, while the single quote above gets
        // one in both literal forms.
        case '"':
            out += in_string ? "\\\"" : "\"";
            return;
        default:
            if (!printable(cp)) {
                out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
            } else {
                text::append_utf8(out, cp);
            }
    }
}

void write_integer(std::string& out, const Value& v) {
    // The kept text wins over sign and magnitude, so code that changes the number of an integer
    // read from a file must also clear its text.
    if (!v.text.empty()) {
        out += v.text;  // as read: keeps hex forms and values beyond 64 bits
        return;
    }
    if (v.negative && v.magnitude != 0) out += '-';
    out += fmt::format("{}", v.magnitude);
}

// Identifiers that would read back as something else are written raw (`r#true`).
void write_name(std::string& out, std::string_view name) {
    // An empty name matches none of these and appends nothing, which is how unnamed tuples and
    // structs come out as a bare `(`.
    if (name == "true" || name == "false" || name == "None" || name == "Some" || name == "inf" || name == "NaN") {
        out += "r#";
    }
    out += name;
}

}  // namespace

std::string string_literal(std::string_view s) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < s.size()) {
        // Only the failure branch moves pos here, so the loop relies on the decoder to advance it
        // past each decoded scalar.
        const auto cp = text::decode_utf8(s, pos);
        if (!cp) {
            // Bad UTF-8 is replaced by an escaped U+FFFD and decoding resumes one byte further on,
            // so the loop still ends on malformed text.
            out += "\\u{fffd}";
            ++pos;
            continue;
        }
        escape_into(out, *cp, true);
    }
    out += '"';
    return out;
}

std::string char_literal(char32_t c) {
    std::string out = "'";
    escape_into(out, c, false);
    out += '\'';
    return out;
}

void write_pretty(std::string& out, const Value& v, std::size_t level) {
    switch (v.kind) {
        case Kind::Bool: out += v.boolean ? "true" : "false"; return;
        case Kind::Integer: write_integer(out, v); return;
        case Kind::Float: out += v.text; return;
        case Kind::String: out += string_literal(v.text); return;
        case Kind::Char: {
            std::size_t pos = 0;
            const auto cp = text::decode_utf8(v.text, pos);
            // Only the first scalar of the text is written; text that does not decode falls back
            // to U+FFFD.
            out += char_literal(cp ? *cp : U'\uFFFD');
            return;
        }
        case Kind::Ident: write_name(out, v.name); return;
        case Kind::None: out += "None"; return;
        case Kind::Some:
            out += "Some(";
            // Requires the one child to exist. The level is passed unchanged because the wrapper
            // starts no new line.
            write_pretty(out, v.items()[0], level);
            out += ')';
            return;
        case Kind::Tuple:
            write_name(out, v.name);
            out += '(';
            for (const Value& item : v.items()) {
                // Comparing addresses finds the first element without an index; it works because
                // the loop binds references into the same vector.
                if (&item != &v.items().front()) out += ", ";
                write_pretty(out, item, level);
            }
            out += ')';
            return;
        // At level 0, a struct P with x = 1 gives `P(`, CRLF, four spaces, `x: 1,`, CRLF, `)`. The
        // closing bracket uses the outer level, so it lines up with the line that opened the
        // struct.
        case Kind::Struct:
            write_name(out, v.name);
            out += '(';
            if (!v.fields().empty()) {
                out += kNewline;
                for (const Field& f : v.fields()) {
                    indent(out, level + 1);
                    write_name(out, f.name);
                    out += ": ";
                    write_pretty(out, f.value, level + 1);
                    out += ',';
                    out += kNewline;
                }
                indent(out, level);
            }
            out += ')';
            return;
        case Kind::List:
            out += '[';
            if (!v.items().empty()) {
                out += kNewline;
                for (const Value& item : v.items()) {
                    indent(out, level + 1);
                    write_pretty(out, item, level + 1);
                    out += ',';
                    out += kNewline;
                }
                indent(out, level);
            }
            out += ']';
            return;
        case Kind::Map:
            out += '{';
            if (!v.entries().empty()) {
                out += kNewline;
                for (const Entry& e : v.entries()) {
                    indent(out, level + 1);
                    // The key gets the deeper level as well, so a key that spans lines closes in
                    // line with its entry.
                    write_pretty(out, e.key, level + 1);
                    out += ": ";
                    write_pretty(out, e.value, level + 1);
                    out += ',';
                    out += kNewline;
                }
                indent(out, level);
            }
            out += '}';
            return;
    }
}

std::string to_pretty(const Value& value) {
    std::string out;
    write_pretty(out, value, 0);
    out += '\n';
    return out;
}

}  // namespace engine_core::ron
