// Feeds arbitrary bytes to the key decoder in chunks at increasing fake times, with flushes in
// between, and checks what must hold for any input: no crash, a sane deadline, a bounded buffer,
// no empty key-down, and the same keys whether a short input arrives whole or byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"

namespace {

using host::KeyDecoder;
using host::KeyDown;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "key decoder invariant broken: %s\n", what);
  std::abort();
}

void CheckState(const KeyDecoder& decoder, int64_t now) {
  Check(decoder.HeldBytes() <= KeyDecoder::kMaxHeldBytes, "held bytes exceed the cap");
  Check((decoder.HeldBytes() == 0) == (decoder.Deadline() == host::kNever),
        "a deadline exactly when bytes are held");
  Check(decoder.Deadline() > now, "the deadline lies ahead of the last feed or flush");
}

void CheckKeys(const std::vector<KeyDown>& keys, size_t bytes_fed) {
  Check(keys.size() <= bytes_fed, "every key-down takes at least one byte");
  for (const KeyDown& key : keys) {
    Check(key.scan != 0 || key.ch != 0, "a key-down with neither scan code nor character");
    Check((key.mods & ~(host::kShift | host::kCtrl | host::kAlt)) == 0, "unknown modifier bits");
  }
}

// Each chunk is introduced by one control byte: its low five bits give the chunk length - 1,
// its top three bits the time step (0 to 70 ms, so timeouts both pass and do not).
void FeedInChunks(std::string_view data) {
  KeyDecoder decoder;
  std::vector<KeyDown> keys;
  int64_t now = 0;
  size_t fed = 0;
  while (!data.empty()) {
    const auto control = static_cast<uint8_t>(data[0]);
    data.remove_prefix(1);
    now += (control >> 5) * 10'000'000;
    const std::string_view chunk = data.substr(0, (control & 0x1F) + 1U);
    data.remove_prefix(chunk.size());
    fed += chunk.size();
    if (control & 0x10) {
      decoder.Flush(now, keys);
      CheckState(decoder, now);
    }
    decoder.Feed(chunk, now, keys);
    CheckState(decoder, now);
  }
  const int64_t deadline = decoder.Deadline();
  if (deadline != host::kNever) decoder.Flush(deadline, keys);
  Check(decoder.HeldBytes() == 0, "a flush at the deadline resolves everything held");
  CheckKeys(keys, fed);
}

// With no timeout in between, how the bytes are split must not change the keys (inputs short
// enough that no sequence can reach the length cap).
void CompareWholeAndByteByByte(std::string_view data) {
  if (data.size() > KeyDecoder::kMaxHeldBytes) return;
  KeyDecoder whole;
  std::vector<KeyDown> whole_keys;
  whole.Feed(data, 0, whole_keys);
  whole.Flush(KeyDecoder::kEscapeTimeoutNs, whole_keys);

  KeyDecoder split;
  std::vector<KeyDown> split_keys;
  for (const char c : data) split.Feed(std::string_view(&c, 1), 0, split_keys);
  split.Flush(KeyDecoder::kEscapeTimeoutNs, split_keys);
  Check(whole_keys == split_keys, "byte-by-byte feeding gives other keys than one feed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FeedInChunks(bytes);
  CompareWholeAndByteByByte(bytes);
  return 0;
}
