// Text for the documents the replay writes: logged bytes made safe for JSON, HTML, XML and the
// terminal.
#ifndef TAVRIK_REPLAY_TEXT_H
#define TAVRIK_REPLAY_TEXT_H

#include <string>

namespace replay {

// The logged bytes as UTF-8: unchanged when they are UTF-8 already, else read as Windows-1250,
// the code page of the system's own messages (a robot written for it may log its name so).
std::string Utf8Text(const std::string& bytes);

// A JSON string literal of Utf8Text(bytes), quotes included.  '<', '>' and '&' are escaped too,
// so that the literal may stand inside an HTML script element.
std::string JsonString(const std::string& bytes);

// Utf8Text(bytes) with &, <, >, " and ' escaped, for HTML and XML text and attributes.
std::string MarkupText(const std::string& bytes);

// Utf8Text(bytes) with control characters replaced by '?', so that it cannot steer a terminal.
std::string TerminalText(const std::string& bytes);

}  // namespace replay

#endif  // TAVRIK_REPLAY_TEXT_H
