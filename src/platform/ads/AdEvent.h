// A small listener list for the advert services' events (loaded, shown, closed, ...).
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace gb {

// Listeners run in the order they were added. A listener may add or remove listeners while the
// event runs: removed ones are skipped at once, added ones first hear the next invocation.
template <class... Args>
class AdEvent {
 public:
  using Callback = std::function<void(Args...)>;

  int AddListener(Callback callback) {
    int id = nextId_++;
    (invoking_ > 0 ? added_ : listeners_).push_back({id, std::move(callback)});
    return id;
  }
  void RemoveListener(int id) {
    for (auto* list : {&listeners_, &added_})
      for (Listener& l : *list)
        if (l.id == id) l.callback = nullptr;
    removed_ = true;
    if (invoking_ == 0) Compact();
  }
  void RemoveAllListeners() {
    for (auto* list : {&listeners_, &added_})
      for (Listener& l : *list) l.callback = nullptr;
    removed_ = true;
    if (invoking_ == 0) Compact();
  }
  std::size_t ListenerCount() const {
    std::size_t n = 0;
    for (auto* list : {&listeners_, &added_})
      for (const Listener& l : *list) n += l.callback ? 1 : 0;
    return n;
  }

  void Invoke(Args... args) {
    ++invoking_;
    // Indexing, not iterators: listeners_ is not resized while invoking_ > 0.
    for (std::size_t i = 0; i < listeners_.size(); ++i)
      if (listeners_[i].callback) listeners_[i].callback(args...);
    if (--invoking_ == 0) Compact();
  }

 private:
  struct Listener {
    int id;
    Callback callback;
  };

  void Compact() {
    if (removed_) {
      std::erase_if(listeners_, [](const Listener& l) { return !l.callback; });
      std::erase_if(added_, [](const Listener& l) { return !l.callback; });
      removed_ = false;
    }
    for (Listener& l : added_) listeners_.push_back(std::move(l));
    added_.clear();
  }

  std::vector<Listener> listeners_;
  std::vector<Listener> added_;  // added during an invocation
  int nextId_ = 1;
  int invoking_ = 0;
  bool removed_ = false;
};

}  // namespace gb
