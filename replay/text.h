// Text for the documents the replay writes: logged bytes made safe for JSON, HTML, XML and the
// terminal.
#ifndef TAVRIK_REPLAY_TEXT_H
#define TAVRIK_REPLAY_TEXT_H

#include <string>

namespace replay {

// platform::JsonString(bytes) with '<', '>' and '&' escaped too, so that the literal may stand
// inside an HTML script element.
std::string JsonString(const std::string& bytes);

// platform::Utf8Text(bytes) with control characters replaced by '?', so that it cannot steer a
// terminal.
std::string TerminalText(const std::string& bytes);

}  // namespace replay

#endif  // TAVRIK_REPLAY_TEXT_H
