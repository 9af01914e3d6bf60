// Reading keys from a terminal in raw mode, byte by byte.
#include "terminal/key_input_posix.h"

#include <poll.h>

#include "signals/ending_signals.h"
#include "signals/waiting_posix.h"
#include "text/utf8.h"

namespace {

// Takes one byte of text into the character being put together; true with
// the character in `key` once it is whole and well-formed.
bool take_text_byte(key_input& input, char byte, std::string& key) {
  // A byte of the form 10xxxxxx continues a character; any other byte starts a new one, dropping
  // the bytes of a character left unfinished.
  const bool continues = (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
  if (!continues) input.character.clear();
  // A continuation byte with no lead byte before it is dropped.
  if (continues && input.character.empty()) return false;
  input.character += byte;
  const std::size_t length = utf8_lead_length(input.character[0]);
  // Decoding waits until as many bytes have come as the lead byte tells; a character that does not
  // then decode to exactly that length is dropped.
  if (input.character.size() < length) return false;
  char32_t code = 0;
  const bool whole = utf8_decode(input.character, code) == length;
  if (whole) key.swap(input.character);
  input.character.clear();
  return whole;
}

}  // namespace

key_read read_key(key_input& input, std::string& key, int& error) {
  std::string decoded;
  for (;;) {
    char byte = 0;
    const io_result got = read_some(0, &byte, 1, wake_on::terminal_events);
    switch (got.status) {
      case io_status::done:
        break;
      case io_status::interrupted:
        // An interruption without an ending signal is one of the terminal events let in by the
        // wait.
        return ending_signal() != 0 ? key_read::interrupted : key_read::event;
      case io_status::failed:
        error = got.error;
        return key_read::failed;
      // Any other status is taken as the end of input.
      default:
        return key_read::ended;
    }
    const key_kind kind = decode_key_byte(input.decoder, byte, decoded);
    if (kind == key_kind::sequence) {
      // A sequence that breaks into a UTF-8 character drops the character's bytes read so far.
      input.character.clear();
      key.swap(decoded);
      return key_read::key;
    }
    if (kind == key_kind::text && !input.utf8) {
      key.swap(decoded);
      return key_read::key;
    }
    if (kind == key_kind::text && take_text_byte(input, decoded[0], key)) {
      return key_read::key;
    }
  }
}

bool key_waiting() {
  // A timeout of 0 makes the poll return at once.
  return wait_until_ready(0, POLLIN, 0, wake_on::ending_signals).status ==
         io_status::done;
}

bool wait_for_key(int milliseconds) {
  return wait_until_ready(0, POLLIN, milliseconds, wake_on::ending_signals)
             .status == io_status::done;
}

termios raw_key_modes(const termios& found) {
  termios modes = found;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  // Keeping CR untranslated lets the decoder join a CR LF pair into one line end.
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  modes.c_oflag |= OPOST | ONLCR;  // a line feed starts the next row
  // Each read waits for one byte at least, with no timeout.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}
