// Feeds arbitrary bytes to the key decoder in chunks at times the data chooses (from a
// microsecond to seconds apart, so every timeout and the quiet gap both pass and do not), with
// flushes in between, and checks what must hold for any input: no crash, a sane deadline, a
// bounded buffer, no empty key-down, the same keys whether a short input arrives whole or byte by
// byte, no key out of a string's body however it is split and however slowly it comes, and
// only the cursor report asked for taken as the answer. fuzz/key_decoder.dict names the
// sequences the decoder knows and fuzz/corpus holds a few inputs of each family to start from.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"

namespace {

using host::KeyDecoder;
using pc::KeyDown;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "key decoder invariant broken: %s\n", what);
  std::abort();
}

void CheckState(const KeyDecoder& decoder, int64_t now) {
  Check(decoder.HeldBytes() <= KeyDecoder::kMaxHeldBytes, "held bytes exceed the cap");
  const bool busy = decoder.HeldBytes() > 0 || decoder.SkippedBytes() > 0;
  Check(busy == (decoder.Deadline() != host::kNever),
        "a deadline exactly when bytes are held or skipped");
  Check(decoder.Deadline() > now, "the deadline lies ahead of the last feed or flush");
  Check(decoder.Deadline() == host::kNever || decoder.Deadline() <= now + KeyDecoder::kSkipQuietNs,
        "no deadline further than the quiet gap");
}

void CheckKeys(const std::vector<KeyDown>& keys, size_t bytes_fed) {
  Check(keys.size() <= bytes_fed, "every key-down takes at least one byte");
  for (const KeyDown& key : keys) {
    Check(key.scan != 0 || key.ch != 0, "a key-down with neither scan code nor character");
    Check((key.mods & ~(pc::kShift | pc::kCtrl | pc::kAlt)) == 0, "unknown modifier bits");
  }
}

// The steps between chunks: around each timeout, the typed-apart gap and the quiet gap.
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSteps[16] = {0,         1000,      kMs,        2 * kMs,   3 * kMs,   10 * kMs,
                                49 * kMs,  50 * kMs,  100 * kMs,  200 * kMs, 499 * kMs, 500 * kMs,
                                700 * kMs, 999 * kMs, 1000 * kMs, 3000 * kMs};
constexpr size_t kLengths[16] = {1, 1, 2, 3, 4, 5, 7, 8, 16, 32, 64, 100, 255, 256, 300, 1024};

// Each chunk is introduced by one control byte: its low four bits choose the chunk's length,
// its high four bits the time step before it; with an odd step the decoder is also flushed
// half-way through the step, as the host does when it wakes for a deadline.
void FeedInChunks(std::string_view data, const host::KeyDecoderConfig& config, int report_row = 0) {
  KeyDecoder decoder(config);
  if (report_row != 0) decoder.ExpectCursorReport(report_row);
  std::vector<KeyDown> keys;
  int64_t now = 0;
  size_t fed = 0;
  while (!data.empty()) {
    const auto control = static_cast<uint8_t>(data[0]);
    data.remove_prefix(1);
    const size_t step = control >> 4;
    if (step % 2 == 1) {
      decoder.Flush(now + kSteps[step] / 2, keys);
      CheckState(decoder, now + kSteps[step] / 2);
    }
    now += kSteps[step];
    const std::string_view chunk = data.substr(0, kLengths[control & 0x0F]);
    data.remove_prefix(chunk.size());
    fed += chunk.size();
    decoder.Feed(chunk, now, keys);
    CheckState(decoder, now);
  }
  const int64_t deadline = decoder.Deadline();
  if (deadline != host::kNever) decoder.Flush(deadline, keys);
  Check(decoder.HeldBytes() == 0 && decoder.SkippedBytes() == 0,
        "a flush at the deadline resolves everything held or skipped");
  CheckKeys(keys, fed);
  const auto report = decoder.TakeCursorReport();
  Check(!report || (report_row > 1 && report->row == report_row), "a report not asked for");
  Check(!decoder.TakeCursorReport(), "an answer given out twice");
}

// With no time passing, how the bytes are split must not change the keys (inputs short enough
// that no sequence can reach the length cap).
void CompareWholeAndByteByByte(std::string_view data) {
  if (data.size() > KeyDecoder::kMaxHeldBytes) return;
  KeyDecoder whole;
  std::vector<KeyDown> whole_keys;
  whole.Feed(data, 0, whole_keys);
  whole.Flush(KeyDecoder::kSkipQuietNs, whole_keys);

  KeyDecoder split;
  std::vector<KeyDown> split_keys;
  for (const char c : data) split.Feed(std::string_view(&c, 1), 0, split_keys);
  split.Flush(KeyDecoder::kSkipQuietNs, split_keys);
  Check(whole_keys == split_keys, "byte-by-byte feeding gives other keys than one feed");
}

// An OSC string whose body is the data without the bytes that end one, split where the data
// says and fed up to 999 ms apart, then its terminator and a letter: the letter is the only key.
void StringBodyNeverTyped(std::string_view data) {
  KeyDecoder decoder;
  std::vector<KeyDown> keys;
  int64_t now = 0;
  std::string piece = "\x1b]";  // a terminal writes the introducer with the body's first bytes
  for (size_t i = 0; i < data.size();) {
    const auto control = static_cast<uint8_t>(data[i++]);
    for (size_t n = (control & 0x0F) + 1; n > 0 && i < data.size(); --n, ++i) {
      const char c = data[i];
      if (c != '\a' && c != '\x18' && c != '\x1a' && c != '\x1b') piece += c;
    }
    if (piece.empty() || piece == "\x1b]") piece += 'x';
    decoder.Feed(piece, now += kSteps[(control >> 4) % 14], keys);
    Check(decoder.HeldBytes() == 0, "a string's bytes are held");
    piece.clear();
  }
  decoder.Feed(piece + "\a", now, keys);
  Check(keys.empty(), "a byte of a string's body became a key");
  decoder.Feed("z", now, keys);
  Check(keys.size() == 1 && keys[0].ch == 'z', "the key after a string is lost");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FeedInChunks(bytes, {});
  if (!bytes.empty()) {
    // The first byte also picks a family and, now and then, a single-byte character set.
    host::KeyDecoderConfig config;
    config.family = static_cast<host::TerminalFamily>(static_cast<uint8_t>(bytes[0]) % 8);
    if (bytes[0] & 0x80) config.single_byte_charset = std::array<char32_t, 128>{U'\u00e9'};
    config.terminfo_keys = {{"kf1", "\x1b[M"},
                            {"kf5", "\x1b[Q"},
                            {"kf15", "\x1b[28~"},
                            {"kf27", "\x1b[1;5R"},
                            {"kpMUL", "\x1bOR"}};
    // And a row whose cursor report is the answer asked for (1: none may be taken).
    FeedInChunks(bytes.substr(1), config, (static_cast<uint8_t>(bytes[0]) >> 3) % 4);
  }
  CompareWholeAndByteByByte(bytes);
  StringBodyNeverTyped(bytes);
  return 0;
}
