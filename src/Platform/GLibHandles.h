#pragma once

// RAII for GLib/GObject handles. Declare these members last in a class so they
// die first, before the state their callbacks touch.

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <utility>

namespace orvelle {

// Owning reference to a GObject. `adopt` takes a reference the caller owns
// (a "transfer full" return); `retain` adds one.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr& operator=(const GObjectPtr& other) {
    if (this != &other) *this = GObjectPtr(other);
    return *this;
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() {
    if (auto* object = std::exchange(object_, nullptr)) g_object_unref(object);
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T* release() { return std::exchange(object_, nullptr); }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* pointer) const { g_free(pointer); }
};
struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GVariantDeleter {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct GStrvDeleter {
  void operator()(gchar** strv) const { g_strfreev(strv); }
};
struct GBytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct GKeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;
using GStrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileDeleter>;

// Collects a GError out-parameter: `GErrorOut error; call(..., error.out());`.
class GErrorOut {
 public:
  GError** out() { return &error_; }
  ~GErrorOut() {
    if (error_) g_error_free(error_);
  }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ ? error_->message : ""; }
  GError* get() const { return error_; }
  bool matches(GQuark domain, int code) const { return error_ && g_error_matches(error_, domain, code); }

 private:
  GError* error_ = nullptr;
};

// A connected signal handler; disconnects in its destructor if the instance still exists.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong handlerId) : instance_(instance), handlerId_(handlerId) {
    if (instance_) g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      if (other.instance_) g_object_remove_weak_pointer(G_OBJECT(other.instance_), &other.instance_);
      instance_ = std::exchange(other.instance_, nullptr);
      handlerId_ = std::exchange(other.handlerId_, 0);
      if (instance_) g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (instance_) {
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
      if (handlerId_ && g_signal_handler_is_connected(instance_, handlerId_)) g_signal_handler_disconnect(instance_, handlerId_);
    }
    instance_ = nullptr;
    handlerId_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong handlerId_ = 0;
};

// Connects `callback` and returns the connection.
template <class Callback>
SignalConnection connectSignal(gpointer instance, const char* signal, Callback callback, gpointer data) {
  return SignalConnection(instance, g_signal_connect(instance, signal, G_CALLBACK(callback), data));
}

// A main-context source; removed in the destructor unless it already ended.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      remove();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~SourceId() { remove(); }

  void remove() {
    if (id_) g_source_remove(id_);
    id_ = 0;
  }
  // The source ended by itself (its callback returned G_SOURCE_REMOVE).
  void forget() { id_ = 0; }
  explicit operator bool() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

// Owns a GCancellable and cancels it when destroyed, so async callbacks can tell
// their object is gone.
class CancellableOwner {
 public:
  CancellableOwner() : cancellable_(g_cancellable_new()) {}
  CancellableOwner(const CancellableOwner&) = delete;
  CancellableOwner& operator=(const CancellableOwner&) = delete;
  ~CancellableOwner() {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
};

}  // namespace orvelle
