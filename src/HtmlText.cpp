#include "HtmlText.h"

namespace {
// One style for every page of the suite: readable on screen and in print,
// charts full width, tables compact.
const char* const kPageStyle =
    "body{font-family:sans-serif;margin:1.5em auto;max-width:1100px;padding:0 1em;color:#222}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "th,td{border:1px solid #ccc;padding:.2em .6em;text-align:left;font-size:.9em}"
    "td.num{text-align:right;font-variant-numeric:tabular-nums}"
    "figure.chart{margin:1em 0}figure.chart figcaption{font-weight:bold;margin-bottom:.3em}"
    "figure.chart svg{width:100%;height:auto;max-width:760px}"
    ".legend{font-size:.8em;max-width:760px}"
    ".legend span{display:inline-block;margin-right:1em}"
    ".legend i{display:inline-block;width:.9em;height:.9em;margin-right:.3em;vertical-align:middle}"
    ".note{color:#8a5a00;background:#fff6e0;padding:.3em .6em;border-left:3px solid #e0a000}"
    ".failed{color:#a00}.ok{color:#060}.nodata{color:#05a}.scope{color:#a00}";
}  // namespace

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Control bytes have no place in a page (a process name can
                // hold any byte); they are shown as a visible replacement.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
                    out += "&#xFFFD;";
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string HtmlPage(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscape(title) +
           "</title>\n<style>" + kPageStyle + "</style>\n</head>\n<body>\n" + body + "\n</body>\n</html>\n";
}
