// Single owners of GL object names, and the shared record that references
// to textures, buffers, vertex arrays and programs count.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>
#include <utility>

#include "base/expected.hpp"
#include "gl/gl_util.hpp"

namespace kelvo {

// Owns one GL name. Release is the deletion call of `Deleter` followed by the
// release check. Move-only; a moved-from handle owns nothing. A handle may
// own the name 0 (a creation call that failed before writing its name):
// deleting 0 is a no-op in GL, but the release check still runs.
template <class Deleter>
class GlHandle {
  public:
    GlHandle() noexcept = default;
    static GlHandle adopt(GLuint name) noexcept { return GlHandle(name); }

    GlHandle(GlHandle&& other) noexcept
        : name_(std::exchange(other.name_, 0)), owned_(std::exchange(other.owned_, false)) {}
    GlHandle& operator=(GlHandle&& other) noexcept {
        if (this != &other) {
            reset();
            name_ = std::exchange(other.name_, 0);
            owned_ = std::exchange(other.owned_, false);
        }
        return *this;
    }
    GlHandle(const GlHandle&) = delete;
    GlHandle& operator=(const GlHandle&) = delete;
    ~GlHandle() { reset(); }

    void reset() {
        if (!std::exchange(owned_, false)) return;
        Deleter::destroy(std::exchange(name_, 0));
    }

    GLuint name() const noexcept { return name_; }
    bool owns() const noexcept { return owned_; }

  private:
    explicit GlHandle(GLuint name) noexcept : name_(name), owned_(true) {}
    GLuint name_ = 0;
    bool owned_ = false;
};

// One handle shared by counted references. The count is a plain integer:
// references are created, copied and released on the GL thread only.
template <class Handle>
class SharedHandle {
  public:
    SharedHandle() noexcept = default;
    explicit SharedHandle(Handle handle) : record_(new Record{std::move(handle), 1}) {}

    SharedHandle(const SharedHandle& other) noexcept : record_(other.record_) {
        if (record_) ++record_->count;
    }
    SharedHandle& operator=(const SharedHandle& other) noexcept {
        SharedHandle copy(other);
        swap(copy);
        return *this;
    }
    SharedHandle(SharedHandle&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
    SharedHandle& operator=(SharedHandle&& other) noexcept {
        SharedHandle moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~SharedHandle() { release(); }

    // Drops this reference now; the last one releases the handle.
    void release() {
        Record* record = std::exchange(record_, nullptr);
        if (record && --record->count == 0) delete record;
    }

    void swap(SharedHandle& other) noexcept { std::swap(record_, other.record_); }

    GLuint name() const noexcept { return record_ ? record_->handle.name() : 0; }
    std::uint64_t use_count() const noexcept { return record_ ? record_->count : 0; }
    explicit operator bool() const noexcept { return record_ != nullptr; }

  private:
    struct Record {
        Handle handle;
        std::uint64_t count;
    };
    Record* record_ = nullptr;
};

// The creators of textures, buffers and vertex arrays: `generate` makes one
// name (glGen*), which the new handle owns at once. On a GL error the handle
// is released again (deletion call and release check) and the code returned.
template <class Handle, class Generate>
kelvo::expected<SharedHandle<Handle>, GlError> create_shared(Generate generate) {
    GLuint name = 0;
    generate(&name);
    Handle handle = Handle::adopt(name);
    if (auto checked = check_gl_error(); !checked) {
        handle.reset();
        return kelvo::unexpected(checked.error());
    }
    return SharedHandle<Handle>(std::move(handle));
}

}  // namespace kelvo
