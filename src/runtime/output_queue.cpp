/*
 * Hands text from its producers to one writing thread. A single mutex guards the queue, its byte
 * count and the stop flag, and one condition variable signals changes in both directions. push()
 * raises the count and run() lowers it after each write, which is what releases wait_for_room()
 * and drain().
 */
#include "runtime/output_queue.h"

#include <utility>

namespace vantora {

OutputQueue::OutputQueue(std::size_t bound_bytes, std::function<void(const std::string&)> write,
                         std::function<void()> flush)
    : bound_(bound_bytes), write_(std::move(write)), flush_(std::move(flush)), writer_([this] { run(); }) {}

OutputQueue::~OutputQueue() {
  {
    std::lock_guard hold(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void OutputQueue::push(std::string text) {
  {
    std::lock_guard hold(mutex_);
    queued_bytes_ += text.size();
    queue_.push_back(std::move(text));
  }
  // Wakes all, since the writer and blocked producers share changed_: a single wake-up could go to
  // a thread whose condition is still false.
  changed_.notify_all();
}

void OutputQueue::wait_for_room() {
  std::unique_lock hold(mutex_);
  changed_.wait(hold, [this] { return queued_bytes_ <= bound_; });
}

void OutputQueue::drain() {
  std::unique_lock hold(mutex_);
  changed_.wait(hold, [this] { return queued_bytes_ == 0; });
}

std::size_t OutputQueue::queued_bytes() const {
  std::lock_guard hold(mutex_);
  return queued_bytes_;
}

void OutputQueue::run() {
  std::unique_lock hold(mutex_);
  for (;;) {
    changed_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything is written
    std::string text = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked because write_ may block: push() can go on queueing meanwhile, and `text` now
    // belongs to this thread alone.
    hold.unlock();
    write_(text);
    hold.lock();
    queued_bytes_ -= text.size();
    if (queue_.empty()) {
      hold.unlock();
      flush_();
      hold.lock();
    }
    changed_.notify_all();
  }
}

}  // namespace vantora
