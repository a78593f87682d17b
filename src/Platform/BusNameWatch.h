#pragma once

#include <gio/gio.h>

#include <utility>

namespace orvelle {

// A watch on a bus name (g_bus_watch_name); unwatched in the destructor, after
// which none of its callbacks runs.
class BusNameWatch {
 public:
  BusNameWatch() = default;
  explicit BusNameWatch(guint id) : id_(id) {}
  BusNameWatch(const BusNameWatch&) = delete;
  BusNameWatch& operator=(const BusNameWatch&) = delete;
  BusNameWatch(BusNameWatch&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  BusNameWatch& operator=(BusNameWatch&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~BusNameWatch() { reset(); }

  void reset() {
    if (id_) g_bus_unwatch_name(id_);
    id_ = 0;
  }

 private:
  guint id_ = 0;
};

}  // namespace orvelle
