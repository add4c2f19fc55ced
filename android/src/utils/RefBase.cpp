#include <utils/RefBase.h>

#include <atomic>

namespace android {

// The counts outlive the object while weak references remain.
class RefBase::weakref_impl : public RefBase::weakref_type {
  public:
    explicit weakref_impl(RefBase* base) : mBase(base) {}

    std::atomic<int32_t> mStrong{INITIAL_STRONG_VALUE};
    std::atomic<int32_t> mWeak{0};
    RefBase* const mBase;
    // Set when the object is destroyed without ever having had a strong reference, so that the
    // last weak reference frees the counts.
    std::atomic<bool> mBaseDestroyed{false};
};

RefBase::RefBase() : mRefs(new weakref_impl(this)) {}

RefBase::~RefBase() {
    int32_t strong = mRefs->mStrong.load(std::memory_order_acquire);
    if (strong == INITIAL_STRONG_VALUE) {
        // Owned without strong references (on the stack, or deleted directly).
        if (mRefs->mWeak.load(std::memory_order_acquire) == 0) {
            delete mRefs;
        } else {
            mRefs->mBaseDestroyed.store(true, std::memory_order_release);
        }
    }
    // Otherwise decStrong is deleting us and the weak count it still holds frees the counts.
}

void RefBase::onFirstRef() {}

void RefBase::onLastStrongRef(const void*) {}

void RefBase::incStrong(const void* id) const {
    weakref_impl* const refs = mRefs;
    refs->incWeak(id);
    const int32_t c = refs->mStrong.fetch_add(1, std::memory_order_relaxed);
    if (c != INITIAL_STRONG_VALUE)
        return;
    refs->mStrong.fetch_sub(INITIAL_STRONG_VALUE, std::memory_order_relaxed);
    const_cast<RefBase*>(this)->onFirstRef();
}

void RefBase::decStrong(const void* id) const {
    weakref_impl* const refs = mRefs;
    const int32_t c = refs->mStrong.fetch_sub(1, std::memory_order_release);
    if (c == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        const_cast<RefBase*>(this)->onLastStrongRef(id);
        delete this;
    }
    refs->decWeak(id);
}

int32_t RefBase::getStrongCount() const {
    return mRefs->mStrong.load(std::memory_order_relaxed);
}

RefBase* RefBase::weakref_type::refBase() const {
    return static_cast<const weakref_impl*>(this)->mBase;
}

void RefBase::weakref_type::incWeak(const void*) {
    static_cast<weakref_impl*>(this)->mWeak.fetch_add(1, std::memory_order_relaxed);
}

void RefBase::weakref_type::decWeak(const void*) {
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    const int32_t c = impl->mWeak.fetch_sub(1, std::memory_order_release);
    if (c != 1)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    const int32_t strong = impl->mStrong.load(std::memory_order_relaxed);
    if (strong != INITIAL_STRONG_VALUE || impl->mBaseDestroyed.load(std::memory_order_acquire)) {
        delete impl;
    }
}

bool RefBase::weakref_type::attemptIncStrong(const void* id) {
    incWeak(id);
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    int32_t cur = impl->mStrong.load(std::memory_order_relaxed);
    while (cur > 0 && cur != INITIAL_STRONG_VALUE) {
        if (impl->mStrong.compare_exchange_weak(cur, cur + 1, std::memory_order_relaxed)) {
            return true;
        }
    }
    if (cur == INITIAL_STRONG_VALUE && !impl->mBaseDestroyed.load(std::memory_order_acquire)) {
        // Never strongly referenced yet: the first strong reference may come through a weak one.
        if (impl->mStrong.compare_exchange_strong(cur, INITIAL_STRONG_VALUE + 1,
                                                  std::memory_order_relaxed)) {
            impl->mStrong.fetch_sub(INITIAL_STRONG_VALUE, std::memory_order_relaxed);
            impl->mBase->onFirstRef();
            return true;
        }
        if (cur > 0) {
            // Lost a race with another first reference; retry as an ordinary promotion.
            decWeak(id);
            return attemptIncStrong(id);
        }
    }
    decWeak(id);
    return false;
}

int32_t RefBase::weakref_type::getWeakCount() const {
    return static_cast<const weakref_impl*>(this)->mWeak.load(std::memory_order_relaxed);
}

RefBase::weakref_type* RefBase::createWeak(const void* id) const {
    mRefs->incWeak(id);
    return mRefs;
}

RefBase::weakref_type* RefBase::getWeakRefs() const {
    return mRefs;
}

}  // namespace android
