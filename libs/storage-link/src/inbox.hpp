// Messages handed over from the MIDI service's thread to the thread that waits for them.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "storage_link/link.hpp"

namespace storage_link {

class Inbox {
 public:
  void push(Bytes message) {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(std::move(message));
    }
    arrived_.notify_one();
  }

  // The oldest message, waiting at most `wait` for one to arrive.
  std::optional<Bytes> pop(Duration wait) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, wait, [&] { return !messages_.empty(); })) return std::nullopt;
    Bytes message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Bytes> messages_;
};

}  // namespace storage_link
