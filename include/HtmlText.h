#ifndef QUENDAR_HTMLTEXT_H
#define QUENDAR_HTMLTEXT_H

#include <string>

// Text for the tools' report pages. Everything that comes from a machine or
// a user (host names, process names, command lines, file names) passes
// through HtmlEscape before it stands in a page.
std::string HtmlEscape(const std::string& text);

// `text` as valid UTF-8: each byte that is not part of a well-formed UTF-8
// character (overlong forms, surrogates and code points beyond U+10FFFF are
// not) becomes the replacement character U+FFFD; everything else is kept.
std::string ValidUtf8(const std::string& text);

// A whole self-contained page: the shared style inline, no script, nothing
// loaded from elsewhere. `body` is already HTML.
std::string HtmlPage(const std::string& title, const std::string& body);
// The same with a page's own rules after the shared style: the program's
// own text, never anything read from a run.
std::string HtmlPage(const std::string& title, const std::string& body, const std::string& style);

#endif
