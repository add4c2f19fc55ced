/*
 * Keeps a RefBase object alive by pairing one incStrong with one decStrong for as long as a
 * pointer is held. Copies raise the count, moves hand the existing count over, and destruction or
 * clear gives it back. The count lives in the object itself, so separate sp instances made from
 * the same raw pointer share it.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>

namespace android {

template <typename T>
class wp;

// Strong reference to a RefBase object.
template <typename T>
class sp {
  public:
    sp() : m_ptr(nullptr) {}
    sp(std::nullptr_t) : m_ptr(nullptr) {}
    sp(T* other) : m_ptr(other) {
        if (other)
            other->incStrong(this);
    }
    sp(const sp<T>& other) : m_ptr(other.m_ptr) {
        if (m_ptr)
            m_ptr->incStrong(this);
    }
    // The count moves with the pointer; nulling the source stops its destructor from giving that
    // count back.
    sp(sp<T>&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(U* other) : m_ptr(other) {
        if (other)
            m_ptr->incStrong(this);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(const sp<U>& other) : m_ptr(other.get()) {
        if (m_ptr)
            m_ptr->incStrong(this);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(sp<U>&& other) : m_ptr(other.get()) {
        other.m_ptr = nullptr;
    }
    ~sp() {
        if (m_ptr)
            m_ptr->decStrong(this);
    }

    sp& operator=(const sp<T>& other) {
        T* p = other.m_ptr;
        // Raise before dropping: assigning an sp to itself at count 1 goes to 2 and back to 1,
        // where the reverse order would reach 0 and delete the object.
        if (p)
            p->incStrong(this);
        if (m_ptr)
            m_ptr->decStrong(this);
        m_ptr = p;
        return *this;
    }
    sp& operator=(sp<T>&& other) noexcept {
        // Without this test a self-move would drop the reference and end up null.
        if (this != &other) {
            if (m_ptr)
                m_ptr->decStrong(this);
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
        }
        return *this;
    }
    sp& operator=(T* other) {
        if (other)
            other->incStrong(this);
        if (m_ptr)
            m_ptr->decStrong(this);
        m_ptr = other;
        return *this;
    }
    sp& operator=(std::nullptr_t) {
        clear();
        return *this;
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp& operator=(const sp<U>& other) {
        // The temporary raises the count once, and the move assignment then takes it over.
        return *this = sp<T>(other);
    }

    // Takes a pointer whose strong count the caller has already raised.
    void force_set(T* other) {
        if (m_ptr)
            m_ptr->decStrong(this);
        m_ptr = other;
    }
    void clear() {
        if (m_ptr) {
            // The member is null before the count drops, so a destructor that reaches this sp
            // again finds it empty.
            T* p = m_ptr;
            m_ptr = nullptr;
            p->decStrong(this);
        }
    }

    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    template <typename U>
    bool operator==(const sp<U>& o) const {
        return m_ptr == o.get();
    }
    template <typename U>
    bool operator==(const U* o) const {
        return m_ptr == o;
    }
    bool operator==(std::nullptr_t) const { return m_ptr == nullptr; }
    template <typename U>
    bool operator<(const sp<U>& o) const {
        return std::less<const void*>()(m_ptr, o.get());
    }

  private:
    // Moving from sp<U> has to null the private pointer of a different instantiation.
    template <typename Y>
    friend class sp;
    template <typename Y>
    friend class wp;
    // Null, or an object on which this sp holds exactly one strong count.
    T* m_ptr;
};

}  // namespace android
