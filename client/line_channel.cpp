/*
 * Cuts a received byte stream into lines, handing out buffered ones before it receives more, and
 * sends each outgoing line by repeating partial sends until its last byte is out.
 */
#include "client/line_channel.h"

#include "platform/socket.h"

TLineChannel::TStatus TLineChannel::ReadLine(std::string& line) {
  size_t scanFrom = pos;
  for (;;) {
    const size_t lf = buf.find('\n', scanFrom);
    if (lf != std::string::npos) {
      // pos stays put here, so a further call gives tooLong again.
      if (lf - pos > maxLine) return TStatus::tooLong;
      size_t end = lf;
      if (end > pos && buf[end - 1] == '\r') --end;
      line.assign(buf, pos, end - pos);
      pos = lf + 1;
      return TStatus::ok;
    }
    // Keep only the unread tail, so the buffer does not grow with the whole conversation.
    buf.erase(0, pos);
    pos = 0;
    if (buf.size() > maxLine) return TStatus::tooLong;
    // The tail kept so far holds no line feed, so the next search starts at the newly received
    // bytes.
    scanFrom = buf.size();
    char chunk[4096];
    const long n = platform::ReceiveSome(fd, chunk, sizeof chunk);
    if (n == 0) return TStatus::closed;
    if (n < 0) return TStatus::error;
    buf.append(chunk, size_t(n));
  }
}

bool TLineChannel::WriteLine(const std::string& text) {
  outBuf.assign(text);
  outBuf += '\n';
  size_t sent = 0;
  while (sent < outBuf.size()) {
    const long n = platform::SendSome(fd, outBuf.data() + sent, outBuf.size() - sent);
    if (n < 0) return false;
    sent += size_t(n);
  }
  return true;
}
