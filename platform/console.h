// Console text.  The program's messages are written in the Windows-1250 code page; a console
// whose locale is UTF-8 gets the same messages recoded to UTF-8.  Only the program's own texts go
// through here: bytes received from a peer and the contents of log files are never recoded.
#ifndef TAVRIK_PLATFORM_CONSOLE_H
#define TAVRIK_PLATFORM_CONSOLE_H

#include <string>

namespace platform {

// True when the user's locale for character types (LC_ALL, else LC_CTYPE, else LANG, as
// setlocale would choose) uses UTF-8.  Asks without changing the process's own locale, so the
// character classification functions keep the "C" locale.
bool ConsoleIsUtf8();

// The Windows-1250 text recoded to UTF-8.  Bytes below 0x80 stay; letters of the code page that
// the program uses (Slovene and its neighbours) get their UTF-8 form; any other byte becomes
// U+FFFD.
std::string Cp1250ToUtf8(const std::string& text);

// True when "bytes" is well-formed UTF-8.
bool IsUtf8(const std::string& bytes);

// The one policy for the game's 8-bit texts (labyrinth and player names, messages, a robot's
// output) wherever they leave as UTF-8 (JSON, HTML, a Python string): unchanged when they are
// UTF-8 already, else read as Windows-1250, the code page of the system's own messages.
std::string Utf8Text(const std::string& bytes);

// Utf8Text(bytes) as HTML or XML text or an attribute's value: &, <, >, " and ' escaped, tab,
// line feed and carriage return kept, and every other control character (C0, DEL, C1), which
// the page could not show and a parser may refuse, written as "&#xfffd;".
std::string HtmlText(const std::string& bytes);

// "cp1250" as the console should show it: unchanged, or recoded when ConsoleIsUtf8.  A printf
// format stays a valid format with the same conversions.
std::string ConsoleText(const char* cp1250);

}  // namespace platform

#endif  // TAVRIK_PLATFORM_CONSOLE_H
