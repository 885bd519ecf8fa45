#include "config/save.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/files.hpp"
#include "base/text.hpp"

namespace config {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// toml++ places nodes by line and column, columns counted in code points
// from 1; these are the byte offsets of such places in the text.
class Offsets {
  public:
    explicit Offsets(std::string_view text) : text_(text) {
        // toml++ starts the first line's columns after a byte order mark.
        line_starts_.push_back(text.substr(0, 3) == kByteOrderMark ? 3 : 0);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') line_starts_.push_back(i + 1);
        }
    }

    size_t line_start(size_t line) const {
        return line_starts_[std::clamp<size_t>(line, 1, line_starts_.size()) - 1];
    }

    size_t at(const toml::source_position& where) const {
        size_t offset = line_start(where.line);
        for (size_t column = 1; column < where.column && offset < text_.size(); ++column) {
            offset += base::utf8_char_length(text_, offset);
        }
        return offset;
    }

    // Just past the line break of the line where a node ending at end (the
    // position after its last character) ends; the end of the text when
    // that line has no break.
    size_t line_end(const toml::source_position& end) const {
        const size_t last = at(end);
        const size_t newline = text_.find('\n', last == 0 ? 0 : last - 1);
        return newline == std::string_view::npos ? text_.size() : newline + 1;
    }

  private:
    std::string_view text_;
    std::vector<size_t> line_starts_;
};

// A range of the text to replace.
struct Edit {
    size_t begin;
    size_t end;
    std::string text;
};

// The text with the edits, which are in order and do not overlap.
std::string edited(std::string_view text, const std::vector<Edit>& edits) {
    std::string out;
    size_t done = 0;
    for (const Edit& edit : edits) {
        out.append(text.substr(done, edit.begin - done)).append(edit.text);
        done = edit.end;
    }
    return out.append(text.substr(done));
}

// The line ending of the file: CRLF when its first line ends so.
std::string_view line_ending_of(std::string_view text) {
    const size_t newline = text.find('\n');
    return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n"
                                                                                         : "\n";
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool ends_with_blank_line(std::string_view text) {
    return text.ends_with("\n\n") || text.ends_with("\n\r\n");
}

// A TOML basic string: quotes, backslashes and control characters escaped,
// everything else as it is.
std::string basic_string(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// An entry's keys in the order they are written.
constexpr std::pair<std::string_view, std::optional<std::string> AppEntry::*> kEntryFields[] = {
    {"desktop", &AppEntry::desktop},
    {"name", &AppEntry::name},
    {"exec", &AppEntry::exec},
    {"icon", &AppEntry::icon},
};

// A new entry as an [[app]] table, every line ended.
std::string table_text(const AppEntry& entry, std::string_view line_ending) {
    std::string out = "[[app]]";
    out += line_ending;
    for (const auto& [key, field] : kEntryFields) {
        if (const auto& value = entry.*field) {
            out.append(key).append(" = ").append(basic_string(*value)).append(line_ending);
        }
    }
    return out;
}

// A new entry as an element of an inline array.
std::string inline_text(const AppEntry& entry) {
    std::string out;
    for (const auto& [key, field] : kEntryFields) {
        if (const auto& value = entry.*field) {
            out.append(out.empty() ? "{ " : ", ").append(key).append(" = ");
            out.append(basic_string(*value));
        }
    }
    return out.empty() ? "{}" : out + " }";
}

SaveRefusal refusal(std::string reason) {
    return SaveRefusal{std::move(reason)};
}

// The end of the last node at or under node.
void extend_to_end(const toml::node& node, toml::source_position& end) {
    if (end < node.source().end) end = node.source().end;
    if (const toml::table* table = node.as_table()) {
        for (const auto& [key, child] : *table) extend_to_end(child, end);
    } else if (const toml::array* array = node.as_array()) {
        for (const toml::node& child : *array) extend_to_end(child, end);
    }
}

// The lines of the headers ([table] and [[array]]) of every table under
// node except the apps, which are skipped. Tables that dotted keys make are
// placed at their key: the line must begin with a bracket to be a header.
void collect_headers(const toml::node& node, const toml::node* apps, std::string_view text,
                     const Offsets& offsets, std::vector<size_t>& lines) {
    if (&node == apps) return;
    if (const toml::table* table = node.as_table()) {
        if (table->is_inline()) return;
        const toml::source_position where = table->source().begin;
        const size_t start = offsets.line_start(where.line);
        const size_t at = offsets.at(where);
        if (at < text.size() && text[at] == '[' && is_blank(text.substr(start, at - start))) {
            lines.push_back(where.line);
        }
        for (const auto& [key, child] : *table) {
            collect_headers(child, apps, text, offsets, lines);
        }
    } else if (const toml::array* array = node.as_array()) {
        for (const toml::node& child : *array) collect_headers(child, apps, text, offsets, lines);
    }
}

// Where each of the file's entries stands.
struct Slot {
    size_t begin;
    size_t end;
};

// The text of the new list's entry k: the file's own entry moved, or a new
// one written out by write.
template <typename Write>
std::string entry_text(std::string_view text, const std::vector<Slot>& slots,
                       const std::vector<SavedEntry>& entries, size_t k, Write write) {
    if (const size_t* index = std::get_if<size_t>(&entries[k])) {
        return std::string(
            text.substr(slots[*index].begin, slots[*index].end - slots[*index].begin));
    }
    return write(std::get<AppEntry>(entries[k]));
}

// Each [[app]] table runs from the start of its header line to the end of
// the line of its last key, or of the last header of its subtables.
std::variant<std::vector<Slot>, SaveRefusal> table_slots(std::string_view text,
                                                         const toml::table& root,
                                                         const toml::array& apps,
                                                         const Offsets& offsets) {
    std::vector<Slot> slots;
    for (const toml::node& app : apps) {
        toml::source_position end = app.source().end;
        extend_to_end(app, end);
        slots.push_back({offsets.line_start(app.source().begin.line), offsets.line_end(end)});
    }
    std::vector<size_t> header_lines;
    for (const auto& [key, child] : root) {
        collect_headers(child, &apps, text, offsets, header_lines);
    }
    for (size_t k = 0; k < slots.size(); ++k) {
        for (const size_t line : header_lines) {
            const size_t start = offsets.line_start(line);
            if (start >= slots[k].begin && start < slots[k].end) {
                return refusal("the table of app entry " + std::to_string(k + 1) +
                               " is interrupted by another table on line " + std::to_string(line));
            }
        }
    }
    return slots;
}

std::vector<Edit> table_edits(std::string_view text, const std::vector<Slot>& slots,
                              const std::vector<SavedEntry>& entries) {
    const std::string_view line_ending = line_ending_of(text);
    const auto write = [&](const AppEntry& entry) { return table_text(entry, line_ending); };
    const auto ended = [&](std::string piece) {
        if (!piece.ends_with('\n')) piece += line_ending;
        return piece;
    };
    const size_t n = slots.size();
    const size_t m = entries.size();
    std::vector<Edit> edits;
    for (size_t k = 0; k < std::min(n, m); ++k) {
        std::string piece = entry_text(text, slots, entries, k, write);
        // Only the text that ends the file may go without a line break.
        const bool ends_file = k == n - 1 && m <= n && slots[k].end == text.size();
        if (!ends_file) piece = ended(std::move(piece));
        if (k == n - 1) {
            for (size_t j = n; j < m; ++j) {
                piece.append(line_ending).append(ended(entry_text(text, slots, entries, j, write)));
            }
        }
        edits.push_back({slots[k].begin, slots[k].end, std::move(piece)});
    }
    for (size_t k = m; k < n; ++k) {
        // A removed table takes the blank lines before it along, so that
        // removals leave no run of them behind; comments stay.
        size_t begin = slots[k].begin;
        if (k > 0 && is_blank(text.substr(slots[k - 1].end, begin - slots[k - 1].end))) {
            begin = slots[k - 1].end;
        }
        edits.push_back({begin, slots[k].end, ""});
    }
    return edits;
}

// Past the comma that follows offset, if only white space and comments
// come before it; else offset itself.
size_t past_comma(std::string_view text, size_t offset) {
    size_t at = offset;
    while (at < text.size()) {
        if (text[at] == '#') {
            at = text.find('\n', at);
            if (at == std::string_view::npos) return offset;
        } else if (text[at] == ',') {
            return at + 1;
        } else if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n') {
            ++at;
        } else {
            return offset;
        }
    }
    return offset;
}

// Entries written as app = [ ... ]: the elements are the slots, edited in
// place; new ones are inline tables.
std::vector<Edit> inline_edits(std::string_view text, const toml::array& apps,
                               const Offsets& offsets, const std::vector<SavedEntry>& entries) {
    std::vector<Slot> slots;
    for (const toml::node& app : apps) {
        slots.push_back({offsets.at(app.source().begin), offsets.at(app.source().end)});
    }
    const size_t n = slots.size();
    const size_t m = entries.size();
    std::vector<Edit> edits;
    if (n == 0) {
        std::string added;
        for (size_t j = 0; j < m; ++j) {
            added.append(j == 0 ? "" : ", ").append(inline_text(std::get<AppEntry>(entries[j])));
        }
        // Just before the closing bracket.
        const size_t close = offsets.at(apps.source().end) - 1;
        if (!added.empty()) edits.push_back({close, close, std::move(added)});
        return edits;
    }
    for (size_t k = 0; k < std::min(n, m); ++k) {
        std::string piece = entry_text(text, slots, entries, k, inline_text);
        if (k == n - 1) {
            for (size_t j = n; j < m; ++j) {
                piece.append(", ").append(entry_text(text, slots, entries, j, inline_text));
            }
        }
        edits.push_back({slots[k].begin, slots[k].end, std::move(piece)});
    }
    if (m < n) {
        // On one line with the last kept element, the removed ones go with
        // the separators before them; else each line keeps what follows its
        // element (a comment, the closing bracket) and the last separator goes.
        const bool same_line =
            m > 0 && text.substr(slots[m - 1].end, slots[m].begin - slots[m - 1].end).find('\n') ==
                         std::string_view::npos;
        if (same_line) {
            edits.push_back({slots[m - 1].end, slots[n - 1].end, ""});
        } else {
            edits.push_back({slots[m].begin, past_comma(text, slots[n - 1].end), ""});
        }
    }
    return edits;
}

// Entries added to a file that has none: at its end, each after a blank
// line.
std::string appended(std::string_view text, const std::vector<SavedEntry>& entries) {
    const std::string_view line_ending = line_ending_of(text);
    std::string out(text);
    if (!out.empty() && !out.ends_with('\n')) out += line_ending;
    for (const SavedEntry& entry : entries) {
        if (!is_blank(out) && !ends_with_blank_line(out)) out += line_ending;
        out += table_text(std::get<AppEntry>(entry), line_ending);
    }
    return out;
}

std::variant<std::string, SaveRefusal> spliced(std::string_view text,
                                               const std::vector<SavedEntry>& entries) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return refusal("it does not parse: " + std::string(error.description()));
    }
    const toml::array* apps = root.get_as<toml::array>("app");
    if (!apps) return appended(text, entries);

    const Offsets offsets(text);
    const bool in_tables = !apps->empty() && std::all_of(apps->begin(), apps->end(), [](auto& app) {
        return app.is_table() && !app.as_table()->is_inline();
    });
    if (!in_tables) return edited(text, inline_edits(text, *apps, offsets, entries));
    auto slots = table_slots(text, root, *apps, offsets);
    if (auto* refused = std::get_if<SaveRefusal>(&slots)) return std::move(*refused);
    return edited(text, table_edits(text, std::get<std::vector<Slot>>(slots), entries));
}

// The entries the new list stands for.
std::variant<std::vector<AppEntry>, SaveRefusal> resolved(const std::vector<AppEntry>& expected,
                                                          const std::vector<SavedEntry>& entries) {
    std::vector<AppEntry> wanted;
    for (size_t k = 0; k < entries.size(); ++k) {
        if (const size_t* index = std::get_if<size_t>(&entries[k])) {
            if (*index >= expected.size()) {
                return refusal("item " + std::to_string(k + 1) + " is app entry " +
                               std::to_string(*index + 1) + " of a file that has " +
                               std::to_string(expected.size()));
            }
            wanted.push_back(expected[*index]);
        } else {
            wanted.push_back(std::get<AppEntry>(entries[k]));
        }
    }
    return wanted;
}

// The source's name as a comment can hold it: one line of valid UTF-8.
std::string printable(std::string_view name) {
    std::string out;
    for (size_t at = 0; at < name.size();) {
        const size_t length = base::utf8_char_length(name, at);
        const auto byte = static_cast<unsigned char>(name[at]);
        const bool malformed = length == 1 && byte >= 0x80;
        out.append(malformed || byte < 0x20 || byte == 0x7F ? "?" : name.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace

std::variant<std::string, SaveRefusal> splice_entries(std::string_view text,
                                                      const std::vector<AppEntry>& expected,
                                                      const std::vector<SavedEntry>& entries) {
    auto read = parse_config(text);
    if (const auto* error = std::get_if<ConfigError>(&read)) {
        return refusal("it does not parse:\n" + error->description);
    }
    if (std::get<Config>(read).app != expected) {
        return refusal("its app entries were changed since the dock read them");
    }
    auto wanted = resolved(expected, entries);
    if (auto* refused = std::get_if<SaveRefusal>(&wanted)) return std::move(*refused);

    auto result = spliced(text, entries);
    if (const std::string* out = std::get_if<std::string>(&result)) {
        // What is written must read back as the items, or the user's file
        // would be spoilt.
        auto check = parse_config(*out);
        if (const auto* error = std::get_if<ConfigError>(&check)) {
            return refusal("the new text would not parse:\n" + error->description);
        }
        if (std::get<Config>(check).app != std::get<std::vector<AppEntry>>(wanted)) {
            return refusal("the new text would not read back as the dock's items");
        }
    }
    return result;
}

std::variant<std::string, SaveRefusal> new_user_file(std::optional<std::string_view> source_text,
                                                     std::string_view source_name,
                                                     const std::vector<AppEntry>& expected,
                                                     const std::vector<SavedEntry>& entries) {
    std::string_view source = source_text.value_or("");
    if (source.starts_with(kByteOrderMark)) source.remove_prefix(kByteOrderMark.size());
    const std::string_view line_ending = line_ending_of(source);
    std::string text =
        "# Written by quorvel from " + printable(source_name) + " when the dock's items changed.";
    text.append(line_ending).append(line_ending).append(source);
    if (source_text) return splice_entries(text, expected, entries);

    // Nothing to keep: every entry is written out.
    auto wanted = resolved(expected, entries);
    if (auto* refused = std::get_if<SaveRefusal>(&wanted)) return std::move(*refused);
    const auto& written = std::get<std::vector<AppEntry>>(wanted);
    return splice_entries(text, {}, std::vector<SavedEntry>(written.begin(), written.end()));
}

std::variant<std::string, SaveRefusal> save_path(const std::optional<std::string>& given,
                                                 const std::optional<std::string>& home) {
    if (given) return *given;
    const std::string nowhere = "there is no place for the user's dock.toml: ";
    if (!home) return refusal(nowhere + "HOME is not set");
    if (home->empty()) return refusal(nowhere + "HOME is empty");
    if (!base::is_valid_utf8(*home)) return refusal(nowhere + "HOME is not valid UTF-8");
    if (home->front() != '/') {
        return refusal(nowhere + "HOME is not an absolute path: " + quoted(*home));
    }
    if (!base::path_exists(*home) || base::is_existing_non_directory(*home)) {
        return refusal(nowhere + "HOME is not an existing directory: " + quoted(*home));
    }
    return user_config_file(home);
}

std::variant<std::string, SaveRefusal> save_entries(
    const std::string& path, const std::optional<SourceFile>& source_when_new,
    const std::vector<AppEntry>& expected, const std::vector<SavedEntry>& entries) {
    // A refusal names the file it is about.
    const auto about = [](const std::string& file, std::variant<std::string, SaveRefusal> text) {
        if (auto* refused = std::get_if<SaveRefusal>(&text)) {
            refused->reason = file + ": " + refused->reason;
        }
        return text;
    };
    std::variant<std::string, SaveRefusal> text;
    auto current = base::read_utf8_file(path);
    if (const std::string* read = std::get_if<std::string>(&current)) {
        text = about(path, splice_entries(*read, expected, entries));
        // Unchanged: not written, so that nothing watching it wakes.
        if (const std::string* out = std::get_if<std::string>(&text); out && *out == *read) {
            return text;
        }
    } else if (base::path_exists(path) || !source_when_new) {
        return refusal("cannot read " + path + ": " + std::get<base::ReadError>(current).text);
    } else if (const auto& source = source_when_new->path) {
        auto source_text = base::read_utf8_file(*source);
        if (const auto* error = std::get_if<base::ReadError>(&source_text)) {
            return refusal("cannot read " + *source + ": " + error->text);
        }
        text = about(*source,
                     new_user_file(std::get<std::string>(source_text), *source, expected, entries));
    } else {
        text = new_user_file(std::nullopt, kBuiltInSourceName, expected, entries);
    }
    if (std::holds_alternative<SaveRefusal>(text)) return text;
    if (auto error = base::write_file_atomically(path, std::get<std::string>(text))) {
        return refusal(*error);
    }
    return text;
}

}  // namespace config
