// Lines for one output that may block (a pipe whose reader is slow or gone), written in the
// order they were queued by a thread of the queue's own: the threads that queue never wait for
// the reader. What is queued is bounded by the producer: wait_for_room() blocks while more than
// the bound is waiting to be written, so a reader that stops reading stops its producer too.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantora {

class OutputQueue {
 public:
  // `write` writes one piece of text (and may block); `flush` is called whenever the queue has
  // just been emptied.
  OutputQueue(std::size_t bound_bytes, std::function<void(const std::string&)> write, std::function<void()> flush);
  // Writes what is still queued, then ends the writing thread.
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Never blocks.
  void push(std::string text);
  // Blocks while more than the bound is waiting to be written.
  void wait_for_room();
  // Blocks until everything queued so far has been written.
  void drain();
  // Bytes queued and not yet handed to `write` (the one being written counts until it is done).
  std::size_t queued_bytes() const;

 private:
  void run();

  const std::size_t bound_;
  std::function<void(const std::string&)> write_;
  std::function<void()> flush_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool stopping_ = false;
  std::thread writer_;  // last: it starts once everything above is set
};

}  // namespace vantora
