// The keyboard buffer a real-time host fills from its window's events: it holds fifteen keys, as a
// PC's did, and drops further presses. Only the number of keys matters to the show. Closing the
// window (or a signal to end) is a key that never runs out, so every wait for a key ends.
#pragma once

namespace octascope {

class KeyboardBuffer {
  public:
    static constexpr int capacity = 15;

    // A key press; false when the buffer is full and the key is dropped.
    bool press() {
        if (keys_ == capacity) return false;
        ++keys_;
        return true;
    }
    void close() { closed_ = true; }

    bool key_waiting() const { return keys_ > 0 || closed_; }
    // Consumes a key if one is waiting; a closed buffer stays waiting.
    void take() {
        if (keys_ > 0 && !closed_) --keys_;
    }
    bool closed() const { return closed_; }
    int keys() const { return keys_; }

  private:
    int keys_ = 0;
    bool closed_ = false;
};

}  // namespace octascope
