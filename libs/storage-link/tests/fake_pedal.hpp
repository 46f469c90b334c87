// A pedal behind the Transport seam, answering mode requests from a script, on a clock that
// only moves when someone waits.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "storage_link/link.hpp"

class FakeClock final : public storage_link::Clock {
 public:
  time_point now() override { return now_; }
  void sleep(storage_link::Duration d) override { now_ += d; }
  storage_link::Duration elapsed() const {
    return std::chrono::duration_cast<storage_link::Duration>(now_ - time_point{});
  }

 private:
  time_point now_{};
};

class FakePedal final : public storage_link::Transport {
 public:
  FakePedal(FakeClock& clock, storage_link::LinkConfig config) : clock_(clock), config_(config) {}

  // Answers to successive mode requests (none: silence), then `after` for every later one.
  std::vector<std::optional<std::uint8_t>> script;
  std::optional<std::uint8_t> after;
  // Messages already waiting before anything is asked.
  std::deque<storage_link::Bytes> waiting;
  std::optional<storage_link::LinkError> send_failure;

  vandrelico::Result<void, storage_link::LinkError> send(std::span<const std::uint8_t> m) override {
    storage_link::Bytes message(m.begin(), m.end());
    sent_.push_back(message);
    if (send_failure) return vandrelico::err(*send_failure);
    if (message == storage_link::ask_message(config_)) {
      auto answer = asked_ < script.size() ? script[asked_] : after;
      ++asked_;
      if (answer) {
        auto reply = storage_link::set_message(config_, *answer);  // a reply is a DT1 too
        waiting.push_back(reply);
      }
    }
    return {};
  }

  std::optional<storage_link::Bytes> recv(storage_link::Duration wait) override {
    if (waiting.empty()) {
      clock_.sleep(wait);
      return std::nullopt;
    }
    auto message = waiting.front();
    waiting.pop_front();
    return message;
  }

  // What was sent, one word per message: "?" a mode request, "=N" a mode set, "!" anything else.
  std::string sent() const {
    std::string out;
    for (const auto& m : sent_) {
      if (!out.empty()) out += ' ';
      if (m == storage_link::ask_message(config_)) {
        out += '?';
      } else if (m.size() == 15 && m == storage_link::set_message(config_, m[12])) {
        out += '=' + std::to_string(m[12]);
      } else {
        out += '!';
      }
    }
    return out;
  }

 private:
  FakeClock& clock_;
  storage_link::LinkConfig config_;
  std::size_t asked_ = 0;
  std::vector<storage_link::Bytes> sent_;
};
