#include <thread>

#include "storage_link/link.hpp"

namespace storage_link {

using vandrelico::err;
using vandrelico::Result;

namespace {

class SteadyClock final : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(Duration d) override { std::this_thread::sleep_for(d); }
};

// The pedal answers a mode query within half a second; a longer poll interval widens the window.
constexpr Duration kAnswerWindow{500};

}  // namespace

Clock& steady_clock() {
  static SteadyClock clock;
  return clock;
}

Result<std::optional<std::uint8_t>, LinkError> edit_mode(Transport& transport,
                                                         const LinkConfig& config, Clock& clock) {
  if (auto sent = transport.send(ask_message(config)); !sent) return err(std::move(sent).error());
  const auto window = std::max(config.poll_interval, kAnswerWindow);
  const auto closes = clock.now() + window;
  // Messages already waiting (a late answer to an earlier query) count like fresh ones; anything
  // that is not a mode reply is dropped and the wait goes on with the time left.
  for (;;) {
    const auto now = clock.now();
    if (now >= closes) return std::optional<std::uint8_t>{};
    auto message = transport.recv(std::chrono::ceil<Duration>(closes - now));
    if (!message) return std::optional<std::uint8_t>{};
    if (auto mode = parse_mode(config, *message)) return mode;
  }
}

Result<std::filesystem::path, LinkError> enter_storage(Transport& transport,
                                                       const LinkConfig& config,
                                                       const Probe& probe, Clock& clock) {
  const auto deadline = clock.now() + config.timeout;

  // The first query only proves the pedal is there: the set-storage message follows whatever
  // mode it reports, so a pedal already in storage mode is simply confirmed below.
  auto first = edit_mode(transport, config, clock);
  if (!first) return err(std::move(first).error());
  if (!*first) return err(LinkError{LinkError::NoResponse, {}});

  const auto set_storage = set_message(config, kModeStorage);
  if (auto sent = transport.send(set_storage); !sent) return err(std::move(sent).error());
  clock.sleep(config.poll_interval);

  // Only answers to queries made after the set-storage message count as the known mode; a
  // query without an answer keeps the previous one.
  std::optional<std::uint8_t> known;
  for (;;) {
    auto answer = edit_mode(transport, config, clock);
    if (!answer) return err(std::move(answer).error());
    if (*answer) known = *answer;
    if (known == kModePlay) {
      if (auto sent = transport.send(set_storage); !sent) return err(std::move(sent).error());
    } else if (known == kModeStorage) {
      break;
    }
    if (clock.now() >= deadline) {
      return err(LinkError{known == kModeBusy ? LinkError::Busy : LinkError::NoResponse, {}});
    }
    clock.sleep(config.poll_interval);
  }

  // The volume's folder appears before its content can be read; the probe waits for both.
  for (;;) {
    if (auto path = probe()) return *path;
    if (clock.now() >= deadline) return err(LinkError{LinkError::VolumeMissing, config.volume_label});
    clock.sleep(config.poll_interval);
  }
}

Result<void, LinkError> leave_storage(Transport& transport, const LinkConfig& config,
                                      Clock& clock) {
  const auto deadline = clock.now() + config.timeout;
  if (auto sent = transport.send(set_message(config, kModePlay)); !sent) {
    return err(std::move(sent).error());
  }
  for (;;) {
    clock.sleep(config.poll_interval);
    auto answer = edit_mode(transport, config, clock);
    if (!answer) return err(std::move(answer).error());
    if (*answer == kModePlay) return {};
    if (clock.now() >= deadline) return err(LinkError{LinkError::NoResponse, {}});
  }
}

}  // namespace storage_link
