#pragma once
// Owning pointers for GLib, GObject and WebKit handles.
#include <glib-object.h>

#include <memory>

namespace quorvia::gtk {

template <typename T, void (*Release)(T*)>
struct releaser {
  void operator()(T* p) const {
    if (p) Release(p);
  }
};

template <typename T>
void object_unref(T* p) {
  g_object_unref(p);
}

template <typename T>
using gobject_ptr = std::unique_ptr<T, releaser<T, object_unref<T>>>;

using gerror_ptr = std::unique_ptr<GError, releaser<GError, g_error_free>>;

inline void gfree_char(char* p) { g_free(p); }
using gchar_ptr = std::unique_ptr<char, releaser<char, gfree_char>>;

// Takes a reference that the caller does not own yet.
template <typename T>
gobject_ptr<T> retain(T* p) {
  return gobject_ptr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

}  // namespace quorvia::gtk
