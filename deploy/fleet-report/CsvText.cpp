/*
 * Parses comma-separated text with quoted fields into rows of strings, and writes rows back as
 * lines in which every cell is quoted and made printable. A cell that starts like a formula gets a
 * leading apostrophe unless it is a plain decimal number.
 */
#include "CsvText.h"

#include <cstdlib>

#include "PrintableText.h"

namespace {

// A plain decimal number ("-25", "1.6e3") is data, never a formula, and
// stays a number for the spreadsheet.
bool PlainNumber(const std::string& text)
{
    if (text.empty() || text.size() > 40) {
        return false;
    }
    // strtod must consume the whole text and only digits, point, exponent letters and signs may
    // appear, so "1e" and "inf" are refused while "1.6e3" and "-25" pass.
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    const bool digitsOnly = text.find_first_not_of("0123456789.eE+-") == std::string::npos;
    return digitsOnly && end == text.c_str() + text.size();
}

}  // namespace

bool ParseCsv(const std::string& text, std::vector<CsvRow>& rows, std::string& reason)
{
    // On failure, rows keeps the rows parsed before the error.
    rows.clear();
    CsvRow row;
    std::string field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the field began with a quote
    size_t line = 1;
    bool rowStarted = false;
    // The quoted flag decides whether quotes, commas and line ends are data. Inside quotes a
    // doubled quote is one quote, and a newline only advances the line count.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') {
                    ++line;
                }
                field += c;
            }
            continue;
        }
        rowStarted = true;
        if (c == '"') {
            // A quote opens a field only at its start; after text, or after a quoted field has
            // closed, it is refused.
            if (!field.empty() || wasQuoted) {
                reason = "line " + std::to_string(line) + ": a quote inside a field that is not quoted";
                return false;
            }
            quoted = true;
            wasQuoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
        } else if (c == '\n' || c == '\r') {
            // A lone \r, a lone \n, or \r\n each ends one row, so a blank line becomes a row of
            // one empty field.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            row.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
            rows.push_back(std::move(row));
            row.clear();
            rowStarted = false;
            ++line;
        } else {
            if (wasQuoted) {
                reason = "line " + std::to_string(line) + ": text after a quoted field";
                return false;
            }
            field += c;
        }
    }
    if (quoted) {
        reason = "line " + std::to_string(line) + ": a quoted field is never closed";
        return false;
    }
    // rowStarted adds a last row that no line break ended; text ending in a line break, or empty
    // text, adds none.
    if (rowStarted) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return true;
}

std::string CsvCell(const std::string& raw)
{
    // Every cell on one line and printable: a host's escape sequences and
    // line breaks shown, bytes that are not UTF-8 shown as \xNN.
    const std::string text = PrintableLine(raw);
    std::string out = "\"";
    // For example, "-25" stays as it is, while "-2+3" is written as '-2+3 inside the quotes.
    if (!text.empty() && !PlainNumber(text) && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' ||
                          text[0] == '\r')) {
        out += '\'';
    }
    for (const char c : text) {
        if (c == '"') {
            out += "\"\"";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string CsvLine(const CsvRow& cells)
{
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += CsvCell(cells[i]);
    }
    // Rows end in \r\n, and an empty row is just that line end.
    return out + "\r\n";
}
