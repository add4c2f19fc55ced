#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include <utils/StrongPointer.h>

namespace android {

// Intrusive reference counting. An object is deleted when its last strong reference goes; weak
// references (wp) outlive it and can be promoted while a strong one exists.
class RefBase {
  public:
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    // The number of strong references; INITIAL_STRONG_VALUE before the first one.
    int32_t getStrongCount() const;

    class weakref_type {
      public:
        RefBase* refBase() const;
        void incWeak(const void* id);
        void decWeak(const void* id);
        // Takes a strong reference if the object still has one; false once it is gone.
        bool attemptIncStrong(const void* id);
        int32_t getWeakCount() const;
    };

    weakref_type* createWeak(const void* id) const;
    weakref_type* getWeakRefs() const;

    static constexpr int32_t INITIAL_STRONG_VALUE = 1 << 28;

  protected:
    RefBase();
    virtual ~RefBase();

    virtual void onFirstRef();
    virtual void onLastStrongRef(const void* id);

  private:
    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

    class weakref_impl;
    weakref_impl* const mRefs;
};

// Weak reference; promote() gives a strong one or null.
template <typename T>
class wp {
  public:
    wp() : m_ptr(nullptr), m_refs(nullptr) {}
    wp(std::nullptr_t) : wp() {}
    wp(T* other) : m_ptr(other), m_refs(other ? other->createWeak(this) : nullptr) {}
    wp(const wp<T>& other) : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        if (m_ptr)
            m_refs->incWeak(this);
    }
    wp(wp<T>&& other) noexcept : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        other.m_ptr = nullptr;
        other.m_refs = nullptr;
    }
    wp(const sp<T>& other) : wp(other.get()) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    wp(const sp<U>& other) : wp(static_cast<T*>(other.get())) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    wp(const wp<U>& other) : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        if (m_ptr)
            m_refs->incWeak(this);
    }
    ~wp() {
        if (m_ptr)
            m_refs->decWeak(this);
    }

    wp& operator=(const wp<T>& other) {
        wp<T> copy(other);
        swap(copy);
        return *this;
    }
    wp& operator=(wp<T>&& other) noexcept {
        wp<T> moved(std::move(other));
        swap(moved);
        return *this;
    }
    wp& operator=(T* other) {
        wp<T> copy(other);
        swap(copy);
        return *this;
    }
    wp& operator=(const sp<T>& other) { return *this = other.get(); }

    sp<T> promote() const {
        sp<T> result;
        if (m_ptr && m_refs->attemptIncStrong(&result)) {
            result.force_set(m_ptr);
        }
        return result;
    }
    void clear() {
        if (m_ptr) {
            m_refs->decWeak(this);
            m_ptr = nullptr;
            m_refs = nullptr;
        }
    }

    // The raw pointer, for identity only: the object may already be gone.
    T* unsafe_get() const { return m_ptr; }

    bool operator==(const wp<T>& o) const { return m_ptr == o.m_ptr; }
    bool operator!=(const wp<T>& o) const { return m_ptr != o.m_ptr; }
    bool operator==(const T* o) const { return m_ptr == o; }
    bool operator<(const wp<T>& o) const { return std::less<const void*>()(m_ptr, o.m_ptr); }

  private:
    template <typename Y>
    friend class wp;
    void swap(wp<T>& o) {
        std::swap(m_ptr, o.m_ptr);
        std::swap(m_refs, o.m_refs);
    }
    T* m_ptr;
    RefBase::weakref_type* m_refs;
};

}  // namespace android
